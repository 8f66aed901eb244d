/*
 * Creates a screen-compatible memory device context with white text on black, and deletes it on
 * destruction.
 */
#include "runtime/host/ScreenDeviceContext.h"

#include "platform/Gdi.h"

namespace runtime {

ScreenDeviceContext::ScreenDeviceContext() : dc_(platform::CreateCompatibleDC(nullptr)) {
  // A null handle skips colour setup and, later, deletion.
  if (dc_ == nullptr) return;
  platform::SetTextColor(dc_, kScreenDcTextColor);
  platform::SetBkColor(dc_, kScreenDcBackColor);
}

ScreenDeviceContext::~ScreenDeviceContext() {
  if (dc_ != nullptr) platform::DeleteDC(dc_);
}

}  // namespace runtime
