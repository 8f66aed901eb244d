// Find Next over a generated document: matches in order across pages and
// a hyphenated line end, whole words and case, the wrap question only
// when the search did not start at the document's start, backwards
// searches that skip the match shown, and the count at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/threads/Scheduler.h"
#include "tests/viewer/DocumentViewFixture.h"
#include "viewer/DocumentSearchSource.h"
#include "viewer/SearchJob.h"
#include "viewer/SearchThread.h"
#include "viewer/Viewer.h"

namespace viewer {
namespace {

using viewertest::DocumentView;
using viewertest::GenerateDocument;
using viewertest::PageSpec;

// Keeps the message boxes' texts; questions get `answer`.
class SearchHost : public viewertest::LinkHost {
 public:
  struct Box : runtime::MessageBoxDialog {
    explicit Box(SearchHost* owner) : host(owner) {}
    void SetText(const char16_t* value) override { text = value; }
    void SetStyle(uint32_t value) override { style = value; }
    void SetTitle(const char16_t*) override {}
    int32_t RunModal() override {
      host->shown.push_back(text);
      return style == kMessageQuestion ? host->answer : 201;
    }
    SearchHost* host;
    std::u16string text;
    uint32_t style = 0;
  };
  runtime::MessageBoxDialog* CreateMessageBox() override {
    boxes.push_back(std::make_unique<Box>(this));
    return boxes.back().get();
  }
  void DestroyMessageBox(runtime::MessageBoxDialog*) override {}

  std::vector<std::unique_ptr<Box>> boxes;
  std::vector<std::u16string> shown;
  int32_t answer = kAnswerYes;
};

std::string Line(const std::string& text, int y = 700) {
  return "BT /F1 10 Tf 72 " + std::to_string(y) + " Td (" + text + ") Tj ET ";
}

// The hyphenation case: "exam-" ends page 1's first line, "ple" starts its
// second; page 2 says "example".
std::string HyphenDocument() {
  return GenerateDocument({PageSpec{"BT /F1 10 Tf 72 700 Td (an exam-) Tj 0 -14 Td (ple here) Tj ET", ""},
                           PageSpec{Line("one example"), ""}});
}

class ViewerSearchTest : public ::testing::Test {
 protected:
  void Open(const std::string& bytes) {
    doc_ = std::make_unique<DocumentView>(&context_, bytes);
    source_ = std::make_unique<DocumentSearchSource>(doc_->View(), doc_->Document(), doc_->selection, &doc_->fonts,
                                                     &doc_->fonts);
    viewer_.Search().source = source_.get();
  }
  // One Find Next: the match then selected ("page.operation.glyph"), or
  // "-" when the search ended.
  std::string Next() {
    const size_t shownBefore = host_.shown.size();
    viewer_.Search().FindNext();
    scheduler_.RunUntil([&] { return viewer_.Search().Settled(); });
    if (host_.shown.size() > shownBefore && host_.shown.back().rfind(u"Found", 0) == 0) return "-";
    if (!doc_->selection.Has()) return "none";
    const runtime::TextRange& r = doc_->selection.Range();
    return std::to_string(r.start.page) + "." + std::to_string(r.start.operation) + "." +
           std::to_string(r.start.glyph);
  }

  runtime::LibraryContext context_;
  runtime::Scheduler scheduler_{&context_};
  SearchHost host_;
  Viewer viewer_{&context_, &host_};
  std::unique_ptr<DocumentView> doc_;
  std::unique_ptr<DocumentSearchSource> source_;
};

TEST_F(ViewerSearchTest, MatchesInOrderThenTheCountWithoutAWrapQuestion) {
  Open(HyphenDocument());
  viewer_.Search().SetSearch(u"example", {});
  // Page 1: "exam-" (operation 4, glyph 3) joined with "ple"; page 2.
  EXPECT_EQ(Next(), "0.4.3");
  EXPECT_EQ(Next(), "1.4.4");
  EXPECT_EQ(Next(), "-");
  EXPECT_EQ(host_.shown, std::vector<std::u16string>{u"Found 2 match(es)"});
  EXPECT_FALSE(viewer_.Pump().BusySoftKeysShown());
}

TEST_F(ViewerSearchTest, WholeWordsAndCase) {
  struct Case {
    const char* what;
    std::string text;
    std::u16string word;
    SearchOptions options;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"whole word at the document's first word", "the other theme the", u"the", {false, true, false},
       {"0.4.0", "0.4.16"}},
      {"without whole word every occurrence", "the other theme", u"the", {}, {"0.4.0", "0.4.5", "0.4.10"}},
      {"match case skips other cases", "the The THE", u"The", {true, false, false}, {"0.4.4"}},
      {"no match at all", "nothing here", u"missing", {}, {}},
      {"backwards, the page's matches last first", "word x word x word", u"word", {false, false, true},
       {"0.4.14", "0.4.7", "0.4.0"}},
      {"backwards, overlapping matches", "aaaa", u"aa", {false, false, true}, {"0.4.2", "0.4.1", "0.4.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.shown.clear();
    Open(GenerateDocument({PageSpec{Line(c.text), ""}}));
    viewer_.Search().SetSearch(u"x", {});
    viewer_.Search().SetSearch(c.word.c_str(), c.options);
    std::vector<std::string> found;
    for (std::string at = Next(); at != "-" && found.size() < 10; at = Next()) found.push_back(at);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(host_.shown.back(), u"Found " + std::u16string(1, static_cast<char16_t>(u'0' + c.found.size())) +
                                      u" match(es)");
  }
}

TEST_F(ViewerSearchTest, WrappingAndBackwards) {
  // Five pages; "word" on pages 0 and 3.
  std::vector<PageSpec> pages(5);
  pages[0].content = Line("word one");
  pages[3].content = Line("a word");
  Open(GenerateDocument(pages));
  doc_->View().Commands().GoToPage(2, viewer::IfCurrent::kGoAgain);
  viewer_.Search().SetSearch(u"word", {});
  // From page 2: page 3's match, then the question, then page 0's.
  EXPECT_EQ(Next(), "3.4.2");
  EXPECT_EQ(Next(), "0.4.0");
  EXPECT_EQ(host_.shown.size(), 1u);
  EXPECT_EQ(Next(), "-");
  EXPECT_EQ(host_.shown.back(), u"Found 2 match(es)");

  // Saying no to the question ends the search with what was found.
  host_.shown.clear();
  host_.answer = 207;
  doc_->selection.Clear();
  doc_->View().Commands().GoToPage(1, viewer::IfCurrent::kGoAgain);
  viewer_.Search().SetSearch(u"word", {false, false, true});
  EXPECT_EQ(Next(), "0.4.0");
  EXPECT_EQ(Next(), "-");
  EXPECT_EQ(host_.shown.size(), 2u);  // the question and the count
  EXPECT_EQ(host_.shown.back(), u"Found 1 match(es)");

  // Backwards from a match shown: that match is not found again.
  host_.shown.clear();
  host_.answer = kAnswerYes;
  doc_->View().Commands().GoToPage(3, viewer::IfCurrent::kGoAgain);
  viewer_.Search().SetSearch(u"word", {});
  EXPECT_EQ(Next(), "3.4.2");
  viewer_.Search().SetSearch(u"word", {false, false, true});
  EXPECT_EQ(Next(), "0.4.0");
  EXPECT_EQ(Next(), "3.4.2");  // after the question, from the end
  EXPECT_EQ(Next(), "-");

  // An empty string starts nothing.
  viewer_.Search().SetSearch(u"", {});
  host_.shown.clear();
  viewer_.Search().FindNext();
  EXPECT_TRUE(viewer_.Search().Settled());
  EXPECT_TRUE(host_.shown.empty());
}

TEST_F(ViewerSearchTest, ASearchWaitsAtItsMatchOnItsThreadUntilFindNextOrTheDocumentGoes) {
  std::vector<PageSpec> pages(2);
  pages[0].content = Line("needle");
  pages[1].content = Line("needle");
  Open(GenerateDocument(pages));
  viewer_.Search().SetSearch(u"needle", {});
  EXPECT_EQ(Next(), "0.4.0");
  // The thread is the viewer's long operation and waits at the match with
  // the main keys shown.
  SearchThread* thread = viewer_.Search().Thread();
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(viewer_.Pump().LongOperation(), thread);
  EXPECT_TRUE(thread->AtMatch());
  EXPECT_FALSE(viewer_.Pump().BusySoftKeysShown());
  EXPECT_EQ(viewer_.Pump().BusyCount(), 0);
  // Find Next resumes that thread rather than starting another.
  EXPECT_EQ(Next(), "1.4.0");
  EXPECT_EQ(viewer_.Search().Thread(), thread);
  // The document goes while the search waits: its thread is killed
  // without a message, and the next Find Next starts a new search.
  viewer_.Search().DropJob();
  EXPECT_EQ(viewer_.Search().Thread(), nullptr);
  EXPECT_EQ(viewer_.Pump().LongOperation(), nullptr);
  EXPECT_TRUE(host_.shown.empty());
  EXPECT_EQ(viewer_.Pump().BusyCount(), 0);
  doc_->selection.Clear();
  EXPECT_EQ(Next(), "0.4.0");
}

TEST_F(ViewerSearchTest, AMatchInTheLastPageBeforeTheWrapComesFirst) {
  std::vector<PageSpec> pages(3);
  pages[0].content = Line("needle");
  pages[2].content = Line("needle");
  Open(GenerateDocument(pages));
  doc_->View().Commands().GoToPage(1, viewer::IfCurrent::kGoAgain);
  viewer_.Search().SetSearch(u"needle", {});
  EXPECT_EQ(Next(), "2.4.0");
  EXPECT_TRUE(host_.shown.empty());
  EXPECT_EQ(Next(), "0.4.0");
  EXPECT_EQ(host_.shown.size(), 1u);
}

// Backwards, the job gathers a page's matches before it shows the last:
// one play of the page finds them all. The work charged for a page of two
// hundred matches stays that of a search through the page once, not one
// play per match (which made a page of thousands take minutes).
TEST(SearchJobTest, BackwardsFindsAPagesMatchesInOnePlay) {
  runtime::LibraryContext context;
  std::string content;
  for (int row = 0; row < 20; ++row) content += Line("ab ab ab ab ab ab ab ab ab ab", 740 - 30 * row);
  DocumentView doc(&context, GenerateDocument({PageSpec{content, ""}}));
  struct Listener final : SearchListener {
    bool AskResumeFromStart() override { return false; }
    bool AskResumeFromEnd() override { return false; }
    void ShowMatch(const runtime::TextRange& match) override { starts.push_back(match.start); }
    std::vector<runtime::TextPosition> starts;
  };
  // Threading is off: the budget only goes down, by the work done.
  auto workOf = [&](const std::u16string& word, bool backwards, Listener& listener) {
    context.workBudget = INT32_MAX;
    SearchJob job(&context, doc.Document(), &doc.fonts, &doc.fonts,
                  backwards ? SearchJob::DocumentEnd(1) : runtime::TextPosition{}, word.data(),
                  static_cast<uint32_t>(word.size()), SearchOptions{false, false, backwards});
    EXPECT_TRUE(job.Resume(listener) || word == u"missing");
    return static_cast<int64_t>(INT32_MAX) - context.workBudget;
  };
  Listener none;
  const int64_t onePlay = workOf(u"missing", false, none);
  Listener backwards;
  const int64_t gathered = workOf(u"ab", true, backwards);
  ASSERT_EQ(backwards.starts.size(), 1u);
  EXPECT_LT(gathered, 2 * onePlay) << "one play costs " << onePlay;
  // The first match shown backwards is the page's last: row 20's tenth.
  EXPECT_EQ(backwards.starts[0].operation, 4u + 5 * 19);
  EXPECT_EQ(backwards.starts[0].glyph, 27u);
}

}  // namespace
}  // namespace viewer
