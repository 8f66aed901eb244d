#pragma once
// The application program run as users run it (headless), in a folder of
// its own, for the tests that drive it through scripts and second starts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/TempFolder.h"
#include "tests/support/SmallPdfFile.h"

namespace shell::testing {

inline int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// One line of a report-windows step: a shown window ("window") or one of
// its shown controls ("control", with its id), its class, its rectangle on
// the screen and its text; or a soft key of a menu bar (class "softkey",
// id its index, right the shown label's width, bottom its room), or an item
// of an open popup menu (class "menuitem", the same fields).
struct ReportedWindow {
  bool topLevel = false;
  int id = 0;
  std::string className;
  int left = 0, top = 0, right = 0, bottom = 0;
  std::string text;
  bool active = false;
};

// The reports of the report-windows steps in a program's output, in
// order; each ends with its "windows end" line.
inline std::vector<std::vector<ReportedWindow>> ParseReports(const std::string& output) {
  std::vector<std::vector<ReportedWindow>> reports;
  std::istringstream lines(output);
  bool inReport = false;
  for (std::string line; std::getline(lines, line);) {
    std::string trimmed = line.substr(line.find_first_not_of(' ') == std::string::npos ? line.size()
                                                                                       : line.find_first_not_of(' '));
    if (trimmed == "windows end") {
      inReport = false;
      continue;
    }
    const bool isWindow = trimmed.rfind("window ", 0) == 0;
    const bool isControl = trimmed.rfind("control ", 0) == 0;
    const bool isSoftKey = trimmed.rfind("softkey ", 0) == 0, isMenuItem = trimmed.rfind("menuitem ", 0) == 0;
    if ((isSoftKey || isMenuItem) && !reports.empty()) {
      // A soft key of the bar above, or an item of the popup menu above:
      // index, shown width and room, label.
      ReportedWindow key;
      key.className = isSoftKey ? "softkey" : "menuitem";
      std::istringstream words(trimmed.substr(trimmed.find(' ') + 1));
      words >> key.id >> key.right >> key.bottom;
      const size_t open = trimmed.find('"');
      if (open != std::string::npos) key.text = trimmed.substr(open + 1, trimmed.rfind('"') - open - 1);
      reports.back().push_back(key);
      continue;
    }
    if (!isWindow && !isControl) continue;
    if (!inReport) reports.emplace_back();
    inReport = true;
    ReportedWindow window;
    window.topLevel = isWindow;
    // kind [id] "class" left top right bottom "text" [active]
    std::istringstream words(trimmed);
    std::string kind;
    words >> kind;
    if (isControl) words >> window.id;
    const size_t classOpen = trimmed.find('"');
    const size_t classClose = trimmed.find('"', classOpen + 1);
    if (classOpen == std::string::npos || classClose == std::string::npos) continue;
    window.className = trimmed.substr(classOpen + 1, classClose - classOpen - 1);
    std::istringstream numbers(trimmed.substr(classClose + 1));
    numbers >> window.left >> window.top >> window.right >> window.bottom;
    const size_t open = trimmed.find('"', classClose + 1);
    const size_t close = trimmed.rfind('"');
    if (open != std::string::npos && close > open) window.text = trimmed.substr(open + 1, close - open - 1);
    window.active = isWindow && trimmed.size() >= 7 && trimmed.compare(trimmed.size() - 7, 7, " active") == 0;
    reports.back().push_back(window);
  }
  return reports;
}

// The program, in a folder of its own: its lock files, sockets and
// registry file stay apart from every other run.
class ApplicationRunTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }

  // `environment` holds more NAME=VALUE settings for the program, each
  // followed by a blank.
  std::string Command(const std::string& arguments, const std::string& environment = "") const {
    return environment + "FOLVANE_RUNTIME_DIR=" + Path("run") + " FOLVANE_REGISTRY_FILE=" + Path("registry.txt") +
           " timeout 300 " + std::string(FOLVANE_BINARY_DIR) + "/shell/VantrelFolvaneZo --screen=headless " +
           arguments;
  }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }
  std::string Read(const std::string& name) const {
    std::ifstream stream(Path(name));
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  // Recent file `index` as the registry file holds it (each "\" written
  // twice); empty when there is none.
  std::string RecentFile(int index) const {
    const std::string registry = Read("registry.txt");
    const std::string name = "\"" + std::to_string(index) + "\"=\"";
    const size_t start = registry.find(name);
    if (start == std::string::npos) return "";
    const size_t value = start + name.size();
    const size_t end = registry.find("\"\n", value);
    return registry.substr(value, end == std::string::npos ? std::string::npos : end - value);
  }
  // A value of the application's settings key as the registry file holds
  // it (the text after "="); empty when there is none.
  std::string SettingValue(const std::string& name) const {
    const std::string registry = Read("registry.txt");
    const size_t key = registry.find("[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n");
    if (key == std::string::npos) return "";
    const size_t next = registry.find("\n[", key);
    const std::string section = registry.substr(key, next == std::string::npos ? std::string::npos : next - key);
    const std::string start = "\n\"" + name + "\"=";
    const size_t at = section.find(start);
    if (at == std::string::npos) return "";
    const size_t value = at + start.size();
    return section.substr(value, section.find('\n', value) - value);
  }
  // A host path in the registry file's form: the device's "\" for "/",
  // each written twice.
  static std::string AsRegistryPath(const std::string& hostPath) {
    std::string text;
    for (const char c : hostPath) text += c == '/' ? std::string("\\\\") : std::string(1, c);
    return text;
  }
  void WriteOnePagePdf(const std::string& name, const std::string& mediaBox = "0 0 200 200",
                       const std::string& content = "0 0 1 rg 50 50 100 100 re f") const {
    Write(name, testsupport::SmallPdfFile({
                    "<< /Type /Catalog /Pages 2 0 R >>",
                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R >>",
                    testsupport::StreamBody("", content),
                }));
  }

  // `plain` encrypted by qpdf (RC4, 128 bits) with the user password
  // "usr" into `encrypted`; false when qpdf is not there, which fails the
  // test under CI (the caller skips the rest).
  bool EncryptWithQpdf(const std::string& plain, const std::string& encrypted) const {
    const std::string command = "qpdf --allow-weak-crypto --encrypt usr own 128 --use-aes=n -- '" + Path(plain) +
                                "' '" + Path(encrypted) + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3)) return true;
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << "qpdf is missing";
    return false;
  }

  // Runs the program to its end: what it printed and its exit code.
  std::string Run(const std::string& arguments, int* exitCode, const std::string& environment = "") const {
    std::string output;
    FILE* pipe = popen(Command(arguments, environment).c_str(), "r");
    if (pipe == nullptr) {
      *exitCode = -1;
      return output;
    }
    for (char buffer[512]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) output += buffer;
    *exitCode = ExitCode(pclose(pipe));
    return output;
  }

  platform::testing::TempFolder folder_;
};


}  // namespace shell::testing
