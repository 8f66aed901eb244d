#pragma once
// The application as the shell shows it: the splash popup, the end of the
// run, the busy state (the wait cursor; a modal step suspends full screen)
// and the About text.
#include <cstdint>

#include "platform/Types.h"
#include "runtime/host/ApplicationServices.h"
#include "shell/WString.h"

namespace shell {

struct AppState;
class SplashPopup;

class ShellApplicationServices : public virtual runtime::ApplicationServices {
 public:
  explicit ShellApplicationServices(AppState& app);
  ~ShellApplicationServices() override;
  ShellApplicationServices(const ShellApplicationServices&) = delete;
  ShellApplicationServices& operator=(const ShellApplicationServices&) = delete;

  void ShowSplash(uint32_t milliseconds, const char16_t* caption) override;
  void Quit() override;
  void SetBusyCursor(bool on) override;
  void BeginBusy(uint8_t reason) override;
  void EndBusy(uint8_t reason) override;
  const char16_t* GetVersionText(uint32_t unused) override;
  uint32_t GetMemoryBudget() override;

  // The splash popup last shown, or null.
  SplashPopup* Splash() const { return splash_; }

 private:
  AppState& app_;
  platform::HCURSOR waitCursor_ = nullptr;
  platform::HCURSOR arrowCursor_ = nullptr;
  WString versionText_;
  SplashPopup* splash_ = nullptr;
};

// The product and engine versions in the About text.
inline constexpr char16_t kProductVersion[] = u"2.5.0.1";
inline constexpr char16_t kEngineVersion[] = u"1.0.0";

}  // namespace shell
