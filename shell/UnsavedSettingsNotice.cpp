#include "shell/UnsavedSettingsNotice.h"

#include <string>

#include "platform/Registry.h"
#include "platform/WideText.h"
#include "shell/AppState.h"
#include "shell/Localization.h"
#include "shell/ShellMessageBoxDialog.h"

namespace shell {

namespace {

// Texts of the settings message: its title and its text, "%1!s!" standing
// for the settings file.
constexpr uint32_t kTextError = 58;
constexpr uint32_t kTextSettingsNotSaved = 90;

}  // namespace

void TellIfSettingsNotSaved(AppState& app) {
  if (platform::TakeFailedRegistryWrites() == 0 || app.settingsNoticeShown != 0) return;
  app.settingsNoticeShown = 1;
  std::u16string text = GetLocalizedString(kTextSettingsNotSaved);
  const std::u16string file = platform::WideFromUtf8(platform::RegistryFilePath());
  const size_t insert = text.find(u"%1!s!");
  if (insert != std::u16string::npos) text.replace(insert, 5, file);
  ShellMessageBoxDialog box(app);
  box.SetText(text.c_str());
  box.SetTitle(GetLocalizedString(kTextError));
  box.RunModal();
}

}  // namespace shell
