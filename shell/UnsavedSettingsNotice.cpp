/*
 * Shows settings-file trouble in modal message boxes titled with the error text. If the platform
 * hands back a set-aside file, one box names the settings file and where the old one went. Then,
 * if registry writes failed and app.settingsNoticeShown is still 0, a second box names the
 * settings file, and the flag is set so this box appears at most once per AppState.
 */
#include "shell/UnsavedSettingsNotice.h"

#include <string>

#include "platform/Registry.h"
#include "platform/WideText.h"
#include "shell/AppState.h"
#include "shell/Localization.h"
#include "shell/ShellMessageBoxDialog.h"

namespace shell {

namespace {

// Texts of the settings messages: the title, and the texts with "%1!s!"
// standing for the settings file ("%2!s!" for where a file was moved).
constexpr uint32_t kTextError = 58;
constexpr uint32_t kTextSettingsNotSaved = 90;
constexpr uint32_t kTextSettingsSetAside = 91;

// Only the first occurrence of `mark` is replaced; a text without the mark is left unchanged, so a
// translation may omit a file name.
void Insert(std::u16string& text, std::u16string_view mark, const std::string& path) {
  const size_t insert = text.find(mark);
  if (insert != std::u16string::npos) text.replace(insert, mark.size(), platform::WideFromUtf8(path));
}

void Tell(AppState& app, const std::u16string& text) {
  ShellMessageBoxDialog box(app);
  box.SetText(text.c_str());
  box.SetTitle(GetLocalizedString(kTextError));
  box.RunModal();
}

}  // namespace

void TellIfSettingsNotSaved(AppState& app) {
  if (const std::string setAside = platform::TakeSetAsideRegistryFile(); !setAside.empty()) {
    std::u16string text = GetLocalizedString(kTextSettingsSetAside);
    Insert(text, u"%1!s!", platform::RegistryFilePath());
    Insert(text, u"%2!s!", setAside);
    Tell(app, text);
  }
  // The failed-write count is taken before the shown flag is checked, so it is taken on every
  // call, even after the notice has appeared.
  if (platform::TakeFailedRegistryWrites() == 0 || app.settingsNoticeShown != 0) return;
  app.settingsNoticeShown = 1;
  std::u16string text = GetLocalizedString(kTextSettingsNotSaved);
  Insert(text, u"%1!s!", platform::RegistryFilePath());
  Tell(app, text);
}

}  // namespace shell
