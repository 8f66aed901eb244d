// The shell's dialogs in the program, driven as a user drives them on a
// QVGA Pocket PC: keys through the device's input, the dialogs' controls
// read back with report-windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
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

// The document properties with a long title, on every device: the title
// fills at most the screen (shortened with an ellipsis), rows that do not
// fit below it wait unshown (on the small screens the last one does), and
// the Down key brings them into view. Whatever shows lies on the screen, inside the dialog and above its
// soft-key bar; every label and value shows at some point.
TEST_F(ApplicationRunTest, ThePropertiesOfALongTitleStayOnTheScreenAndScrollIntoView) {
  std::string title;
  for (int i = 0; i < 8; ++i) {
    title += "Quarterly report of the regional offices on the development of the branch network, with the "
             "appendices on staffing, buildings, vehicles and the maintenance agreements concluded during the "
             "financial year. ";
  }
  std::string file = testsupport::SmallPdfFile({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
      "<< /Title (" + title + ") /Author (Regional Development Department) /Subject (Branch network) "
      "/Keywords (offices, staffing, buildings) /ModDate (D:20200102030405Z) >>",
  });
  file.replace(file.find("/Root 1 0 R"), 11, "/Root 1 0 R /Info 4 0 R");
  Write("long.pdf", file);
  std::string script = "command 133\nreport-windows\n";
  for (int i = 0; i < 12; ++i) script += "key DOWN\nreport-windows\n";
  script += "softkey 1\ncommand 102\n";
  Write("script.txt", script);
  struct Device {
    const char* name;
    int width, height;
    bool scrolls;
  };
  for (const Device device : {Device{"pocketpc-qvga", 240, 320, false}, Device{"pocketpc-vga", 480, 640, false},
                              Device{"pocketpc-square", 240, 240, true}, Device{"smartphone", 176, 220, true},
                              Device{"smartphone-qvga", 240, 320, false}}) {
    SCOPED_TRACE(device.name);
    int exitCode = -1;
    const std::string output = Run(
        "--device=" + std::string(device.name) + " --script=" + Path("script.txt") + " " + Path("long.pdf"), &exitCode);
    EXPECT_EQ(exitCode, 0);
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 13u) << output;
    constexpr int kFirstControl = 1060, kLastControl = 1069, kLastValue = 1064;
    if (device.scrolls) {
      EXPECT_EQ(Control(reports[0], kLastValue), nullptr) << "the title is not long enough:\n" << output;
    }
    bool seen[kLastControl - kFirstControl + 1] = {};
    for (size_t step = 0; step < reports.size(); ++step) {
      SCOPED_TRACE("report " + std::to_string(step));
      const std::vector<ReportedWindow>& report = reports[step];
      ReportedWindow dialog;
      int barTop = device.height;
      for (const ReportedWindow& window : report) {
        if (window.topLevel && window.className == "#32770") dialog = window;
        // The soft-key bar on the screen (full screen moves others below it).
        if (window.topLevel && window.className == "menu_worker" && window.top < device.height) {
          barTop = std::min(barTop, window.top);
        }
      }
      ASSERT_EQ(dialog.className, "#32770") << output;
      for (const ReportedWindow& control : report) {
        if (control.topLevel || control.id < kFirstControl || control.id > kLastControl) continue;
        seen[control.id - kFirstControl] = true;
        EXPECT_TRUE(control.left >= 0 && control.top >= dialog.top && control.right <= device.width &&
                    control.bottom <= std::min(dialog.bottom, barTop))
            << control.id << " at (" << control.left << ", " << control.top << ") - (" << control.right << ", "
            << control.bottom << ")";
      }
    }
    for (int id = kFirstControl; id <= kLastControl; ++id) {
      EXPECT_TRUE(seen[id - kFirstControl]) << id << " never shows:\n" << output;
    }
  }
}

// The recent files in German on the QVGA Smartphone: "Durchsuchen" is too
// wide for its half of the soft-key bar; it is shown shortened with an
// ellipsis, within its room, not cut.
TEST_F(ApplicationRunTest, SoftKeyLabelsFitTheirRoomOnASmartphoneInGerman) {
  WriteOnePagePdf("recent.pdf");
  std::string recent;
  for (const char c : Path("recent.pdf")) recent += c == '/' ? std::string("\\\\") : std::string(1, c);
  Write("registry.txt",
        "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n\"LanguageOverride\"=dword:00000407\n"
        "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25\\RecentFiles]\n\"0\"=\"" + recent + "\"\n");
  Write("script.txt", "report-windows\nsoftkey 2\n");
  int exitCode = -1;
  const std::string output = Run("--device=smartphone-qvga --script=" + Path("script.txt"), &exitCode);
  EXPECT_EQ(exitCode, 0);
  const auto reports = ParseReports(output);
  ASSERT_EQ(reports.size(), 1u) << output;
  int keys = 0;
  bool shortened = false;
  for (const ReportedWindow& key : reports[0]) {
    if (key.className != "softkey") continue;
    ++keys;
    EXPECT_LE(key.right, key.bottom) << "soft key \"" << key.text << "\" is cut";
    if (key.text.find("\u2026") != std::string::npos) shortened = true;
  }
  EXPECT_GE(keys, 2) << output;
  EXPECT_TRUE(shortened) << "no label needed shortening:\n" << output;
}


// The zoom dialog starts at the preset nearest the zoom in effect (the
// larger one on a tie) and the track bar steps through the presets from
// there: one step right of the chosen preset shows the next one.
TEST_F(ApplicationRunTest, TheZoomDialogStartsAtTheNearestPreset) {
  WriteOnePagePdf("page.pdf");
  struct Case {
    const char* zoom;
    const char* shown;     // the value as the dialog opens
    const char* stepped;   // after one step right
  };
  const Case cases[] = {
      {"0.9", "90 %", "125 %"},      // 100 is nearer than 75
      {"0.8", "80 %", "100 %"},      // 75 is nearer than 100
      {"0.29", "29 %", "50 %"},      // 25 and 33 are 4 away: 33, the larger
      {"10", "1000 %", "1000 %"},    // the last preset stays
  };
  std::string script;
  for (const Case& c : cases) {
    script += std::string("zoom ") + c.zoom + "\ncommand 108\nreport-windows\nkey RIGHT\nreport-windows\nsoftkey 2\n";
  }
  Write("script.txt", script + "command 102\n");
  int exitCode = -1;
  const std::string output =
      Run("--device=pocketpc-qvga --script=" + Path("script.txt") + " " + Path("page.pdf"), &exitCode);
  EXPECT_EQ(exitCode, 0);
  const auto reports = ParseReports(output);
  ASSERT_EQ(reports.size(), 2 * std::size(cases)) << output;
  constexpr int kValue = 1032;
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].zoom);
    const ReportedWindow* opened = Control(reports[2 * i], kValue);
    const ReportedWindow* stepped = Control(reports[2 * i + 1], kValue);
    ASSERT_TRUE(opened != nullptr && stepped != nullptr) << output;
    EXPECT_EQ(opened->text, cases[i].shown);
    EXPECT_EQ(stepped->text, cases[i].stepped);
  }
}

// Started without a file, the program offers the recent files (a file that
// is gone is not listed, so Open takes the one that is there); Browse there
// leads to the file browser at the settings' folder, where Down and Open
// take the document.
TEST_F(ApplicationRunTest, TheStartOffersTheRecentFilesAndTheBrowser) {
  std::filesystem::create_directories(Path("docs"));
  WriteOnePagePdf("docs/present.pdf");
  Write("registry.txt", "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n"
                        "\"InitialFileBrowserPath\"=\"" + AsRegistryPath(Path("docs")) + "\"\n"
                        "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25\\RecentFiles]\n"
                        "\"0\"=\"" + AsRegistryPath(Path("gone.pdf")) + "\"\n"
                        "\"1\"=\"" + AsRegistryPath(Path("docs/present.pdf")) + "\"\n");
  const std::string settings = Read("registry.txt");
  // The soft-key labels of a report, left and right.
  const auto keys = [](const std::vector<ReportedWindow>& report) {
    std::vector<std::string> labels;
    for (const ReportedWindow& key : report) {
      if (key.className == "softkey" && !key.text.empty()) labels.push_back(key.text);
    }
    return labels.size() >= 2 ? labels[0] + "|" + labels[1] : std::string();
  };
  // The page-number box once a document shows.
  const auto pageBox = [](const std::vector<ReportedWindow>& report) {
    for (const ReportedWindow& window : report) {
      if (window.className == "EDIT") return window.text;
    }
    return std::string();
  };
  {
    SCOPED_TRACE("recent files, Open");
    Write("script.txt", "report-windows\nsoftkey 1\nreport-windows\ncommand 102\n");
    int exitCode = -1;
    const std::string output = Run("--device=pocketpc-qvga --script=" + Path("script.txt"), &exitCode);
    EXPECT_EQ(exitCode, 0);
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 2u) << output;
    EXPECT_TRUE(ShowsDialog(reports[0]) && Control(reports[0], 1010) != nullptr) << "no recent-files list:\n" << output;
    EXPECT_EQ(keys(reports[0]), "Open|Exit") << output;
    EXPECT_FALSE(ShowsDialog(reports[1])) << output;
    EXPECT_EQ(pageBox(reports[1]), "1/1") << output;
    EXPECT_EQ(RecentFile(0), AsRegistryPath(Path("docs/present.pdf")));
  }
  {
    SCOPED_TRACE("recent files, Browse");
    Write("registry.txt", settings);
    // Browse is the button below the list.
    const std::string script = "report-windows\ntap 200 244\nreport-windows\nkey DOWN\nreport-windows\n"
                               "softkey 1\nreport-windows\ncommand 102\n";
    Write("script.txt", script);
    int exitCode = -1;
    const std::string output = Run("--device=pocketpc-qvga --script=" + Path("script.txt"), &exitCode);
    EXPECT_EQ(exitCode, 0);
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 4u) << output;
    const ReportedWindow* browse = Control(reports[0], 1011);
    ASSERT_NE(browse, nullptr) << output;
    EXPECT_TRUE(browse->left <= 200 && 200 < browse->right && browse->top <= 244 && 244 < browse->bottom);
    // The browser opens on the settings' folder, selected: the left key
    // closes it; on the file below it the key opens.
    EXPECT_TRUE(ShowsDialog(reports[1]) && Control(reports[1], 1000) != nullptr) << "no browser:\n" << output;
    EXPECT_EQ(keys(reports[1]), "Close|Cancel") << output;
    EXPECT_EQ(keys(reports[2]), "Open|Cancel") << output;
    EXPECT_FALSE(ShowsDialog(reports[3])) << output;
    EXPECT_EQ(pageBox(reports[3]), "1/1") << output;
  }
}

}  // namespace
}  // namespace shell
