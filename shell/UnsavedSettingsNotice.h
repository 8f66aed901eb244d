#pragma once
// What the user must hear about the settings file, said in words after a
// change to the settings:
// - a file that cannot be written loses every change the program makes to
//   it (each is undone): said once a run;
// - a file too large to read was moved aside so that the settings could
//   start a new one: said once, naming both files.
namespace shell {

struct AppState;

void TellIfSettingsNotSaved(AppState& app);

}  // namespace shell
