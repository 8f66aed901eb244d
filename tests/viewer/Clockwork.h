#pragma once
// Virtual time that passes as the scheduler runs: every turn of this thread
// moves the virtual clock on, as the other threads' slices would take real
// time. Commands then end their 200 ms pumps with work still under way, the
// same way on every machine.
#include <cstdint>

#include "platform/Clock.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/CoThread.h"
#include "runtime/threads/Scheduler.h"

namespace viewertest {

class Clockwork final : public runtime::CoThread {
 public:
  static constexpr int64_t kTurnMicroseconds = 40000;

  explicit Clockwork(runtime::LibraryContext* context)
      : runtime::CoThread(context, runtime::kJobArenaBlockBytes, runtime::kJobArenaThreshold, runtime::kJobStackBytes) {}
  void Run(runtime::LibraryContext* context) override {
    for (;;) {
      platform::AdvanceVirtualClock(kTurnMicroseconds);
      runtime::YieldThread(context);
    }
  }
};

}  // namespace viewertest
