/*
 * Passes the viewer's settings calls on to the shell's settings functions. After the pen-tool
 * setting changes, the user is told if settings could not be saved. Reading the zoom fails,
 * without reading, when either out-pointer is null.
 */
#include "shell/ShellSettingsServices.h"

#include "shell/Localization.h"
#include "shell/Settings.h"
#include "shell/UnsavedSettingsNotice.h"

namespace shell {

uint32_t ShellSettingsServices::GetLanguageIndex() { return shell::GetLanguageIndex(); }

void ShellSettingsServices::SetOemIgnoreApp(uint32_t oldPenTool, uint32_t newPenTool) {
  shell::SetOemIgnoreApp(oldPenTool, newPenTool);
  TellIfSettingsNotSaved(app_);
}

bool ShellSettingsServices::GetInitialZoom(uint32_t* zoomMode, float* zoomFactor) {
  return zoomMode != nullptr && zoomFactor != nullptr && ReadInitialZoom(zoomMode, zoomFactor);
}

bool ShellSettingsServices::GetKeepToolbarInFullScreen() { return ReadKeepToolbarInFullScreen(); }

}  // namespace shell
