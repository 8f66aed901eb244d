// A file handed over by a second instance while the first shows a dialog:
// two real processes. The first shows the start-up file browser (started
// without a file) or the zoom dialog over its document when the second
// start hands its file over. The dialog ends, and the file opens in the
// main window, which is then the only window shown apart from the menu
// bars, with its page-number box filled in and a zoom to report; nothing
// is opened inside the dialog's modal loop behind a dialog that stays.
#include <gtest/gtest.h>

#include <filesystem>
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

    const std::vector<std::string> browsing = ShownWindows(before);
    EXPECT_TRUE(!browsing.empty() && browsing.front().rfind("window #32770 ", 0) == 0) << "no dialog on top:\n"
                                                                                       << before;
    // The second report, then the zoom.
    const std::vector<std::string> opened = ShownWindows(after);
    EXPECT_EQ(opened.size(), 1u) << after;
    EXPECT_TRUE(!opened.empty() && opened.front().rfind("window Vantrel Folvane ", 0) == 0 &&
                opened.front().find(" active") != std::string::npos)
        << after;
    EXPECT_NE(after.find(" EDIT "), std::string::npos) << after;
    EXPECT_NE(after.find("\"1/1\""), std::string::npos) << after;
    EXPECT_NE(after.find("zoom "), std::string::npos) << after;
    EXPECT_EQ(after.find("zoom 0\n"), std::string::npos) << after;
    EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("handed over.pdf"))) << Read("registry.txt");
  }
}

}  // namespace
}  // namespace shell
