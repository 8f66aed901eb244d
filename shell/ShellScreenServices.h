#pragma once
// The screen as the shell offers it to the library: off-screen bitmaps, the
// screen's density and the work area (above the input panel when it is
// up, and on a Pocket PC above the menu bar the menu part last made).
#include <cstdint>

#include "runtime/host/ScreenServices.h"

namespace shell {

class ShellMenuServices;

class ShellScreenServices : public virtual runtime::ScreenServices {
 public:
  explicit ShellScreenServices(const ShellMenuServices& menus) : menus_(menus) {}

  runtime::HostBitmap* CreateBitmap(int32_t width, int32_t height) override;
  void DestroyBitmap(runtime::HostBitmap* bitmap) override;
  int32_t GetWorkArea(runtime::HostRect* area) override;
  int32_t GetScreenDpi() override;

 private:
  const ShellMenuServices& menus_;
};

}  // namespace shell
