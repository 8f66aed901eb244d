// The soak: seeded random sessions of the whole application (shell,
// viewer, platform layer, headless screen), each in a child process that
// runs the application in-process and checks the invariants every time it
// is idle between two steps. A failing session is shortened to the fewest
// steps that still fail the same way and kept as a replay script.
//
//   soak [--first-seed N] [--sessions N | --minutes M] [--steps N]
//        [--corpus DIR] [--documents A.pdf,B.pdf,...] [--out DIR]
//        [--timeout SECONDS] [--shrink-runs N] [--jobs N] [--seeds A,B,...]
//   soak --run APPLICATION-ARGUMENTS...   (the child: one session)
//
// Exit code 0 when every session ran clean, 1 when one failed, 2 for a
// wrong command line or missing documents, 77 when the corpus is missing
// outside CI (CI=true).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/app/ScriptedRun.h"
#include "tools/soak/Invariants.h"
#include "tools/soak/SessionPlan.h"
#include "tools/soak/SessionRun.h"
#include "tools/soak/Shrink.h"

namespace {

namespace fs = std::filesystem;

// How often the child looks at the application for being idle: as often
// as the timers allow, so that a step follows as soon as the last settled.
constexpr unsigned kChildPollMilliseconds = 2;
// The exit code that tells ctest the sessions were skipped.
constexpr int kSkippedExitCode = 77;
// The longest a failure's shortening may take: each try is a session run.
constexpr auto kLongestShrink = std::chrono::minutes(5);

// The step count of a failure found after the last step, when the
// session ends.
constexpr size_t kAtTheEnd = SIZE_MAX;

void FailInvariant(size_t stepsGiven, const std::string& failure) {
  if (stepsGiven == kAtTheEnd) {
    std::fprintf(stderr, "soak: at the end: %s\n", failure.c_str());
  } else {
    std::fprintf(stderr, "soak: after step %zu: %s\n", stepsGiven, failure.c_str());
  }
  std::fflush(stderr);
  // At once: tearing the application down could hide or change the fault.
  _exit(soak::kInvariantExitCode);
}

bool CheckWhenIdle(viewer::ViewerApp& app, size_t stepsGiven, bool settled, void* user) {
  std::string failure;
  const bool ready = static_cast<soak::Invariants*>(user)->Check(app, settled, &failure);
  if (!failure.empty()) FailInvariant(stepsGiven, failure);
  return ready;
}

void RecordStart(viewer::ViewerApp& app, void* user) { static_cast<soak::Invariants*>(user)->Started(app); }

void CheckAtEnd(viewer::ViewerApp& app, bool settled, void* user) {
  const std::string failure = static_cast<soak::Invariants*>(user)->CheckClosingReturnsAccounts(app, settled);
  if (!failure.empty()) FailInvariant(kAtTheEnd, failure);
}

void CheckWhenBusy(viewer::ViewerApp& app, size_t stepsGiven, void* user) {
  const std::string failure = static_cast<soak::Invariants*>(user)->CheckBusyFor(app, stepsGiven);
  if (!failure.empty()) FailInvariant(stepsGiven, failure);
}

int RunChild(const std::vector<std::string>& arguments) {
  const char* registry = std::getenv("FOLVANE_REGISTRY_FILE");
  soak::Invariants invariants(registry != nullptr ? registry : "");
  shell::app::ProgramHooks hooks;
  hooks.name = "soak";
  hooks.idlePollMilliseconds = kChildPollMilliseconds;
  hooks.secondInstanceArguments = {"--run"};
  hooks.idle = CheckWhenIdle;
  hooks.started = RecordStart;
  hooks.finished = CheckAtEnd;
  hooks.busy = CheckWhenBusy;
  hooks.user = &invariants;
  return shell::app::RunProgram(arguments, hooks);
}

struct Options {
  uint64_t firstSeed = 0;
  bool seedGiven = false;
  long sessions = 1;
  double minutes = 0;
  size_t steps = 300;
  std::string corpus;
  std::vector<std::string> documents;
  std::string out = "build/soak";
  int timeoutSeconds = 120;
  int shrinkRuns = 60;
  // Sessions run at once. A session spends most of its time waiting for
  // the application's timers (the start timer, the command pumps), so
  // more sessions than cores keep the cores busy.
  int jobs = 1;
  // Given seeds, in place of a run of seeds from the first.
  std::vector<uint64_t> seeds;
};

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

bool ParseOptions(const std::vector<std::string>& arguments, Options* options) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    if (i + 1 >= arguments.size()) return false;
    const std::string& value = arguments[++i];
    if (name == "--first-seed") {
      options->firstSeed = std::strtoull(value.c_str(), nullptr, 10);
      options->seedGiven = true;
    } else if (name == "--sessions") {
      options->sessions = std::strtol(value.c_str(), nullptr, 10);
    } else if (name == "--minutes") {
      options->minutes = std::strtod(value.c_str(), nullptr);
    } else if (name == "--steps") {
      options->steps = std::strtoul(value.c_str(), nullptr, 10);
    } else if (name == "--corpus") {
      options->corpus = value;
    } else if (name == "--documents") {
      options->documents = SplitCommas(value);
    } else if (name == "--out") {
      options->out = value;
    } else if (name == "--timeout") {
      options->timeoutSeconds = std::atoi(value.c_str());
    } else if (name == "--shrink-runs") {
      options->shrinkRuns = std::atoi(value.c_str());
    } else if (name == "--seeds") {
      for (const std::string& seed : SplitCommas(value)) {
        options->seeds.push_back(std::strtoull(seed.c_str(), nullptr, 10));
      }
      options->sessions = static_cast<long>(options->seeds.size());
    } else if (name == "--jobs") {
      options->jobs = std::atoi(value.c_str());
    } else {
      return false;
    }
  }
  return options->steps > 0 && options->timeoutSeconds > 0 && options->jobs > 0;
}

bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// An encrypted document made by qpdf (RC4, 128 bits) from the first of
// `documents` it can rewrite (a damaged file may defeat it), opened by the
// user password "user"; empty when qpdf is not there or rewrote none.
std::string EncryptedCopy(const std::vector<soak::SoakDocument>& documents, const std::string& out) {
  const std::string target = out + "/encrypted-user.pdf";
  for (const soak::SoakDocument& plain : documents) {
    const std::string command = "qpdf --allow-weak-crypto --encrypt user owner 128 --use-aes=n -- '" +
                                plain.path + "' '" + target + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return {};
    // qpdf's 3 is success with warnings; 127 is the shell's "not found".
    if (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3) return target;
    if (WEXITSTATUS(status) == 127) return {};
  }
  return {};
}

// The documents of the sessions: those named (in the corpus), or every
// PDF file of the corpus; and one encrypted copy made at the start.
bool GatherDocuments(const Options& options, std::vector<soak::SoakDocument>* documents) {
  std::error_code failure;
  if (options.documents.empty()) {
    for (const auto& entry : fs::recursive_directory_iterator(options.corpus, failure)) {
      if (entry.path().extension() == ".pdf") documents->push_back({entry.path().string(), ""});
    }
  } else {
    for (const std::string& name : options.documents) {
      const fs::path path = fs::path(options.corpus) / name;
      if (!fs::exists(path, failure)) {
        std::fprintf(stderr, "soak: %s is missing\n", path.c_str());
        return false;
      }
      documents->push_back({path.string(), ""});
    }
  }
  if (documents->empty()) {
    std::fprintf(stderr, "soak: no documents in %s\n", options.corpus.c_str());
    return false;
  }
  std::sort(documents->begin(), documents->end(),
            [](const soak::SoakDocument& a, const soak::SoakDocument& b) { return a.path < b.path; });
  const std::string encrypted = EncryptedCopy(*documents, options.out);
  if (encrypted.empty()) {
    std::fprintf(stderr, "soak: qpdf is missing or rewrote none of the documents; no encrypted document\n");
    if (RunningUnderCi()) return false;
  } else {
    documents->push_back({encrypted, "user"});
  }
  return true;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  return static_cast<bool>(file);
}

// Runs the session of `seed`; on a failure shortens it, keeps its replay
// script in the output folder and prints both. True when it ran clean.
// Planning reads the device profiles through the platform's one current
// profile, which is not for two threads at once.
std::mutex g_planning;

bool SoakSession(uint64_t seed, const Options& options, const std::vector<soak::SoakDocument>& documents,
                 const std::string& program) {
  soak::SessionPlan plan;
  {
    const std::lock_guard<std::mutex> lock(g_planning);
    plan = soak::PlanSession(seed, options.steps, documents);
  }
  soak::RunSettings settings;
  settings.program = program;
  // A folder per session: sessions of one driver run side by side.
  settings.folder = fs::absolute(options.out).string() + "/session-" + std::to_string(getpid()) + "-" +
                    std::to_string(seed);
  settings.timeoutSeconds = options.timeoutSeconds;
  const soak::SessionOutcome outcome = soak::RunSession(plan, plan.steps, settings);
  if (!outcome.failed) {
    std::printf("soak: seed %llu (%s, language %s, %zu steps): clean\n", static_cast<unsigned long long>(seed),
                plan.device.c_str(), plan.language.c_str(), plan.steps.size());
    std::fflush(stdout);
    return true;
  }
  std::printf("soak: seed %llu (%s, language %s) FAILED: %s\n%s", static_cast<unsigned long long>(seed),
              plan.device.c_str(), plan.language.c_str(), outcome.kind.c_str(), outcome.message.c_str());
  std::fflush(stdout);
  const auto shrinkEnd = std::chrono::steady_clock::now() + kLongestShrink;
  const std::vector<std::string> shortest = soak::ShrinkSteps(
      plan.steps,
      [&](const std::vector<std::string>& steps) {
        if (std::chrono::steady_clock::now() > shrinkEnd) return false;
        const soak::SessionOutcome again = soak::RunSession(plan, steps, settings);
        return again.failed && again.kind == outcome.kind;
      },
      options.shrinkRuns);
  // Without shortening (CI) the first run already said how it fails.
  const soak::SessionOutcome last =
      shortest.size() == plan.steps.size() ? outcome : soak::RunSession(plan, shortest, settings);
  const std::string replay = fs::absolute(options.out).string() + "/replay-" + std::to_string(seed) + ".txt";
  const std::string script = soak::ScriptText(plan, shortest, replay);
  WriteText(replay, script);
  std::printf("soak: seed %llu replays in %zu steps (%s); replay script %s:\n%s%s\n",
              static_cast<unsigned long long>(seed), shortest.size(),
              last.failed && last.kind == outcome.kind ? "fails the same way" : "no longer fails every time",
              replay.c_str(), script.c_str(), last.message.c_str());
  std::fflush(stdout);
  std::error_code ignored;
  fs::remove_all(settings.folder, ignored);
  return false;
}

int RunDriver(const std::vector<std::string>& arguments) {
  Options options;
  if (!ParseOptions(arguments, &options)) {
    std::fprintf(stderr,
                 "usage: soak [--first-seed N] [--sessions N | --minutes M] [--steps N] [--corpus DIR]\n"
                 "            [--documents A.pdf,B.pdf] [--out DIR] [--timeout SECONDS] [--shrink-runs N]\n"
                 "            [--jobs N] [--seeds A,B,...]\n");
    return 2;
  }
  if (options.corpus.empty() || !fs::is_directory(options.corpus)) {
    std::fprintf(stderr, "soak: no corpus folder (--corpus)\n");
    // Outside CI a missing corpus skips the sessions (ctest's skip code).
    return RunningUnderCi() ? 2 : kSkippedExitCode;
  }
  std::error_code failure;
  // The sessions run in folders of their own: every path they get is
  // absolute.
  options.corpus = fs::absolute(options.corpus).lexically_normal().string();
  options.out = fs::absolute(options.out).lexically_normal().string();
  fs::create_directories(options.out, failure);
  std::vector<soak::SoakDocument> documents;
  if (!GatherDocuments(options, &documents)) return 2;
  const std::string program = fs::read_symlink("/proc/self/exe", failure).string();
  if (!options.seedGiven) options.firstSeed = static_cast<uint64_t>(std::time(nullptr));

  const auto start = std::chrono::steady_clock::now();
  const auto elapsedMinutes = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60.0;
  };
  // The jobs take seeds in turn until the count or the time is reached.
  std::mutex counting;
  uint64_t nextSeed = options.firstSeed;
  long started = 0;
  long clean = 0;
  long failed = 0;
  const auto work = [&] {
    for (;;) {
      uint64_t seed = 0;
      {
        const std::lock_guard<std::mutex> lock(counting);
        if (options.minutes > 0 ? elapsedMinutes() >= options.minutes : started >= options.sessions) return;
        seed = options.seeds.empty() ? nextSeed++ : options.seeds[static_cast<size_t>(started)];
        ++started;
      }
      const bool ranClean = SoakSession(seed, options, documents, program);
      const std::lock_guard<std::mutex> lock(counting);
      (ranClean ? clean : failed) += 1;
    }
  };
  std::vector<std::thread> jobs;
  for (int job = 0; job < options.jobs; ++job) jobs.emplace_back(work);
  for (std::thread& job : jobs) job.join();
  std::printf("soak: %ld sessions of %zu steps clean, %ld failed\n", clean, options.steps, failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == "--run") {
    return RunChild(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  }
  return RunDriver(arguments);
}
