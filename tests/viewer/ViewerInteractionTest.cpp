// The cases through the whole controller: a document opened by
// the viewer from a file, pen events on the page-view window, and Find
// Next from the menu command, over the recording host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "runtime/host/HostWindow.h"
#include "tests/viewer/ViewerTestDocuments.h"
#include "tools/viewer-sim/RecordingHost.h"
#include "viewer/DocumentInteraction.h"
#include "viewer/MenuTree.h"
#include "viewer/OpenDocument.h"
#include "viewer/PageView.h"
#include "viewer/ViewerApp.h"
#include "viewer/Viewer.h"

namespace viewer {
namespace {

// The page-view window: 240 x 320 pixels.
class InteractionWindow : public runtime::HostWindow {
 public:
  // Resizing is ignored and GetRect always answers 240 x 320, so layout and tap positions stay
  // fixed.
  void SetRect(const runtime::HostRect&) override {}
  void GetRect(runtime::HostRect* rect) const override { *rect = {0, 0, 240, 320}; }
  void SetText(const char16_t*) override {}
};

// Pages with Helvetica text and annotations.
std::string InteractionDocument(const std::vector<std::pair<std::string, std::string>>& pages,
                                const std::string& catalog = "") {
  // Each pair is a page's content stream and the extra entries for its page dictionary. `catalog`
  // is extra entries for the catalog.
  std::vector<viewertest::TextPage> text;
  for (const auto& [content, entries] : pages) text.push_back({content, entries});
  return viewertest::TextPages(text, catalog);
}

class ViewerInteractionTest : public ::testing::Test {
 protected:
  ViewerInteractionTest() { platform::UseVirtualClock(true); }
  ~ViewerInteractionTest() override {
    delete app_;
    platform::UseVirtualClock(false);
  }
  // The app is created on the first Open and reused. Each later Open replaces the document in the
  // same viewer.
  void Open(const std::string& name, const std::string& bytes) {
    if (app_ == nullptr) {
      app_ = new ViewerApp(&host_, 0);
      ASSERT_NE(app_, nullptr);
      host_.scheduler = &app_->scheduler;
      // With this window adopted as the page-view control, pen events sent to `window_` reach the
      // page view.
      app_->viewer.Chrome().Adopt(viewer::ChromeControl::kPageView, &window_);
    }
    const std::string path = viewertest::WriteTempFile(name, bytes);
    // The opening must answer 1 and leave a page view; the tests below go through View().
    ASSERT_EQ(app_->Handle(viewer::OpenEvent(viewertest::DevicePathOf(path).c_str())).value, 1);
    ASSERT_NE(app_->viewer.OwnPageView(), nullptr);
  }
  PageView& View() { return *app_->viewer.OwnPageView(); }
  // A pen down and an up at the same point, with no move in between.
  void Tap(int32_t x, int32_t y) {
    app_->Handle(viewer::PenEvent(viewer::InputKind::kPenDown, x, y, &window_));
    app_->Handle(viewer::PenEvent(viewer::InputKind::kPenUp, x, y, &window_));
  }
  // Find Next, then the scheduler as the work timer would run it until the
  // search stops at a match or ends.
  void FindNext() {
    app_->Handle(viewer::CommandEvent(kCmdFindNext));
    // Running the scheduler until Settled is what makes the match or the final count visible
    // before the caller checks.
    app_->scheduler.RunUntil([&] { return app_->viewer.Search().Settled(); });
  }
  // The texts of the message boxes shown since the log's line `from`.
  std::vector<std::string> Messages(size_t from = 0) const {
    // Only lines whose first character is 'M' (message boxes such as M1) are taken. The text
    // begins 9 characters after the match, the length of ".SetText ". The surrounding quotes are
    // removed when both are present.
    std::vector<std::string> texts;
    for (size_t i = from; i < host_.log.size(); ++i) {
      const size_t at = host_.log[i].find(".SetText ");
      // The log quotes the text.
      if (at != std::string::npos && host_.log[i][0] == 'M') {
        std::string text = host_.log[i].substr(at + 9);
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
        texts.push_back(text);
      }
    }
    return texts;
  }

  viewersim::RecordingHost host_;
  InteractionWindow window_;
  ViewerApp* app_ = nullptr;
};

TEST_F(ViewerInteractionTest, TappedLinksLeadToTheirDestinations) {
  struct Case {
    const char* what;
    std::string annots;
    std::string catalog;
    // The page is a zero-based index. A link left at page 0 keeps the default fit-width mode.
    int32_t page;
    int32_t zoomMode;
  };
  // Page 3 is object 14; the whole of page 1 is the link.
  const Case cases[] = {
      {"an explicit destination", "<< /Subtype /Link /Rect [0 0 612 792] /Dest [14 0 R /FitH 700] >>", "", 2,
       kZoomFitWidth},
      {"the later of overlapping links",
       "<< /Subtype /Link /Rect [0 0 612 792] /Dest [16 0 R /Fit] >> "
       "<< /Subtype /Link /Rect [0 0 612 792] /Dest [14 0 R /FitH 700] >>",
       "", 2, kZoomFitWidth},
      {"a named destination", "<< /Subtype /Link /Rect [0 0 612 792] /Dest /third >>",
       "/Dests << /third [14 0 R /Fit] >>", 2, kZoomFitPage},
      {"a GoTo action", "<< /Subtype /Link /Rect [0 0 612 792] /A << /S /GoTo /D [16 0 R /Fit] >> >>", "", 3,
       kZoomFitPage},
      {"a GoTo to a dictionary goes nowhere",
       "<< /Subtype /Link /Rect [0 0 612 792] /A << /S /GoTo /D << /S /GoTo /D [16 0 R /Fit] >> >> >>", "", 0,
       kZoomFitWidth},
      {"a URI link stays", "<< /Subtype /Link /Rect [0 0 612 792] /A << /S /URI /URI (http://x.test/) >> >>", "", 0,
       kZoomFitWidth},
  };
  // Each case writes a new file name and reopens it in the same app.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open("links-" + std::to_string(n++) + ".pdf",
         InteractionDocument({{"", "/Annots [" + c.annots + "]"}, {"", ""}, {"", ""}, {"", ""}}, c.catalog));
    // Only the log lines after this point count, so an OnOpenUri from an earlier case cannot
    // match.
    const size_t from = host_.log.size();
    Tap(50, 50);
    // OnOpenUri must appear exactly for the URI link. The other links must not open a URI.
    const bool uri = std::find(host_.log.begin() + static_cast<std::ptrdiff_t>(from), host_.log.end(), "OnOpenUri") !=
                     host_.log.end();
    // In the expected results, /FitH leads to fit width and /Fit to fit page. Of the two
    // overlapping links, the later one (object 14, index 2) wins over the earlier (object 16).
    EXPECT_EQ(uri, c.annots.find("/URI") != std::string::npos);
    EXPECT_EQ(View().CurrentPage(), c.page);
    EXPECT_EQ(View().Settings().zoom.mode, c.zoomMode);
  }
}

TEST_F(ViewerInteractionTest, TheOpeningDestinationIsFollowedOnceInEveryForm) {
  struct Case {
    const char* what;
    std::string catalog;
    int32_t page;
    int32_t zoomMode;
  };
  // Page 2 is object 14, page 3 object 16.
  const std::string named = "/Dests << /third [14 0 R /Fit] >> /Names << /Dests << /Names [(fourth) [16 0 R /FitH 500]] >> >> ";
  const Case cases[] = {
      {"none", "", 0, kZoomFitWidth},
      {"an explicit destination", "/OpenAction [14 0 R /Fit]", 2, kZoomFitPage},
      {"a name in Dests", named + "/OpenAction /third", 2, kZoomFitPage},
      {"a string in the name tree", named + "/OpenAction (fourth)", 3, kZoomFitWidth},
      {"a go-to action", "/OpenAction << /S /GoTo /D [16 0 R /Fit] >>", 3, kZoomFitPage},
      {"a go-to action to a name", named + "/OpenAction << /S /GoTo /D /third >>", 2, kZoomFitPage},
      {"another action stays", "/OpenAction << /S /URI /URI (http://x.test/) >>", 0, kZoomFitWidth},
      {"a go-to to a dictionary stays", "/OpenAction << /S /GoTo /D << /D [16 0 R /Fit] >> >>", 0, kZoomFitWidth},
      {"a missing name stays", named + "/OpenAction /nowhere", 0, kZoomFitWidth},
      {"a page outside the document stays", "/OpenAction [9 /Fit]", 0, kZoomFitWidth},
      {"a number stays", "/OpenAction 7", 0, kZoomFitWidth},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open("opening-" + std::to_string(n++) + ".pdf",
         InteractionDocument({{"", ""}, {"", ""}, {"", ""}, {"", ""}}, c.catalog));
    // A destination that cannot be followed leaves page 0 in fit width.
    EXPECT_EQ(View().CurrentPage(), c.page);
    EXPECT_EQ(View().Settings().zoom.mode, c.zoomMode);
    // Used up by the page view that applied it.
    ASSERT_NE(app_->viewer.Session().Shown(), nullptr);
    // Once applied, the opening destination is reset to kNothing, so it is followed only once.
    EXPECT_EQ(app_->viewer.Session().Shown()->OpeningDestination().kind(), PendingDestination::kNothing);
  }
}

TEST_F(ViewerInteractionTest, APixelDragRightSetsTheLeadMargins) {
  Open("drag.pdf", InteractionDocument({{"", ""}, {"", ""}}));
  app_->Handle(viewer::PenEvent(viewer::InputKind::kPenDown, 100, 100, &window_));
  // A single pixel of movement to the right is enough to set the margins.
  app_->Handle(viewer::PenEvent(viewer::InputKind::kPenMove, 101, 100, &window_));
  // Left, up, right, down.
  EXPECT_EQ(View().Settings().leadMargins[0], 144);
  EXPECT_EQ(View().Settings().leadMargins[2], 0);
  app_->Handle(viewer::PenEvent(viewer::InputKind::kPenUp, 101, 100, &window_));
}

TEST_F(ViewerInteractionTest, FindNextWalksTheMatchesThenCountsThem) {
  Open("hyph.pdf",
       InteractionDocument({{"BT /F1 12 Tf 72 700 Td (An exam-) Tj 0 -14 Td (ple of a word) Tj ET", ""},
                            {"BT /F1 12 Tf 72 700 Td (Another example) Tj ET", ""}}));
  // "example" matches twice: on page 0 it is split as "exam-" at a line end and "ple" on the next
  // line, and on page 1 it is whole.
  app_->viewer.Search().SetSearch(u"example", {});
  std::vector<int32_t> pages;
  for (int i = 0; i < 3; ++i) {
    FindNext();
    const DocumentInteraction* interaction = app_->viewer.Interaction();
    ASSERT_NE(interaction, nullptr);
    // The first two Find Next calls select a match each. The third ends the search with the count
    // and no "Reached" message.
    if (i < 2) {
      ASSERT_TRUE(interaction->selection.Has());
      pages.push_back(interaction->selection.Range().start.page);
    }
  }
  EXPECT_EQ(pages, (std::vector<int32_t>{0, 1}));
  const std::vector<std::string> messages = Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Found 2 match(es)");
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const std::string& m) { return m.rfind("Reached", 0) == 0; }),
            0);
}

TEST_F(ViewerInteractionTest, WholeWordsAndCaseInARealFont) {
  Open("words.pdf", InteractionDocument({{"BT /F1 12 Tf 72 700 Td (the other one, The end) Tj ET", ""}}));
  struct Case {
    const char* word;
    SearchOptions options;
    const char* count;
  };
  // Traced on "the other one, The end". Without case but with whole words, "the" matches "the" and
  // "The", while "other" is excluded. With case only, "The" matches just "The", and "the" matches
  // "the" plus the "the" inside "other".
  const Case cases[] = {
      {"the", {false, true, false}, "Found 2 match(es)"},
      {"The", {true, false, false}, "Found 1 match(es)"},
      {"the", {true, false, false}, "Found 2 match(es)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.options.matchCase ? " case" : "") + (c.options.wholeWord ? " word" : ""));
    const size_t from = host_.log.size();
    // From the document's start: no match shown, so no wrap question.
    app_->viewer.Interaction()->selection.Clear();
    // The char word is widened into a char16_t string.
    app_->viewer.Search().SetSearch(std::u16string(c.word, c.word + std::char_traits<char>::length(c.word)).c_str(),
                                  c.options);
    // Find Next is repeated, up to four times, until a message appears. The last message is the
    // count.
    for (int i = 0; i < 4 && Messages(from).empty(); ++i) FindNext();
    ASSERT_FALSE(Messages(from).empty());
    EXPECT_EQ(Messages(from).back(), c.count);
  }
}

}  // namespace
}  // namespace viewer
