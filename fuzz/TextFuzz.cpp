// A page's content stream on hostile bytes, read as text the way the
// text tool and the viewer's search read it: the page model built and put
// into reading order (or kept in drawn order), its lines walked as UTF-16,
// the page searched for a word (typed, or cut from the page's own text so
// that matches happen), the document searched by the viewer's search job,
// the page's shown angle taken from the model cache, a selection
// collected and outlined, and the page reflowed into a column.
//
// The page around the input has a font whose ToUnicode map gives
// right-to-left letters, surrogate pairs, a lone surrogate and several
// characters for one code; a composite font with a two-byte map; a Type 3
// font; marked-content properties with ActualText; an optional content
// group that is off; forms that draw each other; a text field widget
// whose appearance is drawn into the page's text; and two links, one with
// its rectangle given right to left.
//
// Byte 0 chooses the options: page rotation (bits 0-1), drawn order (2),
// match case (3), whole word (4), backwards (5), the widget's appearance
// being the input too (6), a search word cut from the page's text (7).
// Byte 1 chooses the search word and the reflow column's width (bits
// 0-3), the selection's mode and where its points fall (bits 4-5), the
// viewer's limits on the page model (bit 6) and the view's rotation
// (bit 7). The rest is the content
// stream, at most 64 KiB. Every step must end in a result or an error
// record, within the context's memory ceiling; the search job shows at
// most kMaxMatches matches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/PageModel.h"
#include "text/PageText.h"
#include "text/ReadingOrder.h"
#include "text/ReflowPage.h"
#include "text/TextSearch.h"
#include "text/Utf16.h"
#include "content/DocumentFontSource.h"
#include "text/DocumentTextFontSource.h"
#include "fuzz/FuzzDocument.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/errors/ErrorTrap.h"
#include "tests/support/SmallPdfFile.h"
#include "tools/probe/TextCommand.h"
#include "viewer/SearchJob.h"

namespace {

using testsupport::StreamBody;

// Search words: plain, a ligature's letters, right-to-left letters, a
// surrogate pair, a lone surrogate, a soft hyphen alone, case folding.
const std::u16string kWords[] = {
    u"x",      u"fi",     u"Hello", u"\u05D0\u05D1", u"\u0627\u0661", u"\U0001D400",
    u"\xD835", u"\u00AD", u"SS",    u"\u00DF",       u"value a",      u"\u05D0 \U0001D400",
};

const char kSimpleMap[] =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "1 begincodespacerange <00> <FF> endcodespacerange\n"
    "9 beginbfchar\n"
    "<41> <05D0>\n<42> <05D1>\n<43> <0627>\n<44> <0661>\n<45> <D835DC00>\n"
    "<46> <00660069>\n<47> <00AD>\n<48> <D800>\n<49> <0020>\n"
    "endbfchar\n"
    "2 beginbfrange\n<61> <7A> <0061>\n<30> <39> [<0660> <D835DC01> <05D2> <0031> <00200020>]\n"
    "endbfrange\nendcmap CMapName currentdict /CMap defineresource pop end end";

const char kWideMap[] =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
    "3 beginbfchar\n<0001> <D83DDE00>\n<0002> <05D3>\n<0003> <FEFF>\nendbfchar\n"
    "1 beginbfrange\n<0100> <01FF> <05D0>\nendbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end";

const char kWidgetText[] = "/Tx BMC BT /F1 10 Tf 2 4 Td (Field value) Tj ET EMC";

std::string PageFile(const std::string& content, int rotate, bool widgetIsInput) {
  return testsupport::SmallPdfFile({
      // 1
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [12 0 R 13 0 R] /D << /OFF [12 0 R] >> >> "
      "/AcroForm << /Fields [14 0 R] /DA (/F1 0 Tf 0 g) >> >>",
      // 2
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      // 3
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [10 10 600 780] /Rotate " +
          std::to_string(rotate) + " /Resources 4 0 R /Contents 5 0 R /Annots [14 0 R 16 0 R 20 0 R 21 0 R] >>",
      // 4
      "<< /Font << /F1 6 0 R /F2 7 0 R /F3 9 0 R >> /XObject << /Fm0 10 0 R /Fm1 11 0 R >>"
      " /Properties << /A0 << /ActualText (Hello) >> /A1 << /ActualText <FEFF05D005D1> >>"
      " /A2 << /ActualText <FEFFD835DC00D800> >> /A3 << /ActualText () >> /Off 12 0 R /On 13 0 R"
      " /M0 << /Type /OCMD /OCGs [12 0 R 13 0 R] /P /AllOn >> >> >>",
      // 5
      StreamBody("", content),
      // 6
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 8 0 R >>",
      // 7
      "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /ToUnicode 19 0 R"
      " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica"
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600"
      " /W [1 [500 700] 256 511 400] >>] >>",
      // 8
      StreamBody("", kSimpleMap),
      // 9
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
      " /CharProcs << /a 18 0 R /b 18 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >>"
      " /FirstChar 97 /LastChar 98 /Widths [600 600] /Resources 4 0 R /ToUnicode 8 0 R >>",
      // 10
      StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 4 0 R",
                 "/Span << /ActualText (Form) >> BDC BT /F1 9 Tf 50 50 Td (ABab) Tj ET EMC /Fm1 Do"),
      // 11
      StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC 12 0 R /Resources 4 0 R",
                 "BT /F2 9 Tf 60 60 Td <000100020103> Tj ET /Fm0 Do"),
      // 12
      "<< /Type /OCG /Name (Off) >>",
      // 13
      "<< /Type /OCG /Name (On) >>",
      // 14
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Field value) /Ff 4096"
      " /DA (/F1 10 Tf 0 g) /Rect [72 400 300 420] /AP << /N 15 0 R >> /P 3 0 R >>",
      // 15
      StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 228 20] /Resources 4 0 R",
                 widgetIsInput ? content : std::string(kWidgetText)),
      // 16
      "<< /Type /Annot /Subtype /FreeText /OC 12 0 R /Rect [72 300 300 320] /AP << /N 17 0 R >> >>",
      // 17
      StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 228 20] /Resources 4 0 R",
                 "BT /F3 10 Tf 2 4 Td (abab) Tj ET"),
      // 18
      StreamBody("", "600 0 0 0 500 700 d1 0 0 500 700 re f"),
      // 19
      StreamBody("", kWideMap),
      // 20
      "<< /Type /Annot /Subtype /Link /Rect [60 640 400 720] /Border [0 0 0] /A << /S /URI /URI (http://a) >> >>",
      // 21
      "<< /Type /Annot /Subtype /Link /Rect [500 40 70 30] /QuadPoints [70 40 500 40 500 30 70 30] /Dest [3 0 R /XYZ 0 0 0] >>",
  });
}

// Aborts when the model's records point outside what it holds: a reader
// of the model indexes its characters and lines by them unchecked.
void CheckModel(const text::PageModel& model) {
  const auto& chars = model.Chars();
  const auto& lines = model.Lines();
  for (const text::TextBlockRecord& block : model.Blocks()) {
    if (block.firstLine > lines.Size() || block.lineCount > lines.Size() - block.firstLine) std::abort();
  }
  for (const text::TextLineRecord& line : lines) {
    if (line.firstChar > chars.Size() || line.charCount > chars.Size() - line.firstChar) std::abort();
  }
}

// The model's text in block and line order, as the text tool writes it.
std::u16string ModelText(const text::PageModel& model) {
  std::u16string out;
  const auto& chars = model.Chars();
  const auto& lines = model.Lines();
  for (const text::TextBlockRecord& block : model.Blocks()) {
    for (uint32_t i = block.firstLine; i < block.firstLine + block.lineCount; ++i) {
      const text::TextLineRecord& line = lines[i];
      for (uint32_t k = line.firstChar; k < line.firstChar + line.charCount; ++k) probe::AppendUtf16(out, chars[k]);
      out += u'\n';
    }
  }
  return out;
}

// Walks the text code point by code point; every step must move forwards
// and stay inside it.
void WalkUtf16(const std::u16string& text) {
  const char16_t* at = text.data();
  const char16_t* end = at + text.size();
  while (at < end) {
    (void)text::Utf16::CodePointAt(at, end);
    const char16_t* next = text::Utf16::Advance(at, end);
    if (next <= at || next > end) std::abort();
    at = next;
  }
}

// Matches the viewer would show; the search stops after a bounded number.
class CountingListener final : public viewer::SearchListener {
 public:
  bool AskResumeFromStart() override { return false; }
  bool AskResumeFromEnd() override { return false; }
  void ShowMatch(const runtime::TextRange&) override { ++matches; }
  uint32_t matches = 0;
};

// Each match plays the page again from its start, as the viewer's next
// match does.
constexpr uint32_t kMaxMatches = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  const uint8_t options = data[0];
  const uint8_t wordChoice = data[1];
  const std::string content(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string file = PageFile(content, 90 * (options & 3), (options & 0x40) != 0);
  fuzzing::WithDocument(
      reinterpret_cast<const uint8_t*>(file.data()), file.size(),
      [&](runtime::LibraryContext* context, pdf::Document& document) {
        content::DocumentFontSource fonts(document);
        text::DocumentTextFontSource unicode(document);

        // The text tool: the model, in reading order unless drawn order is
        // asked for; text gathered before an error is still read.
        std::u16string text;
        {
          text::PageModel model(context);
          const bool drawnOrder = (options & 4) != 0;
          const uint32_t limits = (wordChoice & 0x40) != 0 ? 0 : text::PageModel::kNoLimits;
          runtime::CatchAllExceptCancel(context, [&] {
            model.Build(document, 0, &fonts, &unicode,
                        limits | (drawnOrder ? text::PageModel::kDrawnOrder : 0));
          });
          CheckModel(model);
          runtime::CatchAllExceptCancel(context, [&] {
            if (!drawnOrder) text::ReadingOrder::Apply(model);
            model.SetTextRotation();
          });
          CheckModel(model);
          text = ModelText(model);
          WalkUtf16(text);
        }

        // The search word: typed, or cut from the page's text.
        std::u16string word = kWords[(wordChoice & 0x0F) % std::size(kWords)];
        if ((options & 0x80) != 0 && !text.empty()) {
          const size_t start = (wordChoice * 7u) % text.size();
          word = text.substr(start, 1 + wordChoice % 5);
        }
        WalkUtf16(word);

        // The page searched from its start, as the search consumer sees it.
        runtime::CatchAllExceptCancel(context, [&] {
          text::TextSearch search(context, nullptr, runtime::TextPosition{}, word.data(),
                                     word.data() + word.size(), (options & 8) != 0, (options & 0x10) != 0, 0, 0, 0);
          runtime::TextRange found;
          search.SearchPage(document, 0, &fonts, &unicode, found);
        });

        // The viewer's search job over the document, match by match.
        runtime::CatchAllExceptCancel(context, [&] {
          viewer::SearchOptions searchOptions;
          searchOptions.matchCase = (options & 8) != 0;
          searchOptions.wholeWord = (options & 0x10) != 0;
          searchOptions.backwards = (options & 0x20) != 0;
          const runtime::TextPosition start =
              searchOptions.backwards ? viewer::SearchJob::DocumentEnd(1) : runtime::TextPosition{};
          viewer::SearchJob job(context, document, &fonts, &unicode, start, word.data(),
                                static_cast<uint32_t>(word.size()), searchOptions);
          CountingListener listener;
          while (listener.matches < kMaxMatches && job.Resume(listener)) {
          }
        });

        // The angle the viewer shows the page at, its model from the
        // document's cache.
        runtime::CatchAllExceptCancel(context, [&] {
          text::PageModelBuilder builder(&fonts, &unicode);
          const pdf::PageModelKey key{0, 0, 0};
          text::EffectiveRotation(document, key, 90 * (options & 3), (wordChoice & 0x80) != 0 ? 270 : 0, 0,
                                     true, builder);
        });

        // A selection over the whole page, or between two points, and its
        // outline.
        runtime::CatchAllExceptCancel(context, [&] {
          text::SelectionQuery query;
          query.startRect = runtime::Rect{runtime::kFixedLowest, runtime::kFixedLowest, runtime::kFixedMax,
                                          runtime::kFixedMax};
          query.endRect = query.startRect;
          const int32_t mode = (wordChoice >> 4) & 3;
          query.startMode = static_cast<uint32_t>(mode);
          query.endMode = static_cast<uint32_t>(mode);
          if (mode == 2) {
            query.pointAPage = 0;
            query.pointA = runtime::FixedPoint{runtime::FixedFromInt(72), runtime::FixedFromInt(700)};
            query.pointBPage = 0;
            query.pointB = runtime::FixedPoint{runtime::FixedFromInt(400), runtime::FixedFromInt(100)};
          }
          const runtime::Optional<runtime::TextRange> range =
              text::PageText::CollectPages(context, document, &fonts, &unicode, query, mode);
          if (!range.HasValue()) return;
          runtime::ArenaAllocator arena(context, 4096, 1024);
          text::TextOutline outline(arena, 16);
          text::PageText::ExtractPage(context, document, &fonts, &unicode, 0, *range, outline);
        });

        // The page reflowed into a narrow or a wide column, as the viewer's
        // reflow mode shows it, and its lines read back; the model keeps
        // what was placed before an error.
        runtime::CatchAllExceptCancel(context, [&] {
          const int32_t width = 40 + 30 * (wordChoice & 0x0F);
          text::ReflowPage page(context, document, 0, &fonts, &unicode, runtime::FixedFromInt(width),
                                   runtime::FixedFromInt(400));
          runtime::CatchAllExceptCancel(
              context, [&] { page.Build(text::ReflowPage::PageStyle(runtime::FixedFromInt(10))); });
          const text::ReflowModel& model = page.Model();
          for (const text::TextLine& line : model.TextLines()) {
            if (line.first > model.Text().Size() || line.count > model.Text().Size() - line.first) std::abort();
          }
          runtime::FixedPoint at;
          model.FindGlyph(0, 0, at);
        });
      });
  return 0;
}
