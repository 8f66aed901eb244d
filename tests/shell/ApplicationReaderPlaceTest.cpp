// The reader's place in the program, on the five device profiles, over a
// long document (tests/shell/make_paged_document.py): quarter turns, leaving
// Reflow, full screen on and off, and the toolbar's page box.
// - A turn keeps the page being read current, and a turn with its way back
//   or four turns give back the picture before them.
// - Leaving Reflow gives back the zoom and the page the reader had.
// - Full screen on and off (also around Find) gives back the window it
//   started from; Bookmarks in full screen show the tree.
// - A tap into the page box selects its text, so that a typed number
//   replaces it; a long page count shows whole on one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "ApplicationRunFixture.h"
#include "tests/support/PngPicture.h"
#include "tests/support/Python.h"

namespace shell {
namespace {

using testing::ApplicationRunTest;
using testing::ParseReports;
using testing::ReportedWindow;

const char* const kProfiles[] = {"pocketpc-qvga", "pocketpc-vga", "pocketpc-square", "smartphone", "smartphone-qvga"};

class ReaderPlaceTest : public ApplicationRunTest {
 protected:
  // A document of `pages` pages (with an outline, opening fitted whole in
  // the window, each text row in a colour of its own: when asked) as `name`.
  void MakeDocument(const std::string& name, int pages, bool outline = false, bool openFit = false,
                    bool rowColours = false) {
    const std::string command = testsupport::Python() + " '" + std::string(FOLVANE_SOURCE_DIR) +
                                "/tests/shell/make_paged_document.py' '" + Path(name) + "' " +
                                std::to_string(pages) + (outline ? " --outline" : "") + (openFit ? " --open-fit" : "") +
                                (rowColours ? " --row-colours" : "");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Runs `script` over the document on a profile; what the program printed.
  std::string RunScript(const std::string& profile, const std::string& document, const std::string& script) {
    Write("script.txt", script + "command 102\n");
    int exitCode = -1;
    const std::string output =
        Run("--device=" + profile + " --script=" + Path("script.txt") + " " + Path(document), &exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    return output;
  }

  testsupport::Picture Screenshot(const std::string& name) const {
    testsupport::Picture picture;
    EXPECT_TRUE(testsupport::ReadPng(Path(name), picture)) << name;
    return picture;
  }

  static int DifferingPixels(const testsupport::Picture& a, const testsupport::Picture& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int differing = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
      differing += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    }
    return differing;
  }

  // The page box's text and rectangle in a report; false without a box.
  static bool PageBox(const std::vector<ReportedWindow>& report, ReportedWindow* box) {
    for (const ReportedWindow& window : report) {
      if (window.className == "EDIT") {
        *box = window;
        return true;
      }
    }
    return false;
  }
};

// A script step that goes to a page through the Page Number dialog.
std::string GoTo(int page) { return "command 122\ntype " + std::to_string(page) + "\nkey RETURN\n"; }

TEST_F(ReaderPlaceTest, TurnsKeepThePageAndComeBackToThePictureTheyStartedFrom) {
  MakeDocument("doc.pdf", 236);
  struct Turns {
    const char* what;
    const char* start;  // after the page is reached
    int page;
    const char* turns;  // the last of them brings the view back
  };
  const Turns runs[] = {
      {"four right turns from page 120", "", 120, "command 115\ncommand 115\ncommand 115\ncommand 115\n"},
      {"page 2 at Fit Screen, right and left", "command 109\n", 2, "command 115\ncommand 116\n"},
      {"page 123 past its top at 50%, right and left", "zoom 0.5\nkey NEXT\n", 123, "command 115\ncommand 116\n"},
  };
  for (const char* profile : kProfiles) {
    SCOPED_TRACE(profile);
    std::string script;
    for (size_t run = 0; run < std::size(runs); ++run) {
      const std::string tag = std::to_string(run);
      script += GoTo(runs[run].page) + runs[run].start + "screenshot " + Path("before" + tag + ".png") +
                "\nreport-windows\n";
      // The page box after every turn.
      std::string turns = runs[run].turns;
      for (size_t at = turns.find('\n'); at != std::string::npos; at = turns.find('\n', at + 16)) {
        turns.insert(at + 1, "report-windows\n");
      }
      script += turns + "screenshot " + Path("after" + tag + ".png") + "\n";
    }
    const std::string output = RunScript(profile, "doc.pdf", script);
    const auto reports = ParseReports(output);
    size_t report = 0;
    for (size_t run = 0; run < std::size(runs); ++run) {
      SCOPED_TRACE(runs[run].what);
      const std::string tag = std::to_string(run);
      EXPECT_EQ(DifferingPixels(Screenshot("before" + tag + ".png"), Screenshot("after" + tag + ".png")), 0);
      const std::string turns = runs[run].turns;
      const auto turnCount = static_cast<size_t>(std::count(turns.begin(), turns.end(), '\n'));
      for (size_t step = 0; step <= turnCount; ++step, ++report) {
        ASSERT_LT(report, reports.size()) << output;
        ReportedWindow box;
        // The Smartphone has no toolbar: there the pictures tell.
        if (!PageBox(reports[report], &box)) continue;
        EXPECT_EQ(box.text.substr(0, box.text.find('/')), std::to_string(runs[run].page))
            << "after turn " << step;
      }
    }
  }
}

TEST_F(ReaderPlaceTest, LeavingReflowGivesBackTheZoomAndThePage) {
  MakeDocument("doc.pdf", 236);
  for (const char* profile : kProfiles) {
    SCOPED_TRACE(profile);
    const std::string output = RunScript(profile, "doc.pdf",
                                         GoTo(120) + "command 109\nreport-zoom\nreport-windows\n"
                                                     "command 119\nreport-zoom\ncommand 118\nreport-zoom\n"
                                                     "report-windows\nscreenshot " + Path("left.png") + "\n");
    double zooms[3] = {};
    size_t at = 0;
    for (double& zoom : zooms) {
      at = output.find("zoom ", at);
      ASSERT_NE(at, std::string::npos) << output;
      zoom = std::atof(output.c_str() + at + 5);
      at += 5;
    }
    EXPECT_GT(zooms[1], zooms[0]) << "Reflow did not raise the zoom";
    EXPECT_DOUBLE_EQ(zooms[2], zooms[0]) << output;
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 2u) << output;
    ReportedWindow before, after;
    if (PageBox(reports[0], &before) && PageBox(reports[1], &after)) {
      EXPECT_EQ(after.text, before.text) << output;
    }
  }
}

// The text row of a pixel of a document made with --row-colours: its hue
// in steps of 15 degrees (a blend with the white page keeps the hue); -1
// for a pixel too pale, too dark or too grey to tell (the page, black
// headings, the window's chrome).
int RowOfPixel(const testsupport::Picture& screen, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * screen.width + x) * 3;
  const int r = screen.rgb[at], g = screen.rgb[at + 1], b = screen.rgb[at + 2];
  const int high = std::max({r, g, b}), low = std::min({r, g, b});
  if (high < 100 || (high - low) * 10 < high * 4) return -1;
  double hue = 0;
  const double span = high - low;
  if (high == r) {
    hue = 60.0 * (g - b) / span;
  } else if (high == g) {
    hue = 120.0 + 60.0 * (b - r) / span;
  } else {
    hue = 240.0 + 60.0 * (r - g) / span;
  }
  if (hue < 0) hue += 360.0;
  return static_cast<int>(hue / 15.0 + 0.5) % 24;
}

struct ViewArea {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The rows whose text shows in the first `bands` bands of text from the
// top of `area` (a band: screen rows holding row-coloured pixels, up to
// the next screen row without any).
std::vector<int> RowsAtTop(const testsupport::Picture& screen, const ViewArea& area, int bands) {
  std::vector<int> rows;
  int bandsSeen = 0;
  bool inBand = false;
  for (int y = area.top; y < area.bottom && y < screen.height && bandsSeen < bands; ++y) {
    bool any = false;
    for (int x = area.left; x < area.right && x < screen.width; ++x) {
      const int row = RowOfPixel(screen, x, y);
      if (row < 0) continue;
      any = true;
      if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    }
    if (inBand && !any) ++bandsSeen;
    inBand = any;
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string RowList(const std::vector<int>& rows) {
  std::string text;
  for (const int row : rows) text += (text.empty() ? "" : " ") + std::to_string(row + 1);
  return "{" + text + "}";
}

// Leaving Reflow after scrolling in it, over a table of profiles, pages,
// zooms and scroll depths: the rows of text at the top of the reflowed
// view are at the top of the window after leaving it (each row of the
// document has a hue of its own, which the screenshots tell; the first two
// bands of text are compared, as a line cut at the window's top edge
// counts for little).
TEST_F(ReaderPlaceTest, LeavingReflowAfterScrollingShowsTheLinesThatWereAtTheTop) {
  MakeDocument("rows.pdf", 236, false, false, true);
  struct Case {
    int page;
    const char* zoom;
    int downsBefore;  // Down presses before Reflow
    int downsIn;      // and in it
  };
  const Case cases[] = {
      {30, "0.5", 2, 3}, {30, "0.5", 0, 1}, {30, "0.3", 2, 3}, {60, "0.5", 2, 3},
      {60, "1", 1, 5},   {120, "0.5", 4, 2}, {120, "0.3", 1, 8}, {30, "1", 6, 3}, {90, "0.5", 3, 9},
      {150, "1", 0, 7},
  };
  for (const char* profile : kProfiles) {
    SCOPED_TRACE(profile);
    std::string script;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      const std::string tag = std::to_string(i);
      script += GoTo(c.page) + "zoom " + c.zoom + "\n";
      for (int down = 0; down < c.downsBefore; ++down) script += "key DOWN\n";
      script += "command 119\n";
      for (int down = 0; down < c.downsIn; ++down) script += "key DOWN\n";
      script += "screenshot " + Path("reflow" + tag + ".png") + "\ncommand 118\nscreenshot " +
                Path("left" + tag + ".png") + "\n";
    }
    // The page view's client area, at the screen's centre.
    const std::string output = RunScript(profile, "rows.pdf", script + "report-window 60 120\n");
    ViewArea area;
    const size_t at = output.rfind("window ");
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "window %d %d %d %d", &area.left, &area.top, &area.right, &area.bottom), 4)
        << output;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE("page " + std::to_string(c.page) + " zoom " + c.zoom + ", " + std::to_string(c.downsBefore) +
                   " down before Reflow and " + std::to_string(c.downsIn) + " in it");
      const std::string tag = std::to_string(i);
      const std::vector<int> before = RowsAtTop(Screenshot("reflow" + tag + ".png"), area, 2);
      const std::vector<int> after = RowsAtTop(Screenshot("left" + tag + ".png"), area, 2);
      ASSERT_FALSE(before.empty()) << "no text at the top of the reflowed view";
      bool shared = false;
      for (const int row : before) shared |= std::find(after.begin(), after.end(), row) != after.end();
      EXPECT_TRUE(shared) << "rows " << RowList(before) << " at the top of Reflow, rows " << RowList(after)
                          << " at the top after leaving it";
    }
  }
}

// The figures "zoom F" of the report-zoom steps in a program's output.
std::vector<double> ReportedZooms(const std::string& output) {
  std::vector<double> zooms;
  for (size_t at = output.find("zoom "); at != std::string::npos; at = output.find("zoom ", at + 5)) {
    if (at == 0 || output[at - 1] == '\n') zooms.push_back(std::atof(output.c_str() + at + 5));
  }
  return zooms;
}

// A document with an outline that opens fitted whole: the Pocket PC's
// button bar takes its room above the page view while the document opens,
// and the fit zoom follows. The zoom answered and the one the Zoom dialog
// shows are the zoom drawn from the start: Fit Screen then changes neither
// the figure nor a pixel.
TEST_F(ReaderPlaceTest, TheZoomShownAtStartIsTheZoomDrawn) {
  MakeDocument("marks.pdf", 20, true, true);
  for (const char* profile : kProfiles) {
    SCOPED_TRACE(profile);
    const std::string output =
        RunScript(profile, "marks.pdf",
                  "report-zoom\nscreenshot " + Path("start.png") + "\ncommand 108\nreport-windows\nback\n"
                  "command 109\nreport-zoom\nscreenshot " + Path("fitted.png") + "\n");
    const std::vector<double> zooms = ReportedZooms(output);
    ASSERT_EQ(zooms.size(), 2u) << output;
    EXPECT_DOUBLE_EQ(zooms[0], zooms[1]) << "the zoom answered at start is not the fit zoom";
    EXPECT_EQ(DifferingPixels(Screenshot("start.png"), Screenshot("fitted.png")), 0) << "Fit Screen changed the picture";
    // The dialog's "N %" beside "Current zoom".
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 1u) << output;
    std::string percent;
    for (const ReportedWindow& window : reports[0]) {
      if (window.id == 1032) percent = window.text;
    }
    ASSERT_FALSE(percent.empty()) << output;
    EXPECT_NEAR(std::atof(percent.c_str()), zooms[1] * 100, 1.0) << "the Zoom dialog shows " << percent;
  }
}

TEST_F(ReaderPlaceTest, FullScreenOnAndOffGivesBackTheWindowAndShowsBookmarksWhenAsked) {
  MakeDocument("marks.pdf", 236, true);
  for (const char* profile : {"pocketpc-qvga", "pocketpc-vga"}) {
    SCOPED_TRACE(profile);
    // Back closes the find dialog opened in full screen.
    const std::string output =
        RunScript(profile, "marks.pdf",
                  "screenshot " + Path("start.png") + "\ncommand 120\ncommand 120\nscreenshot " + Path("toggled.png") +
                      "\ncommand 120\nkey 55\nback\ncommand 120\nscreenshot " + Path("found.png") +
                      "\ncommand 120\ncommand 130\nreport-windows\nscreenshot " + Path("marks.png") + "\n");
    const testsupport::Picture start = Screenshot("start.png");
    EXPECT_EQ(DifferingPixels(start, Screenshot("toggled.png")), 0) << "full screen on and off";
    EXPECT_EQ(DifferingPixels(start, Screenshot("found.png")), 0) << "full screen with Find and Back";
    const auto reports = ParseReports(output);
    ASSERT_EQ(reports.size(), 1u) << output;
    bool tree = false;
    for (const ReportedWindow& window : reports[0]) {
      tree |= window.className == "SysTreeView32" && window.bottom - window.top > 20;
    }
    EXPECT_TRUE(tree) << "Bookmarks in full screen show no tree:\n" << output;
  }
}

// Rows of dark (text) pixels inside the box, and the text's left and right
// gaps to the box's edges.
struct BoxText {
  int bands = 0;
  int left = 0, right = 0;
};

BoxText ReadBoxText(const testsupport::Picture& screen, const ReportedWindow& box) {
  BoxText text;
  const auto dark = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * screen.width + x) * 3;
    return screen.rgb[at] < 100 && screen.rgb[at + 1] < 100 && screen.rgb[at + 2] < 100;
  };
  int first = box.right, last = box.left - 1;
  bool inBand = false;
  for (int y = box.top + 2; y < box.bottom - 2; ++y) {
    bool any = false;
    for (int x = box.left + 1; x < box.right - 1; ++x) {
      if (!dark(x, y)) continue;
      any = true;
      first = std::min(first, x);
      last = std::max(last, x);
    }
    if (any && !inBand) ++text.bands;
    inBand = any;
  }
  text.left = first - box.left;
  text.right = box.right - 1 - last;
  return text;
}

TEST_F(ReaderPlaceTest, ThePageBoxTakesATypedNumberAndShowsALongCountWhole) {
  MakeDocument("doc.pdf", 236);
  MakeDocument("long.pdf", 1000);
  for (const char* profile : {"pocketpc-qvga", "pocketpc-vga", "pocketpc-square"}) {
    SCOPED_TRACE(profile);
    ReportedWindow box;
    const auto shown = ParseReports(RunScript(profile, "doc.pdf", "report-windows\n"));
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(PageBox(shown[0], &box));
    const std::string tap = "tap " + std::to_string((box.left + box.right) / 2) + " " +
                            std::to_string((box.top + box.bottom) / 2) + "\n";
    const auto typed = ParseReports(RunScript(profile, "doc.pdf", tap + "type 120\nreport-windows\nkey RETURN\n"
                                                                        "report-windows\n"));
    ASSERT_EQ(typed.size(), 2u);
    ReportedWindow now;
    ASSERT_TRUE(PageBox(typed[0], &now));
    EXPECT_EQ(now.text, "120") << "the tap did not select the box's text";
    ASSERT_TRUE(PageBox(typed[1], &now));
    EXPECT_EQ(now.text, "120/236");
    // The last page of a long document: "1000/1000" on one line, centred.
    RunScript(profile, "long.pdf", "key END\nscreenshot " + Path("long.png") + "\n");
    const BoxText text = ReadBoxText(Screenshot("long.png"), box);
    EXPECT_EQ(text.bands, 1) << "the box's text is not one line";
    EXPECT_GT(text.left, 1);
    EXPECT_GT(text.right, 1);
    EXPECT_LE(std::abs(text.left - text.right), 3) << "left gap " << text.left << ", right gap " << text.right;
  }
}

}  // namespace
}  // namespace shell
