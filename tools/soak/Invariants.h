#pragma once
// What must hold of the running application each time it is idle between
// two steps of a session. Each check answers an empty text when it holds,
// else a message that names the invariant and what broke it.
#include <cstdint>
#include <string>

namespace viewer {
class ViewerApp;
}  // namespace viewer

namespace soak {

class Invariants {
 public:
  // `registryFile`: the session's registry file, read back after every
  // change.
  explicit Invariants(std::string registryFile) : registryFile_(std::move(registryFile)) {}

  // Every invariant in turn; the first that fails answers. `settled`: the
  // viewer has nothing left to do (no dialog waits for the user), so the
  // invariants of a quiet viewer apply too.
  std::string Check(viewer::ViewerApp& app, bool settled);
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

  std::string registryFile_;
  // When the application was last seen idle, and how many steps it had got.
  int64_t lastIdleMilliseconds_ = -1;
  size_t stepsAtLastIdle_ = 0;
  uint32_t failuresSeen_ = 0;
  // When the registry file was last read back, so that only a new write is
  // parsed again.
  int64_t registryStamp_ = -1;
};

}  // namespace soak
