// The text of a page's annotation appearances (filled form fields, free
// text): the text drivers read what the painter shows of them after the
// page's content, under the matrix that puts each appearance onto its
// rectangle, and nothing of hidden ones, of links or of a broken one.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text/PageModel.h"
#include "text/ReadingOrder.h"
#include "text/TextSearch.h"
#include "tests/text/TextTestSupport.h"
#include "tests/support/RaisedCode.h"
#include "tests/support/SmallPdfFile.h"

namespace {

// A label at the top, a footer below, and the page's annotations.
const char kFieldPage[] = "BT /F1 10 Tf 72 700 Td (Name:) Tj 0 -200 Td (Footer) Tj ET";

std::string FieldAppearance(const std::string& box, const std::string& text) {
  return testsupport::StreamBody("/Type /XObject /Subtype /Form /BBox " + box +
                                     " /Resources << /Font << /F1 10 0 R >> >>",
                                 "/Tx BMC BT /F1 10 Tf 0 2 Td (" + text + ") Tj ET EMC");
}

const std::vector<std::pair<uint32_t, std::string>>& FieldAnnotations() {
  static const std::vector<std::pair<uint32_t, std::string>> objects = {
      // A filled text field: its 100 x 10 box onto a 200 x 20 rectangle, so
      // its value stands at y 604, between the label and the footer.
      {100, "<< /Type /Annot /Subtype /Widget /FT /Tx /V (Jane Public) /Rect [72 600 272 620] /AP << /N 110 0 R >> >>"},
      // Hidden, and not viewed.
      {101, "<< /Type /Annot /Subtype /Widget /F 2 /Rect [72 650 272 660] /AP << /N 111 0 R >> >>"},
      {102, "<< /Type /Annot /Subtype /FreeText /F 32 /Rect [72 640 272 650] /AP << /N 112 0 R >> >>"},
      // A link whose appearance shows text: the link's text is the page's.
      {103, "<< /Type /Annot /Subtype /Link /Rect [72 630 272 640] /AP << /N 113 0 R >> >>"},
      // An appearance without a box fails; the annotation after it plays.
      {104, "<< /Type /Annot /Subtype /FreeText /Rect [72 620 272 630] /AP << /N 114 0 R >> >>"},
      {105, "<< /Type /Annot /Subtype /FreeText /Rect [72 550 172 560] /AP << /N 115 0 R >> >>"},
      // A check box shows the appearance of its state.
      {106, "<< /Type /Annot /Subtype /Widget /FT /Btn /AS /On /Rect [72 450 172 460] "
            "/AP << /N << /Off 116 0 R /On 117 0 R >> >> >>"},
      {110, FieldAppearance("[0 0 100 10]", "Jane Public")},
      {111, FieldAppearance("[0 0 200 10]", "Secret")},
      {112, FieldAppearance("[0 0 200 10]", "Unseen")},
      {113, FieldAppearance("[0 0 200 10]", "LinkText")},
      {114, testsupport::StreamBody("/Type /XObject /Subtype /Form /Resources << /Font << /F1 10 0 R >> >>",
                                    "BT /F1 10 Tf (Broken) Tj ET")},
      {115, FieldAppearance("[0 0 100 10]", "Later")},
      {116, FieldAppearance("[0 0 100 10]", "Unchecked")},
      {117, FieldAppearance("[0 0 100 10]", "Checked")},
  };
  return objects;
}

const char kFieldAnnots[] = "/Annots [100 0 R 101 0 R 102 0 R 103 0 R 104 0 R 105 0 R 106 0 R]";

using AnnotationTextTest = texttest::StubFontsTest;

// The model's lines in the order its blocks hold them.
std::vector<std::string> BlockLines(const text::PageModel& model) {
  std::vector<std::string> out;
  for (const text::TextBlockRecord& block : model.Blocks()) {
    for (uint32_t i = block.firstLine; i < block.firstLine + block.lineCount; ++i) {
      const text::TextLineRecord& line = model.Lines()[i];
      std::string text;
      for (uint32_t k = line.firstChar; k < line.firstChar + line.charCount; ++k) {
        texttest::AppendUtf8(text, model.Chars()[k]);
      }
      out.push_back(text);
    }
  }
  return out;
}

TEST_F(AnnotationTextTest, ShownAppearancesReadWhereTheyStandAfterThePagesText) {
  texttest::TextDocument document(&context_, {kFieldPage}, kFieldAnnots, FieldAnnotations());
  text::PageModel model(&context_);
  // The broken appearance costs neither the page's text nor an error.
  model.Build(document.Document(), 0, &fonts_, &fonts_);
  // Played: the page's own text first, then the annotations in their order.
  EXPECT_EQ(BlockLines(model), (std::vector<std::string>{"Name:", "Footer", "Jane Public", "Later", "Checked"}));
  // Read: each where its rectangle puts it on the page.
  text::ReadingOrder::Apply(model);
  EXPECT_EQ(BlockLines(model), (std::vector<std::string>{"Name:", "Jane Public", "Later", "Footer", "Checked"}));
}

TEST_F(AnnotationTextTest, APageWhoseContentFailsStillReadsItsAnnotations) {
  // The content's error is reported after the annotations have played, as
  // the painter draws them over what a failed page drew.
  const std::string broken = std::string(kFieldPage) + " BT /F1 10 Tf 72 300 Td (After) Tj ET <zz> Tj";
  texttest::TextDocument document(&context_, {broken}, kFieldAnnots, FieldAnnotations());
  text::PageModel model(&context_);
  EXPECT_TRUE(testsupport::RaisedCode([&] { model.Build(document.Document(), 0, &fonts_, &fonts_); }).has_value());
  EXPECT_EQ(BlockLines(model),
            (std::vector<std::string>{"Name:", "Footer", "After", "Jane Public", "Later", "Checked"}));
}

TEST_F(AnnotationTextTest, SearchFindsAFieldsValueAndNothingHidden) {
  texttest::TextDocument document(&context_, {kFieldPage}, kFieldAnnots, FieldAnnotations());
  // The operation of the found text's first character, or -1.
  auto find = [&](const std::u16string& text) -> int64_t {
    text::TextSearch search(&context_, nullptr, {}, text.data(), text.data() + text.size(), false, 0, 0, 0, 0);
    runtime::TextRange range;
    if (!search.SearchPage(document.Document(), 0, &fonts_, &fonts_, range)) return -1;
    return range.start.operation;
  };
  const int64_t footer = find(u"footer");
  const int64_t value = find(u"jane public");
  ASSERT_GT(footer, 0);
  // After the page's text, so that a search goes on from it into the
  // annotations.
  EXPECT_GT(value, footer);
  EXPECT_GT(find(u"checked"), value);
  const std::pair<const char*, std::u16string> absent[] = {
      {"hidden", u"secret"}, {"not viewed", u"unseen"}, {"link", u"linktext"}, {"broken", u"broken"},
      {"other state", u"unchecked"}};
  for (const auto& [name, text] : absent) EXPECT_EQ(find(text), -1) << name;
}

}  // namespace
