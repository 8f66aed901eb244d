// The scheduler runs around a page-view request: its bounds, and painting
// held back until its last part.
#include "viewer/Viewer.h"

#include <cstdint>

#include "runtime/errors/ErrorRecord.h"
#include "runtime/host/HostServices.h"
#include "runtime/threads/Deadline.h"
#include "runtime/threads/Scheduler.h"

namespace viewer {
Viewer::PaintHold::PaintHold(Viewer* owner) : viewer(owner), held(owner->pageView_) {
  if (held != nullptr) held->HoldPaint();
}

void Viewer::PaintHold::Release() {
  // A page view replaced meanwhile took its hold with it.
  if (held != nullptr && held == viewer->pageView_) held->ReleasePaint();
  held = nullptr;
}

void Viewer::RunRequestPump(const runtime::Deadline& within200, const runtime::Deadline& within10,
                            PaintHold* hold) {
  runtime::Scheduler* scheduler = context_->scheduler;
  PageViewCommands* const target = pageView_;
  auto gone = [&] { return pageView_ != target || pageView_ == nullptr; };
  // Until the request is done or 200 ms have passed.
  scheduler->RunUntil([&] { return gone() || !pageView_->HasPendingWork() || within200.Passed(); });
  if (gone()) runtime::ThrowError(context_, runtime::ErrorRecord{runtime::kViewerDomain, 2, 1});
  // At least 10 ms, so that the rendering the request started gets going.
  scheduler->RunUntilDeadline(within10);
  // Then until new work, input, or the 200 ms.
  scheduler->RunUntil([&] {
    return gone() || pageView_->HasPendingWork() || (host_ != nullptr && host_->IsInputPending()) ||
           within200.Passed();
  });
  hold->Release();
  if (!gone()) pageView_->MarkQueuedRequests();
  runtime::Scheduler::RunForMilliseconds(context_, kRequestPaintMilliseconds);
  if (!gone()) pageView_->FlushInvalidRect();
  pump_.ApplyPendingTimerChange();
}


}  // namespace viewer
