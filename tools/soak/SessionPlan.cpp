/*
 * Turns a seed into a repeatable session: the device comes from the seed directly, while one
 * mt19937_64 engine seeded with it draws the language, the first document and every step, so the
 * same seed and the same document list in the same order give the same plan. StepWriter draws one
 * user action per call from a weighted roll and appends one or more script lines. PlanSession
 * calls it until enough lines exist, then cuts the list to the exact count. ScriptText writes a
 * plan as a replayable script.
 */
#include "tools/soak/SessionPlan.h"

#include <algorithm>
#include <random>
#include <sstream>

#include "platform/Device.h"

namespace soak {

namespace {

// Soft-key menu commands a user reaches (Exit aside: it would end the
// session early, and the busy label is no command a user gives).
constexpr uint32_t kFirstMenuCommand = 103;
// Between is inclusive at both ends, so any of the 34 commands from 103 through 136 can be drawn.
constexpr uint32_t kLastMenuCommand = 136;

constexpr const char* kKeys[] = {"LEFT", "RIGHT", "UP",  "DOWN",   "PRIOR", "NEXT",  "HOME",
                                 "END",  "RETURN", "TAB", "ESCAPE", "BACK",  "SPACE", "DELETE"};
// The handheld's number pad: digits zoom, page and rotate; '*' and '#'.
constexpr char kPadCharacters[] = "0123456789*#";
// What a user types into a dialog's edit box: page numbers, zoom
// percentages, words to find, passwords.
constexpr const char* kTypedTexts[] = {"1", "2", "10", "999", "0", "-5", "150", "25", "the", "a", "PDF",
                                       "x", "user", "owner", "wrong", "%%", "12345678901234567890"};

struct Random {
  std::mt19937_64 engine;
  // `count` must be at least one, since zero would wrap `count - 1` around; every caller passes a
  // fixed table or the documents list, which must not be empty.
  size_t Below(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(engine); }
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine); }
  // Rolls 1 to `percent` succeed, so Chance(70) holds 70 times in 100.
  bool Chance(int percent) { return Between(1, 100) <= percent; }
};

class StepWriter {
 public:
  StepWriter(Random& random, const std::vector<SoakDocument>& documents, const platform::DeviceProfile& device)
      : random_(random), documents_(documents), width_(device.width), height_(device.height) {}

  // One user action; some take several steps (a menu walk, a password).
  void Add(std::vector<std::string>& steps) {
    // Each branch's share is the width of its range: keys 22%, pad characters 14%, menu walks 8%,
    // back 3%, commands 11%, taps 8%, drags 6%, zoom 3%, typing 7%, hand-overs 3%, rush 6%,
    // dialogs 9%; together they cover 1 to 100.
    const int roll = random_.Between(1, 100);
    if (roll <= 22) {
      steps.push_back(std::string("key ") + kKeys[random_.Below(std::size(kKeys))]);
    } else if (roll <= 36) {
      // The `- 1` drops the literal's terminating NUL, so only the 12 visible characters are
      // drawn.
      steps.push_back(std::string("char ") + kPadCharacters[random_.Below(std::size(kPadCharacters) - 1)]);
    } else if (roll <= 44) {
      MenuWalk(steps);
    } else if (roll <= 47) {
      steps.push_back("back");
    } else if (roll <= 58) {
      steps.push_back("command " + std::to_string(random_.Between(kFirstMenuCommand, kLastMenuCommand)));
    } else if (roll <= 66) {
      steps.push_back("tap " + std::to_string(random_.Between(0, width_ - 1)) + " " +
                      std::to_string(random_.Between(0, height_ - 1)));
    } else if (roll <= 72) {
      steps.push_back("drag " + Point() + " " + Point());
    } else if (roll <= 75) {
      static constexpr const char* kFactors[] = {"0.05", "0.25", "0.5", "1", "1.5", "2", "4", "8", "64", "0"};
      steps.push_back(std::string("zoom ") + kFactors[random_.Below(std::size(kFactors))]);
    } else if (roll <= 82) {
      steps.push_back(std::string("type ") + kTypedTexts[random_.Below(std::size(kTypedTexts))]);
    } else if (roll <= 85) {
      HandOver(steps);
    } else if (roll <= 91) {
      steps.push_back("rush " + std::to_string(random_.Between(1, 6)));
    } else {
      // A dialog or mode, then a few keys into it.
      static constexpr uint32_t kDialogs[] = {108, 112, 121, 133, 130, 128, 120, 119, 107};
      steps.push_back("command " + std::to_string(kDialogs[random_.Below(std::size(kDialogs))]));
      // Zero keys is possible: the dialog then stays open for whatever action comes next.
      for (int key = random_.Between(0, 3); key > 0; --key) {
        steps.push_back(std::string("key ") + kKeys[random_.Below(std::size(kKeys))]);
      }
    }
  }

 private:
  std::string Point() {
    return std::to_string(random_.Between(0, width_ - 1)) + " " + std::to_string(random_.Between(0, height_ - 1));
  }

  // The right soft key's menu, walked down and into a few items, then
  // chosen or left.
  void MenuWalk(std::vector<std::string>& steps) {
    steps.push_back(random_.Chance(70) ? "soft2" : "soft1");
    for (int move = random_.Between(0, 5); move > 0; --move) {
      static constexpr const char* kMoves[] = {"key DOWN", "key UP", "key RIGHT", "key LEFT"};
      steps.push_back(kMoves[random_.Below(std::size(kMoves))]);
    }
    steps.push_back(random_.Chance(75) ? "key RETURN" : "back");
  }

  // A second start hands a document over, sometimes with its password
  // (right or wrong) typed into the prompt that follows.
  void HandOver(std::vector<std::string>& steps) {
    const SoakDocument& document = documents_[random_.Below(documents_.size())];
    steps.push_back("hand-over " + document.path);
    // A document without a password, or 30% of the time one with it, gets no typing, and the
    // prompt is left to the following steps.
    if (document.password.empty() || random_.Chance(30)) return;
    steps.push_back(random_.Chance(70) ? "type " + document.password : "type wrong");
    steps.push_back("key RETURN");
  }

  Random& random_;
  const std::vector<SoakDocument>& documents_;
  int width_;
  int height_;
};

}  // namespace

const std::vector<std::string>& SoakDevices() {
  static const std::vector<std::string> devices{"pocketpc-qvga", "pocketpc-vga", "pocketpc-square", "smartphone",
                                                "smartphone-qvga"};
  return devices;
}

// English, Arabic, Japanese, German, Hebrew, Simplified Chinese.
const std::vector<std::string>& SoakLanguages() {
  static const std::vector<std::string> languages{"409", "401", "411", "407", "40d", "804"};
  return languages;
}

SessionPlan PlanSession(uint64_t seed, size_t stepCount, const std::vector<SoakDocument>& documents) {
  Random random{std::mt19937_64(seed)};
  SessionPlan plan;
  plan.seed = seed;
  // Taken from the seed and not the engine, so successive seeds cycle through every device (seed 7
  // gives index 2 of 5) and no random draw is used.
  plan.device = SoakDevices()[seed % SoakDevices().size()];
  plan.language = SoakLanguages()[random.Below(SoakLanguages().size())];
  const SoakDocument& first = documents[random.Below(documents.size())];
  // `first` is drawn even when unused (10% of seeds), which keeps every later draw the same
  // whether or not a document opens.
  if (!random.Chance(10)) plan.firstDocument = first.path;

  platform::DeviceProfile device;
  {
    // The device's size can only be read through the platform's single current profile, so it is
    // switched and then restored; that shared state is why the driver plans under a mutex.
    const platform::DeviceProfile saved = platform::GetDeviceProfile();
    platform::SelectDevice(plan.device);
    device = platform::GetDeviceProfile();
    platform::SetDeviceProfile(saved);
  }
  StepWriter writer(random, documents, device);
  // These password steps count toward `stepCount` like any other.
  if (!plan.firstDocument.empty() && !first.password.empty()) {
    plan.steps.push_back(random.Chance(70) ? "type " + first.password : "type wrong");
    plan.steps.push_back("key RETURN");
  }
  while (plan.steps.size() < stepCount) writer.Add(plan.steps);
  // An action's last lines can overshoot the count, so the list is cut, possibly in the middle of
  // a menu walk or password entry.
  plan.steps.resize(stepCount);
  return plan;
}

std::string ScriptText(const SessionPlan& plan, const std::vector<std::string>& steps,
                       const std::string& scriptPath) {
  std::ostringstream text;
  text << "# soak seed " << plan.seed << "; replay with\n"
       << "#   FOLVANE_REGISTRY_FILE=$(mktemp -u) FOLVANE_RUNTIME_DIR=$(mktemp -d) FOLVANE_UI_LANGUAGE="
       << plan.language << " \\\n#   build/shell/VantrelFolvaneZo --screen=headless --device="
       << plan.device << " --script=" << scriptPath;
  // The first document goes last, as a plain argument, in the same way the session runner passes
  // it.
  if (!plan.firstDocument.empty()) text << " " << plan.firstDocument;
  text << "\n";
  for (const std::string& step : steps) text << step << "\n";
  return text.str();
}

}  // namespace soak
