// The shell's dialogs in the program, driven as a user drives them on a
// QVGA Pocket PC: keys through the device's input, the dialogs' controls
// read back with report-windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationRunFixture.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;
using testing::ParseReports;
using testing::ReportedWindow;

bool ShowsDialog(const std::vector<ReportedWindow>& report) {
  for (const ReportedWindow& window : report) {
    if (window.topLevel && window.className == "#32770") return true;
  }
  return false;
}

const ReportedWindow* Control(const std::vector<ReportedWindow>& report, int id) {
  for (const ReportedWindow& window : report) {
    if (!window.topLevel && window.id == id) return &window;
  }
  return nullptr;
}

bool Overlap(const ReportedWindow& a, const ReportedWindow& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Escape (the Back key of a Pocket PC keyboard) closes About, whose text is
// a read-only multi-line edit holding the focus.
TEST_F(ApplicationRunTest, EscapeClosesTheAboutBox) {
  WriteOnePagePdf("page.pdf");
  Write("script.txt", "command 134\nreport-windows\nkey ESCAPE\nreport-windows\ncommand 102\n");
  int exitCode = -1;
  const std::string output = Run("--device=pocketpc-qvga --script=" + Path("script.txt") + " " + Path("page.pdf"),
                                 &exitCode);
  EXPECT_EQ(exitCode, 0);
  const auto reports = ParseReports(output);
  ASSERT_EQ(reports.size(), 2u) << output;
  EXPECT_TRUE(ShowsDialog(reports[0])) << output;
  const ReportedWindow* text = Control(reports[0], 1080);
  ASSERT_NE(text, nullptr) << output;
  EXPECT_EQ(text->className, "EDIT");
  EXPECT_FALSE(ShowsDialog(reports[1])) << "Escape did not close About:\n" << output;
}

// Zoom to: the track bar one step right and back changes the value shown,
// and no control moves; the end labels stay beside the bar's ends, nothing
// overlaps and everything stays inside the dialog.
TEST_F(ApplicationRunTest, TheZoomDialogsLabelsStayInPlaceWhenTheTrackBarMoves) {
  WriteOnePagePdf("page.pdf");
  Write("script.txt", "command 108\nreport-windows\nkey RIGHT\nreport-windows\nkey LEFT\nkey LEFT\nreport-windows\n"
                      "softkey 2\ncommand 102\n");
  int exitCode = -1;
  const std::string output = Run("--device=pocketpc-qvga --script=" + Path("script.txt") + " " + Path("page.pdf"),
                                 &exitCode);
  EXPECT_EQ(exitCode, 0);
  const auto reports = ParseReports(output);
  ASSERT_EQ(reports.size(), 3u) << output;
  constexpr int kLabel = 1030, kBar = 1031, kValue = 1032, kFirst = 1033, kLast = 1034;
  for (size_t step = 0; step < reports.size(); ++step) {
    SCOPED_TRACE("report " + std::to_string(step));
    const auto& report = reports[step];
    ASSERT_TRUE(ShowsDialog(report)) << output;
    const ReportedWindow* dialog = nullptr;
    for (const ReportedWindow& window : report) {
      if (window.topLevel && window.className == "#32770") dialog = &window;
    }
    for (const int id : {kLabel, kBar, kValue, kFirst, kLast}) {
      const ReportedWindow* control = Control(report, id);
      ASSERT_NE(control, nullptr) << id << "\n" << output;
      EXPECT_GE(control->left, dialog->left) << id;
      EXPECT_GE(control->top, dialog->top) << id;
      EXPECT_LE(control->right, dialog->right) << id;
      EXPECT_LE(control->bottom, dialog->bottom) << id;
      for (const int other : {kLabel, kBar, kValue, kFirst, kLast}) {
        if (other != id && Control(report, other) != nullptr) {
          EXPECT_FALSE(Overlap(*control, *Control(report, other))) << id << " overlaps " << other;
        }
      }
      // Every rectangle as the dialog opened.
      const ReportedWindow* opened = Control(reports[0], id);
      EXPECT_TRUE(opened->left == control->left && opened->top == control->top && opened->right == control->right &&
                  opened->bottom == control->bottom)
          << id << " moved";
    }
    const ReportedWindow& bar = *Control(report, kBar);
    EXPECT_EQ(Control(report, kFirst)->right, bar.left);
    EXPECT_EQ(Control(report, kLast)->left, bar.right);
    EXPECT_EQ(Control(report, kFirst)->text, "8");
    EXPECT_EQ(Control(report, kLast)->text, "1000");
  }
  // The value follows the bar: one step right, then two back.
  EXPECT_NE(Control(reports[1], kValue)->text, Control(reports[0], kValue)->text);
  EXPECT_NE(Control(reports[2], kValue)->text, Control(reports[1], kValue)->text);
}

}  // namespace
}  // namespace shell
