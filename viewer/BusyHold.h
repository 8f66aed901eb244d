#pragma once
// The busy state held by a job for as long as it runs: BeginBusy at
// construction, EndBusy when the holder goes, also when an error or a kill
// unwinds the job, so that a cancelled job never leaves the wait cursor up.
#include <cstdint>

#include "runtime/errors/CleanupHolder.h"

namespace viewer {

class WorkPump;

class BusyHold : public runtime::CleanupHolder<BusyHold> {
 public:
  BusyHold(WorkPump* pump, uint8_t reason);
  ~BusyHold() { Release(); }

 private:
  friend class runtime::CleanupHolder<BusyHold>;
  void Release();

  WorkPump* pump_;
  uint8_t reason_;
};

}  // namespace viewer
