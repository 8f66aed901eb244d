#include "viewer/BusyHold.h"

#include "viewer/WorkPump.h"

namespace viewer {

BusyHold::BusyHold(WorkPump* pump, uint8_t reason) : pump_(nullptr), reason_(reason) {
  pump->BeginBusy(reason);
  // Registered only once the state is held: a BeginBusy that fails holds
  // nothing to end.
  pump_ = pump;
  Hold(pump->Context());
}

void BusyHold::Release() {
  WorkPump* pump = pump_;
  if (pump == nullptr) return;
  pump_ = nullptr;
  LeaveChain();
  pump->EndBusy(reason_);
}

}  // namespace viewer
