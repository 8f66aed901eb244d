// Moving through the document by keys and by page number: the arrow keys
// scroll half an inch, Home and End go to the first and last page, and the
// toolbar's page box goes to the page typed into it.
#include <cstdint>

#include "runtime/host/HostControls.h"
#include "runtime/host/HostServices.h"
#include "runtime/threads/MainStackCalls.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/objects/WideString.h"
#include "viewer/ViewPositionMath.h"
#include "viewer/Viewer.h"
#include "viewer/WideDecimal.h"

namespace viewer {
bool Viewer::AcceptsNavigationKey(const runtime::HostWindow* source) const {
  // Keys typed into another control (the page box, the tree) are theirs.
  return pageView_ != nullptr && (source == nullptr || source == chrome_.PageViewWindow());
}

void Viewer::OnArrowKey(const runtime::HostWindow* source, ScrollDirection direction) {
  if (!AcceptsNavigationKey(source)) return;
  RunPageViewRequest([this, direction] {
    int32_t dpi = 0;
    if (host_ != nullptr) runtime::RunOnMainStack(context_, [&] { dpi = host_->GetScreenDpi(); });
    if (dpi <= 0) dpi = kDefaultDpi;
    // The page view renders ahead by three halves of the step on that side.
    pageView_->Scroll(direction, dpi / 2);
  });
}

void Viewer::OnHomeOrEnd(const runtime::HostWindow* source, bool end) {
  if (!AcceptsNavigationKey(source)) return;
  RunPageViewRequest([this, end] {
    const int32_t count = pageView_->State().pageCount;
    pageView_->GoToPage(end ? count - 1 : 0, IfCurrent::kSkip);
  });
}

void Viewer::GoToTypedPage(const runtime::HostWindow* control) {
  runtime::HostEdit* box = chrome_.PageNumberEdit();
  if (!pageNumbers_.DocumentOpen() || pageView_ == nullptr || control == nullptr || control != box) {
    return;
  }
  const char16_t* typed = u"";
  runtime::RunOnMainStack(context_, [&] { typed = box->TypedText(); });
  const uint32_t page = ParseWideDecimal(typed);
  const PageViewState state = pageView_->State();
  if (page >= 1 && page <= static_cast<uint32_t>(state.pageCount)) {
    const int32_t index = static_cast<int32_t>(page - 1);
    // The box may show what was typed ("007") for the page it already
    // shows: it is written again.
    if (index == pageNumbers_.ShownPage()) {
      pageNumbers_.Force();
      pageNumbers_.Update(pageNumbers_.ShownPage(), pageNumbers_.Flags());
    }
    RunPageViewRequest([this, index] { pageView_->GoToPage(index, IfCurrent::kSkip); });
    if (runtime::HostWindow* page = chrome_.PageViewWindow()) {
      runtime::RunOnMainStack(context_, [&] { page->Focus(); });
    }
    return;
  }
  messages_.ShowLocalizedMessage(page == 0 ? kTextPageNotPositive : kTextPageTooLarge);
  // The box shows the current page again.
  pageNumbers_.Force();
  pageNumbers_.Update(pageNumbers_.ShownPage(), pageNumbers_.Flags());
}

void Viewer::OnControlFocus(const runtime::HostWindow* control) {
  runtime::HostEdit* box = chrome_.PageNumberEdit();
  if (control == nullptr || control != box) return;
  runtime::RunOnMainStack(context_, [&] { box->SelectAll(); });
}

}  // namespace viewer
