#pragma once
// The settings the viewer reads or changes through the shell (the
// registry), telling the user once when a change could not be saved.
#include <cstdint>

#include "runtime/host/SettingsServices.h"

namespace shell {

struct AppState;

class ShellSettingsServices : public virtual runtime::SettingsServices {
 public:
  explicit ShellSettingsServices(AppState& app) : app_(app) {}

  uint32_t GetLanguageIndex() override;
  void SetOemIgnoreApp(uint32_t oldPenTool, uint32_t newPenTool) override;
  bool GetInitialZoom(uint32_t* zoomMode, float* zoomFactor) override;
  bool GetKeepToolbarInFullScreen() override;

 private:
  AppState& app_;
};

}  // namespace shell
