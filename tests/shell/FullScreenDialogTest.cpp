// Full screen and the shell's dialogs, in the program: a page in full
// screen on a QVGA Pocket PC, About over it, About closed, full screen left.
// - While About is open the system's bar is back above the dialog (its
//   colour and the title's white letters in the strip left of the Done
//   button), not a strip of the page view.
// - Closing About brings full screen back exactly as it was.
// - Leaving full screen shows exactly what the same document showed
//   before full screen was entered: no strip of stale page pixels.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "ApplicationRunFixture.h"
#include "tests/support/PngPicture.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;

// The QVGA Pocket PC's system bar: 26 pixels high; its Done button holds
// the right end.
constexpr int kTaskBarHeight = 26;
constexpr int kDoneButtonLeft = 209;

TEST_F(ApplicationRunTest, ADialogOverFullScreenShowsTheSystemBarAndLeavingFullScreenRepaintsEverything) {
  WriteOnePagePdf("page.pdf");
  Write("script.txt", "screenshot " + Path("start.png") + "\ncommand 120\nscreenshot " + Path("full.png") +
                          "\ncommand 134\nscreenshot " + Path("about.png") + "\ntap 224 12\nscreenshot " +
                          Path("back.png") + "\ncommand 120\nscreenshot " + Path("left.png") + "\ncommand 102\n");
  int exitCode = -1;
  Run("--device=pocketpc-qvga --script=" + Path("script.txt") + " " + Path("page.pdf"), &exitCode);
  EXPECT_EQ(exitCode, 0);

  testsupport::Picture start, full, about, back, left;
  ASSERT_TRUE(testsupport::ReadPng(Path("start.png"), start));
  ASSERT_TRUE(testsupport::ReadPng(Path("full.png"), full));
  ASSERT_TRUE(testsupport::ReadPng(Path("about.png"), about));
  ASSERT_TRUE(testsupport::ReadPng(Path("back.png"), back));
  ASSERT_TRUE(testsupport::ReadPng(Path("left.png"), left));
  const auto pixel = [](const testsupport::Picture& picture, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
    return std::array<int, 3>{picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
  };
  // The bar's dark blue (16, 32, 64; 16, 32, 66 on a 16-bit screen).
  const auto barColour = [](const std::array<int, 3>& p) {
    return std::abs(p[0] - 16) <= 2 && std::abs(p[1] - 32) <= 2 && std::abs(p[2] - 65) <= 2;
  };
  const auto countBar = [&](const testsupport::Picture& picture, int& bar, int& white) {
    bar = white = 0;
    for (int y = 0; y < kTaskBarHeight; ++y) {
      for (int x = 0; x < kDoneButtonLeft; ++x) {
        const std::array<int, 3> p = pixel(picture, x, y);
        if (barColour(p)) ++bar;
        if (p[0] >= 240 && p[1] >= 240 && p[2] >= 240) ++white;
      }
    }
  };
  int bar = 0, white = 0;
  // Full screen is on: the page view reaches the top of the screen.
  countBar(full, bar, white);
  EXPECT_EQ(bar, 0) << "full screen was not entered";
  countBar(about, bar, white);
  EXPECT_GT(white, 0) << "no title in the system bar over the dialog";
  // Apart from the title, the strip is the bar's colour.
  EXPECT_GE(bar, kTaskBarHeight * kDoneButtonLeft * 4 / 5) << "a strip of the page above the dialog";
  EXPECT_EQ(back.rgb, full.rgb) << "full screen did not come back as it was";
  EXPECT_EQ(left.rgb, start.rgb) << "leaving full screen left stale pixels";
}

}  // namespace
}  // namespace shell
