// The zoom dialog and the external zoom, the properties dialog, the
// go-to-page dialog, the page box and the navigation keys, over a viewer
// with a document open on the recording host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/WideText.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/viewer/ViewerTestDocuments.h"
#include "tools/viewer-sim/RecordingHost.h"
#include "viewer/MenuTree.h"
#include "viewer/PageView.h"
#include "viewer/ViewerApp.h"
#include "viewer/WideDecimal.h"
#include "viewer/ZoomPresets.h"

namespace viewer {
namespace {

using runtime::Fixed;

std::string Pages(int pages, const std::string& info = "") {
  return viewertest::PlainPages(pages, info);
}

// Converts a host path into the device path that the viewer's open event takes.
std::u16string DevicePath(const std::string& hostPath) { return viewertest::DevicePathOf(hostPath); }

// Gives the float's bit pattern, copied with memcpy rather than read through a cast. The external
// zoom event carries it in its `id` field, and ShownZoomBits answers in the same form.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Each test runs on the virtual clock, which is switched off again after the app is deleted. Tests
// that open more than one document delete and null `app` themselves before each new one.
class ViewerDialogsTest : public ::testing::Test {
 protected:
  ViewerDialogsTest() { platform::UseVirtualClock(true); }
  ~ViewerDialogsTest() override {
    delete app;
    platform::UseVirtualClock(false);
  }
  // A started viewer (toolbar included) showing `bytes`.
  void OpenBytes(const std::string& name, const std::string& bytes, uint32_t options = 2) {
    // Each call creates a new app, so a second call without deleting `app` first would leak the
    // earlier one.
    app = new ViewerApp(&host, options);
    ASSERT_NE(app, nullptr);
    // The recording host is handed this app's scheduler, the one it uses when jobs run inside
    // dialogs.
    host.scheduler = &app->scheduler;
    // The viewer starts with no document. The open event then opens the file, and a `value` of 1
    // is what a successful open answers.
    app->OpenInitialDocument(nullptr);
    const std::string path = viewertest::WriteTempFile("dialogs-" + name, bytes);
    ASSERT_EQ(app->Handle(viewer::OpenEvent(DevicePath(path).c_str())).value, 1);
    // Clearing the log here means a test's expected log lines come only from its own steps.
    host.log.clear();
  }
  // Unlike OpenBytes, this uses options 0 and keeps the log from the opening. The corpus test
  // reads only the dialog's items, so the kept log does not matter there.
  void OpenPath(const std::string& path) {
    app = new ViewerApp(&host, 0);
    ASSERT_NE(app, nullptr);
    host.scheduler = &app->scheduler;
    app->OpenInitialDocument(nullptr);
    ASSERT_EQ(app->Handle(viewer::OpenEvent(DevicePath(path).c_str())).value, 1) << path;
  }
  // The page index is zero-based: typing page 10 gives 9.
  int32_t CurrentPage() { return app->viewer.ViewState().currentPage; }
  std::u16string Shown(uint32_t id) { return host.lastPropertiesDialog->items[id]; }

  viewersim::RecordingHost host;
  ViewerApp* app = nullptr;
};

TEST(ZoomPresetsTest, PreselectionAndChosenPercentages) {
  // The dialog's preselection for the current zoom: the nearest preset,
  // the larger on a tie, the last above them all.
  const struct {
    // The zoom is a 16.16 fixed-point factor. For example, 5242 / 65536 ≈ 0.08 shows as 8 %, and
    // 0x7FFFFFFF ≈ 32768.0 shows as 32768 %.
    Fixed zoom;
    int32_t percent;
    int32_t preset;
  } shown[] = {
      {runtime::kFixedOne, 100, 100},
      {runtime::FixedDiv(110 << 16, 100 << 16), 110, 100},  // 10 from 100, 15 from 125
      {runtime::FixedDiv(12 << 16, 100 << 16), 12, 16},     // 4 from each of 8 and 16
      {runtime::FixedFromInt(12), 1200, 1000},
      {5242, 8, 8},
      {0, 1, 8},                          // at least 1 %
      {-runtime::kFixedOne, 1, 8},        // before any page view
      {0x7FFFFFFF, 32768, 1000},          // too large to show as a percentage
  };
  // The percentage is checked first, then the preset that the percentage preselects, so a failure
  // tells which step went wrong.
  for (const auto& c : shown) {
    SCOPED_TRACE(c.zoom);
    EXPECT_EQ(ZoomPercent(c.zoom), c.percent);
    EXPECT_EQ(kZoomPresets[SelectZoomPreset(ZoomPercent(c.zoom))], c.preset);
  }
  // What the dialog's value sets: within 1 % and 1000 %, so that a huge
  // value cannot overflow the conversion.
  const struct {
    // In fixed point, 655 is 1 % (65536 / 100 = 655.36, truncated), 0x18000 is 1.5, and 0xA0000 is
    // 10.0, the 1000 % ceiling.
    int32_t value;
    Fixed zoom;
  } chosen[] = {
      {100, runtime::kFixedOne}, {150, 0x18000},         {0, 655},        {-7, 655},
      {1000, 0xA0000},           {40000, 0xA0000},       {INT32_MAX, 0xA0000},
  };
  for (const auto& c : chosen) EXPECT_EQ(ZoomFromPercent(c.value), c.zoom) << c.value;
}

// The parser reads the leading run of decimal digits in any script, stopping at the first
// character that is not a digit. It saturates at UINT32_MAX instead of wrapping, and a null
// pointer reads as 0.
TEST(WideDecimalTest, LeadingDigitsOfAnyScriptSaturating) {
  const struct {
    std::u16string text;
    uint32_t value;
  } cases[] = {
      {u"", 0},
      {u"0", 0},
      {u"-12", 0},  // a minus sign reads as no number
      {u"12abc", 12},
      {u"7 8", 7},
      {u"\uFF13\uFF14", 34},         // full-width
      {u"\u0661\u0660", 10},         // Arabic-Indic
      {u"\u0967\u096F", 19},         // Devanagari
      {u"\u0E52\u0031", 21},         // Thai and ASCII mixed
      {u"\u0669\u0030\u096A", 904},  // three scripts
      {u"4294967295", UINT32_MAX},
      {u"4294967296", UINT32_MAX},
      {u"99999999999", UINT32_MAX},
      {std::u16string(400, u'9'), UINT32_MAX},
      {u"\u002F", 0},  // just below '0'
      {u"\u003A", 0},  // just above '9'
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseWideDecimal(c.text.c_str()), c.value) << viewersim::LogText(c.text.c_str());
  }
  // A null text is checked apart from the table, because the table's entries are all strings.
  EXPECT_EQ(ParseWideDecimal(nullptr), 0u);
}

TEST_F(ViewerDialogsTest, ZoomDialogAndTheExternalZoom) {
  OpenBytes("zoom.pdf", Pages(3));
  // The zoom another program sets: a usable float becomes an explicit zoom,
  // and WM_USER answers the zoom in effect.
  app->Handle({.kind = viewer::InputKind::kZoomSet, .id = FloatBits(1.5f)});
  // A valid float switches the fit mode to an explicit zoom.
  EXPECT_EQ(app->viewer.ViewState().fitMode, kZoomExplicit);
  // 1.5f becomes 0x18000, which is 1.5 in 16.16.
  EXPECT_EQ(app->viewer.Zoom().Factor(), 0x18000);
  EXPECT_EQ(app->ShownZoomBits(), FloatBits(1.5f));
  // Zero, negative, NaN and infinite values are all ignored, and the 1.5 zoom stays.
  for (const float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    app->Handle({.kind = viewer::InputKind::kZoomSet, .id = FloatBits(bad)});
    EXPECT_EQ(app->viewer.Zoom().Factor(), 0x18000) << bad;
  }
  // 50.0 is clamped to 0xA0000 (1000 %) rather than refused.
  app->Handle({.kind = viewer::InputKind::kZoomSet, .id = FloatBits(50.0f)});  // held at the largest zoom
  EXPECT_EQ(app->viewer.Zoom().Factor(), 0xA0000);

  // The dialog shows the presets with the current zoom's nearest selected;
  // OK sets the chosen percentage, Cancel nothing.
  host.zoomValue = 125;
  // The external zoom of 1.1 gives 110 %, the dialog's "current" value. Its nearest preset is 100,
  // which is 10 away against 15 for 125.
  app->Handle({.kind = viewer::InputKind::kZoomSet, .id = FloatBits(1.1f)});
  app->Handle(viewer::CommandEvent(kCmdZoomTo));
  ASSERT_NE(host.lastZoomDialog, nullptr);
  EXPECT_EQ(host.lastZoomDialog->presets.size(), kZoomPresetCount);
  EXPECT_EQ(host.lastZoomDialog->current, 110);
  EXPECT_EQ(kZoomPresets[host.lastZoomDialog->selected], 100);
  // Item 1501 is the label in front of the current zoom.
  EXPECT_EQ(host.lastZoomDialog->items[1501], u"Current zoom :");
  // The dialog's answer is host.zoomValue (125), so 125 % is set.
  EXPECT_EQ(app->viewer.Zoom().Factor(), runtime::FixedDiv(125 << 16, 100 << 16));
  // The result 202 leaves the zoom at 125 % even though the value is now 300, so 202 acts as
  // Cancel and 201 as OK.
  host.zoomResult = 202;
  host.zoomValue = 300;
  app->Handle(viewer::CommandEvent(kCmdZoomTo));
  EXPECT_EQ(app->viewer.Zoom().Factor(), runtime::FixedDiv(125 << 16, 100 << 16));
  // A value of 0 is taken as 1 %, which the page view holds at its least.
  host.zoomResult = 201;
  host.zoomValue = 0;
  // 0 becomes 1 %, and the page view then raises that to kMinZoom.
  app->Handle(viewer::CommandEvent(kCmdZoomTo));
  EXPECT_EQ(app->viewer.Zoom().Factor(), kMinZoom);
}

TEST_F(ViewerDialogsTest, PropertiesShowTheInformationOrDots) {
  const struct {
    const char* what;
    std::string info;
    // The modified date is shown as "yyyy/mm/dd hh:mm:ss" plus the offset, or "Z" for UTC. An
    // author that is a number shows as empty. With no Info dictionary at all, every field shows
    // "...", which is different from an empty field.
    std::u16string title, subject, author, keywords, modified;
  } cases[] = {
      {"every field",
       "<< /Title (A title) /Subject (What) /Author (Who) /Keywords (k1, k2) "
       "/ModDate (D:20240131235958+01'00') >>",
       u"A title", u"What", u"Who", u"k1, k2", u"2024/01/31 23:59:58 +01:00"},
      {"a date in UTC", "<< /Title (Z) /ModDate (D:20221020000942Z) >>", u"Z", u"", u"", u"",
       u"2022/10/20 00:09:42 Z"},
      {"a Unicode title and a missing subject", "<< /Title <FEFF00C904A9> /Author 7 >>",
       u"\u00C9\u04A9", u"", u"", u"", u""},
      {"no Info", "", u"...", u"...", u"...", u"...", u"..."},
  };
  // Every case gets a new app, so no dialog or job carries over from the previous document.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    delete app;
    app = nullptr;
    OpenBytes("info.pdf", Pages(1, c.info));
    // The busy count is taken before Details and compared after it, so a dialog that left the pump
    // busy fails the case.
    const int32_t busy = app->viewer.Pump().BusyCount();
    app->Handle(viewer::CommandEvent(kCmdDetails));
    ASSERT_NE(host.lastPropertiesDialog, nullptr);
    // The labels sit at odd ids and each value sits at the id after its label: title 1402, subject
    // 1404, author 1406, keywords 1408, modified 1410.
    EXPECT_EQ(Shown(1401), u"Name");
    EXPECT_EQ(Shown(1409), u"Modified");
    EXPECT_EQ(Shown(1402), c.title);
    EXPECT_EQ(Shown(1404), c.subject);
    EXPECT_EQ(Shown(1406), c.author);
    EXPECT_EQ(Shown(1408), c.keywords);
    EXPECT_EQ(Shown(1410), c.modified);
    EXPECT_EQ(app->viewer.Pump().BusyCount(), busy);
  }
}

TEST_F(ViewerDialogsTest, ClosingThePropertiesBeforeTheJobEndsRestoresTheBusyState) {
  OpenBytes("closing.pdf", Pages(1, "<< /Title (Late) >>"));
  const int32_t busy = app->viewer.Pump().BusyCount();
  // The job gives way at its first piece of work: the dialog is closed
  // while it still reads.
  app->context.workBudget = 0;
  // With jobs not run inside dialogs, the info job is still unfinished when the dialog closes.
  host.runJobsInDialogs = false;
  bool runningWhileShown = false;
  // This hook runs while the dialog is shown. It records whether the info job exists and is not
  // idle at that moment.
  host.whilePropertiesRun = [&] {
    runtime::CoThread* job = app->viewer.Session().InfoJob().Get();
    runningWhileShown = job != nullptr && !job->IsIdle();
  };
  app->Handle(viewer::CommandEvent(kCmdDetails));
  // The hook is reset right away, so the second Details does not run a closure that captured this
  // scope.
  host.whilePropertiesRun = nullptr;
  EXPECT_TRUE(runningWhileShown);
  // Closing the dialog releases the unfinished job and restores both the busy count and the
  // cursor.
  EXPECT_EQ(app->viewer.Session().InfoJob().Get(), nullptr);
  EXPECT_EQ(app->viewer.Pump().BusyCount(), busy);
  EXPECT_FALSE(host.busyCursor);
  // The next Details starts a new job, which finishes.
  host.runJobsInDialogs = true;
  app->Handle(viewer::CommandEvent(kCmdDetails));
  EXPECT_EQ(Shown(1402), u"Late");
  EXPECT_EQ(app->viewer.Pump().BusyCount(), busy);
}

// The properties of corpus files against pdfinfo: title, subject, author,
// keywords and the modification date (the fields the dialog has).
TEST_F(ViewerDialogsTest, PropertiesOfCorpusFilesMatchPdfinfo) {
  // Sanitizer builds skip this test before looking for the corpus or pdfinfo.
  if (pdftest::kSanitizerBuild) GTEST_SKIP() << "a reference comparison, not a crash sweep";
  const std::string dir = pdftest::CorpusDir();
  const std::string files[] = {"160F-2019.pdf", "alphatrans.pdf", "blendmode.pdf"};
  // The presence of the first file stands for the whole corpus. Under CI a missing corpus or tool
  // fails the test; elsewhere it skips.
  if (dir.empty() || !std::filesystem::exists(dir + "/pdf/" + files[0])) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "no corpus";
    GTEST_SKIP() << "no corpus";
  }
  if (pdftest::RunCommand("pdfinfo -v 2>&1").status != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdfinfo is missing";
    GTEST_SKIP() << "pdfinfo is missing";
  }
  auto utf8 = [](const std::u16string& text) { return platform::Utf8FromWide(text); };
  // Only digits are compared for dates, because the two formats differ. For example, the raw
  // "D:20240131235958+01'00'" and the shown "2024/01/31 23:59:58 +01:00" both reduce to
  // "202401312359580100".
  auto digits = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c >= '0' && c <= '9') out += c;
    }
    return out;
  };
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const std::string path = dir + "/pdf/" + name;
    // -rawdates makes pdfinfo print ModDate as the file's own D: string rather than a formatted
    // local date.
    const pdftest::ProbeResult info = pdftest::RunCommand("pdfinfo -rawdates '" + path + "'");
    ASSERT_EQ(info.status, 0);
    std::map<std::string, std::string> fields;
    std::istringstream lines(info.out);
    // Each "Key: value" line is split at its first colon, and spaces are trimmed from both ends of
    // the value. A later line with the same key overwrites an earlier one. A key pdfinfo does not
    // print reads as "" through map::operator[], which matches an empty field.
    for (std::string line; std::getline(lines, line);) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const size_t start = line.find_first_not_of(' ', colon + 1);
      std::string value = start == std::string::npos ? "" : line.substr(start);
      while (!value.empty() && value.back() == ' ') value.pop_back();
      fields[line.substr(0, colon)] = value;
    }
    // Each file opens in a new app, through OpenPath's options 0.
    delete app;
    app = nullptr;
    OpenPath(path);
    app->Handle(viewer::CommandEvent(kCmdDetails));
    ASSERT_NE(host.lastPropertiesDialog, nullptr);
    EXPECT_EQ(utf8(Shown(1402)), fields["Title"]);
    EXPECT_EQ(utf8(Shown(1404)), fields["Subject"]);
    EXPECT_EQ(utf8(Shown(1406)), fields["Author"]);
    EXPECT_EQ(utf8(Shown(1408)), fields["Keywords"]);
    EXPECT_EQ(digits(utf8(Shown(1410))), digits(fields["ModDate"]));
  }
}

TEST_F(ViewerDialogsTest, GoToPageDialogAsksAgainUntilThePageExists) {
  OpenBytes("goto.pdf", Pages(10));
  // 0 and a number past any page are explained and asked again; the third
  // answer goes.
  host.goToPageAnswers = {u"0", u"99999999999", u"10"};
  // One command runs all three dialogs. The rejected answers each get a message and a new dialog
  // (G1, G2, G3).
  app->Handle(viewer::CommandEvent(kCmdPageNumber));
  // Typing page 10 gives index 9.
  EXPECT_EQ(CurrentPage(), 9);
  const std::vector<std::string> expected = {
      "CreateGoToPageDialog -> G1",
      "G1.SetItemText 1601 \"Enter page number:\"",
      "G1.SetItemText 1602 \"Total Pages:\"",
      "G1.SetItemText 1603 \"10\"",
      "G1.SetItemText 1604 \"1\"",
      "G1.RunModal -> 201 \"0\"",
      "M1.SetText \"Page number cannot be negative or 0\"",
      "DestroyGoToPageDialog G1",
      "G2.RunModal -> 201 \"99999999999\"",
      "M2.SetText \"Given page number exceeds the maximum pages\"",
      "DestroyGoToPageDialog G2",
      "G3.RunModal -> 201 \"10\"",
      "DestroyGoToPageDialog G3",
  };
  // This is an ordered subsequence match: the expected lines must appear in this order, with any
  // other log lines allowed between them.
  size_t at = 0;
  for (const std::string& line : host.log) {
    if (at < expected.size() && line == expected[at]) ++at;
  }
  EXPECT_EQ(at, expected.size()) << "missing: " << (at < expected.size() ? expected[at] : "");

  // Each answer starts from where the previous one left the view. The full-width "3" goes to index
  // 2 and "5abc" reads as 5, giving index 4. "11" and "-2" leave the page as it was.
  const struct {
    std::u16string typed;
    int32_t page;  // -1: cancelled or asked again
  } answers[] = {{u"1", 0}, {u"\uFF13", 2}, {u"5abc", 4}, {u"11", -1}, {u"-2", -1}};
  for (const auto& c : answers) {
    SCOPED_TRACE(viewersim::LogText(c.typed.c_str()));
    host.goToPageAnswers = {c.typed};
    // The page is taken before each answer, so a rejected answer is checked against the page the
    // previous case reached.
    const int32_t before = CurrentPage();
    app->Handle(viewer::CommandEvent(kCmdPageNumber));
    EXPECT_EQ(CurrentPage(), c.page < 0 ? before : c.page);
  }
}

TEST_F(ViewerDialogsTest, PageBoxGoesToTheTypedPageOrShowsTheCurrentAgain) {
  OpenBytes("box.pdf", Pages(10));
  // The page box is the recording host's edit, and the test writes its `text` directly before
  // sending Enter.
  auto* box = static_cast<viewersim::RecordedEdit*>(app->viewer.Chrome().PageNumberEdit());
  ASSERT_NE(box, nullptr);
  // The box reads "current/total" with a one-based current page.
  EXPECT_EQ(box->text, u"1/10");
  const struct {
    std::u16string typed;
    int32_t page;
    const char* message;  // nullptr: none
  } cases[] = {
      {u"7", 6, nullptr},
      {u"\uFF12", 1, nullptr},
      {u"3rd", 2, nullptr},
      {u"0", 2, "Page number cannot be negative or 0"},
      {u"-4", 2, "Page number cannot be negative or 0"},
      {u"", 2, "Page number cannot be negative or 0"},
      {u"11", 2, "Given page number exceeds the maximum pages"},
      {u"99999999999", 2, "Given page number exceeds the maximum pages"},
      {u"003", 2, nullptr},  // the page shown: the box is written again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(viewersim::LogText(c.typed.c_str()));
    // The log is cleared per case, so a message is matched only against the lines of that case.
    host.log.clear();
    box->text = c.typed;
    app->Handle({.kind = viewer::InputKind::kTypedPage, .source = box});
    EXPECT_EQ(CurrentPage(), c.page);
    // The expected text is ASCII widened char by char, so for example index 2 gives "3/10". The
    // box is rewritten in every case, including the rejected ones.
    const std::string page = std::to_string(c.page + 1) + "/10";
    EXPECT_EQ(box->text, std::u16string(page.begin(), page.end()));
    // A message counts as shown when any line holds ".SetText \"" followed by the message. For a
    // case with no message, nothing may match.
    bool shown = false;
    for (const std::string& line : host.log) {
      shown = shown || (c.message != nullptr &&
                        line.find(std::string(".SetText \"") + c.message) != std::string::npos);
    }
    EXPECT_EQ(shown, c.message != nullptr);
  }
  // Enter in another control is not the page box's.
  box->text = u"9";
  // The page stays at index 2, where "3rd" and the cases after it left it.
  app->Handle({.kind = viewer::InputKind::kTypedPage, .source = app->viewer.Chrome().PageViewWindow()});
  EXPECT_EQ(CurrentPage(), 2);
}

TEST_F(ViewerDialogsTest, NavigationKeys) {
  // At 120 dpi, three halves of an inch is 180 pixels, the margin checked below.
  host.screenDpi = 120;
  OpenBytes("keys.pdf", Pages(10));
  runtime::HostWindow* view = app->viewer.Chrome().PageViewWindow();
  auto* pageView = app->viewer.OwnPageView();
  // Down from the top: the lead margin below is three halves of an inch,
  // the others none.
  app->Handle(viewer::KeyEvent(viewer::keys::kDown, view));
  // The margins are indexed by ScrollDirection. Moving one way sets that direction's margin and
  // zeroes the opposite one.
  EXPECT_EQ(pageView->Settings().leadMargins[static_cast<int>(ScrollDirection::kDown)], 180);
  EXPECT_EQ(pageView->Settings().leadMargins[static_cast<int>(ScrollDirection::kUp)], 0);
  app->Handle(viewer::KeyEvent(viewer::keys::kUp, view));
  EXPECT_EQ(pageView->Settings().leadMargins[static_cast<int>(ScrollDirection::kUp)], 180);
  EXPECT_EQ(pageView->Settings().leadMargins[static_cast<int>(ScrollDirection::kDown)], 0);

  // The steps run in order on one view, and each expected page depends on the step before it. For
  // example, Next Page at index 9 stays at 9, and End sent to the page box does not move the view.
  const struct {
    const char* what;
    std::function<void()> key;
    int32_t page;
  } steps[] = {
      {"End", [&] { app->Handle(viewer::KeyEvent(viewer::keys::kEnd, view)); }, 9},
      {"next page at the end", [&] { app->Handle(viewer::CommandEvent(kCmdNextPage)); }, 9},
      {"Home", [&] { app->Handle(viewer::KeyEvent(viewer::keys::kHome, nullptr)); }, 0},
      {"previous page at the start", [&] { app->Handle(viewer::CommandEvent(kCmdPreviousPage)); }, 0},
      {"next page", [&] { app->Handle(viewer::CommandEvent(kCmdNextPage)); }, 1},
      {"last page", [&] { app->Handle(viewer::CommandEvent(kCmdLastPage)); }, 9},
      {"previous page", [&] { app->Handle(viewer::CommandEvent(kCmdPreviousPage)); }, 8},
      {"first page", [&] { app->Handle(viewer::CommandEvent(kCmdFirstPage)); }, 0},
      {"End typed into the page box",
       [&] { app->Handle(viewer::KeyEvent(viewer::keys::kEnd, app->viewer.Chrome().PageNumberEdit())); }, 0},
  };
  for (const auto& step : steps) {
    step.key();
    EXPECT_EQ(CurrentPage(), step.page) << step.what;
  }
}

TEST_F(ViewerDialogsTest, NothingWithoutADocument) {
  // No document is opened here, so each command, key and typed page below finds nothing to act on.
  app = new ViewerApp(&host, 2);
  ASSERT_NE(app, nullptr);
  host.scheduler = &app->scheduler;
  app->OpenInitialDocument(nullptr);
  host.log.clear();
  app->Handle(viewer::CommandEvent(kCmdZoomTo));
  app->Handle(viewer::CommandEvent(kCmdPageNumber));
  app->Handle(viewer::CommandEvent(kCmdDetails));
  app->Handle({.kind = viewer::InputKind::kZoomSet, .id = FloatBits(2.0f)});
  app->Handle(viewer::KeyEvent(viewer::keys::kDown, app->viewer.Chrome().PageViewWindow()));
  app->Handle(viewer::KeyEvent(viewer::keys::kEnd, nullptr));
  app->Handle({.kind = viewer::InputKind::kTypedPage, .source = app->viewer.Chrome().PageNumberEdit()});
  // The streamed front() is evaluated only when the expectation fails, which means only when the
  // log is not empty.
  EXPECT_TRUE(host.log.empty()) << host.log.front();
}

}  // namespace
}  // namespace viewer
