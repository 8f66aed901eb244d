#pragma once
// A seeded random session of the application: the device, the UI
// language, the document it starts with and the steps a user gives, in the
// application's script language (shell/app/ScriptedInput.h).
#include <cstdint>
#include <string>
#include <vector>

namespace soak {

// A document a session may open, and the password that opens it (empty
// when it needs none).
struct SoakDocument {
  std::string path;
  std::string password;
};

struct SessionPlan {
  uint64_t seed = 0;
  std::string device;
  // The UI language as FOLVANE_UI_LANGUAGE takes it (a hexadecimal LANGID).
  std::string language;
  // Empty: the application starts without a file and asks for one.
  std::string firstDocument;
  std::vector<std::string> steps;
};

// The device profiles and UI languages sessions run with.
const std::vector<std::string>& SoakDevices();
const std::vector<std::string>& SoakLanguages();

// The session of `seed`: `stepCount` steps over `documents` (not empty).
SessionPlan PlanSession(uint64_t seed, size_t stepCount, const std::vector<SoakDocument>& documents);

// The script of `steps`, after a comment that says how to replay it.
std::string ScriptText(const SessionPlan& plan, const std::vector<std::string>& steps,
                       const std::string& scriptPath);

}  // namespace soak
