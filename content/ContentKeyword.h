#pragma once
// The keywords of content streams: the operators, and the object keywords
// the same lexer meets among the operands.
#include <cstdint>
#include <optional>
#include <string_view>

namespace content {

enum class ContentKeyword : uint8_t {
  kSave, kRestore, kConcat, kLineWidth, kLineCap, kLineJoin, kMiterLimit, kDash, kIntent,
  kFlatness, kExtGState, kMove, kLine, kCurve, kCurveV, kCurveY, kClose, kRectangle, kClip,
  kClipEvenOdd, kStroke, kCloseStroke, kFill, kFillEvenOdd, kFillStroke, kFillStrokeEvenOdd,
  kCloseFillStroke, kCloseFillStrokeEvenOdd, kEndPath, kStrokeSpace, kFillSpace, kStrokeColor,
  kStrokeColorN, kFillColor, kFillColorN, kStrokeGray, kFillGray, kStrokeRgb, kFillRgb,
  kStrokeCmyk, kFillCmyk, kShading, kDo, kBeginImage, kImageData, kBeginText, kEndText,
  kCharSpacing, kWordSpacing, kScale, kLeading, kFont, kRenderMode, kRise, kMoveText,
  kMoveTextLeading, kTextMatrix, kNextLine, kShow, kShowArray, kShowNextLine, kShowSpaced,
  kBeginMarked, kBeginMarkedProperties, kMarkPoint, kMarkPointProperties, kEndMarked,
  kBeginCompatibility, kEndCompatibility, kGlyphWidth, kGlyphWidthBox, kTrue, kFalse, kNull,
  kObj, kIgnored,
};

// The keyword spelt `keyword`; none for a word the content syntax lacks.
std::optional<ContentKeyword> FindContentKeyword(std::string_view keyword);

}  // namespace content
