/*
 * Writes one line of text per handler call to `log_` through Line, then, for most calls, runs the
 * ContentHandler base so its state keeps moving as playback expects. Fixed operands print through
 * FormatFixed, byte strings through Quoted and matrices through Matrix6. SetFlatness, PaintPath,
 * EndTextClip, DoXObject, PaintImage, DoShading, ShowText, ShowTextArray and EndText write their
 * line without calling the base, and BeginPath writes nothing. MoveText and NextLine hold `inner_`
 * up with Inner while the base runs, and Line drops every line while it is nonzero.
 */
#include "content/LoggingHandler.h"

#include <cstdio>
#include <cstdlib>

#include "content/ExtGState.h"
#include "content/InlineImage.h"

namespace content {

using runtime::Fixed;

namespace {

// Wraps the bytes in parentheses. Printable ASCII other than parentheses and backslash is kept as
// it is; every other byte becomes a backslash and three octal digits, so 0x0A gives \012 and '('
// gives \050, and the parentheses in the output always pair up.
std::string Quoted(const uint8_t* bytes, uint32_t count) {
  std::string text = "(";
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t byte = bytes[i];
    if (byte >= 0x20 && byte < 0x7F && byte != '(' && byte != ')' && byte != '\\') {
      text += static_cast<char>(byte);
    } else {
      // A backslash, three digits and the terminator fit in eight bytes, since a byte never needs
      // more than three octal digits.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
      text += escaped;
    }
  }
  return text + ")";
}

// Holds the handler's "inside a base call" count up for one scope.
struct Inner {
  // The destructor restores the count even when the base call throws, so logging never stays
  // switched off after an error.
  uint32_t& count;
  explicit Inner(uint32_t& c) : count(c) { ++count; }
  ~Inner() { --count; }
};

}  // namespace

LoggingHandler::LoggingHandler(runtime::LibraryContext* owner, const PlaySetup& page,
                               const runtime::ObjectHandle* resources,
                               const ContentSegmentList* segments)
    : ContentHandler(owner, page, 0, resources, segments) {}

// The top 48 bits of the magnitude are the whole part and the low 16 bits the fraction. For
// example, 0x18000 gives whole 1 and fraction (0x8000 * 10000 + 0x8000) >> 16 = 5000, which prints
// as "1.5".
std::string LoggingHandler::FormatFixed(Fixed value) {
  const bool negative = value < 0;
  uint64_t magnitude = runtime::Magnitude(value);
  uint64_t whole = magnitude >> 16;
  // Four decimals, rounded to nearest.
  uint64_t fraction = ((magnitude & 0xFFFF) * 10000 + 0x8000) >> 16;
  // Rounding can reach a full unit. For a magnitude of 0xFFFF the fraction computes to 10000, so
  // the value prints as "1".
  if (fraction == 10000) {
    ++whole;
    fraction = 0;
  }
  // A sign is written only when something nonzero is left after rounding, so -1/65536 prints as
  // "0", not "-0".
  std::string text = negative && (whole != 0 || fraction != 0) ? "-" : "";
  text += std::to_string(whole);
  if (fraction != 0) {
    char digits[8];
    // The fraction lies in 1..9999 here, so %04u keeps its leading zeros: 50 gives "0050", which
    // after trimming is ".005".
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string decimals = digits;
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    text += "." + decimals;
  }
  return text;
}

void LoggingHandler::Line(const std::string& text) {
  if (inner_ != 0) return;
  log_ += text;
  log_ += '\n';
}

static std::string Matrix6(const runtime::Matrix& m) {
  return LoggingHandler::FormatFixed(m.a) + " " + LoggingHandler::FormatFixed(m.b) + " " +
         LoggingHandler::FormatFixed(m.c) + " " + LoggingHandler::FormatFixed(m.d) + " " +
         LoggingHandler::FormatFixed(m.e) + " " + LoggingHandler::FormatFixed(m.f);
}

// Only the entries that Has reports are written, each under its dictionary key and in this fixed
// order. For example, a set holding a line width of 2 and a fill alpha of 0.5 logs "ApplyExtGState
// LW 2 ca 0.5". A font shows as object number, generation, "R" and size; a soft mask shows only as
// its name.
void LoggingHandler::ApplyExtGState(const ExtGState& record) {
  // The set's entries under their dictionary keys, in flag order.
  using Entry = ExtGState;
  // Each flag comes with its own leading space.
  auto flag = [](bool value) { return std::string(value ? " true" : " false"); };
  std::string text = "ApplyExtGState";
  if (record.Has(Entry::kLineWidth)) text += " LW " + FormatFixed(record.lineWidth);
  if (record.Has(Entry::kLineCap)) text += " LC " + std::to_string(record.lineCap);
  if (record.Has(Entry::kLineJoin)) text += " LJ " + std::to_string(record.lineJoin);
  if (record.Has(Entry::kMiterLimit)) text += " ML " + FormatFixed(record.miterLimit);
  if (record.Has(Entry::kDash)) {
    text += " D [";
    for (uint32_t i = 0; i < record.dashCount; ++i) {
      text += (i != 0 ? " " : "") + FormatFixed(record.dashLengths[i]);
    }
    text += "] " + FormatFixed(record.dashPhase);
  }
  if (record.Has(Entry::kAlphaIsShape)) text += " AIS" + flag(record.alphaIsShape);
  if (record.Has(Entry::kFillAlpha)) text += " ca " + FormatFixed(record.fillAlpha);
  if (record.Has(Entry::kStrokeAlpha)) text += " CA " + FormatFixed(record.strokeAlpha);
  if (record.Has(Entry::kFont)) {
    text += " Font " + std::to_string(record.fontObject) + " " +
            std::to_string(record.fontGeneration) + " R " + FormatFixed(record.fontSize);
  }
  if (record.Has(Entry::kTextKnockout)) text += " TK" + flag(record.textKnockout);
  if (record.Has(Entry::kBlendMode)) text += " BM " + std::to_string(record.blendMode);
  if (record.Has(Entry::kStrokeOverprint)) text += " OP" + flag(record.strokeOverprint);
  if (record.Has(Entry::kFillOverprint)) text += " op" + flag(record.fillOverprint);
  if (record.Has(Entry::kIntent)) text += " RI " + std::to_string(record.intent);
  if (record.Has(Entry::kSoftMask)) text += " SMask";
  Line(text);
  ContentHandler::ApplyExtGState(record);
}

void LoggingHandler::SaveState(Span& span, ContentStream& player) {
  Line("SaveState");
  ContentHandler::SaveState(span, player);
}

// This writes the same text as SaveState, so the log does not tell the two apart.
void LoggingHandler::SaveFlatState() {
  Line("SaveState");
  ContentHandler::SaveFlatState();
}

void LoggingHandler::BeginMarkedContent(bool hasMcid, int32_t mcid, int32_t structParents,
                                        const runtime::ObjectHandle* element) {
  std::string text = "BeginMarkedContent";
  if (hasMcid) text += " mcid=" + std::to_string(mcid);
  // The structure part, with StructParents, is written only for a dictionary element. It shows "n
  // R" when the dictionary has a container record, else "direct".
  if (element != nullptr && element->Tag() == runtime::ObjectTag::kDictionary) {
    const runtime::ContainerRecord* record = element->Value().AsDictionary().Record();
    text += " struct=" + std::to_string(structParents) + " element=" +
            (record != nullptr ? std::to_string(record->objectNumber) + " R" : "direct");
  }
  Line(text);
  ContentHandler::BeginMarkedContent(hasMcid, mcid, structParents, element);
}

void LoggingHandler::EndMarkedContent() {
  Line("EndMarkedContent");
  ContentHandler::EndMarkedContent();
}

void LoggingHandler::SetRenderingIntent(uint8_t intent) {
  Line("SetRenderingIntent " + std::to_string(intent));
  ContentHandler::SetRenderingIntent(intent);
}

void LoggingHandler::SetColorSpace(ColorSpaceKind kind, ColorTarget target, std::string_view name) {
  std::string text = std::string("SetColorSpace ") + (target == ColorTarget::kStroke ? "stroke " : "fill ") +
                     std::to_string(static_cast<int>(kind));
  if (!name.empty()) text += " /" + std::string(name);
  Line(text);
  ContentHandler::SetColorSpace(kind, target, name);
}

void LoggingHandler::SetColor(ColorTarget target, std::span<const Fixed> components,
                              std::string_view pattern) {
  std::string text = std::string("SetColor ") + (target == ColorTarget::kStroke ? "stroke" : "fill");
  for (const Fixed component : components) text += " " + FormatFixed(component);
  if (!pattern.empty()) text += " /" + std::string(pattern);
  Line(text);
  ContentHandler::SetColor(target, components, pattern);
}

void LoggingHandler::ConcatMatrix(const runtime::Matrix& m) {
  Line("ConcatMatrix " + Matrix6(m));
  ContentHandler::ConcatMatrix(m);
}

void LoggingHandler::SetLineWidth(Fixed width) {
  Line("SetLineWidth " + FormatFixed(width));
  ContentHandler::SetLineWidth(width);
}

void LoggingHandler::SetLineCap(int32_t cap) {
  Line("SetLineCap " + std::to_string(cap));
  ContentHandler::SetLineCap(cap);
}

void LoggingHandler::SetLineJoin(int32_t join) {
  Line("SetLineJoin " + std::to_string(join));
  ContentHandler::SetLineJoin(join);
}

void LoggingHandler::SetMiterLimit(Fixed limit) {
  Line("SetMiterLimit " + FormatFixed(limit));
  ContentHandler::SetMiterLimit(limit);
}

void LoggingHandler::SetDash(const Fixed* lengths, uint32_t count, Fixed phase) {
  std::string text = "SetDash [";
  for (uint32_t i = 0; i < count; ++i) text += (i != 0 ? " " : "") + FormatFixed(lengths[i]);
  Line(text + "] " + FormatFixed(phase));
  ContentHandler::SetDash(lengths, count, phase);
}

// Logged only; the base does not see the flatness.
void LoggingHandler::SetFlatness(Fixed flatness) { Line("SetFlatness " + FormatFixed(flatness)); }

// Writes nothing; the path appears later in PaintPath's line.
int LoggingHandler::BeginPath(runtime::Rect&, bool) { return 1; }

// The painting flags come first, then each point as "x y" followed by its kind's letter; a close
// point writes only the letter.
void LoggingHandler::PaintPath(ContentStream&, bool pathPresent, const PathPaint& paint,
                               const PathSegments& segments) {
  // Indexed by PointKind, so every kind must be below four.
  static const char kKinds[] = {'m', 'l', 'c', 'h'};
  std::string text = "PaintPath";
  text += paint.stroke ? " stroke" : "";
  // Any rule other than none or nonzero is logged as the even-odd form; clipping follows the same
  // rule.
  if (paint.fillRule != PathHeader::kRuleNone) text += paint.fillRule == PathHeader::kRuleNonZero ? " fill" : " eofill";
  if (paint.clipRule != PathHeader::kRuleNone) text += paint.clipRule == PathHeader::kRuleNonZero ? " clip" : " eoclip";
  if (!pathPresent) text += " absent";
  for (uint32_t i = 0; i < segments.count; ++i) {
    const runtime::PackedPoint& point = segments.points[i];
    const uint8_t kind = point.PointKind();
    text += " ";
    if (kind != runtime::PackedPoint::kClose) {
      text += FormatFixed(point.X()) + " " + FormatFixed(point.Y()) + " ";
    }
    text += kKinds[kind];
  }
  Line(text);
}

void LoggingHandler::EndTextClip() { Line("EndTextClip"); }

void LoggingHandler::PaintForm(std::string_view name, const runtime::Matrix& matrix,
                               const runtime::Rect& box) {
  // The box is not logged.
  Line("PaintForm /" + std::string(name) + " " + Matrix6(matrix));
  ContentHandler::PaintForm(name, matrix, box);
}

void LoggingHandler::DoXObject(std::string_view name) {
  Line("DoXObject /" + std::string(name));
}

// The data size is SampleBytes, rowBytes times height. For example, 3 rows of 12 bytes at width 4
// log "PaintImage 4x3 data=36".
void LoggingHandler::PaintImage(const InlineImage& image, uint32_t) {
  Line("PaintImage " + std::to_string(image.width) + "x" + std::to_string(image.height) +
       " data=" + std::to_string(image.SampleBytes()));
}

void LoggingHandler::DoShading(std::string_view name) { Line("DoShading /" + std::string(name)); }

void LoggingHandler::SetCharSpacing(Fixed spacing) {
  Line("SetCharSpacing " + FormatFixed(spacing));
  ContentHandler::SetCharSpacing(spacing);
}

void LoggingHandler::SetWordSpacing(Fixed spacing) {
  Line("SetWordSpacing " + FormatFixed(spacing));
  ContentHandler::SetWordSpacing(spacing);
}

void LoggingHandler::SetHorizontalScale(Fixed scale) {
  Line("SetHorizontalScale " + FormatFixed(scale));
  ContentHandler::SetHorizontalScale(scale);
}

void LoggingHandler::SetLeading(Fixed leading) {
  Line("SetLeading " + FormatFixed(leading));
  ContentHandler::SetLeading(leading);
}

void LoggingHandler::SetTextRenderMode(int32_t mode) {
  Line("SetTextRenderMode " + std::to_string(mode));
  ContentHandler::SetTextRenderMode(mode);
}

void LoggingHandler::SetTextRise(Fixed rise) {
  Line("SetTextRise " + FormatFixed(rise));
  ContentHandler::SetTextRise(rise);
}

void LoggingHandler::MoveText(Fixed tx, Fixed ty, bool setLeading) {
  Line("MoveText " + FormatFixed(tx) + " " + FormatFixed(ty) + (setLeading ? " leading" : ""));
  // Inner is set after this call's own line, so only the calls that the base makes back on the
  // handler (SetLeading) are dropped.
  Inner inner(inner_);
  ContentHandler::MoveText(tx, ty, setLeading);
}

void LoggingHandler::SetTextMatrix(const runtime::Matrix& m) {
  Line("SetTextMatrix " + Matrix6(m));
  ContentHandler::SetTextMatrix(m);
}

void LoggingHandler::NextLine() {
  Line("NextLine");
  // Keeps the base's MoveText and SetLeading calls out of the log.
  Inner inner(inner_);
  ContentHandler::NextLine();
}

void LoggingHandler::SetFont(std::string_view name, Fixed size) {
  Line("SetFont /" + std::string(name) + " " + FormatFixed(size));
  ContentHandler::SetFont(name, size);
}

void LoggingHandler::ShowText(std::span<const uint8_t> bytes, const runtime::Rect&) {
  // The position is the text matrix's translation as it stands when the call arrives. The bounding
  // box is ignored.
  Line("ShowText " + Quoted(bytes.data(), static_cast<uint32_t>(bytes.size())) + " at " + FormatFixed(TextMatrix().e) + " " +
       FormatFixed(TextMatrix().f));
}

void LoggingHandler::ShowTextArray(std::span<const raster::TextArrayElement> elements, const runtime::Rect&) {
  std::string text = "ShowTextArray [";
  for (const raster::TextArrayElement& element : elements) {
    // Comparing addresses puts a space before every element except the first.
    if (&element != elements.data()) text += " ";
    // Strings print quoted and number adjustments as decimals, in array order.
    text += element.IsString()
                ? Quoted(element.payload.string->Bytes(), element.payload.string->length)
                : FormatFixed(element.payload.adjustment);
  }
  Line(text + "] at " + FormatFixed(TextMatrix().e) + " " + FormatFixed(TextMatrix().f));
}

void LoggingHandler::BeginText(Span& span, ContentStream& player) {
  Line("BeginText");
  ContentHandler::BeginText(span, player);
}

// Logged only; the base EndText is not called.
void LoggingHandler::EndText(Span&, ContentStream&) { Line("EndText"); }

}  // namespace content
