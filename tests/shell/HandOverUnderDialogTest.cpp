// A file handed over by a second instance while the first shows a dialog:
// two real processes. The first shows the start-up file browser (started
// without a file) or the zoom dialog over its document when the second
// start hands its file over. The dialog ends, and the file opens in the
// main window, which is then the only window shown apart from the menu
// bars, with its page-number box filled in and a zoom to report; nothing
// is opened inside the dialog's modal loop behind a dialog that stays.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "ApplicationRunFixture.h"

extern char** environ;

namespace shell {
namespace {

using testing::ApplicationRunTest;
using testing::ExitCode;
using testing::ParseReports;
using testing::ReportedWindow;

// The shown top-level windows of a report, menu bars left out.
std::vector<ReportedWindow> ShownWindows(const std::vector<ReportedWindow>& report) {
  std::vector<ReportedWindow> windows;
  for (const ReportedWindow& window : report) {
    if (window.topLevel && window.className != "menu_worker") windows.push_back(window);
  }
  return windows;
}

TEST_F(ApplicationRunTest, AFileHandedOverUnderADialogOpensOnceTheDialogHasEnded) {
  WriteOnePagePdf("first.pdf");
  WriteOnePagePdf("handed over.pdf");
  const struct {
    const char* name;
    const char* file;   // the first instance's document, if any
    const char* steps;  // what brings the dialog up
  } kCases[] = {
      {"start-up file browser", "", ""},
#if !defined(FOLVANE_SANITIZE)
      // Each case costs two starts; the sanitizer build keeps one.
      {"zoom dialog over a document", "first.pdf", "command 108\n"},
#endif
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("handed"));
    std::filesystem::remove(Path("registry.txt"));
    Write("first.txt", std::string(c.steps) + "report-windows\nwait-for " + Path("handed") +
                           "\nreport-windows\nreport-zoom\ncommand 102\n");
    const std::string document = c.file[0] != 0 ? " " + Path(c.file) : "";
    FILE* first = popen(Command("--script=" + Path("first.txt") + document).c_str(), "r");
    ASSERT_NE(first, nullptr);
    // The first report ends once the dialog waits for the user.
    std::string before;
    for (char line[512]; before.find("windows end\n") == std::string::npos &&
                         std::fgets(line, sizeof line, first) != nullptr;) {
      before += line;
    }
    int second = -1;
    const std::string secondOutput = Run("\"" + Path("handed over.pdf") + "\"", &second);
    Write("handed", "");
    std::string after;
    for (char line[512]; std::fgets(line, sizeof line, first) != nullptr;) after += line;
    EXPECT_EQ(ExitCode(pclose(first)), 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(secondOutput, "");

    const auto beforeReports = ParseReports(before);
    const auto afterReports = ParseReports(after);
    ASSERT_EQ(beforeReports.size(), 1u) << before;
    ASSERT_EQ(afterReports.size(), 1u) << after;
    const std::vector<ReportedWindow> browsing = ShownWindows(beforeReports[0]);
    EXPECT_TRUE(!browsing.empty() && browsing.front().className == "#32770") << "no dialog on top:\n" << before;
    // Only the main window is left, active, its page-number box filled in.
    const std::vector<ReportedWindow> opened = ShownWindows(afterReports[0]);
    EXPECT_EQ(opened.size(), 1u) << after;
    EXPECT_TRUE(!opened.empty() && opened.front().className == "Vantrel Folvane" && opened.front().active) << after;
    bool pageBox = false;
    for (const ReportedWindow& control : afterReports[0]) {
      pageBox = pageBox || (control.className == "EDIT" && control.text == "1/1");
    }
    EXPECT_TRUE(pageBox) << after;
    EXPECT_NE(after.find("zoom "), std::string::npos) << after;
    EXPECT_EQ(after.find("zoom 0\n"), std::string::npos) << after;
    EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("handed over.pdf"))) << Read("registry.txt");
  }
}

// A second start with a file that asks for a password returns at once:
// the first instance answers the hand-over before it opens the file, and
// asks for the password from its own loop. Before, the second process
// waited until the password dialog ended, or until its wait of 10 s ran
// out.
TEST_F(ApplicationRunTest, AHandOverOfAFileWithAPasswordDoesNotWaitForTheAnswer) {
  WriteOnePagePdf("first.pdf");
  WriteOnePagePdf("plain.pdf", "0 0 200 200", "1 0 0 rg 50 50 100 100 re f");
  if (!EncryptWithQpdf("plain.pdf", "locked.pdf")) GTEST_SKIP() << "qpdf is missing";
  Write("first.txt", "report-windows\nwait-for " + Path("handed") +
                         "\nreport-windows\ntype usr\nkey RETURN\nreport-windows\ncommand 102\n");
  FILE* first = popen(Command("--script=" + Path("first.txt") + " " + Path("first.pdf")).c_str(), "r");
  ASSERT_NE(first, nullptr);
  std::string before;
  for (char line[512]; before.find("windows end\n") == std::string::npos &&
                       std::fgets(line, sizeof line, first) != nullptr;) {
    before += line;
  }
  const std::string command = Command("\"" + Path("locked.pdf") + "\"");
  pid_t second = 0;
  const char* arguments[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  ASSERT_EQ(posix_spawn(&second, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(arguments), environ), 0);
  // Well within the second start's own wait of 10 s.
  int status = 0;
  bool returned = false;
  for (int wait = 0; wait < 100 && !returned; ++wait) {
    returned = waitpid(second, &status, WNOHANG) == second;
    if (!returned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Write("handed", "");
  if (!returned) waitpid(second, &status, 0);
  EXPECT_TRUE(returned) << "the second start waited for the first instance's password dialog";
  EXPECT_EQ(ExitCode(status), 0);
  std::string after;
  for (char line[512]; std::fgets(line, sizeof line, first) != nullptr;) after += line;
  EXPECT_EQ(ExitCode(pclose(first)), 0);
  const auto reports = ParseReports(after);
  ASSERT_EQ(reports.size(), 2u) << after;
  // The first instance asks for the password over its document, then shows
  // the handed-over file.
  bool asking = false;
  for (const ReportedWindow& window : ShownWindows(reports[0])) {
    asking = asking || (window.className == "#32770" && window.active);
  }
  EXPECT_TRUE(asking) << "no password dialog:\n" << after;
  bool pageBox = false;
  for (const ReportedWindow& control : reports[1]) {
    pageBox = pageBox || (control.className == "EDIT" && control.text == "1/1");
  }
  EXPECT_TRUE(pageBox) << after;
  EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("locked.pdf"))) << Read("registry.txt");
}

}  // namespace
}  // namespace shell
