#include "tools/soak/SessionRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace soak {

namespace {

// Reports of the sanitizers in the child's output, and the kind each
// stands for.
struct ReportMark {
  const char* text;
  const char* kind;
};
constexpr ReportMark kReportMarks[] = {
    {"ERROR: AddressSanitizer", "sanitizer: AddressSanitizer"},
    {"ERROR: LeakSanitizer", "sanitizer: LeakSanitizer"},
    {"runtime error:", "sanitizer: UndefinedBehaviorSanitizer"},
};

// How much of the child's output a message quotes.
constexpr size_t kQuotedLines = 12;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The lines of `output` from the first that holds `mark`.
std::string QuoteFrom(const std::string& output, size_t at) {
  const size_t start = output.rfind('\n', at);
  std::istringstream lines(output.substr(start == std::string::npos ? 0 : start + 1));
  std::string quoted;
  std::string line;
  for (size_t count = 0; count < kQuotedLines && std::getline(lines, line); ++count) quoted += line + "\n";
  return quoted;
}

// The environment of the child: this one's, with the session's settings
// in place of any the parent had.
std::vector<std::string> ChildEnvironment(const SessionPlan& plan, const std::string& folder) {
  const std::vector<std::pair<std::string, std::string>> settings{
      {"FOLVANE_UI_LANGUAGE", plan.language},
      {"FOLVANE_REGISTRY_FILE", folder + "/registry.txt"},
      {"FOLVANE_RUNTIME_DIR", folder + "/runtime"},
      // Help opens nothing: the session goes on in the application.
      {"FOLVANE_HELP_VIEWER", "true"},
      {"FOLVANE_SCREEN", "headless"},
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : settings) replaced = replaced || text.starts_with(name + "=");
    if (!replaced) environment.push_back(text);
  }
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

SessionOutcome Failure(std::string kind, std::string message) {
  return SessionOutcome{true, std::move(kind), std::move(message)};
}

SessionOutcome Judge(int status, bool timedOut, const std::string& output, int timeoutSeconds) {
  for (const ReportMark& mark : kReportMarks) {
    if (const size_t at = output.find(mark.text); at != std::string::npos) {
      return Failure(mark.kind, QuoteFrom(output, at));
    }
  }
  if (timedOut) {
    return Failure("hang", "the session did not end within " + std::to_string(timeoutSeconds) + " s\n");
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return Failure("crash: signal " + std::to_string(signal), std::string(strsignal(signal)) + "\n" + output);
  }
  const int code = WEXITSTATUS(status);
  if (code == kInvariantExitCode) {
    size_t at = output.find("soak: after step");
    if (at == std::string::npos) at = output.find("soak: at the end");
    const std::string message = at == std::string::npos ? output : QuoteFrom(output, at);
    // "soak: after step K: NAME: ..." and "soak: at the end: NAME: ..." are
    // kept by NAME.
    const size_t name = message.find(": ", message.find(": ") + 2);
    const size_t end = name == std::string::npos ? std::string::npos : message.find(':', name + 2);
    return Failure("invariant: " + (end == std::string::npos ? message : message.substr(name + 2, end - name - 2)),
                   message);
  }
  if (code != 0) {
    // 255 is what a process ends with when an error finds no trap left.
    return Failure("exit code " + std::to_string(code), output);
  }
  return SessionOutcome{};
}

}  // namespace

SessionOutcome RunSession(const SessionPlan& plan, const std::vector<std::string>& steps,
                          const RunSettings& settings) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::remove_all(settings.folder, ignored);
  fs::create_directories(settings.folder + "/runtime");
  fs::permissions(settings.folder + "/runtime", fs::perms::owner_all, ignored);
  const std::string script = settings.folder + "/script.txt";
  {
    std::ofstream file(script);
    file << ScriptText(plan, steps, script);
  }
  const std::string outputPath = settings.folder + "/output.txt";

  std::vector<std::string> arguments{settings.program, "--run", "--screen=headless", "--device=" + plan.device,
                                     "--script=" + script};
  if (!plan.firstDocument.empty()) arguments.push_back(plan.firstDocument);
  std::vector<std::string> environment = ChildEnvironment(plan, settings.folder);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // In the session's folder: whatever the run leaves (a screenshot of a
  // run without steps) goes with the session.
  posix_spawn_file_actions_addchdir_np(&actions, settings.folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so that a hang ends with every second instance
  // the session started.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, settings.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return Failure("start", "cannot start " + settings.program + "\n");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeoutSeconds);
  int status = 0;
  bool timedOut = false;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      timedOut = true;
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Second instances still running belong to the session.
  kill(-child, SIGKILL);
  return Judge(status, timedOut, ReadFile(outputPath), settings.timeoutSeconds);
}

}  // namespace soak
