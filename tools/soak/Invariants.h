#pragma once
// What must hold of the running application each time it is idle between
// two steps of a session. Each check answers an empty text when it holds,
// else a message that names the invariant and what broke it.
#include <cstdint>
#include <string>
#include <vector>

namespace viewer {
class ViewerApp;
}  // namespace viewer

namespace soak {

class Invariants {
 public:
  // `registryFile`: the session's registry file, read back after every
  // change.
  explicit Invariants(std::string registryFile) : registryFile_(std::move(registryFile)) {}

  // Every invariant in turn; the first that fails is put in `failure`.
  // `settled`: the viewer has nothing left to do (no dialog waits for the
  // user), so the invariants of a quiet viewer apply too. False when a
  // check set work going (the shown pages drawn afresh) and must look
  // again once the application is idle before the next step.
  bool Check(viewer::ViewerApp& app, bool settled, std::string* failure);
  // Before the first document opens: the level of the memory accounts.
  void Started(const viewer::ViewerApp& app);
  // After the last step: closing the documents (and giving the caches'
  // memory back) returns the accounts to their level before the first
  // was opened.
  std::string CheckClosingReturnsAccounts(viewer::ViewerApp& app, bool settled) const;
  // At a look that finds the application busy: fails once it has been busy
  // for too long since the step it got last.
  std::string CheckBusyFor(const viewer::ViewerApp& app, size_t stepsGiven);

 private:
  std::string CheckNoUnreportedFailure(const viewer::ViewerApp& app);
  std::string CheckBusyCount(const viewer::ViewerApp& app) const;
  std::string CheckMemoryPeak(const viewer::ViewerApp& app) const;
  std::string CheckWindowsOnScreen() const;
  std::string CheckRegistryFile();
  std::string CheckRepaintMatches() const;
  // Starts a fresh drawing of the shown pages (true), or compares the
  // screen it left with the one before it.
  bool StartFreshRender(viewer::ViewerApp& app);
  std::string CheckFreshRenderMatches();

  std::string registryFile_;
  // When the application was last seen idle, in its process's processor time
  // and in real time, and how many steps it had got.
  int64_t lastIdleMilliseconds_ = -1;
  int64_t lastIdleRealMilliseconds_ = -1;
  size_t stepsAtLastIdle_ = 0;
  uint32_t failuresSeen_ = 0;
  // When the registry file was last read back, so that only a new write is
  // parsed again.
  int64_t registryStamp_ = -1;
  // The screen before the shown pages were drawn afresh, while that
  // drawing runs.
  std::vector<uint8_t> beforeFreshRender_;
  bool freshRenderRunning_ = false;
  // A fingerprint of the last screen and view found equal to a fresh
  // drawing: an unchanged view needs no second one.
  uint64_t lastFreshFingerprint_ = 0;
  uint64_t baselineBytes_ = 0;
  // The process's own memory (its resident set less the files it maps)
  // before the first document opened, in KiB (-1 where it cannot be read).
  long baselineAnonymousKib_ = -1;
};

}  // namespace soak
