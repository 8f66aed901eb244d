/*
 * Connects one page's text extraction to a text job's client. ShowText and ShowTextArray play a
 * show only when its position lies in the client's range, or when it is the range's first
 * operation, which they first move to the range's starting string and glyph. While a show plays,
 * each consumer call goes to the client with the current position, and glyphs outside the range
 * are refused. After a show, once the next operation lies past the range's end, the job is paused.
 * Paths, XObjects and images outside hidden optional content, and text clip ends, are also
 * reported to the client.
 */
#include "text/TextForwardingHandler.h"

#include "text/TextJob.h"
#include "runtime/objects/Dictionary.h"

namespace text {

namespace {

// Inclusive at both ends: a position equal to range.start or range.end counts as inside.
bool Contains(const runtime::TextRange& range, const runtime::TextPosition& position) {
  return !runtime::TextPosition::Less(position, range.start) && !runtime::TextPosition::Greater(position, range.end);
}

}  // namespace

TextForwardingHandler::TextForwardingHandler(TextPage& page, int32_t pageIndex, TextJob& job)
    : TextHandler(page, job.Option(), pageIndex, false, false), job_(job) {}

// Tests against range_, the copy that ShowInRange stored for the current show.
bool TextForwardingHandler::InRange() const { return Contains(range_, Position()); }

template <class Show>
void TextForwardingHandler::ShowInRange(Show&& show, bool isArray) {
  // With no range from the client, no show is played and the job is never paused from here.
  const runtime::TextRange* wanted = job_.Client().Range();
  if (wanted == nullptr) return;
  range_ = *wanted;
  runtime::TextPosition& position = MutablePosition();
  if (Contains(range_, position)) {
    show();
  } else if (position.operation == range_.start.operation) {
    // The range's first operation: start it at the range's string and
    // glyph.
    if (isArray && position.string < range_.start.string) {
      // Only arrays have strings past 0; TextHandler's array loop processes only the string whose
      // index matches position.string, so the strings before the range's are skipped.
      position.string = range_.start.string;
      position.glyph = 0;
      position.character = 0;
      position.after = 0;
    }
    if (position.glyph < range_.start.glyph) {
      position.glyph = range_.start.glyph;
      position.character = 0;
      position.after = 0;
    }
    show();
  }
  // For example, with a range ending in operation 5, after operation 5 this position is in
  // operation 6, which is greater, so the job pauses at the position reached.
  runtime::TextPosition next;
  next.page = Position().page;
  next.operation = Position().operation + 1;
  if (runtime::TextPosition::Greater(next, range_.end)) job_.PauseAtRangeEnd(Position());
}

void TextForwardingHandler::ShowText(std::span<const uint8_t> bytes, const runtime::Rect& box) {
  ShowInRange([&] { TextHandler::ShowText(bytes, box); }, false);
}

void TextForwardingHandler::ShowTextArray(std::span<const raster::TextArrayElement> elements, const runtime::Rect& bounds) {
  ShowInRange([&] { TextHandler::ShowTextArray(elements, bounds); }, true);
}

// Paths and images in optional content that is off are left out, as the
// painter leaves them out.
void TextForwardingHandler::PaintPath(content::ContentStream&, bool, const content::PathPaint&, const content::PathSegments&) {
  if (!Hidden()) job_.Client().PaintPath(Position());
}

// Forwarded even inside hidden content, unlike paths and images.
void TextForwardingHandler::EndTextClip() { job_.Client().PaintPath(Position()); }

void TextForwardingHandler::DoXObject(std::string_view name) {
  if (Hidden()) return;
  const runtime::ObjectHandle object = content::FindNamedResource(State().resources, "XObject", name);
  // Only a dictionary's OC entry is tested; other objects are forwarded.
  if (object.Tag() == runtime::ObjectTag::kDictionary && !ShowsOptional(runtime::Dictionary::Get(object, "OC"))) return;
  job_.Client().DoXObject(Position(), name);
}

void TextForwardingHandler::PaintImage(const content::InlineImage&, uint32_t) {
  if (!Hidden()) job_.Client().PaintImage(Position());
}

// The client decides whether the string is processed; the range is tested later, per string and
// per glyph.
int TextForwardingHandler::BeginString(bool isRepeat, bool fontHasUnicode, bool isVisible) {
  return job_.Client().BeginString(Position(), isRepeat, fontHasUnicode, isVisible);
}

void TextForwardingHandler::EndString() { job_.Client().EndString(Position()); }

int TextForwardingHandler::BeginGlyphs(const uint8_t*, const uint8_t*, const TextRun& run, bool isLastString,
                                       bool startsNewBlock) {
  // Returning 0 stops delivery of an out-of-range string's glyphs, though TextHandler still
  // updates its line state with that string.
  if (!InRange()) return 0;
  return job_.Client().BeginGlyphs(Position(), run, isLastString, startsNewBlock);
}

void TextForwardingHandler::EndGlyphs(bool stopped) { job_.Client().EndGlyphs(Position(), stopped); }

int TextForwardingHandler::BeginGlyph(bool isLastGlyph, bool isFirstGlyph) {
  if (!InRange()) return 0;
  return job_.Client().BeginGlyph(Position(), isLastGlyph, isFirstGlyph);
}

void TextForwardingHandler::EndGlyph() { job_.Client().EndGlyph(Position()); }

void TextForwardingHandler::OnChar(uint32_t code, bool isLastChar, bool isFirstChar) {
  job_.Client().OnChar(Position(), code, isLastChar, isFirstChar);
}

uint32_t TextForwardingHandler::ClassifyWideGap() { return job_.Client().ClassifyWideGap(); }

int TextForwardingHandler::AllowsRubyTest() { return job_.Client().AllowsRubyTest(); }

bool TextForwardingHandler::KeepsPiecesSetBack() const { return job_.Client().KeepsPiecesSetBack(); }

}  // namespace text
