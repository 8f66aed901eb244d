// What the viewer tells the user of its own work: the failures of drawing
// the shown document.
#include "viewer/Viewer.h"

#include "runtime/containers/ListLink.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/RenderRegion.h"

namespace viewer {

bool Viewer::HasUntoldDrawingFailure() const {
  return renderRegion_ != nullptr && renderRegion_->HasUntoldFailure();
}

bool Viewer::TellDrawingFailures() {
  if (tellingDrawingFailures_ || renderRegion_ == nullptr) return false;
  if (context_->scheduler != nullptr && !context_->scheduler->OnMainThread()) return false;
  // A box is modal: failures noted while it is up wait for the next one.
  struct Telling {
    bool& flag;
    ~Telling() { flag = false; }
  } telling{tellingDrawingFailures_};
  tellingDrawingFailures_ = true;
  for (bool told = false;; told = true) {
    const DrawingFailure failure = renderRegion_ != nullptr ? renderRegion_->TakeUntoldFailure() : DrawingFailure::kNone;
    if (failure == DrawingFailure::kNone) return told;
    if (failure == DrawingFailure::kFileLost) {
      messages_.ShowFileError(kTextNoLongerReadable, session_.ShownPath());
    } else {
      messages_.ShowLocalizedMessage(kTextOutOfMemory);
    }
  }
}

}  // namespace viewer
