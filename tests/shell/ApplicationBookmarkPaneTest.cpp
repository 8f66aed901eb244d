// The bookmark tree in the program on the Pocket PC profiles, with more
// and wider rows than it has room for, so that both of its scroll bars
// show: the square between their ends is painted as the tree's own, the
// same after what lay under it changed (the page view's grey at first, the
// toolbar's picture after full screen on and off, a dialog's white after
// the Details dialog).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationRunFixture.h"
#include "tests/support/PngPicture.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;
using testing::ParseReports;
using testing::ReportedWindow;

// One page and an outline of `rows` items whose titles run past the
// screen's width.
std::string WideOutlinePdf(int rows) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
      testsupport::StreamBody("", "0 0 1 rg 50 50 100 100 re f"),
      "<< /Type /Outlines /First 6 0 R /Last " + std::to_string(5 + rows) + " 0 R /Count " + std::to_string(rows) +
          " >>",
  };
  for (int row = 0; row < rows; ++row) {
    const int number = 6 + row;
    std::string links = " /Parent 5 0 R";
    if (row > 0) links += " /Prev " + std::to_string(number - 1) + " 0 R";
    if (row + 1 < rows) links += " /Next " + std::to_string(number + 1) + " 0 R";
    objects.push_back("<< /Title (Heading " + std::to_string(row + 1) +
                      " of a bookmark tree wider than the screen it is shown on)" + links + " /Dest [3 0 R /Fit] >>");
  }
  return testsupport::SmallPdfFile(objects);
}

TEST_F(ApplicationRunTest, TheSquareBetweenTheBookmarkTreesScrollBarsIsPaintedWhateverLayUnderIt) {
  Write("marks.pdf", WideOutlinePdf(30));
  // Bookmarks shown; then full screen on and off; then Details and Back.
  const char* const kShots[] = {"shown", "full-screen", "details"};
  Write("script.txt", "command 130\nreport-windows\nscreenshot " + Path("shown.png") +
                          "\ncommand 120\ncommand 120\nscreenshot " + Path("full-screen.png") +
                          "\ncommand 133\nback\nscreenshot " + Path("details.png") + "\ncommand 102\n");
  for (const char* profile : {"pocketpc-vga", "pocketpc-qvga", "pocketpc-square"}) {
    SCOPED_TRACE(profile);
    int exitCode = -1;
    const std::string output =
        Run("--device=" + std::string(profile) + " --script=" + Path("script.txt") + " " + Path("marks.pdf"), &exitCode);
    ASSERT_EQ(exitCode, 0) << output;
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 1u) << output;
    const ReportedWindow* tree = nullptr;
    for (const ReportedWindow& window : reports[0]) {
      if (window.className == "SysTreeView32") tree = &window;
    }
    ASSERT_NE(tree, nullptr) << output;
    // A block inside the square: the bars are wider than 7 pixels on
    // every profile, and the tree's border is at most 2 pixels thick.
    std::vector<int> first;
    for (const char* shot : kShots) {
      SCOPED_TRACE(shot);
      testsupport::Picture screen;
      ASSERT_TRUE(testsupport::ReadPng(Path(std::string(shot) + ".png"), screen));
      std::vector<int> block;
      for (int y = tree->bottom - 7; y < tree->bottom - 3; ++y) {
        for (int x = std::min(tree->right, screen.width) - 7; x < std::min(tree->right, screen.width) - 3; ++x) {
          const size_t at = (static_cast<size_t>(y) * screen.width + x) * 3;
          block.push_back((screen.rgb[at] << 16) | (screen.rgb[at + 1] << 8) | screen.rgb[at + 2]);
        }
      }
      if (first.empty()) {
        first = block;
        continue;
      }
      int differing = 0;
      for (size_t i = 0; i < block.size(); ++i) differing += block[i] != first[i];
      EXPECT_EQ(differing, 0) << "the square changed with what lay under it";
    }
  }
}

}  // namespace
}  // namespace shell
