// A file handed over by a second instance while the first shows a dialog:
// two real processes. The first starts without a file, so the start-up
// file browser is up when the second start hands its file over. The
// dialog ends, and the file opens in the main window, which is then the
// only window shown apart from the menu bars, with its page-number box
// filled in and a zoom to report; nothing is opened inside the dialog's
// modal loop behind a dialog that stays.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ApplicationRunFixture.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;
using testing::ExitCode;

// The "window" lines of a report-windows step: class and title.
std::vector<std::string> ShownWindows(const std::string& report) {
  std::vector<std::string> windows;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("window ", 0) == 0 && line.rfind("window menu_worker ", 0) != 0) windows.push_back(line);
  }
  return windows;
}

TEST_F(ApplicationRunTest, AFileHandedOverUnderTheStartUpBrowserOpensOnceTheBrowserHasEnded) {
  WriteOnePagePdf("handed over.pdf");
  Write("first.txt", "report-windows\nwait-for " + Path("handed") + "\nreport-windows\nreport-zoom\ncommand 102\n");
  FILE* first = popen(Command("--script=" + Path("first.txt")).c_str(), "r");
  ASSERT_NE(first, nullptr);
  // The first report comes once the browser waits for the user.
  std::string before;
  for (char line[512]; before.find("\nwindow Vantrel Folvane ") == std::string::npos &&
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

  const std::vector<std::string> browsing = ShownWindows(before);
  ASSERT_FALSE(browsing.empty()) << before;
  EXPECT_EQ(browsing.front().rfind("window #32770 ", 0), 0u) << "the browser is not on top:\n" << before;
  // Everything after the first report: the second report, then the zoom.
  const std::vector<std::string> opened = ShownWindows(after);
  ASSERT_EQ(opened.size(), 1u) << after;
  EXPECT_EQ(opened.front().rfind("window Vantrel Folvane ", 0), 0u) << after;
  EXPECT_NE(opened.front().find(" active"), std::string::npos) << after;
  EXPECT_NE(after.find(" EDIT "), std::string::npos) << after;
  EXPECT_NE(after.find("\"1/1\""), std::string::npos) << after;
  EXPECT_NE(after.find("zoom "), std::string::npos) << after;
  EXPECT_EQ(after.find("zoom 0\n"), std::string::npos) << after;
  EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("handed over.pdf"))) << Read("registry.txt");
}

}  // namespace
}  // namespace shell
