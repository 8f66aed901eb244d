// The page model over generated pages and the stub font: lines, blocks,
// the text rotation and the page limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/PageModel.h"
#include "text/ReadingOrder.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/MemoryContext.h"
#include "tests/text/TextTestSupport.h"

namespace {

using text::PageModel;

class PageModelTest : public texttest::StubFontsTest {
 protected:
  // The page's blocks, each a list of its lines' text.
  static std::vector<std::vector<std::string>> Blocks(const PageModel& model) {
    std::vector<std::vector<std::string>> blocks;
    for (const text::TextBlockRecord& block : model.Blocks()) {
      blocks.emplace_back();
      for (uint32_t i = block.firstLine; i < block.firstLine + block.lineCount; ++i) {
        const text::TextLineRecord& line = model.Lines()[i];
        std::string text;
        for (uint32_t k = line.firstChar; k < line.firstChar + line.charCount; ++k) {
          texttest::AppendUtf8(text, model.Chars()[k]);
        }
        blocks.back().push_back(text);
      }
    }
    return blocks;
  }

  // The blocks line joining made of a one-page document, and the blocks
  // in reading order.
  struct Ordered {
    size_t shown;
    std::vector<std::vector<std::string>> read;
  };
  Ordered ReadInOrder(const std::string& content) {
    texttest::TextDocument document(&context_, {content});
    PageModel model(&context_);
    model.Build(document.Document(), 0, &fonts_, &fonts_);
    const size_t shown = Blocks(model).size();
    text::ReadingOrder::Apply(model);
    return {shown, Blocks(model)};
  }

  // A page to order, and its blocks as they should read.
  struct OrderCase {
    const char* name;
    std::string content;
    std::vector<std::vector<std::string>> read;
  };
  void ExpectReadingOrders(const std::vector<OrderCase>& cases) {
    for (const OrderCase& c : cases) {
      const Ordered ordered = ReadInOrder(c.content);
      ASSERT_EQ(ordered.shown, c.read.size()) << c.name;
      EXPECT_EQ(ordered.read, c.read) << c.name;
    }
  }
};

// Two paragraphs: three lines 14 units apart, 40 units of space, two more.
const char kTwoParagraphs[] =
    "BT /F1 10 Tf 72 700 Td (aaaa bbbb cccc dddd) Tj 0 -14 Td (eeee ffff gggg hhhh) Tj 0 -14 Td (iiii jjjj.) Tj "
    "0 -40 Td (kkkk llll mmmm nnnn) Tj 0 -14 Td (oooo) Tj 30 0 Td (pppp) Tj ET";

TEST_F(PageModelTest, TwoPagesOfTwoParagraphsGiveTwoBlocksAPage) {
  texttest::TextDocument document(&context_, {kTwoParagraphs, kTwoParagraphs});
  const std::vector<std::vector<std::string>> expected = {
      {"aaaa bbbb cccc dddd", "eeee ffff gggg hhhh", "iiii jjjj."}, {"kkkk llll mmmm nnnn", "oooo pppp"}};
  for (int32_t page = 0; page < 2; ++page) {
    PageModel model(&context_);
    model.Build(document.Document(), page, &fonts_, &fonts_);
    EXPECT_EQ(Blocks(model), expected) << page;
    EXPECT_TRUE(model.HasText());
    // BT 1, Tf 2, Td 3, Tj 4.
    EXPECT_EQ(model.FirstTextOperation(), 4u);
  }
}

TEST_F(PageModelTest, BlocksBreakOnSizeListMarksAndGaps) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::vector<std::string>> blocks;
  };
  const Case cases[] = {
      {"a heading in larger type", "BT /F1 20 Tf 72 700 Td (Title) Tj /F1 10 Tf 0 -24 Td (body text here) Tj ET",
       {{"Title"}, {"body text here"}}},
      {"a list mark starts a block", "BT /F1 10 Tf 72 700 Td (first item) Tj 0 -14 Td (* second) Tj ET",
       {{"first item"}, {"* second"}}},
      {"a wide gap on a line ends the line",
       "BT /F1 10 Tf 72 700 Td (left) Tj 100 0 Td (right) Tj ET", {{"left"}, {"right"}}},
      {"a parameter set's font", "BT /G1 gs 72 700 Td (set by gs) Tj ET", {{"set by gs"}}},
      {"blank strings at a line's end add nothing", "BT /F1 10 Tf 72 700 Td (a) Tj (   ) Tj ( ) Tj ET", {{"a"}}},
      {"a blank string between words is one space", "BT /F1 10 Tf 72 700 Td (a) Tj ( ) Tj (  ) Tj (b) Tj ET",
       {{"a b"}}},
      // Lines shown a glyph per string, as some producers write them: the
      // line below joins the paragraph, a line above (a footnote's page
      // going on higher up) does not.
      {"glyph by glyph, the next line below",
       "BT /F1 10 Tf 72 700 Td (a) Tj 5 0 Td (b) Tj 5 0 Td (c) Tj 5 0 Td (d) Tj 5 0 Td (e) Tj -20 -14 Td (f) Tj "
       "5 0 Td (g) Tj 5 0 Td (h) Tj 5 0 Td (i) Tj 5 0 Td (j) Tj 5 0 Td (k) Tj ET",
       {{"abcde", "fghijk"}}},
      {"glyph by glyph, the next line above",
       "BT /F1 10 Tf 72 100 Td (a) Tj 5 0 Td (b) Tj 5 0 Td (c) Tj 5 0 Td (d) Tj 5 0 Td (e) Tj -20 200 Td (f) Tj "
       "5 0 Td (g) Tj 5 0 Td (h) Tj 5 0 Td (i) Tj 5 0 Td (j) Tj 5 0 Td (k) Tj ET",
       {{"abcde"}, {"fghijk"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texttest::TextDocument document(&context_, {c.content});
    PageModel model(&context_);
    model.Build(document.Document(), 0, &fonts_, &fonts_);
    EXPECT_EQ(Blocks(model), c.blocks);
  }
}

TEST_F(PageModelTest, AParagraphShownGlyphByGlyphStaysOneBlock) {
  // Each line shorter than the one above by more than the leading; shown
  // as whole strings and with one string per glyph, whose boxes have no
  // direction of their own.
  const std::vector<std::string> lines = {"aaaa bbbb cccc dddd", "eeee ffff", "gggg"};
  std::string whole = "BT /F1 10 Tf 72 700 Td";
  std::string glyphs = whole;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string step = i == 0 ? "" : " 0 -14 Td";
    whole += step + " (" + lines[i] + ") Tj";
    glyphs += step;
    for (const char c : lines[i]) glyphs += std::string(" (") + c + ") Tj";
  }
  for (const std::string& content : {whole + " ET", glyphs + " ET"}) {
    SCOPED_TRACE(content);
    texttest::TextDocument document(&context_, {content});
    PageModel model(&context_);
    model.Build(document.Document(), 0, &fonts_, &fonts_);
    EXPECT_EQ(Blocks(model), (std::vector<std::vector<std::string>>{lines}));
  }
}

TEST_F(PageModelTest, AParagraphsShortLastLineStaysWithItsIndentedFirstLine) {
  // A first line indented by two glyphs, eight full lines flush on both
  // sides, and a short last line flush left: the spread the indent leaves
  // in the left edges shrinks line by line, and the last line, flush with
  // the line above but not on the right, must not start a block.
  std::vector<std::string> lines = {"aaaa bbbb cccc dd"};
  std::string content = "BT /F1 10 Tf 82 700 Td (" + lines[0] + ") Tj -10 0 Td";
  for (int i = 0; i < 8; ++i) {
    lines.push_back("eeee ffff gggg hhhh");
    content += " 0 -14 Td (" + lines.back() + ") Tj";
  }
  lines.push_back("iiii.");
  content += " 0 -14 Td (iiii.) Tj ET";
  texttest::TextDocument document(&context_, {content});
  PageModel model(&context_);
  model.Build(document.Document(), 0, &fonts_, &fonts_);
  EXPECT_EQ(Blocks(model), (std::vector<std::vector<std::string>>{lines}));
}

TEST_F(PageModelTest, TextOffThePageAddsNothingWhereverItStands) {
  // Strings below the page's box: as the page's first text, and as text
  // that starts a block of its own (another text matrix) after visible
  // text; the following string of the same array continues in place.
  struct Case {
    const char* name;
    const char* content;
  };
  const Case cases[] = {
      {"the page's first text", "BT /F1 10 Tf 72 -50 Td (gone) Tj ET BT /F1 10 Tf 72 700 Td (shown) Tj ET"},
      {"a block of its own",
       "BT /F1 5 Tf 2 0 0 2 72 700 Tm (shown) Tj ET BT /F1 1 Tf 18 0 0 18 72 -50 Tm [(go) 80 (ne)] TJ ET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texttest::TextDocument document(&context_, {c.content});
    PageModel model(&context_);
    model.Build(document.Document(), 0, &fonts_, &fonts_);
    std::string text;
    for (const std::vector<std::string>& block : Blocks(model)) {
      for (const std::string& line : block) text += line + "|";
    }
    EXPECT_EQ(text, "shown|");
  }
}

TEST_F(PageModelTest, WordsPartAtGapsWiderThanATenthOfTheTextSize) {
  // The stub's glyphs are half an em wide, so the same-word test of the
  // line state lets gaps up to a fifth of an em pass; the page's text
  // still parts words at gaps above a tenth of the text's height, as a
  // space narrowed by the layout leaves, while kerning steps join.
  struct Case {
    const char* name;
    std::string content;
    std::string line;
  };
  const Case cases[] = {
      {"a kerning step inside a word", "BT /F1 10 Tf 72 700 Td [(ab) -50 (cd)] TJ ET", "abcd"},
      {"a narrow space between words", "BT /F1 10 Tf 72 700 Td [(ab) -180 (cd)] TJ ET", "ab cd"},
      {"a narrow space between shows", "BT /F1 10 Tf 72 700 Td (ab) Tj 11.8 0 Td (cd) Tj ET", "ab cd"},
      {"text set close", "BT /F1 10 Tf 72 700 Td (ab) Tj 10.3 0 Td (cd) Tj ET", "abcd"},
      {"an ordinary space", "BT /F1 10 Tf 72 700 Td (ab) Tj 14 0 Td (cd) Tj ET", "ab cd"},
      // Letter spacing opens a gap inside one string; the array pulls the
      // letters after it back.
      {"letter spacing inside a string", "BT /F1 10 Tf 2 Tc 72 700 Td [(As) 200 (e) 200 (c)] TJ ET", "A sec"},
      {"letter spacing under a tenth of the size", "BT /F1 10 Tf 0.8 Tc 72 700 Td (abc) Tj ET", "abc"},
      // Spacing that every letter of a show gets is tracking, not a gap
      // between words: the string's own spaces part them.
      {"a word tracked out", "BT /F1 10 Tf 3 Tc 72 700 Td (abc) Tj ET", "abc"},
      {"words tracked out", "BT /F1 10 Tf 3 Tc 72 700 Td (ab cd) Tj ET", "ab cd"},
      // Spacing of a third of the text's height places glyphs apart.
      {"glyphs set apart", "BT /F1 10 Tf 4 Tc 72 700 Td (ab) Tj ET", "a b"},
      {"a space that takes no room", "BT /F1 10 Tf -5 Tw 72 700 Td (ab cd) Tj ET", "abcd"},
      // A string ending in a space, and the next drawn over that space:
      // right at the last letter's end it continues the word, a little
      // after it (a visible gap) it is the next word.
      {"a string drawn at the end of the letter before a space", "BT /F1 10 Tf 72 700 Td (9 ) Tj 5 0 Td (a) Tj ET",
       "9a"},
      {"a string drawn over a space, just after its letter",
       "BT /F1 10 Tf 72 700 Td (ab ) Tj 10.5 0 Td (cd) Tj ET", "ab cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texttest::TextDocument document(&context_, {c.content});
    PageModel model(&context_);
    model.Build(document.Document(), 0, &fonts_, &fonts_);
    EXPECT_EQ(Blocks(model), (std::vector<std::vector<std::string>>{{c.line}}));
  }
}

TEST_F(PageModelTest, LinkTextAcrossAWideGapStaysOnItsLine) {
  // "here" starts 80 units after "see" ends: a wide gap, which ends the
  // line unless the string lines up with a link rectangle around it.
  const std::string content = "BT /F1 10 Tf 72 700 Td (see) Tj 115 0 Td (here) Tj ET";
  struct Case {
    const char* name;
    std::string annots;
    std::vector<std::vector<std::string>> blocks;
    uint32_t hits;
  };
  const Case cases[] = {
      {"no annotations", "", {{"see"}, {"here"}}, 0},
      {"a link around the text", "/Annots [<< /Subtype /Link /Rect [185 696 209 711] >>]", {{"see here"}}, 1},
      // Broken entries are passed over, and so is an annotation of another
      // kind; the link after them still counts.
      {"a link after broken and other entries",
       "/Annots [5 << /Subtype /Link >> << /Subtype 7 /Rect [0 0 9 9] >> "
       "<< /Subtype /Text /Rect [185 696 209 711] >> << /Subtype /Link /Rect [209 711 185 696] >>]",
       {{"see here"}},
       1},
      {"a link far wider than the text", "/Annots [<< /Subtype /Link /Rect [185 696 400 711] >>]",
       {{"see"}, {"here"}},
       1},
      {"a link on another line", "/Annots [<< /Subtype /Link /Rect [185 600 209 620] >>]", {{"see"}, {"here"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texttest::TextDocument document(&context_, {content}, c.annots);
    PageModel model(&context_);
    model.Build(document.Document(), 0, &fonts_, &fonts_);
    EXPECT_EQ(Blocks(model), c.blocks);
    ASSERT_EQ(model.LinkHits().Size(), c.hits);
    if (c.hits != 0) {
      // The link's box, met by the second show (BT 1, Tf 2, Td 3, Tj 4,
      // Td 5, Tj 6).
      EXPECT_EQ(model.LinkHits()[0].box, 0u);
      EXPECT_EQ(model.LinkHits()[0].operation, 6u);
    }
  }
}

TEST_F(PageModelTest, TextRotationFollowsTheTextDirection) {
  struct Case {
    const char* name;
    std::string content;
    int32_t rotation;  // -1: unset
  };
  const Case cases[] = {
      {"left to right", "BT /F1 10 Tf 72 700 Td (abc) Tj ET", 0},
      {"downwards", "BT /F1 10 Tf 0 -1 1 0 300 700 Tm (abc) Tj ET", 270},
      {"upwards", "BT /F1 10 Tf 0 1 -1 0 300 300 Tm (abc) Tj ET", 90},
      {"mostly leftwards", "BT /F1 10 Tf -0.83 0.55 -0.55 -0.83 300 300 Tm (abc) Tj ET", 180},
      // Without text no direction: the rotation stays unset (it was stored
      // as 270 before), so that the viewer's fallback applies.
      {"no text", "0 0 10 10 re f", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texttest::TextDocument document(&context_, {c.content});
    PageModel model(&context_);
    model.Build(document.Document(), 0, &fonts_, &fonts_);
    model.SetTextRotation();
    EXPECT_EQ(model.TextRotation().HasValue() ? *model.TextRotation() : -1, c.rotation);
  }
}

TEST_F(PageModelTest, APageBeyondTheBlockLimitEndsItsText) {
  // 70 lines, each a block of its own: they zigzag, so no edge lines up.
  std::string content = "BT /F1 10 Tf 72 780 Td ";
  for (int i = 0; i < 70; ++i) content += std::string("(x) Tj ") + (i % 2 == 0 ? "300" : "-300") + " -10 Td ";
  content += "ET";
  texttest::TextDocument document(&context_, {content});
  PageModel limited(&context_);
  limited.Build(document.Document(), 0, &fonts_, &fonts_);
  // The limit is seen at the string after the 61st block was started; the
  // line gathered before it is laid out, and the page's text ends there.
  EXPECT_EQ(limited.Blocks().Size(), PageModel::kMaxBlocks + 2);
  PageModel whole(&context_);
  whole.Build(document.Document(), 0, &fonts_, &fonts_, PageModel::kNoLimits);
  EXPECT_EQ(whole.Blocks().Size(), 70u);
}

}  // namespace

namespace {

TEST_F(PageModelTest, EffectiveRotationTurnsAgainstTheText) {
  texttest::TextDocument document(&context_, {"BT /F1 10 Tf 0 1 -1 0 300 300 Tm (abc) Tj ET",
                                              "BT /F1 10 Tf 0 -1 1 0 300 700 Tm (abc) Tj ET", "0 0 5 5 re f"});
  text::PageModelBuilder builder(&fonts_, &fonts_);
  constexpr int32_t kFallback = 77;
  auto rotation = [&](int32_t page, bool load) {
    return text::EffectiveRotation(document.Document(), pdf::PageModelKey{1, page, 0}, 90, 180, kFallback, load,
                                      builder);
  };
  // Not cached and not to be loaded: the fallback, and nothing is built.
  EXPECT_EQ(rotation(0, false), kFallback);
  EXPECT_EQ(document.Document().PageModels().Count(), 0u);
  // "Rotate" 90 in a view turned by 180: text upwards (90) shows at 180,
  // text downwards (270) at 0; a page without text at the fallback.
  EXPECT_EQ(rotation(0, true), 180);
  EXPECT_EQ(rotation(1, true), 0);
  EXPECT_EQ(rotation(2, true), kFallback);
  // Once built, the cached model answers without loading.
  EXPECT_EQ(rotation(1, false), 0);
  EXPECT_EQ(document.Document().PageModels().Count(), 3u);
}

}  // namespace

namespace {

TEST_F(PageModelTest, ReadingOrderPutsTitlesFirstAndColumnsLeftToRight) {
  // Shown as: the right column, the left column, then the title across.
  const std::string content =
      "BT /F1 10 Tf 320 700 Td (right one) Tj 0 -14 Td (right two) Tj ET "
      "BT /F1 10 Tf 72 700 Td (left one) Tj 0 -14 Td (left two) Tj ET "
      "BT /F1 20 Tf 72 750 Td (A title across both columns) Tj ET";
  texttest::TextDocument document(&context_, {content});
  PageModel model(&context_);
  model.Build(document.Document(), 0, &fonts_, &fonts_);
  const std::vector<std::vector<std::string>> shown = {
      {"right one", "right two"}, {"left one", "left two"}, {"A title across both columns"}};
  EXPECT_EQ(Blocks(model), shown);
  text::ReadingOrder::Apply(model);
  const std::vector<std::vector<std::string>> read = {
      {"A title across both columns"}, {"left one", "left two"}, {"right one", "right two"}};
  EXPECT_EQ(Blocks(model), read);
}

}  // namespace

namespace {

TEST_F(PageModelTest, ReadingOrderTakesRowsWithABlankBetweenThemBeforeColumns) {
  // Two labelled fields a row, the rows one line of blank apart, the
  // columns far wider apart; then the same with rows whose boxes all but
  // touch, which read as two columns.
  struct Case {
    const char* name;
    int rowStep;
    std::vector<std::vector<std::string>> read;
  };
  const Case cases[] = {
      {"a blank line between rows", 24, {{"Name:"}, {"Alice"}, {"Date:"}, {"Monday"}}},
      {"rows almost touching", 11, {{"Name:"}, {"Date:"}, {"Alice"}, {"Monday"}}},
  };
  for (const Case& c : cases) {
    const std::string step = std::to_string(c.rowStep);
    const std::string content = "BT /F1 10 Tf 72 700 Td (Name:) Tj ET BT /F1 10 Tf 320 700 Td (Alice) Tj ET "
                                "BT /F1 10 Tf 72 " + std::to_string(700 - c.rowStep) + " Td (Date:) Tj ET "
                                "BT /F1 10 Tf 320 " + std::to_string(700 - c.rowStep) + " Td (Monday) Tj ET";
    texttest::TextDocument document(&context_, {content});
    PageModel model(&context_);
    model.Build(document.Document(), 0, &fonts_, &fonts_);
    ASSERT_EQ(Blocks(model).size(), 4u) << c.name;
    text::ReadingOrder::Apply(model);
    EXPECT_EQ(Blocks(model), c.read) << c.name;
  }
}

}  // namespace

namespace {

TEST_F(PageModelTest, ReadingOrderFollowsTheDirectionOfThePagesText) {
  // Two paragraphs far apart, the one read second shown first; the text
  // is turned, so its first line lies lower on the page (upside down) or
  // further right (running downwards).
  struct Case {
    const char* name;
    const char* matrix;
    const char* second;
    const char* first;
  };
  const Case cases[] = {
      {"upside down", "-1 0 0 -1", "500 300", "500 100"},
      {"running downwards", "0 -1 1 0", "200 600", "400 600"},
  };
  for (const Case& c : cases) {
    const std::string content = std::string("BT /F1 10 Tf ") + c.matrix + " " + c.second +
                                " Tm (second one) Tj ET BT /F1 10 Tf " + c.matrix + " " + c.first +
                                " Tm (first one) Tj ET";
    texttest::TextDocument document(&context_, {content});
    PageModel model(&context_);
    model.Build(document.Document(), 0, &fonts_, &fonts_);
    text::ReadingOrder::Apply(model);
    const std::vector<std::vector<std::string>> read = {{"first one"}, {"second one"}};
    EXPECT_EQ(Blocks(model), read) << c.name;
  }
}

}  // namespace

namespace {

TEST_F(PageModelTest, ReadingOrderReadsColumnsSetCloseAsATableRowByRow) {
  // Columns of cells, each column shown whole before the next. Set closer
  // than a line's height they are a table and read row by row; a wider
  // gutter parts columns of text, which read one after the other. Blocks
  // side by side within one column are no cells: that column reads by its
  // own gaps, and only the two columns beside it read as a table.
  auto column = [](int x, const std::string& one, const std::string& two, const std::string& three) {
    return "BT /F1 10 Tf " + std::to_string(x) + " 700 Td (" + one + ") Tj 0 -12 Td (" + two + ") Tj 0 -12 Td (" +
           three + ") Tj ET ";
  };
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::vector<std::string>> read;
  };
  const Case cases[] = {
      {"a table, 6 apart",
       column(72, "a1", "a2", "a3") + column(88, "b1", "b2", "b3") + column(104, "c1", "c2", "c3"),
       {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"a3", "b3", "c3"}}},
      {"columns of text, 30 apart",
       column(72, "a1", "a2", "a3") + column(112, "b1", "b2", "b3") + column(152, "c1", "c2", "c3"),
       {{"a1", "a2", "a3"}, {"b1", "b2", "b3"}, {"c1", "c2", "c3"}}},
      // "x1" and "x3" stand within the span of the first column's long
      // middle line, beside its first and last cells (line joining parts
      // that column's first line from the rest).
      {"two blocks of one column on a row",
       column(72, "a1", "a2 long text", "a3") + "BT /F1 10 Tf 100 700 Td (x1) Tj ET BT /F1 10 Tf 100 676 Td (x3) Tj ET " +
           column(138, "b1", "b2", "b3") + column(154, "c1", "c2", "c3"),
       {{"a1"}, {"x1"}, {"a2 long text", "a3"}, {"x3"}, {"b1", "c1"}, {"b2", "c2"}, {"b3", "c3"}}},
  };
  for (const Case& c : cases) {
    texttest::TextDocument document(&context_, {c.content});
    PageModel model(&context_);
    model.Build(document.Document(), 0, &fonts_, &fonts_);
    text::ReadingOrder::Apply(model);
    EXPECT_EQ(Blocks(model), c.read) << c.name;
  }
}

}  // namespace

namespace {

TEST_F(PageModelTest, ReadingOrderReadsOneLineBlocksOnARowLeftToRight) {
  // Each word is set by a text matrix of its own (a new block), on rows
  // too close for a clear gap between them; the widest gap down the page
  // runs between words. Words that follow one another closely on a row
  // read as that row, before the next; blocks a wide gap apart on a row
  // stay columns.
  auto word = [](const char* matrix, int x, int y, const char* text) {
    return std::string("BT /F1 1 Tf ") + matrix + " " + std::to_string(x) + " " + std::to_string(y) + " Tm (" +
           text + ") Tj ET ";
  };
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::vector<std::string>> read;
  };
  const Case cases[] = {
      {"OCR words, each scaled on its own",
       word("10 0 0 10", 141, 700, "last") + word("9 0 0 10", 72, 689, "then") + word("10 0 0 10", 72, 700, "Read") +
           word("11 0 0 10", 95, 689, "that") + word("9 0 0 10", 118, 700, "line") +
           word("10 0 0 10", 95, 700, "this"),
       {{"Read"}, {"this"}, {"line"}, {"last"}, {"then"}, {"that"}}},
      {"a raised superscript",
       word("10 0 0 10", 72, 700, "E=mc") + word("6 0 0 6", 93, 704, "2") + word("10 0 0 10", 99, 700, "holds") +
           word("10 0 0 10", 72, 689, "next") + word("11 0 0 10", 99, 689, "row"),
       {{"E=mc"}, {"2"}, {"holds"}, {"next"}, {"row"}}},
      // The line running down the page is far taller than the row beside
      // it: no part of it, it reads after the rows it stands beside.
      {"a line running down beside a row",
       word("0 -10 10 0", 140, 720, "down the side") + word("10 0 0 10", 72, 700, "alpha") +
           word("9 0 0 10", 100, 700, "beta") + word("10 0 0 10", 72, 689, "gamma") +
           word("9 0 0 10", 100, 689, "delta"),
       {{"alpha"}, {"beta"}, {"gamma"}, {"delta"}, {"down the side"}}},
      {"a gap wider than a line between the blocks of a row",
       word("10 0 0 10", 72, 700, "left") + word("9 0 0 10", 72, 689, "below") + word("10 0 0 10", 120, 700, "right") +
           word("9 0 0 10", 120, 689, "under"),
       {{"left"}, {"below"}, {"right"}, {"under"}}},
  };
  for (const Case& c : cases) {
    const Ordered ordered = ReadInOrder(c.content);
    ASSERT_EQ(ordered.shown, c.read.size()) << c.name;
    EXPECT_EQ(ordered.read, c.read) << c.name;
  }
}

}  // namespace

namespace {

TEST_F(PageModelTest, ReadingOrderReadsRunningTextBesideASideBoxColumnByColumn) {
  // Paragraphs on the left, and on the right more paragraphs or a side
  // box's entries whose tops stand off the paragraphs' rows; a blank
  // between the first and second paragraph happens to cross the right
  // column too. The columns read one after the other. The same blank
  // between labels and values that start on shared rows still reads as
  // rows.
  auto block = [](int x, int y, const std::vector<std::string>& lines) {
    std::string content = "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td";
    for (size_t i = 0; i < lines.size(); ++i) content += (i == 0 ? " (" : " 0 -12 Td (") + lines[i] + ") Tj";
    return content + " ET ";
  };
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::vector<std::string>> read;
  };
  const Case cases[] = {
      {"paragraphs beside a side box",
       block(72, 700, {"aaaa bbbb cccc dddd", "eeee ffff gggg hhhh", "iiii jjjj kkkk."}) +
           block(72, 650, {"llll mmmm nnnn oooo", "pppp qqqq rrrr ssss", "tttt uuuu."}) +
           block(320, 705, {"Side one", "value one"}) + block(320, 661, {"Side two", "value two"}),
       {{"aaaa bbbb cccc dddd", "eeee ffff gggg hhhh", "iiii jjjj kkkk."},
        {"llll mmmm nnnn oooo", "pppp qqqq rrrr ssss", "tttt uuuu."},
        {"Side one", "value one"},
        {"Side two", "value two"}}},
      {"two columns of paragraphs",
       block(72, 700, {"aaaa bbbb cccc dddd", "eeee ffff gggg hhhh", "iiii jjjj kkkk."}) +
           block(72, 650, {"llll mmmm nnnn oooo", "pppp qqqq rrrr ssss", "tttt uuuu."}) +
           block(320, 700, {"AAAA BBBB CCCC DDDD", "EEEE FFFF GGGG HHHH", "IIII JJJJ KKKK."}) +
           block(320, 650, {"LLLL MMMM NNNN OOOO", "PPPP QQQQ RRRR SSSS", "TTTT UUUU."}),
       {{"aaaa bbbb cccc dddd", "eeee ffff gggg hhhh", "iiii jjjj kkkk."},
        {"llll mmmm nnnn oooo", "pppp qqqq rrrr ssss", "tttt uuuu."},
        {"AAAA BBBB CCCC DDDD", "EEEE FFFF GGGG HHHH", "IIII JJJJ KKKK."},
        {"LLLL MMMM NNNN OOOO", "PPPP QQQQ RRRR SSSS", "TTTT UUUU."}}},
      // The footer stands under the left column only: the blank above it
      // still parts it from both columns, which read before it.
      {"two columns of paragraphs over a footer",
       block(72, 700, {"aaaa bbbb cccc dddd", "eeee ffff gggg hhhh", "iiii jjjj kkkk."}) +
           block(72, 650, {"llll mmmm nnnn oooo", "pppp qqqq rrrr ssss", "tttt uuuu."}) +
           block(320, 700, {"AAAA BBBB CCCC DDDD", "EEEE FFFF GGGG HHHH", "IIII JJJJ KKKK."}) +
           block(320, 650, {"LLLL MMMM NNNN OOOO", "PPPP QQQQ RRRR SSSS", "TTTT UUUU."}) +
           block(72, 560, {"Page 3"}),
       {{"aaaa bbbb cccc dddd", "eeee ffff gggg hhhh", "iiii jjjj kkkk."},
        {"llll mmmm nnnn oooo", "pppp qqqq rrrr ssss", "tttt uuuu."},
        {"AAAA BBBB CCCC DDDD", "EEEE FFFF GGGG HHHH", "IIII JJJJ KKKK."},
        {"LLLL MMMM NNNN OOOO", "PPPP QQQQ RRRR SSSS", "TTTT UUUU."},
        {"Page 3"}}},
      {"labels and values on shared rows",
       block(72, 700, {"Name:", "Alias:"}) + block(72, 650, {"Address:", "Town:"}) +
           block(320, 700, {"Alice", "Al"}) + block(320, 650, {"1 Long Road", "Leeds"}),
       {{"Name:", "Alias:"}, {"Alice", "Al"}, {"Address:", "Town:"}, {"1 Long Road", "Leeds"}}},
  };
  for (const Case& c : cases) {
    const Ordered ordered = ReadInOrder(c.content);
    ASSERT_EQ(ordered.shown, c.read.size()) << c.name;
    EXPECT_EQ(ordered.read, c.read) << c.name;
  }
}

}  // namespace

namespace {

TEST_F(PageModelTest, ReadingOrderReadsAHeadingOverSeveralColumnsBeforeThem) {
  // Four columns of a timetable, 18 apart, under a heading shown last,
  // which stands on a blank thinner than a third of a line above them.
  // A heading that reaches over a gap between the columns heads them all
  // and reads first, set larger or not (a header row). One that stands
  // over a single column is its head and reads with it.
  auto column = [](int x, const std::string& name) {
    return "BT /F1 10 Tf " + std::to_string(x) + " 700 Td (" + name + " one) Tj 0 -12 Td (" + name +
           " two) Tj 0 -12 Td (" + name + " six) Tj ET ";
  };
  const std::string columns = column(72, "aaaa") + column(130, "bbbb") + column(188, "cccc") + column(246, "dddd");
  auto heading = [](int size, int x, const char* y, const char* text) {
    return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(x) + " " + y + " Td (" + text + ") Tj ET ";
  };
  auto read = [](const char* head, const std::vector<std::vector<std::string>>& after) {
    std::vector<std::vector<std::string>> blocks;
    if (head != nullptr) blocks.push_back({head});
    for (const auto& b : after) blocks.push_back(b);
    return blocks;
  };
  const std::vector<std::string> a = {"aaaa one", "aaaa two", "aaaa six"};
  const std::vector<std::string> b = {"bbbb one", "bbbb two", "bbbb six"};
  const std::vector<std::string> c = {"cccc one", "cccc two", "cccc six"};
  const std::vector<std::string> d = {"dddd one", "dddd two", "dddd six"};
  ExpectReadingOrders({
      {"a larger heading over the middle gap", columns + heading(16, 155, "715.5", "Monday"),
       read("Monday", {a, b, c, d})},
      {"a larger head over one column", columns + heading(16, 190, "715.5", "Hall"),
       read(nullptr, {a, b, {"Hall"}, c, d})},
      {"a header line of the columns' size", columns + heading(10, 160, "713", "Monday:"),
       read("Monday:", {a, b, c, d})},
  });
}

}  // namespace

namespace {

TEST_F(PageModelTest, ReadingOrderReadsAListsMarksWithTheirItems) {
  // Each mark stands a tab stop before its item, too far to join its
  // line, and the marks are shown first. A mark reads with the item it
  // starts, row by row, whatever thin blank parts the rows.
  auto at = [](int x, int y, const char* text) {
    return "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text + ") Tj ET ";
  };
  const char* const bullet = "\\003";  // U+2022
  ExpectReadingOrders({
      {"bullets before items",
       at(72, 700, bullet) + at(72, 688, bullet) + at(96, 700, "first.") + at(96, 688, "a second, longer item."),
       {{"\u2022"}, {"first."}, {"\u2022"}, {"a second, longer item."}}},
      // The line that leads into the list stands clear above it and reaches
      // over the gap after the marks: it reads first, then the rows.
      {"a lead-in line over bullets and items",
       at(72, 712, "Their rights pass:") + at(90, 700, bullet) + at(90, 688, bullet) + at(112, 700, "on.") +
           at(112, 688, "to the one named."),
       {{"Their rights pass:"}, {"\u2022"}, {"on."}, {"\u2022"}, {"to the one named."}}},
  });
}

}  // namespace
