#pragma once
// The shell's windows and controls for the viewer (view windows, buttons,
// the page-number box, the bookmark tree), and the title of the active
// view window.
#include "runtime/host/WindowServices.h"
#include "shell/WString.h"

namespace shell {

struct AppState;

class ShellWindowServices : public virtual runtime::WindowServices {
 public:
  explicit ShellWindowServices(AppState& app) : app_(app) {}

  runtime::HostWindow* CreateViewWindow(runtime::HostWindow* parent, bool scrollBars) override;
  void DestroyWindow(runtime::HostWindow* window) override;
  runtime::HostTreeView* CreateTreeView(runtime::HostWindow* parent) override;
  void DestroyTreeView(runtime::HostTreeView* tree) override;
  runtime::HostWindow* CreateButton(runtime::HostWindow* parent) override;
  void DestroyButtonWindow(runtime::HostWindow* window) override;
  runtime::HostEdit* CreateEdit(runtime::HostWindow* parent) override;
  void DestroyEdit(runtime::HostEdit* edit) override;
  void SetPendingText(const char16_t* text) override;
  void SetActiveViewText() override;

 private:
  AppState& app_;
  WString windowTitle_;
};

}  // namespace shell
