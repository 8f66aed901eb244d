#pragma once
// The application object the shell holds for the whole run: the library
// context (memory, the cooperative-thread scheduler, the caches, a screen
// device context) with the document viewer inside it. The shell creates it
// with its HostServices and option word, starts it with the file named on
// the command line, hands it every window message as an InputEvent and
// destroys it after the message loop.
#include <cstdint>

#include "runtime/memory/LibraryContext.h"
#include "runtime/caches/RecordCache.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/host/ScreenDeviceContext.h"
#include "viewer/InputEvent.h"
#include "viewer/Viewer.h"

namespace runtime {
class HostServices;
class HostWindow;
}  // namespace runtime

namespace viewer {

// Memory limits of the library context until the viewer reads the host's
// budget.
inline constexpr uint64_t kAppSoftPurgeBytes = 5000000;
inline constexpr uint64_t kAppLargeBlockBytes = 500000;
inline constexpr uint64_t kAppMinimumPurgeBytes = 1000000;

class ViewerApp final : public InputTarget {
 public:
  ViewerApp(runtime::HostServices* host, uint32_t options);
  ~ViewerApp();
  ViewerApp(const ViewerApp&) = delete;
  ViewerApp& operator=(const ViewerApp&) = delete;

  // Starts the viewer; `path` (or null) is opened once the splash is gone.
  void OpenInitialDocument(const char16_t* path);
  // Every window message and shell request, inside one error trap: an
  // error ends the event's work, not the application. Running out of
  // memory is told to the user; any other failure but cancellation is
  // counted below.
  InputReply Handle(const InputEvent& event) override;
  uint32_t ShownZoomBits() override { return viewer.ShownZoomBits(); }
  runtime::HostWindow* ActiveView() override { return viewer.Chrome().MainContainer(); }
  // Opens the document with its bytes taken from `source` (one whose
  // bytes arrive over time, say) in place of the file at `path`. 1 when it
  // was installed; 0 also while the open waits for bytes, which then ends
  // on its own.
  int32_t OpenFromSource(const char16_t* path, streams::DataStoreRef source);
  // The message that more of the shown document's bytes arrived (its
  // source's feeder sends it): pages that waited for them are laid out and
  // drawn again.
  void OnDataArrived();
  // Errors that ended an event's work unreported (cancellation aside):
  // how many, and the last one. Each is a request that failed without the
  // user being told.
  uint32_t UnreportedFailures() const { return unreportedFailures_; }
  // Requests that ran out of memory; the user was told each time.
  // Test seam: tests check that each out-of-memory request was told to the user.
  uint32_t OutOfMemoryReports() const { return outOfMemoryReports_; }
  const runtime::ErrorRecord& LastUnreportedFailure() const { return lastUnreportedFailure_; }

  // The library context, built member by member in this order and torn
  // down in the reverse one: after the viewer, the two caches go (their
  // items may still be in use until then), then the device context, then
  // the scheduler and the memory accounting, which everything above
  // relies on.
  runtime::LibraryContext context;
  runtime::Scheduler scheduler{&context};
  runtime::ScreenDeviceContext screenDc;
  // Small records under 24-byte keys: what the page renderer records per
  // page, and what the reflow layout reads back. Emptied with every other
  // cache when the application gives its memory back.
  runtime::RecordCache renderRecords{&context};
  runtime::RecordCache layoutRecords{&context};
  Viewer viewer;

 private:
  template <class Body>
  void Guarded(Body&& body);
  // What each event does; `reply` is filled before work that may fail.
  void Dispatch(const InputEvent& event, InputReply& reply);
  // Empties every cache of the context, re-scoring them first.
  void ReleaseCachedMemory();
  // Tells the user that a request ran out of memory.
  void ReportOutOfMemory();

  uint32_t unreportedFailures_ = 0;
  uint32_t outOfMemoryReports_ = 0;
  runtime::ErrorRecord lastUnreportedFailure_;
};

}  // namespace viewer
