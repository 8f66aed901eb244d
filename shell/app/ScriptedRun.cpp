#include "shell/app/ScriptedRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Messages.h"
#include "platform/Resources.h"
#include "platform/Screen.h"
#include "platform/WideText.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/Application.h"
#include "shell/ModalDialogScope.h"
#include "shell/app/ScriptedInput.h"
#include "viewer/ViewerApp.h"

extern char** environ;

namespace shell::app {

namespace {

// Idle this many looks in a row counts: a message being handled between
// two looks is not seen by either.
constexpr int kIdleLooksNeeded = 3;
// Exit code of a headless run without a script that stopped at a dialog.
constexpr int kExitWaitsForInput = 4;
// Exit code when the SDL2 screen was asked for and there is no display.
constexpr int kExitNoDisplay = 3;

struct RunState {
  const ProgramHooks* hooks = nullptr;
  std::string screenshot;
  bool quitAfterScreenshot = false;
  platform::ScreenBackend backend = platform::ScreenBackend::kAutomatic;
  bool headless = false;
  std::vector<ScriptStep> steps;
  size_t nextStep = 0;
  // Steps still to be given without waiting for the application to be idle.
  long rushSteps = 0;
  viewer::ViewerApp* viewer = nullptr;
  const shell::AppState* application = nullptr;
  int idleLooks = 0;
  int exitCode = 0;
  bool finalLookDone = false;
  std::vector<pid_t> secondInstances;
};

RunState g_run;

void Stop(int exitCode) {
  g_run.exitCode = exitCode;
  platform::PostQuitMessage(exitCode);
}

// A second start of this program with `path`: it finds this instance and
// hands the path over, as a user's second start would. It runs on its own,
// since this process has to take the hand-over in its message loop.
bool StartSecondInstance(const std::string& path, std::string* error) {
  std::error_code failure;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", failure).string();
  if (failure) {
    *error = "cannot find the program to start again";
    return false;
  }
  std::vector<std::string> arguments{self};
  arguments.insert(arguments.end(), g_run.hooks->secondInstanceArguments.begin(),
                   g_run.hooks->secondInstanceArguments.end());
  arguments.push_back("--screen=headless");
  arguments.push_back(path);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    *error = "cannot start a second instance";
    return false;
  }
  g_run.secondInstances.push_back(child);
  return true;
}

// Second instances that ended are reaped; with `all`, every one is waited
// for.
void ReapSecondInstances(bool all) {
  std::erase_if(g_run.secondInstances, [all](pid_t child) {
    int status = 0;
    return waitpid(child, &status, all ? 0 : WNOHANG) != 0;
  });
}

bool GiveStep(const ScriptStep& step, std::string* error) {
  if (step.action == "rush") {
    g_run.rushSteps = std::strtol(step.arguments[0].c_str(), nullptr, 10);
    return true;
  }
  if (step.action == "hand-over") return StartSecondInstance(step.arguments[0], error);
  return PerformStep(step, error);
}

// True when the next step may be given.
bool Idle() {
  if (g_run.hooks->idle == nullptr) return true;
  return g_run.hooks->idle(*g_run.viewer, g_run.nextStep, ViewerSettled(*g_run.viewer), g_run.hooks->user);
}

// Runs on the one UI thread, in the message loop or in a dialog's.
void PollIdle(platform::HWND, platform::UINT, platform::UINT_PTR, platform::DWORD) {
  if (g_run.viewer == nullptr) return;
  // A second instance hands its file over through this loop: the next
  // step waits until it has done so and ended.
  ReapSecondInstances(false);
  if (!g_run.secondInstances.empty()) return;
  const bool rushing = g_run.rushSteps > 0 && g_run.nextStep < g_run.steps.size();
  if (!rushing) {
    if (!ApplicationIdle(*g_run.viewer, *g_run.application)) {
      g_run.idleLooks = 0;
      if (g_run.hooks->busy != nullptr) g_run.hooks->busy(*g_run.viewer, g_run.nextStep, g_run.hooks->user);
      return;
    }
    if (++g_run.idleLooks < kIdleLooksNeeded) return;
    g_run.idleLooks = 0;
  }
  if (!g_run.screenshot.empty()) {
    const std::string path = g_run.screenshot;
    g_run.screenshot.clear();
    if (!platform::SaveScreenshot(path)) {
      std::fprintf(stderr, "%s: cannot write the screenshot %s\n", g_run.hooks->name, path.c_str());
      Stop(1);
      return;
    }
    std::printf("%s: the screen is in %s\n", g_run.hooks->name, path.c_str());
    std::fflush(stdout);
    if (!g_run.quitAfterScreenshot) return;
    // Any dialog counts, the viewer's prompts and the shell's own (the
    // error box of a failed open, the choice of a document): headless
    // without a script nobody can answer it, waiting would be for ever,
    // and a caller that checks a file must not read the stop as success.
    if (shell::IsModalDialogRunning(*g_run.application) ||
        (!ViewerSettled(*g_run.viewer) && g_run.viewer->viewer.DialogActive())) {
      std::fprintf(stderr, "%s: a dialog waits for input and no script answers it; stopping\n",
                   g_run.hooks->name);
      Stop(kExitWaitsForInput);
      return;
    }
    platform::PostQuitMessage(0);
    return;
  }
  if (g_run.nextStep < g_run.steps.size()) {
    if (!StepReady(g_run.steps[g_run.nextStep])) return;
    if (rushing) {
      --g_run.rushSteps;
    } else if (!Idle()) {
      return;
    }
    std::string error;
    if (!GiveStep(g_run.steps[g_run.nextStep++], &error)) {
      std::fprintf(stderr, "%s: script step %zu: %s\n", g_run.hooks->name, g_run.nextStep, error.c_str());
      Stop(1);
    }
    return;
  }
  // Headless, a script that does not close the application would leave it
  // waiting for input that never comes.
  if (g_run.headless && !g_run.steps.empty() && !g_run.finalLookDone) {
    if (!Idle()) return;
    g_run.finalLookDone = true;
    if (g_run.hooks->finished != nullptr) {
      g_run.hooks->finished(*g_run.viewer, ViewerSettled(*g_run.viewer), g_run.hooks->user);
    }
    platform::PostQuitMessage(0);
  }
}

void Started(viewer::ViewerApp* viewer, const shell::AppState& state, void*) {
  g_run.viewer = viewer;
  g_run.application = &state;
  if (g_run.hooks->started != nullptr) g_run.hooks->started(*viewer, g_run.hooks->user);
  if (!g_run.screenshot.empty() || !g_run.steps.empty()) {
    platform::SetTimer(nullptr, 0, g_run.hooks->idlePollMilliseconds, PollIdle);
  }
}

// The command line as the device passes it: the file's device path, in
// quotes when it holds a blank.
std::u16string CommandLineFor(const std::string& file) {
  if (file.empty()) return {};
  std::error_code ignored;
  const std::string absolute = std::filesystem::absolute(file, ignored).lexically_normal().string();
  std::u16string path = platform::DevicePathFromHost(absolute);
  if (path.find(u' ') != std::u16string::npos) path = u"\"" + path + u"\"";
  return path;
}

// Starts the screen once WinMain knows this is the first instance.
bool StartScreen(void*) {
  const platform::ScreenBackend started = platform::StartScreen(g_run.backend);
  if (g_run.backend == platform::ScreenBackend::kSdl && started != platform::ScreenBackend::kSdl) {
    std::fprintf(stderr, "%s: no display for the SDL2 screen\n", g_run.hooks->name);
    g_run.exitCode = kExitNoDisplay;
    return false;
  }
  // Headless, nobody could ever close the application: without a script it
  // leaves a picture of the screen and ends.
  g_run.headless = started == platform::ScreenBackend::kHeadless;
  if (g_run.headless && g_run.steps.empty()) {
    if (g_run.screenshot.empty()) g_run.screenshot = "folvane-screen.png";
    g_run.quitAfterScreenshot = true;
  }
  return true;
}

int Usage(const char* name) {
  std::fprintf(stderr,
               "usage: %s [--device=PROFILE] [--screen=sdl|headless] [--screenshot=PNG] [--script=FILE] [FILE]\n",
               name);
  return 2;
}

}  // namespace

bool ViewerSettled(const viewer::ViewerApp& app) { return app.viewer.IsIdle(); }

// The splash closes a set time after its first paint, which can come well
// after the start timer was armed on a busy machine: the document may be
// open and drawn behind a splash that still covers the screen.
bool ApplicationIdle(const viewer::ViewerApp& app, const shell::AppState& state) {
  if (state.splashShowing != 0) return false;
  constexpr platform::UINT kWaiting =
      platform::QS_INPUT | platform::QS_POSTMESSAGE | platform::QS_PAINT | platform::QS_SENDMESSAGE;
  if (platform::HIWORD(platform::GetQueueStatus(kWaiting)) != 0) return false;
  return ViewerSettled(app) || app.viewer.DialogActive();
}

int RunProgram(const std::vector<std::string>& arguments, const ProgramHooks& hooks) {
  g_run.hooks = &hooks;
  const char* name = hooks.name;
  platform::ScreenBackend backend = platform::ScreenBackend::kAutomatic;
  std::string file;
  std::string scriptPath;
  for (const std::string& argument : arguments) {
    const auto value = [&](const std::string& prefix) { return argument.substr(prefix.size()); };
    if (argument.starts_with("--device=")) {
      if (!platform::SelectDevice(value("--device="))) {
        std::fprintf(stderr, "%s: unknown device profile %s\n", name, value("--device=").c_str());
        return 2;
      }
    } else if (argument == "--screen=sdl") {
      backend = platform::ScreenBackend::kSdl;
    } else if (argument == "--screen=headless") {
      backend = platform::ScreenBackend::kHeadless;
    } else if (argument.starts_with("--screenshot=")) {
      g_run.screenshot = value("--screenshot=");
    } else if (argument.starts_with("--script=")) {
      scriptPath = value("--script=");
    } else if (argument.starts_with("--") || !file.empty()) {
      return Usage(name);
    } else {
      file = argument;
    }
  }
  if (!scriptPath.empty()) {
    std::ifstream stream(scriptPath);
    if (!stream) {
      std::fprintf(stderr, "%s: cannot read the script %s\n", name, scriptPath.c_str());
      return 2;
    }
    std::stringstream text;
    text << stream.rdbuf();
    std::string error;
    if (!ParseScript(text.str(), &g_run.steps, &error)) {
      std::fprintf(stderr, "%s: the script does not parse: %s\n", name, error.c_str());
      return 2;
    }
  }

  g_run.backend = backend;
  shell::ApplicationHooks applicationHooks;
  applicationHooks.startScreen = StartScreen;
  applicationHooks.started = Started;
  const std::u16string commandLine = CommandLineFor(file);
  const int result = shell::WinMain(platform::GetModuleHandleW(nullptr), nullptr, commandLine.c_str(),
                                    platform::SW_SHOW, &applicationHooks);
  platform::StopScreen();
  ReapSecondInstances(true);
  return g_run.exitCode != 0 ? g_run.exitCode : result;
}

}  // namespace shell::app
