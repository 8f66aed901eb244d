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
#include <vector>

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

namespace shell {
namespace {

using testing::ApplicationRunTest;
using testing::ParseReports;
using testing::ReportedWindow;

// Shown windows and controls lie on the smartphone's screen (a border of
// one pixel may reach past a window that fills it); a bar moved wholly
// below the screen is how full screen hides it.
void ExpectOnScreen(const std::vector<ReportedWindow>& report, int width, int height) {
  for (const ReportedWindow& window : report) {
    if (window.className == "softkey") continue;
    const bool beyond = window.top >= height || window.bottom <= 0 || window.left >= width || window.right <= 0;
    if (beyond && window.className != "#32770") continue;
    EXPECT_TRUE(window.left >= -1 && window.top >= -1 && window.right <= width + 1 && window.bottom <= height + 1)
        << "\"" << window.className << "\" " << window.id << " at (" << window.left << ", " << window.top << ") - ("
        << window.right << ", " << window.bottom << ")";
  }
}

bool SameWindows(const std::vector<ReportedWindow>& a, const std::vector<ReportedWindow>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].className != b[i].className || a[i].id != b[i].id || a[i].left != b[i].left || a[i].top != b[i].top ||
        a[i].right != b[i].right || a[i].bottom != b[i].bottom || a[i].text != b[i].text) {
      return false;
    }
  }
  return true;
}

// Full screen on a Smartphone, then Bookmarks and Bookmarks again: with an
// outline the tree takes the screen between the bars and full screen comes
// back as it was; without one nothing changes. Every window stays on the
// screen throughout.
TEST_F(ApplicationRunTest, BookmarksOverFullScreenKeepEveryWindowOnTheScreen) {
  struct Case {
    const char* name;
    bool outline;
  };
  for (const Case& row : {Case{"with an outline", true}, Case{"without an outline", false}}) {
    SCOPED_TRACE(row.name);
    const std::string catalog =
        row.outline ? "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>" : "<< /Type /Catalog /Pages 2 0 R >>";
    Write("marks.pdf", testsupport::SmallPdfFile({
                           catalog,
                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                           testsupport::StreamBody("", "0 0 1 rg 50 50 100 100 re f"),
                           "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>",
                           "<< /Title (Start) /Parent 5 0 R /Dest [3 0 R /Fit] >>",
                       }));
    Write("script.txt",
          "command 120\nreport-windows\ncommand 130\nreport-windows\ncommand 130\nreport-windows\ncommand 102\n");
    int exitCode = -1;
    const std::string output =
        Run("--device=smartphone-qvga --script=" + Path("script.txt") + " " + Path("marks.pdf"), &exitCode);
    EXPECT_EQ(exitCode, 0);
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 3u) << output;
    for (const auto& report : reports) ExpectOnScreen(report, 240, 320);
    bool treeShown = false;
    for (const ReportedWindow& window : reports[1]) treeShown |= window.className == "SysTreeView32";
    EXPECT_EQ(treeShown, row.outline) << output;
    if (!row.outline) {
      EXPECT_TRUE(SameWindows(reports[1], reports[0])) << "the screen changed:\n" << output;
    }
    EXPECT_TRUE(SameWindows(reports[2], reports[0])) << "full screen did not come back as it was:\n" << output;
  }
}


// The "OpenInFullScreen" setting: every document opens in full screen (the
// first one and one handed over later, after the user left full screen);
// without the setting documents open with the bars shown.
TEST_F(ApplicationRunTest, TheOpenInFullScreenSettingOpensEveryDocumentInFullScreen) {
  WriteOnePagePdf("first.pdf");
  WriteOnePagePdf("second.pdf");
  // The top-level view window in a report.
  const auto mainWindow = [](const std::vector<ReportedWindow>& report) -> const ReportedWindow* {
    for (const ReportedWindow& window : report) {
      if (window.topLevel && window.className == "Vantrel Folvane") return &window;
    }
    return nullptr;
  };
  for (const bool setting : {true, false}) {
    SCOPED_TRACE(setting ? "with the setting" : "without it");
    Write("registry.txt", setting ? "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n"
                                    "\"OpenInFullScreen\"=dword:00000001\n"
                                  : "");
    Write("script.txt", "report-windows\ncommand 120\nreport-windows\nhand-over " + Path("second.pdf") +
                            "\nreport-windows\ncommand 102\n");
    int exitCode = -1;
    const std::string output =
        Run("--device=pocketpc-qvga --script=" + Path("script.txt") + " " + Path("first.pdf"), &exitCode);
    EXPECT_EQ(exitCode, 0);
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 3u) << output;
    // Full screen: the window covers the whole screen, the system bar's
    // 26 pixels included.
    const int fullTop[3] = {setting ? 0 : 26, setting ? 26 : 0, setting ? 0 : 26};
    for (size_t step = 0; step < reports.size(); ++step) {
      SCOPED_TRACE("report " + std::to_string(step));
      const ReportedWindow* window = mainWindow(reports[step]);
      ASSERT_NE(window, nullptr) << output;
      EXPECT_EQ(window->top, fullTop[step]) << output;
      if (fullTop[step] == 0) {
        EXPECT_EQ(window->bottom, 320) << output;
      }
    }
  }
}

}  // namespace
}  // namespace shell
