// The soak's shortening of a failing session, and replays of what sessions
// found, run through the application program as a user's script runs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/pdf/CorpusFiles.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/SmallPdfFile.h"
#include "tools/soak/SessionPlan.h"
#include "tools/soak/SessionRun.h"
#include "tools/soak/Shrink.h"

namespace {

bool Holds(const std::vector<std::string>& steps, const std::string& step) {
  return std::find(steps.begin(), steps.end(), step) != steps.end();
}

TEST(SoakShrinkTest, KeepsOnlyTheStepsTheFailureNeeds) {
  using Steps = std::vector<std::string>;
  const Steps steps{"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  struct Case {
    const char* name;
    bool (*fails)(const Steps&);
    Steps expected;
  };
  const Case cases[] = {
      {"two steps far apart", [](const Steps& s) { return Holds(s, "b") && Holds(s, "h"); }, {"b", "h"}},
      {"one step", [](const Steps& s) { return Holds(s, "e"); }, {"e"}},
      {"fails with no step at all", [](const Steps&) { return true; }, {}},
      {"an order that matters", [](const Steps& s) {
         const auto c = std::find(s.begin(), s.end(), "c");
         return c != s.end() && std::find(c, s.end(), "a") == s.end() && Holds(s, "d");
       }, {"c", "d"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(soak::ShrinkSteps(steps, c.fails, 200), c.expected) << c.name;
  }
  // Out of runs, the list is as short as it got.
  int runs = 0;
  const Steps partly = soak::ShrinkSteps(
      steps,
      [&](const Steps& s) {
        ++runs;
        return Holds(s, "i");
      },
      1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(partly, steps);
}

class SoakReplayTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(Path(name)) << text; }
  std::string Read(const std::string& name) const {
    std::ifstream stream(Path(name));
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }
  void WritePdf(const std::string& name) const {
    Write(name, testsupport::SmallPdfFile({
                    "<< /Type /Catalog /Pages 2 0 R >>",
                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                    testsupport::StreamBody("", "0 0 1 rg 50 50 100 100 re f"),
                }));
  }
  // The small page of WritePdf encrypted by qpdf with the user password
  // "user"; false when qpdf is missing.
  bool WriteLockedPdf(const std::string& name) const {
    WritePdf("plain.pdf");
    const std::string encrypt = "qpdf --allow-weak-crypto --encrypt user owner 128 --use-aes=n -- " +
                                Path("plain.pdf") + " " + Path(name) + " 2>/dev/null";
    return std::system(encrypt.c_str()) == 0;
  }
  // Two pages of text, "first page" and "second page": a search from the
  // second for a word of the first asks whether to go on from the start.
  void WriteTwoTextPages(const std::string& name) const {
    Write(name, testsupport::SmallPdfFile({
                    "<< /Type /Catalog /Pages 2 0 R >>",
                    "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R "
                    "/Resources << /Font << /F1 7 0 R >> >> >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R "
                    "/Resources << /Font << /F1 7 0 R >> >> >>",
                    testsupport::StreamBody("", "BT /F1 20 Tf 20 100 Td (first page) Tj ET"),
                    testsupport::StreamBody("", "BT /F1 20 Tf 20 100 Td (second page) Tj ET"),
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                }));
  }
  // Runs the application on `document` with `script` as the replay says;
  // the exit code (124 when it had to be stopped) and what it printed.
  int Replay(const std::string& script, const std::string& document, std::string* output,
             const std::string& device = "pocketpc-qvga") const {
    Write("script.txt", script);
    std::filesystem::create_directories(Path("run"));
    const std::string command = "FOLVANE_RUNTIME_DIR=" + Path("run") + " FOLVANE_REGISTRY_FILE=" +
                                Path("registry.txt") + " timeout " + std::to_string(kLongestReplaySeconds) + " " +
                                std::string(FOLVANE_BINARY_DIR) +
                                "/shell/VantrelFolvaneZo --screen=headless --device=" + device + " --script=" +
                                Path("script.txt") + " " + document + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    for (char buffer[512]; std::fgets(buffer, sizeof buffer, pipe) != nullptr;) *output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Runs `steps` as the soak runs a session (the application in the soak
  // program, its invariants checked whenever it is idle), on `document`
  // with `device` and the interface in `language`; what failed, if
  // anything.
  soak::SessionOutcome ReplayUnderInvariants(const std::vector<std::string>& steps, const std::string& document,
                                             const std::string& device, const std::string& language = "409") const {
    soak::SessionPlan plan;
    plan.device = device;
    plan.language = language;
    plan.firstDocument = document;
    plan.steps = steps;
    soak::RunSettings settings;
    settings.program = std::string(FOLVANE_BINARY_DIR) + "/tools/soak";
    settings.folder = Path("session");
    settings.timeoutSeconds = kLongestReplaySeconds;
    return soak::RunSession(plan, steps, settings);
  }
  // The corpus file `name` (under the corpus's pdf folder unless it names
  // a folder of its own), or empty when the corpus is missing outside CI
  // (the caller skips) ; a missing file fails the test under CI.
  static std::string CorpusDocument(const std::string& name) {
    const std::string path = pdftest::CorpusDir() + (name.find('/') == std::string::npos ? "/pdf/" : "/") + name;
    if (std::filesystem::exists(path)) return path;
    if (pdftest::UnderContinuousIntegration()) ADD_FAILURE() << "no corpus file " << path;
    return {};
  }

  // Far more than a replay of a few steps takes, even under the sanitizers.
  static constexpr int kLongestReplaySeconds = 60;
  platform::testing::TempFolder folder_;
};

// WM_QUIT while the choice of a document was up ended each dialog at once,
// and the choice went on from the recent files to the file browser and back
// for ever: the application never ended.
TEST_F(SoakReplayTest, QuittingWhileTheDocumentChoiceIsUpEndsTheApplication) {
  WritePdf("one.pdf");
  std::string output;
  EXPECT_EQ(Replay("command 128\nquit\n", Path("one.pdf"), &output), 0) << output;
}

// A second start hands its file over, and the next step waits until it
// did: the document shown is then the second one, first of the recent
// files.
TEST_F(SoakReplayTest, AHandedOverDocumentIsOpenBeforeTheNextStep) {
  WritePdf("one.pdf");
  WritePdf("two.pdf");
  std::string output;
  EXPECT_EQ(Replay("hand-over " + Path("two.pdf") + "\nreport-zoom\n", Path("one.pdf"), &output), 0) << output;
  const std::string registry = Read("registry.txt");
  const size_t first = registry.find("\"0\"=\"");
  ASSERT_NE(first, std::string::npos) << registry;
  EXPECT_NE(registry.find("two.pdf", first), std::string::npos) << registry;
  EXPECT_EQ(registry.find("two.pdf", first), registry.find("two.pdf")) << registry;
}

// A document whose page tree holds no page (an empty tree, or a catalog
// naming a page where the tree belongs) opens as an empty view; the page
// view then laid nothing out and never asked to be painted, so the pages
// of the document before stayed on screen under "0/0".
TEST_F(SoakReplayTest, ADocumentWithNoPagesClearsThePagesOfTheOneBefore) {
  WritePdf("one.pdf");
  Write("empty.pdf", testsupport::SmallPdfFile({
                         "<< /Type /Catalog /Pages 2 0 R >>",
                         "<< /Type /Pages /Kids [] /Count 0 >>",
                     }));
  Write("leaf.pdf", testsupport::SmallPdfFile({
                        "<< /Type /Catalog /Pages 3 0 R >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                        testsupport::StreamBody("", "0 0 1 rg 50 50 100 100 re f"),
                    }));
  struct Case {
    const char* device;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"pocketpc-vga", {"hand-over " + Path("empty.pdf")}},
      {"pocketpc-square", {"hand-over " + Path("leaf.pdf")}},
      // Sizes and modes the empty view goes through afterwards.
      {"pocketpc-qvga", {"hand-over " + Path("empty.pdf"), "command 120", "command 119", "zoom 2", "key DOWN",
                         "command 120", "hand-over " + Path("one.pdf")}},
  };
  for (const Case& c : cases) {
    const soak::SessionOutcome outcome = ReplayUnderInvariants(c.steps, Path("one.pdf"), c.device);
    EXPECT_FALSE(outcome.failed) << c.steps.front() << " on " << c.device << ": " << outcome.kind << "\n"
                                 << outcome.message;
  }
}

// The details of a document whose values are long words of Thai: at the
// dialog's full width they need the scroll bar, and at the width beside it
// they fit (a value goes under its label). Showing the bar laid the rows out
// again and hid it, hiding it showed it again, and the application died of
// the recursion.
TEST_F(SoakReplayTest, DetailsWhoseRowsFitOnlyBesideTheScrollBarOpen) {
  const std::string document = CorpusDocument("issue13211.pdf");
  if (document.empty()) GTEST_SKIP() << "no corpus";
  WritePdf("one.pdf");
  for (const char* device : {"smartphone", "smartphone-qvga", "pocketpc-qvga"}) {
    const soak::SessionOutcome outcome =
        ReplayUnderInvariants({"hand-over " + document, "command 133", "key DOWN", "key UP"}, Path("one.pdf"), device);
    EXPECT_FALSE(outcome.failed) << device << ": " << outcome.kind << "\n" << outcome.message;
  }
}

// A file handed over while a soft key's menu is up makes the viewer build
// its menus anew and destroy the one on screen; a key in the menu then
// read the destroyed menu's items and crashed the application.
TEST_F(SoakReplayTest, AKeyInAMenuDestroyedUnderItIsHarmless) {
  WritePdf("one.pdf");
  WritePdf("two.pdf");
  for (const char* key : {"RIGHT", "RETURN", "DOWN", "LEFT"}) {
    std::string output;
    const std::string script =
        "soft2\nkey DOWN\nhand-over " + Path("two.pdf") + "\nkey " + key + "\nkey ESCAPE\nreport-zoom\n";
    EXPECT_EQ(Replay(script, Path("one.pdf"), &output), 0) << key << "\n" << output;
  }
}

// A file handed over while a soft key's menu is up makes the viewer build
// its menus anew under the open popup: the popup kept the old items on the
// screen, and a tap chose by the new list what the old one showed, until
// a change to a shown menu repainted its popup.
TEST_F(SoakReplayTest, AMenuRebuiltUnderItsOpenPopupIsShownAnew) {
  WritePdf("one.pdf");
  WritePdf("two.pdf");
  const struct {
    const char* device;
    std::vector<std::string> steps;
  } cases[] = {
      {"pocketpc-vga", {"soft2", "key DOWN", "hand-over " + Path("two.pdf")}},
      {"pocketpc-square", {"soft2", "key DOWN", "key RIGHT", "hand-over " + Path("two.pdf")}},
  };
  for (const auto& c : cases) {
    const soak::SessionOutcome outcome = ReplayUnderInvariants(c.steps, Path("one.pdf"), c.device);
    EXPECT_FALSE(outcome.failed) << c.device << ": " << outcome.kind << "\n" << outcome.message;
  }
}

// A script answers the password prompt: the prompt waits for the user, so
// the application counts as waiting for input while it is up (before, a
// scripted run never got past it).
TEST_F(SoakReplayTest, AScriptAnswersThePasswordPrompt) {
  if (!WriteLockedPdf("locked.pdf")) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << "qpdf is missing";
    GTEST_SKIP() << "qpdf is missing";
  }
  struct Case {
    const char* name;
    std::string script;
    std::string output;
  };
  const Case cases[] = {
      {"right password", "type user\nkey RETURN\nreport-zoom\n", "zoom "},
      {"wrong, then right", "type wrong\nkey RETURN\ntype user\nkey RETURN\nreport-zoom\n", "zoom "},
      {"prompt cancelled", "key ESCAPE\nreport-zoom\n", "zoom 0\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Path("registry.txt"));
    std::string output;
    EXPECT_EQ(Replay(c.script, Path("locked.pdf"), &output), 0) << c.name << "\n" << output;
    // The sanitizers may write notes around the script's output.
    EXPECT_NE(output.find(c.output), std::string::npos) << c.name << "\n" << output;
    if (c.output == "zoom ") {
      EXPECT_EQ(output.find("zoom 0\n"), std::string::npos) << c.name << "\n" << output;
    }
  }
}

// A locked document handed over asks for its password; from under that
// prompt the user opens another document and the file browser ends the
// application. The page view's windows went while its drawing threads were
// still to run (the hand-over's open lets them), and a thread told the
// destroyed page window to repaint: the application crashed on its way out.
TEST_F(SoakReplayTest, EndingTheApplicationFromUnderAPasswordPromptIsClean) {
  WritePdf("one.pdf");
  if (!WriteLockedPdf("locked.pdf")) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "qpdf is missing";
    GTEST_SKIP() << "qpdf is missing";
  }
  std::string output;
  const std::string script = "hand-over " + Path("locked.pdf") + "\ncommand 108\nsoft1\ncommand 128\n";
  EXPECT_EQ(Replay(script, Path("one.pdf"), &output, "smartphone"), 0) << output;
}

// Quick view changes while pages draw took the drawing from its render
// thread by ending the thread; after a few no thread was left, a request
// stayed pending for good and the application never became idle again,
// so the script never went on. Each replay ends with a report that is
// given only once the viewer is idle.
TEST_F(SoakReplayTest, QuickViewChangesWhilePagesDrawLeaveTheViewerIdle) {
  struct Case {
    const char* device;
    const char* document;
    const char* script;
  };
  const Case cases[] = {
      {"pocketpc-qvga", "TAMReview.pdf", "command 105\ncommand 105\ncommand 105\n"},
      {"pocketpc-square", "tracemonkey_with_editable_annotations.pdf",
       "command 115\ncommand 110\ncommand 105\ntap 147 90\nzoom 1\ntap 124 156\ncommand 106\n"},
  };
  for (const Case& c : cases) {
    const std::string document = pdftest::CorpusDir() + "/pdf/" + c.document;
    if (!std::filesystem::exists(document)) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << "no corpus file " << document;
      GTEST_SKIP() << "no corpus";
    }
    std::filesystem::remove(Path("registry.txt"));
    std::string output;
    EXPECT_EQ(Replay(std::string(c.script) + "report-zoom\n", document, &output, c.device), 0)
        << c.device << " " << c.document << "\n" << output;
    EXPECT_NE(output.find("zoom "), std::string::npos) << c.device << " " << c.document << "\n" << output;
  }
}

// A page drawn in parts (the rows a scroll exposes) differed from the page
// drawn whole by a few pixels on the rows where the parts met, so the
// screen after a scroll was not what a fresh drawing of the same view
// showed.
TEST_F(SoakReplayTest, AScrolledViewEqualsAFreshDrawingOfIt) {
  struct Case {
    const char* document;
    const char* device;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      // Text and figures scrolled down.
      {"tracemonkey_with_editable_annotations.pdf", "pocketpc-square", {"key DOWN"}},
      // Large images reduced, scrolled sideways after a zoom out.
      {"images.pdf", "smartphone",
       {"command 136", "command 133", "key NEXT", "key TAB", "key SPACE", "command 112", "soft1", "key RETURN",
        "zoom 0.5", "key LEFT", "key UP", "key RIGHT", "key DOWN", "key RIGHT", "key RETURN", "command 106",
        "key RETURN", "char 3", "drag 76 219 144 51", "key UP", "key LEFT", "key RIGHT", "key UP"}},
      // Large text turned a quarter, scrolled along its line.
      {"issue5138.pdf", "smartphone-qvga",
       {"hand-over " + CorpusDocument("issue6106.pdf"), "command 116", "zoom 8", "command 120", "key RIGHT"}},
      // Frames around words, each built before its text object and stroked
      // after it, on a page turned upside down, scrolled up after a zoom.
      {"issue8702.pdf", "smartphone-qvga",
       {"hand-over " + CorpusDocument("issue14415.pdf"), "drag 159 257 94 235", "command 122", "command 105", "soft2",
        "key UP"}},
      // Tensor patches scrolled and dragged: the patch was found folded (and
      // painted again with finer pieces) only where the drawn rows reached
      // the fold, and a span cut at the area's edge started off the steps
      // of the whole span.
      {"bug1782564.pdf", "smartphone",
       {"hand-over " + CorpusDocument("tensor-allflags-withfunction.pdf"), "command 119", "key DOWN", "key RIGHT"}},
      {"bug847420.pdf", "pocketpc-square",
       {"hand-over " + CorpusDocument("tensor-allflags-withfunction.pdf"), "zoom 4", "drag 147 84 51 16"}},
      // Reflowed text fitted to the width, in full screen, turned a quarter:
      // the columns were sized at the zoom fitted before the turn, and the
      // next layout reflowed them narrower.
      {"issue15690.pdf", "pocketpc-square", {"command 119", "command 110", "command 120", "command 115"}},
      {"issue15690.pdf", "pocketpc-vga", {"command 119", "command 110", "command 120", "command 115"}},
      // Reflowed text fitted to the width, then turned or put in full
      // screen: the fitted zoom and the columns it sizes never agreed, so
      // each layout made again (the next step's, the fresh drawing's)
      // reflowed the columns to another width.
      {"pr12828.pdf", "pocketpc-qvga",
       {"command 115", "command 119", "command 130", "command 110", "command 120", "command 120"}},
      {"bug2014080.pdf", "pocketpc-vga",
       {"command 120", "command 119", "command 120", "zoom 0.5", "tap 61 582", "command 116"}},
      // A tiling pattern whose one cell fills the page, scrolled: the rows
      // the scroll exposed drew the cell over themselves, the fresh drawing
      // of the whole view tiled it and resampled the tile.
      {"issue6413.pdf", "pocketpc-vga", {"hand-over " + CorpusDocument("issue8565.pdf"), "key NEXT"}},
      // A stroked circle whose start the rows a sideways scroll exposed
      // left out: the rows took its first curve in view for the path's
      // end and pulled that end back, which moved every cut of the curve.
      {"issue1350.pdf", "pocketpc-qvga",
       {"hand-over " + CorpusDocument("issue2177.pdf"), "command 120", "zoom 2", "drag 239 283 209 97", "key LEFT"}},
      // Large glyphs made for the box of each part: the rows a turn and a
      // scroll expose at zoom 8, and a turned reflowed column scrolled up,
      // differed by a level at glyph edges from the glyphs made whole.
      {"bug1669099.pdf", "pocketpc-vga", {"command 120", "command 119", "command 117", "back", "zoom 8", "command 116"}},
      {"issue8088.pdf", "pocketpc-vga", {"command 115", "command 119", "key UP"}},
      // Thin closed ellipses after a zoom and two drags: the rows drawn
      // after the second saw none of an ellipse's closing line and stroked
      // the rest of it as an open path, its ends trimmed.
      {"bug898853.pdf", "smartphone-qvga",
       {"hand-over " + CorpusDocument("issue18823.pdf"), "zoom 2", "soft2", "drag 208 102 106 238",
        "drag 150 279 205 57"}},
      // Icons whose ink overruns their font's box, in full screen, zoomed
      // out and scrolled sideways: the strip the scroll exposed held only
      // that ink, and the text was dropped from it.
      {"bug1873345.pdf", "smartphone-qvga",
       {"hand-over " + CorpusDocument("bug1146106.pdf"), "command 120", "zoom 0.5", "command 124", "key RIGHT"}},
      // A CMYK shading scrolled, put in full screen and reflowed, both ways
      // round: its colours went through the exact chain until one part was
      // large enough to have the transform tabulated, and through the
      // table from then on, so parts drawn before differed from a fresh
      // drawing.
      {"function_based_shading_cmyk.pdf", "pocketpc-qvga", {"key UP", "command 120", "command 119"}},
      {"function_based_shading_cmyk.pdf", "pocketpc-qvga", {"key DOWN", "command 119", "command 120"}},
      // Nested Type 3 text paged up at half size: the glyph drawn by its
      // procedure was left out of the rows the page-up exposed when its
      // box missed them, though its text reaches far past that box.
      {"ContentStreamNoCycleType3insideType3.pdf", "smartphone", {"zoom 0.5", "key PRIOR"}},
      // Images painted through a tiling pattern whose one cell is larger
      // than the strip a drag exposed: the strip drew the cell over itself
      // while the fresh drawing tiled it, a level apart on every pixel.
      {"ccitt/bug1815476.pdf", "pocketpc-vga",
       {"rush 5", "key ESCAPE", "hand-over " + CorpusDocument("ccitt/issue13561_reduced.pdf"), "drag 93 144 134 197"}},
      // A chart framed by a stroke of a user width of thousands in tiny
      // units, turned and dragged: the frame came out as a grey sheet over
      // the chart, cut another way by each part drawn.
      {"tracemonkey_with_annotations.pdf", "pocketpc-vga",
       {"command 107", "key END", "command 116", "command 120", "drag 454 40 232 494", "key LEFT"}},
      // Pages drawn side by side at a twentieth, each by its own thread,
      // reading the same separation space: one parse yielded while reading
      // the tint function, the other's scratch scope rolled back over its
      // operands, and the page lost its text to the "malformed" space.
      {"annotation-tx.pdf", "pocketpc-vga", {"hand-over " + CorpusDocument("TAMReview.pdf"), "zoom 0.05"}},
      // The bookmark tree grown by a drag of the divider (in full screen,
      // to its lowest place), its horizontal scroll bar just above the
      // moved bar: the wait mark of the next drawing, put back by
      // repainting the windows under it, stayed on that scroll bar, which
      // lies outside the tree's client area and so was never repainted.
      {"js-colors.pdf", "pocketpc-square", {"command 130", "command 120", "drag 10 86 12 204"}},
      {"js-colors.pdf", "pocketpc-vga", {"command 130", "key LEFT", "drag 22 303 410 340"}},
      // A photograph in an ICC space, reflowed in full screen: its rows
      // were converted by a second converter of the space, whose cache
      // rows took the key of one colour and the bytes of another, so a
      // yellow came out near white in one drawing and not in the other.
      {"issue12706.pdf", "pocketpc-vga", {"command 120", "command 119"}},
      // A soft-masked photograph in an ICC space on a white page, turned,
      // zoomed to 2.5 and scrolled a line: the rows the scroll exposed held
      // a column of near-white pixels where a fresh drawing of the view
      // left the page white.
      {"issue3405r.pdf", "pocketpc-square",
       {"hand-over " + CorpusDocument("issue14200.pdf"), "command 105", "command 119", "char 6", "zoom 64",
        "command 116", "command 109", "back", "command 108", "key DOWN", "key RIGHT", "soft1", "key DOWN"}},
  };
  for (const Case& c : cases) {
    const std::string document = CorpusDocument(c.document);
    if (document.empty()) GTEST_SKIP() << "no corpus";
    const soak::SessionOutcome outcome = ReplayUnderInvariants(c.steps, document, c.device);
    EXPECT_FALSE(outcome.failed) << c.document << " on " << c.device << ": " << outcome.kind << "\n" << outcome.message;
  }
}

// A reflowed page whose text follows a soft mask: the mask's group was
// played, and its operations numbered with the page's, only in the parts
// drawn where the group's box lies (the top of the page), so the glyphs
// after it were looked up in the reflow under other numbers and left out
// there. The first drawing of the column lost its text, and after a
// scroll it differed from a fresh drawing of the same view, on every
// profile.
TEST_F(SoakReplayTest, AReflowedPageAfterASoftMaskEqualsAFreshDrawingOfIt) {
  std::string text = "q /GS1 gs 0 0 1 rg 0 380 200 20 re f Q BT /F1 12 Tf 14 TL 10 370 Td\n";
  for (int line = 1; line <= 30; ++line) {
    text += "(Line " + std::to_string(line) + " of a page whose words the reflow breaks anew) Tj T*\n";
  }
  text += "ET\n";
  Write("masked.pdf",
        testsupport::SmallPdfFile({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] /Resources << /Font << /F1 5 0 R >> "
            "/ExtGState << /GS1 6 0 R >> >> /Contents 4 0 R >>",
            testsupport::StreamBody("", text),
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 7 0 R >> >>",
            testsupport::StreamBody("/Type /XObject /Subtype /Form /BBox [0 380 200 400] "
                                    "/Group << /S /Transparency /CS /DeviceGray >>",
                                    "1 g 0 380 200 20 re f 0 g 20 385 50 10 re f 0.5 g 100 385 50 10 re f"),
        }));
  const char* const kDevices[] = {
      "smartphone-qvga",
#if !defined(FOLVANE_SANITIZE)
      // Each replay costs seconds; the sanitizer build keeps one profile.
      "smartphone", "pocketpc-qvga", "pocketpc-vga", "pocketpc-square",
#endif
  };
  for (const char* device : kDevices) {
    const soak::SessionOutcome outcome = ReplayUnderInvariants({"command 119", "key DOWN"}, Path("masked.pdf"), device);
    EXPECT_FALSE(outcome.failed) << device << ": " << outcome.kind << "\n" << outcome.message;
  }
}

// Debian's documents scrolled, zoomed and dragged, each differing from a
// fresh drawing of the same view by one to a dozen pixels: the slanted
// sides of turned map tiles drawn through the corners of the part of each
// tile a strip read (mercatormap), thin curves that leave the strip and
// come back into it cut into pieces apart from the whole page's (tiger),
// and a dotted circle whose dots after a stretch out of view were measured
// in one stride (makeshape's sample), and at zoom 64, after a drag, long
// diagonals whose every cut by a strip's edge lay a tenth of a pixel off
// the line (xput's pictures). Big documents of packages the machine may not
// have: each case runs where its documents are installed.
TEST_F(SoakReplayTest, ScrolledDebianDocumentsEqualAFreshDrawingOfThem) {
  const std::string doc = "/usr/share/doc/texlive-doc/latex/";
  const std::string map = doc + "mercatormap/mercatormap.pdf";
  const std::string tiger = doc + "tkz-base/tiger.pdf";
  struct Case {
    std::string document;
    const char* device;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {doc + "tufte-latex/graphics/ei-title.pdf", "smartphone", {"hand-over " + map, "zoom 1", "key DOWN"}},
      {doc + "tkz-berge/examples/grLadder.pdf", "smartphone", {"hand-over " + map, "key TAB", "command 119", "key NEXT"}},
      {doc + "swimgraf/100br1.pdf", "smartphone-qvga", {"hand-over " + map, "zoom 64", "key RIGHT"}},
      {map, "pocketpc-qvga", {"zoom 1", "drag 108 83 12 27"}},
      {CorpusDocument("tensor-allflags-withfunction.pdf"), "pocketpc-square", {"hand-over " + tiger, "key DOWN"}},
      {CorpusDocument("issue13211.pdf"), "pocketpc-qvga",
       {"hand-over " + tiger, "type 1", "command 119", "key DELETE", "zoom 0.5", "key NEXT", "drag 42 118 13 215"}},
      {CorpusDocument("colorspace_sin.pdf"), "pocketpc-square",
       {"hand-over " + tiger, "hand-over " + CorpusDocument("tracemonkey_annotation_on_page_8.pdf"),
        "hand-over " + CorpusDocument("highlight_popup.pdf"), "command 128", "drag 8 133 137 84", "command 110",
        "command 123", "command 120", "back"}},
      {doc + "lapdf/trochoid.pdf", "pocketpc-qvga",
       {"hand-over " + doc + "makeshape/testsample.pdf", "command 120", "command 107", "command 106", "command 105",
        "command 107", "key DOWN", "key DOWN", "key NEXT", "command 120", "drag 132 39 139 25", "zoom 0.5",
        "key LEFT"}},
      {doc + "lapdf/curveto.pdf", "smartphone-qvga",
       {"hand-over " + doc + "xput/1x1.pdf", "zoom 64", "drag 174 107 177 310"}},
      // The manual's cover reflowed and scrolled: its text follows soft
      // masks, whose groups shifted the numbers of the operations after
      // them in the parts drawn where the groups lie.
      {"/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf", "smartphone-qvga",
       {"command 119", "key ESCAPE", "key DOWN"}},
      {doc + "circuit-macros/examples/Incl.pdf", "pocketpc-qvga",
       {"hand-over " + doc + "xput/example-graphic.pdf", "drag 83 82 86 190", "command 120", "key PRIOR", "zoom 64",
        "command 107", "tap 133 245"}},
  };
  int replayed = 0;
  for (const Case& c : cases) {
    std::vector<std::string> documents = {c.document};
    for (const std::string& step : c.steps) {
      if (step.starts_with("hand-over ")) documents.push_back(step.substr(10));
    }
    if (!std::ranges::all_of(documents, [](const std::string& d) { return !d.empty() && std::filesystem::exists(d); })) {
      continue;
    }
    ++replayed;
    const soak::SessionOutcome outcome = ReplayUnderInvariants(c.steps, c.document, c.device);
    EXPECT_FALSE(outcome.failed) << c.document << " on " << c.device << ": " << outcome.kind << "\n" << outcome.message;
  }
  if (replayed == 0) GTEST_SKIP() << "texlive-doc's documents are not installed";
}

// Debian's reflowed manual and the steps of a session on it.
const char* const kReflowedManual = "/usr/share/doc/texlive-doc/latex/ctex/ctex.pdf";
const std::vector<std::string> kReflowedManualSteps = {
    "key UP", "key RETURN", "drag 60 134 162 44", "key LEFT", "command 121", "command 119", "tap 93 264",
    "rush 5", "char 0", "char 5", "tap 168 113", "command 127", "zoom 2", "key DELETE", "command 120",
    "key RETURN", "key PRIOR", "char 7", "command 130", "key BACK", "tap 182 164", "zoom 0.05", "command 120",
    "key END"};

// A reflowed manual under memory pressure (a zoom to the extremes, full
// screen, the bookmark tree): a page's reflow that ran out of memory part
// way, or left a font out for want of it, was kept as the page, and the
// drawing of the view differed from a fresh one once memory was back.
// Debian's document: the case runs where it is installed.
TEST_F(SoakReplayTest, ReflowedPagesCutShortByMemoryAreNotKept) {
  if (!std::filesystem::exists(kReflowedManual)) GTEST_SKIP() << "texlive-doc's documents are not installed";
  const soak::SessionOutcome outcome = ReplayUnderInvariants(kReflowedManualSteps, kReflowedManual, "pocketpc-qvga");
  EXPECT_FALSE(outcome.failed) << outcome.kind << "\n" << outcome.message;
}

// The same manual, on from its last page out of full screen: the view
// grows taller and is laid out again on the page view's thread, a pass
// that gives way while it reflows pages. The window was painted meanwhile
// from the grid half built (rows missing, grey where they go); the pass
// then ended on a grid that looked like the one before, so nothing painted
// over the grey and the stale rows until a later change.
TEST_F(SoakReplayTest, AWindowPaintedWhileItsLayoutGaveWayIsPaintedAgain) {
  if (!std::filesystem::exists(kReflowedManual)) GTEST_SKIP() << "texlive-doc's documents are not installed";
  std::vector<std::string> steps = kReflowedManualSteps;
  steps.insert(steps.end(), {"key RIGHT", "command 120"});
  const soak::SessionOutcome outcome = ReplayUnderInvariants(steps, kReflowedManual, "pocketpc-qvga");
  EXPECT_FALSE(outcome.failed) << outcome.kind << "\n" << outcome.message;
}

// Reflow at a twentieth, then the bookmark pane, given while the pages
// still reflow: the pane shortens the view, which changes the column, and a
// page whose reflow the change cut short was painted white and counted as
// drawn, so a strip of the view stayed blank where a fresh drawing shows
// text; and the window, painted while the layout pass gave way to the
// reflow, showed its half-built grid (grey where the line between two pages
// belongs), which the pass's end did not paint again when it ended on the
// grid shown before. Whether a page is still reflowing when the pane comes
// depends on timing: three tries failed at least once in each run before
// the first repair, and now and then with only the first.
TEST_F(SoakReplayTest, AColumnChangedWhilePagesReflowLeavesNoPageBlank) {
  const std::string document = "/usr/share/doc/texlive-doc/latex/pgf-spectra/pgf-spectraDataLSE.pdf";
  if (!std::filesystem::exists(document)) GTEST_SKIP() << "texlive-doc's documents are not installed";
  for (int attempt = 0; attempt < 3; ++attempt) {
    const soak::SessionOutcome outcome =
        ReplayUnderInvariants({"command 119", "rush 2", "zoom 0.05", "command 130"}, document, "pocketpc-qvga");
    EXPECT_FALSE(outcome.failed) << "try " << attempt << ": " << outcome.kind << "\n" << outcome.message;
  }
}

// A fan of thin round-capped outlines, each led back to its start, scrolled
// down a little: the rows the scroll exposed left out the first segment of
// the outlines that began below them, stroked the next segment on from a
// cap instead of a join, and its edges, begun elsewhere, rounded a pixel
// apart from the fresh drawing's.
TEST_F(SoakReplayTest, AScrolledFanOfThinOutlinesEqualsAFreshDrawingOfIt) {
  std::string fan = "1 0 0 1 297.638 479.788 cm 34.14322 0 0 34.14322 0 0 cm 0.02 w 1 J";
  for (int k = 0; k < 24; ++k) {
    const double turn = k * 15 * 3.14159265358979 / 180, c = std::cos(turn), s = std::sin(turn);
    fan += "\n0 0 m";
    for (const auto& [x, y] : {std::pair{4.5, 0.0}, {4.5, 6.0}, {0.0, 6.0}}) {
      char point[64];
      std::snprintf(point, sizeof point, " %.4f %.4f l", x * c - y * s, x * s + y * c);
      fan += point;
    }
    fan += " 0 0 l S";
  }
  Write("fan.pdf", testsupport::SmallPdfFile({
                       "<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Contents 4 0 R >>",
                       testsupport::StreamBody("", fan),
                   }));
  const soak::SessionOutcome outcome =
      ReplayUnderInvariants({"key ESCAPE", "key DOWN"}, Path("fan.pdf"), "pocketpc-square");
  EXPECT_FALSE(outcome.failed) << outcome.kind << "\n" << outcome.message;
}

// A Type 3 glyph shown on two pages that two render threads draw at once:
// both played the procedure's one kept program, and reading it yields (its
// dash arrays are long), so the second thread read the stream under the
// first. The glyph's trial failed on the tokens it lost, the font went over
// to drawing by procedure half-way through the page, and the program kept
// the parse error for every later drawing: the first view differed from a
// fresh drawing of it. A glyph drawn before the long one shows the switch.
TEST_F(SoakReplayTest, AGlyphProcedureDrawnByTwoThreadsAtOnceIsReadOnce) {
  std::string squares;
  for (int i = 0; i < 300; ++i) {
    squares += "[" + std::to_string(i % 5 + 1) + " 1] 0 d " + std::to_string(i % 20 * 50) + " " +
               std::to_string(i / 20 * 50) + " 40 40 re f ";
  }
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R "
                           "/Resources << /Font << /FA 6 0 R >> >> >>";
  Write("two.pdf", testsupport::SmallPdfFile({
                       "<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                       page,
                       page,
                       testsupport::StreamBody("", "BT /FA 30 Tf 10 30 Td (baaa) Tj ET"),
                       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                       "/CharProcs << /a 7 0 R /b 8 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
                       "/FirstChar 97 /LastChar 98 /Widths [1000 1000] /Resources << >> >>",
                       testsupport::StreamBody("", "1000 0 0 0 1000 1000 d1 " + squares),
                       testsupport::StreamBody("", "1000 0 0 0 1000 1000 d1 100 100 m 900 500 l 100 900 l f"),
                   }));
  for (const char* device : {"pocketpc-vga", "pocketpc-qvga", "smartphone", "smartphone-qvga"}) {
    const soak::SessionOutcome outcome = ReplayUnderInvariants({"report-zoom"}, Path("two.pdf"), device);
    EXPECT_FALSE(outcome.failed) << device << ": " << outcome.kind << "\n" << outcome.message;
  }
}

// Debian's manuals where the first view lost glyphs that way (digits and
// citations of tikz-ladder's first page, part of a line of bodegraph's),
// on every device. Big documents of a package the machine may not have:
// the test runs where they are installed.
TEST_F(SoakReplayTest, TypeThreeManualsShowTheirFirstPageWhole) {
  const char* const manuals[] = {"/usr/share/doc/texlive-doc/latex/tikz-ladder/tikz-ladder-doc.pdf",
                                 "/usr/share/doc/texlive-doc/latex/bodegraph/bodegraph.pdf"};
  for (const char* manual : manuals) {
    if (!std::filesystem::exists(manual)) GTEST_SKIP() << "texlive-pictures-doc is not installed";
  }
  for (const char* manual : manuals) {
    for (const std::string& device : soak::SoakDevices()) {
      const soak::SessionOutcome outcome = ReplayUnderInvariants({"report-zoom"}, manual, device);
      EXPECT_FALSE(outcome.failed) << manual << " " << device << ": " << outcome.kind << "\n" << outcome.message;
    }
  }
}

// A file handed over while the bookmark tree stood in the page view's place
// (a device without the button bar) opened behind the tree: the page view
// stayed hidden and the soft keys became the main ones, with no way back to
// the tree's Cancel.
TEST_F(SoakReplayTest, AHandOverUnderTheBookmarkTreeShowsTheNewDocument) {
  const std::string outlined = testsupport::SmallPdfFile({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
      testsupport::StreamBody("", "0 0 1 rg 50 50 100 100 re f"),
      "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>",
      "<< /Title (Start) /Parent 5 0 R /Dest [3 0 R /Fit] >>",
  });
  Write("one.pdf", outlined);
  Write("two.pdf", outlined + "% another file\n");
  struct Case {
    const char* device;
    const char* second;
  };
  // A second document with an outline of its own, and one without.
  const Case cases[] = {{"smartphone", "two.pdf"}, {"smartphone-qvga", "two.pdf"}, {"smartphone", "plain.pdf"}};
  WritePdf("plain.pdf");
  for (const Case& c : cases) {
    std::filesystem::remove(Path("registry.txt"));
    std::string output;
    const std::string script = "command 130\nhand-over " + Path(c.second) + "\nreport-windows\n";
    EXPECT_EQ(Replay(script, Path("one.pdf"), &output, c.device), 0) << c.device << "\n" << output;
    // The main window's one shown control is the page view, not the tree.
    EXPECT_EQ(output.find("SysTreeView32"), std::string::npos) << c.device << " " << c.second << "\n" << output;
    EXPECT_NE(output.find("control 0 \"Vantrel Folvane\""), std::string::npos)
        << c.device << " " << c.second << "\n" << output;
  }
}

// A link whose target the document does not define, followed with the
// link keys, raised its error through the key's request to the message
// loop; a tap on it ended quietly. Both leave the view where it is.
TEST_F(SoakReplayTest, ALinkThatLeadsNowhereLeavesTheViewWhereItIs) {
  struct Case {
    const char* target;
    std::vector<std::string> steps;
  };
  const std::vector<std::string> keys = {"key TAB", "key RETURN"};
  const Case cases[] = {
      // A name missing from the catalog's destinations, a go-to action to
      // a string missing from the name tree, a URI action without its URI.
      {"/Dest /missing", keys},
      {"/A << /S /GoTo /D (missing) >>", keys},
      {"/A << /S /URI >>", keys},
      {"/Dest /missing", {"tap 120 170"}},
  };
  for (const Case& c : cases) {
    Write("link.pdf", testsupport::SmallPdfFile({
                          "<< /Type /Catalog /Pages 2 0 R >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R] >>",
                          testsupport::StreamBody("", "0 0 1 rg 50 50 100 100 re f"),
                          std::string("<< /Type /Annot /Subtype /Link /Rect [0 0 200 200] ") + c.target + " >>",
                      }));
    const soak::SessionOutcome outcome = ReplayUnderInvariants(c.steps, Path("link.pdf"), "pocketpc-qvga");
    EXPECT_FALSE(outcome.failed) << c.target << " " << c.steps[0] << ": " << outcome.kind << "\n" << outcome.message;
  }
}

// The next-link key looked for links on every page on screen, and a page
// the page tree could not give (its branch looped back on itself) raised
// its error through the key's request to the message loop.
TEST_F(SoakReplayTest, TheNextLinkKeyPassesOverAPageThatCannotBeRead) {
  Write("loop.pdf", testsupport::SmallPdfFile({
                        "<< /Type /Catalog /Pages 2 0 R >>",
                        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [6 0 R] >>",
                        testsupport::StreamBody("", "0 0 1 rg 50 50 100 100 re f"),
                        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>",
                        "<< /Type /Annot /Subtype /Link /Rect [0 0 200 200] /Dest [0 /Fit] >>",
                    }));
  const soak::SessionOutcome outcome =
      ReplayUnderInvariants({"key END", "key TAB", "key HOME", "key TAB"}, Path("loop.pdf"), "pocketpc-qvga");
  EXPECT_FALSE(outcome.failed) << outcome.kind << "\n" << outcome.message;
}

// A dialog shown while another still waited for the user (a file chosen
// while the first file's "Unsupported security handler" was up; Find over
// About) made the viewer forget the outer one once the inner one ended: it
// counted as having no dialog up, and closing the documents under the
// waiting dialog left its memory in the accounts.
TEST_F(SoakReplayTest, ADialogUnderAnotherStaysKnownUntilItEnds) {
  const std::string first = CorpusDocument("xref_command_missing.pdf");
  const std::string unsupported = CorpusDocument("issue6010_1.pdf");
  const std::string text = CorpusDocument("tracemonkey_with_editable_annotations.pdf");
  if (first.empty() || unsupported.empty() || text.empty()) GTEST_SKIP() << "no corpus";
  struct Case {
    std::string document;
    const char* device;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {first,
       "pocketpc-vga",
       {"hand-over " + unsupported, "key UP", "command 128", "command 122", "soft1", "key DOWN", "key RETURN"}},
      {text, "pocketpc-qvga", {"command 134", "command 112", "key ESCAPE"}},
  };
  for (const Case& c : cases) {
    const soak::SessionOutcome outcome = ReplayUnderInvariants(c.steps, c.document, c.device);
    EXPECT_FALSE(outcome.failed) << c.steps[0] << ": " << outcome.kind << "\n" << outcome.message;
  }
}

// A file handed over while a message box waited over the main window (a
// search that found nothing) brought the main window in front of its own
// box: the box went on waiting unseen under the new document, and its
// stale pixels stayed on the screen until the page was drawn over them.
// The box stays in front and keeps the activation.
TEST_F(SoakReplayTest, AHandOverUnderAMessageBoxLeavesTheBoxInFront) {
  WritePdf("one.pdf");
  WritePdf("two.pdf");
  std::string output;
  const std::string script =
      "command 112\nchar 5\nkey RETURN\nhand-over " + Path("two.pdf") + "\nreport-windows\nkey RETURN\nquit\n";
  EXPECT_EQ(Replay(script, Path("one.pdf"), &output), 0) << output;
  // The first window listed after the menu bar is the box, and it is active.
  const size_t box = output.find("window \"#32770\"");
  const size_t main = output.find("window \"Vantrel Folvane\"");
  ASSERT_NE(box, std::string::npos) << output;
  ASSERT_NE(main, std::string::npos) << output;
  EXPECT_LT(box, main) << output;
  EXPECT_NE(output.substr(box, output.find('\n', box) - box).find(" active"), std::string::npos) << output;
}

// Full screen turned on and off while the password prompt of a handed-over
// file waited: focusing the page view activated the main window, which the
// prompt had disabled, and raised it above the prompt. The main window's
// menu then took Exit under the prompt, and the viewer was torn down with
// the open still on the stack: the application crashed. The prompt stays
// in front and keeps the activation.
TEST_F(SoakReplayTest, FullScreenUnderThePasswordPromptLeavesThePromptInFront) {
  WritePdf("plain.pdf");
  const std::string encrypt = "qpdf --allow-weak-crypto --encrypt user owner 128 --use-aes=n -- " +
                              Path("plain.pdf") + " " + Path("locked.pdf") + " 2>/dev/null";
  if (std::system(encrypt.c_str()) != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "qpdf is missing";
    GTEST_SKIP() << "qpdf is missing";
  }
  const std::string handOver = "hand-over " + Path("locked.pdf");
  const soak::SessionOutcome outcome = ReplayUnderInvariants(
      {handOver, "command 120", "command 120", "soft2", "key UP", "key RETURN"}, Path("plain.pdf"), "pocketpc-qvga");
  EXPECT_FALSE(outcome.failed) << outcome.kind << "\n" << outcome.message;
  std::string output;
  EXPECT_EQ(Replay(handOver + "\ncommand 120\ncommand 120\nreport-windows\nkey ESCAPE\nquit\n", Path("plain.pdf"),
                   &output),
            0)
      << output;
  const size_t prompt = output.find("window \"#32770\"");
  const size_t main = output.find("window \"Vantrel Folvane\"");
  ASSERT_NE(prompt, std::string::npos) << output;
  ASSERT_NE(main, std::string::npos) << output;
  EXPECT_LT(prompt, main) << output;
  EXPECT_NE(output.substr(prompt, output.find('\n', prompt) - prompt).find(" active"), std::string::npos) << output;
}

// Full screen and the bookmarks asked for while a dialog is up (the page
// number box, the search): the dialog keeps the main window from going full
// screen, and the toolbar, laid out with no height at the window's foot,
// hung its buttons into the screen below it.
TEST_F(SoakReplayTest, FullScreenUnderADialogLeavesNoWindowPartlyOffTheScreen) {
  const std::string document = CorpusDocument("bug1851498.pdf");
  if (document.empty()) GTEST_SKIP() << "no corpus";
  const struct {
    const char* dialog;
    const char* device;
  } cases[] = {{"command 122", "pocketpc-qvga"}, {"command 112", "pocketpc-vga"}};
  for (const auto& c : cases) {
    const soak::SessionOutcome outcome =
        ReplayUnderInvariants({c.dialog, "command 120", "command 130"}, document, c.device);
    EXPECT_FALSE(outcome.failed) << c.dialog << " on " << c.device << ": " << outcome.kind << "\n" << outcome.message;
  }
}

// A message box raised in front of the main window again (the box of a
// file handed over while Go To waited in full screen, which the main window
// had covered) kept the main window's pixels where it had been under it:
// the screen showed the box's button alone on the page. The session as the
// soak shortened it.
TEST_F(SoakReplayTest, AWindowRaisedInFrontIsPaintedWhole) {
  const std::string first = CorpusDocument("issue15753.pdf");
  if (first.empty()) GTEST_SKIP() << "no corpus";
  const std::vector<std::string> steps = {
      "key RETURN", "tap 67 281", "key UP", "hand-over " + CorpusDocument("highlight_popup.pdf"), "type PDF",
      "zoom 0.05", "type 0", "char 4", "key SPACE", "key LEFT", "tap 20 60", "tap 68 47",
      "hand-over " + CorpusDocument("issue9972-3.pdf"), "type x", "command 119", "key HOME", "command 130", "key LEFT",
      "drag 82 105 44 309", "key UP", "tap 69 302", "char #", "key DELETE", "drag 208 180 77 30", "type 150",
      "rush 4", "command 128", "rush 6", "back", "key HOME", "drag 37 218 66 48", "key TAB", "soft2", "back",
      "tap 12 183", "command 120", "tap 210 166", "command 121", "type 10",
      "hand-over " + CorpusDocument("issue19848.pdf")};
  const soak::SessionOutcome outcome = ReplayUnderInvariants(steps, first, "pocketpc-qvga");
  EXPECT_FALSE(outcome.failed) << outcome.kind << "\n" << outcome.message;
}

// Find Next (from the menu, or OK in the Find dialog again) while the
// search asked whether to go on from the start: the search was resumed as
// though it waited at a match and the busy keys came back under the
// question, so the viewer stayed busy with nothing running. The search is
// left to its question.
TEST_F(SoakReplayTest, FindNextWhileTheSearchAsksLeavesTheViewerIdle) {
  WriteTwoTextPages("two.pdf");
  // From the last page: a word found only before it, and one found nowhere.
  const std::vector<std::vector<std::string>> cases = {
      {"key END", "command 112", "type first", "key RETURN", "command 113"},
      {"key END", "command 112", "char 9", "key RETURN", "command 113"},
      {"key END", "command 112", "type first", "key RETURN", "command 112", "soft1"},
  };
  for (const std::vector<std::string>& steps : cases) {
    const soak::SessionOutcome outcome = ReplayUnderInvariants(steps, Path("two.pdf"), "pocketpc-qvga");
    EXPECT_FALSE(outcome.failed) << steps[2] << " then " << steps.back() << ": " << outcome.kind << "\n"
                                 << outcome.message;
  }
}

// Another document opened from the recent files while the search asked
// whether to go on from the start: the search went with its document, and
// the box, answered afterwards, brought back the busy keys it had hidden
// for a search that no longer ran, so the viewer stayed busy for good.
TEST_F(SoakReplayTest, ASearchEndedUnderItsQuestionLeavesTheViewerIdle) {
  WriteTwoTextPages("two.pdf");
  WritePdf("one.pdf");
  const std::string other = "hand-over " + Path("one.pdf");
  const std::vector<std::string> steps = {other, "hand-over " + Path("two.pdf"), "key END", "command 112",
                                          "type first", "soft1", "command 128", "key DOWN", "key RETURN", other,
                                          "key RETURN"};
  const soak::SessionOutcome outcome = ReplayUnderInvariants(steps, Path("two.pdf"), "pocketpc-qvga");
  EXPECT_FALSE(outcome.failed) << outcome.kind << "\n" << outcome.message;
}

// A Japanese interface over a Chinese page drawn with device fonts at four
// times its size, then a Debian manual at a twentieth: the device-font
// engine's CJK faces and large glyphs (some four megabytes, which the
// device's system holds outside the program) were counted by no term of the
// process's memory limit, and the session went up to 350 KiB past it about
// every other run (how far the pages are drawn when the limit is looked at
// depends on timing). Four runs, so that a limit that leaves the engine out
// fails most times.
TEST_F(SoakReplayTest, DeviceFontsOfAJapaneseSessionCountInTheProcessMemory) {
  if (pdftest::kSanitizerBuild) GTEST_SKIP() << "the process's memory is checked in the normal build only";
  const std::string manual = "/usr/share/doc/texlive-doc/latex/grafcet/grafcet.pdf";
  if (!std::filesystem::exists(manual)) GTEST_SKIP() << "texlive-doc's documents are not installed";
  const std::string first = CorpusDocument("tiling-pattern-large-steps.pdf");
  const std::string chinese = CorpusDocument("issue2128r.pdf");
  if (first.empty() || chinese.empty()) GTEST_SKIP() << "no corpus";
  const std::vector<std::string> steps = {
      "type 999", "hand-over " + chinese, "key ESCAPE", "key HOME", "type %%", "zoom 4", "key NEXT",
      "command 109", "command 108", "key DELETE", "tap 17 63", "tap 35 212", "key DOWN", "key RETURN", "soft2",
      "key RETURN", "char 3", "hand-over " + manual, "soft2", "key RETURN", "char 0", "command 120", "key END",
      "command 117", "key DELETE", "key TAB", "command 118", "zoom 0.05", "key RETURN", "command 119",
      "tap 180 60", "key UP", "command 108", "key TAB", "key PRIOR"};
  for (int attempt = 0; attempt < 4; ++attempt) {
    const soak::SessionOutcome outcome = ReplayUnderInvariants(steps, first, "pocketpc-square", "411");
    EXPECT_FALSE(outcome.failed) << "run " << attempt << ": " << outcome.kind << "\n" << outcome.message;
  }
}

}  // namespace
