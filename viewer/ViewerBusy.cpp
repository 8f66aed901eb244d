// Busy state and soft keys: nested long operations show the wait cursor
// once, and the busy pair of soft keys (a label and Cancel) while one runs.
#include "viewer/Viewer.h"

#include <cstdint>

#include "runtime/host/HostServices.h"
#include "runtime/threads/MainStackCalls.h"

namespace viewer {
void Viewer::SetBusyCursorGuarded(bool on) {
  if (host == nullptr) return;
  runtime::RunOnMainStack(context, [&] { host->SetBusyCursor(on); });
}

void Viewer::CreateMenuBarGuarded(const runtime::MenuItemDesc* keys) {
  if (host == nullptr || keys == nullptr) return;
  runtime::RunOnMainStack(context, [&] { host->CreateMenuBar(keys); });
}

void Viewer::BeginBusy(uint8_t reason) {
  if (host != nullptr) runtime::RunOnMainStack(context, [&] { host->BeginBusy(reason); });
  if (++busyCount == 1 && !shellModalOpen) SetBusyCursorGuarded(true);
}

void Viewer::EndBusy(uint8_t reason) {
  // The count goes down first, so that a host call that fails (or a job
  // killed meanwhile) never leaves the viewer busy for good.
  const bool idle = --busyCount == 0;
  if (host != nullptr) runtime::RunOnMainStack(context, [&] { host->EndBusy(reason); });
  if (idle && !shellModalOpen) SetBusyCursorGuarded(false);
}

void Viewer::SuspendBusyCursor() {
  shellModalOpen = true;
  if (busyCount > 0) SetBusyCursorGuarded(false);
}

void Viewer::ResumeBusyCursor() {
  if (busyCount > 0) SetBusyCursorGuarded(true);
  shellModalOpen = false;
}

void Viewer::ShowCancelSoftKeys() {
  if (busySoftKeys) return;
  CreateMenuBarGuarded(menu.BusyPair());
  busySoftKeys = true;
  BeginBusy(kBusyLongOperation);
}

void Viewer::RestoreMainSoftKeys() {
  if (!busySoftKeys) return;
  CreateMenuBarGuarded(menu.Root());
  busySoftKeys = false;
  EndBusy(kBusyLongOperation);
}


}  // namespace viewer
