// What the viewer tells the user of its own work: the failures of drawing
// the shown document.
#include "viewer/Viewer.h"

#include "runtime/containers/ListLink.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/RenderRegion.h"

namespace viewer {

bool Viewer::HasUntoldDrawingFailure() const {
  return messages_.HasWaiting() || (renderRegion_ != nullptr && renderRegion_->HasUntoldFailure());
}

bool Viewer::TellDrawingFailures() {
  if (tellingDrawingFailures_) return false;
  if (context_->scheduler != nullptr && !context_->scheduler->OnMainThread()) return false;
  // A box is modal: failures noted while it is up wait for the next one.
  struct Telling {
    bool& flag;
    ~Telling() { flag = false; }
  } telling{tellingDrawingFailures_};
  tellingDrawingFailures_ = true;
  // A message that could not be shown before goes first; while it still
  // cannot be shown, the failures after it wait too.
  bool told = messages_.ShowWaiting(session_.ShownPath());
  if (messages_.HasWaiting()) return told;
  for (;; told = true) {
    const DrawingFailure failure = renderRegion_ != nullptr ? renderRegion_->TakeUntoldFailure() : DrawingFailure::kNone;
    if (failure == DrawingFailure::kNone) return told;
    const bool fileLost = failure == DrawingFailure::kFileLost;
    const uint32_t text = fileLost ? kTextNoLongerReadable : kTextOutOfMemory;
    const bool shown =
        fileLost ? messages_.ShowFileError(text, session_.ShownPath()) : messages_.ShowLocalizedMessage(text);
    if (!shown) {
      messages_.ShowLater(text, fileLost);
      return told;
    }
  }
}

}  // namespace viewer
