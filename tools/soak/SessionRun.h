#pragma once
// One session run in a child process (this program again, running the
// application in-process with the invariants checked at every idle look),
// and the outcome as the parent sees it.
#include <string>
#include <vector>

#include "tools/soak/SessionPlan.h"

namespace soak {

// The child's exit code when an invariant failed.
inline constexpr int kInvariantExitCode = 70;

struct SessionOutcome {
  bool failed = false;
  // What failed, stable between runs of the same fault (the invariant's
  // name, a signal, a sanitizer's report kind, a hang); the shortening
  // keeps a step list only when it fails the same way.
  std::string kind;
  // The whole message: the invariant's text or the report's first lines.
  std::string message;
};

struct RunSettings {
  // This program, started again as the child.
  std::string program;
  // A folder of the session's own: script, registry, runtime folder,
  // output.
  std::string folder;
  int timeoutSeconds = 120;
};

SessionOutcome RunSession(const SessionPlan& plan, const std::vector<std::string>& steps,
                          const RunSettings& settings);

}  // namespace soak
