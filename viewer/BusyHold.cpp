#include "viewer/BusyHold.h"

#include "viewer/Viewer.h"

namespace viewer {

BusyHold::BusyHold(Viewer* viewer, uint8_t reason) : viewer_(nullptr), reason_(reason) {
  viewer->BeginBusy(reason);
  // Registered only once the state is held: a BeginBusy that fails holds
  // nothing to end.
  viewer_ = viewer;
  Hold(viewer->Context());
}

void BusyHold::Release() {
  Viewer* viewer = viewer_;
  if (viewer == nullptr) return;
  viewer_ = nullptr;
  LeaveChain();
  viewer->EndBusy(reason_);
}

}  // namespace viewer
