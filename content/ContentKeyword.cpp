#include "content/ContentKeyword.h"

#include <algorithm>
#include <iterator>

namespace content {

namespace {

struct ContentKeywordEntry {
  std::string_view keyword;
  ContentKeyword op;
};

template <size_t N>
constexpr bool KeywordsSorted(const ContentKeywordEntry (&keywords)[N]) {
  for (size_t i = 1; i < N; ++i) {
    if (!(keywords[i - 1].keyword < keywords[i].keyword)) return false;
  }
  return true;
}

}  // namespace

std::optional<ContentKeyword> FindContentKeyword(std::string_view keyword) {
  using enum ContentKeyword;
  // Sorted by keyword for the binary search.
  static constexpr ContentKeywordEntry kKeywords[] = {
      {"\"", kShowSpaced}, {"'", kShowNextLine}, {"B", kFillStroke},
      {"B*", kFillStrokeEvenOdd}, {"BDC", kBeginMarkedProperties},
      {"BI", kBeginImage}, {"BMC", kBeginMarked}, {"BT", kBeginText},
      {"BX", kBeginCompatibility}, {"CS", kStrokeSpace}, {"DP", kMarkPointProperties},
      {"Do", kDo}, {"EMC", kEndMarked}, {"ET", kEndText},
      {"EX", kEndCompatibility}, {"F", kFill}, {"G", kStrokeGray},
      {"ID", kImageData}, {"J", kLineCap}, {"K", kStrokeCmyk},
      {"M", kMiterLimit}, {"MP", kMarkPoint}, {"Q", kRestore},
      {"R", kIgnored}, {"RG", kStrokeRgb}, {"S", kStroke}, {"SC", kStrokeColor},
      {"SCN", kStrokeColorN}, {"T*", kNextLine}, {"TD", kMoveTextLeading},
      {"TJ", kShowArray}, {"TL", kLeading}, {"Tc", kCharSpacing},
      {"Td", kMoveText}, {"Tf", kFont}, {"Tj", kShow}, {"Tm", kTextMatrix},
      {"Tr", kRenderMode}, {"Ts", kRise}, {"Tw", kWordSpacing}, {"Tz", kScale},
      {"W", kClip}, {"W*", kClipEvenOdd}, {"b", kCloseFillStroke},
      {"b*", kCloseFillStrokeEvenOdd}, {"c", kCurve}, {"cm", kConcat},
      {"cs", kFillSpace}, {"d", kDash}, {"d0", kGlyphWidth},
      {"d1", kGlyphWidthBox}, {"endobj", kIgnored}, {"f", kFill},
      {"f*", kFillEvenOdd}, {"false", kFalse}, {"g", kFillGray},
      {"gs", kExtGState}, {"h", kClose}, {"i", kFlatness}, {"j", kLineJoin},
      {"k", kFillCmyk}, {"l", kLine}, {"m", kMove}, {"n", kEndPath},
      {"null", kNull}, {"obj", kObj}, {"q", kSave}, {"re", kRectangle},
      {"rg", kFillRgb}, {"ri", kIntent}, {"s", kCloseStroke},
      {"sc", kFillColor}, {"scn", kFillColorN}, {"sh", kShading},
      {"trailer", kIgnored}, {"true", kTrue}, {"v", kCurveV}, {"w", kLineWidth},
      {"y", kCurveY},
  };
  static_assert(KeywordsSorted(kKeywords), "the keyword table must stay sorted for the binary search");

  const ContentKeywordEntry* end = std::end(kKeywords);
  const ContentKeywordEntry* found =
      std::lower_bound(std::begin(kKeywords), end, keyword,
                       [](const ContentKeywordEntry& entry, std::string_view key) {
                         return entry.keyword < key;
                       });
  if (found == end || found->keyword != keyword) return std::nullopt;
  return found->op;
}

}  // namespace content
