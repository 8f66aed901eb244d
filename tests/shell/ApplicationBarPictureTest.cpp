// The bars of the main window in the program on a QVGA Pocket PC: the
// toolbar at the bottom shows its picture, a strip stretched across the
// bar, behind its buttons, not a flat grey fill.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ApplicationRunFixture.h"
#include "tests/support/PngPicture.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;

// The toolbar's rows on this screen (38 pixels above the 26-pixel soft-key
// bar) and the margin above its buttons (2 x (38 - 32) / 3 pixels).
constexpr int kToolbarTop = 320 - 26 - 38;
constexpr int kButtonMargin = 4;

TEST_F(ApplicationRunTest, TheToolbarShowsItsPictureAcrossTheBar) {
  WriteOnePagePdf("page.pdf");
  Write("script.txt", "screenshot " + Path("screen.png") + "\ncommand 102\n");
  int exitCode = -1;
  Run("--device=pocketpc-qvga --script=" + Path("script.txt") + " " + Path("page.pdf"), &exitCode);
  EXPECT_EQ(exitCode, 0);
  testsupport::Picture screen;
  ASSERT_TRUE(testsupport::ReadPng(Path("screen.png"), screen));
  ASSERT_EQ(screen.width, 240);
  const auto pixel = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(screen.width) + static_cast<size_t>(x)) * 3;
    return std::array<int, 3>{screen.rgb[at], screen.rgb[at + 1], screen.rgb[at + 2]};
  };
  // The rows above the buttons: each one colour from edge to edge (the
  // strip is stretched sideways), not the grey of an empty window, and the
  // picture changes from row to row.
  bool rowsDiffer = false;
  for (int y = kToolbarTop; y < kToolbarTop + kButtonMargin; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    const std::array<int, 3> first = pixel(0, y);
    EXPECT_NE(first, (std::array<int, 3>{128, 128, 128})) << "a flat grey bar";
    for (int x = 1; x < screen.width; ++x) {
      ASSERT_EQ(pixel(x, y), first) << "x " << x;
    }
    if (y > kToolbarTop && first != pixel(0, y - 1)) rowsDiffer = true;
  }
  EXPECT_TRUE(rowsDiffer) << "the bar's picture does not show";
}

}  // namespace
}  // namespace shell
