#pragma once
// The shell's recent-files list, file browser and recent-files record (in
// the settings).
#include <cstdint>

#include "runtime/host/FileServices.h"
#include "shell/WString.h"

namespace shell {

struct AppState;

class ShellFileServices : public virtual runtime::FileServices {
 public:
  explicit ShellFileServices(AppState& app) : app_(app) {}

  runtime::ListDialog* CreateListDialog(bool showBrowse) override;
  void DestroyListDialog(runtime::ListDialog* dialog) override;
  runtime::FileBrowserDialog* CreateFileBrowser() override;
  void DestroyFileBrowser(runtime::FileBrowserDialog* dialog) override;
  void AddRecentFile(const char16_t* path) override;
  // Valid until the next call.
  const char16_t* GetRecentFile(uint32_t index) override;

 private:
  AppState& app_;
  WString recentFile_;
};

}  // namespace shell
