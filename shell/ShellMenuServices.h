#pragma once
// The soft-key menu bar of the shell's active view window: made again for
// each set of soft keys, with the back key's override and a full-screen
// window's hidden bar carried over to the new bar.
#include <cstdint>

#include "runtime/host/MenuServices.h"

namespace shell {

struct AppState;

class ShellMenuServices : public virtual runtime::MenuServices {
 public:
  explicit ShellMenuServices(AppState& app) : app_(app) {}

  void CreateMenuBar(const runtime::MenuItemDesc* softKeys) override;

  // Height of the last menu bar CreateMenuBar made; 0 before the first.
  int32_t MenuBarHeight() const { return menuBarHeight_; }

 private:
  AppState& app_;
  int32_t menuBarHeight_ = 0;
};

}  // namespace shell
