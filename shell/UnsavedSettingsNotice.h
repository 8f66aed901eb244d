#pragma once
// A settings file that cannot be written loses every change the program
// makes to it (each is undone): after a change to the settings, this tells
// the user so, once a run.
namespace shell {

struct AppState;

void TellIfSettingsNotSaved(AppState& app);

}  // namespace shell
