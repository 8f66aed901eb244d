/*
 * Holds the page view's drawing count, either now or for ApplyPending; only crossings between zero
 * and non-zero reach the pump.
 */
#include "viewer/PageViewBusy.h"

#include "viewer/WorkPump.h"

namespace viewer {

bool PageViewBusy::Set(bool deferred, uint32_t value) {
  if (deferred) {
    pending_ = value;
    pendingPresent_ = true;
    return true;
  }
  pendingPresent_ = false;
  const uint32_t before = value_;
  value_ = value;
  if (pump_ != nullptr) {
    // A change from 2 to 3 reaches the pump not at all.
    if (before == 0 && value != 0) pump_->BeginBusy(kBusyPageView);
    if (before != 0 && value == 0) pump_->EndBusy(kBusyPageView);
  }
  return false;
}

void PageViewBusy::ApplyPending() {
  if (pendingPresent_) Set(false, pending_);
}

}  // namespace viewer
