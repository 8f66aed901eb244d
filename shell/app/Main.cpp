// The application's entry: the program over its command line (see
// ScriptedRun.h).
#include <string>
#include <vector>

#include "shell/app/ScriptedRun.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return shell::app::RunProgram(arguments, shell::app::ProgramHooks{});
}
