// What the viewer tells the user of its own work: the open job's failures,
// the failures of drawing the shown document and a failed search.
#include "viewer/Viewer.h"

#include "runtime/containers/ListLink.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/RenderRegion.h"

namespace viewer {

void Viewer::ShowLocalizedMessage(uint32_t index) { messages_.ShowLocalizedMessage(index); }

bool Viewer::HasUntoldDrawingFailure() const {
  return renderRegion != nullptr && renderRegion->HasUntoldFailure();
}

bool Viewer::TellDrawingFailures() {
  if (tellingDrawingFailures_ || renderRegion == nullptr) return false;
  if (context->scheduler != nullptr && !context->scheduler->OnMainThread()) return false;
  // A box is modal: failures noted while it is up wait for the next one.
  struct Telling {
    bool& flag;
    ~Telling() { flag = false; }
  } telling{tellingDrawingFailures_};
  tellingDrawingFailures_ = true;
  for (bool told = false;; told = true) {
    const DrawingFailure failure = renderRegion != nullptr ? renderRegion->TakeUntoldFailure() : DrawingFailure::kNone;
    if (failure == DrawingFailure::kNone) return told;
    if (failure == DrawingFailure::kFileLost) {
      messages_.ShowFileError(kTextNoLongerReadable, currentPath);
    } else {
      messages_.ShowLocalizedMessage(kTextOutOfMemory);
    }
  }
}

void Viewer::ShowSearchError() {
  pump_.RestoreMainSoftKeys();
  runtime::ListLink::NotifyListTwoPass(listeners, &listenersPending);
  messages_.ShowMessage(Text(kTextSearchFailed), Text(kTextSearchProgress));
  searchFailed = true;
}

}  // namespace viewer
