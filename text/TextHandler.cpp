#include "text/TextHandler.h"

#include <algorithm>

#include "text/CharClass.h"
#include "text/TextRun.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/errors/ErrorTrap.h"

namespace text {

namespace {

// The run arena's block size: a run of a few hundred glyphs fits one.
constexpr uint32_t kRunArenaBlock = 8192;

bool RectsMeet(const runtime::Rect& a, const runtime::Rect& b) {
  return a.x0 <= b.x1 && a.y0 <= b.y1 && a.x1 >= b.x0 && a.y1 >= b.y0;
}

// Clears the pointers to the string being processed when it ends, by
// return or by error.
template <class T>
struct PointerReset {
  T*& pointer;
  ~PointerReset() { pointer = nullptr; }
};

}  // namespace

TextHandler::TextHandler(TextPage& page, uint32_t mode, int32_t pageIndex, bool caseFold, bool quoteFold,
                         const content::ContentSegmentList* segments)
    : content::ContentHandler(page.owner, page.info, mode, &page.resources, segments),
      page_(page),
      caseFold_(caseFold),
      quoteFold_(quoteFold),
      runArena_(Owner(), kRunArenaBlock, kRunArenaBlock / 2) {
  position_.page = pageIndex;
  // Text gathered without a part that memory ran short for (a font, a
  // form) would pass for the page's text: running out ends the play.
  SetOutOfMemoryEndsPlay(true);
}

TextHandler::~TextHandler() = default;

int TextHandler::BeginPath(runtime::Rect&, bool) { return 0; }
void TextHandler::PaintPath(content::ContentStream&, bool, const content::PathPaint&, const content::PathSegments&) {}
void TextHandler::DoXObject(std::string_view) {}
void TextHandler::PaintImage(const content::InlineImage&, uint32_t) {}

void TextHandler::RunContent(content::ContentMachine& machine, const content::FormFrame* form) {
  if (FormHidden(form)) return;
  // A form's marked-content sequences end with it, balanced or not: an
  // ActualText left open inside it must not swallow the text after it.
  struct ActualLevels {
    TextHandler& handler;
    uint32_t actual = handler.actualDepth_;
    bool pending = handler.actualPending_;
    ~ActualLevels() {
      handler.actualDepth_ = actual;
      handler.actualPending_ = pending && handler.actualPending_;
    }
  } levels{*this};
  content::ContentHandler::RunContent(machine, form);
}

void TextHandler::EndMarkedContent() {
  const uint32_t depth = OptionalLevels().Depth();
  content::ContentHandler::EndMarkedContent();
  if (depth != 0 && actualDepth_ == depth) {
    actualDepth_ = 0;
    actualPending_ = false;
  }
}

void TextHandler::CloseOpenSequences() {
  actualDepth_ = 0;
  actualPending_ = false;
}

void TextHandler::BeginActualText(const char16_t* text, uint32_t length) {
  // Inside a sequence that has a text of its own, the inner ones are part
  // of what that text replaces.
  const uint32_t depth = OptionalLevels().Depth();
  if (actualDepth_ != 0 || depth == 0) return;
  actualDepth_ = depth;
  actualPending_ = true;
  actualLength_ = std::min(length, kMaxGlyphChars);
  std::copy(text, text + actualLength_, actualText_);
}

void TextHandler::BeforeOperation() {
  content::ContentHandler::BeforeOperation();
  position_.operation = OperationCount();
  position_.string = 0;
  position_.glyph = 0;
  position_.character = 0;
  position_.after = 0;
  charCount_ = 0;
}

template <class Show, class Spoken, class Process>
void TextHandler::ShowRun(Show&& show, Spoken&& spoken, Process&& process) {
  runtime::FontBase& font = State().RequireFont();
  // Held for the whole show: a consumer may change the state.
  runtime::FontHold hold(Owner(), &font);
  // A font that cannot be drawn still gives its text when it measures its
  // codes (its widths and code map survive a missing or broken program)
  // and maps them to Unicode. Other text in it is passed over as the
  // painter passes it over, the text point staying where it is.
  if (!font.isUsable && !font.HasMetrics()) return;
  GlyphCodeResource fallback(font);
  runtime::FontResource* resource = page_.fonts != nullptr ? page_.fonts->ResourceFor(font) : nullptr;
  if (resource == nullptr) resource = &fallback;
  // Inside a sequence with an "ActualText" its text stands for the glyphs,
  // whatever their font maps them to.
  const bool actual = actualDepth_ != 0;
  if (!font.isUsable && !actual && !spoken(*resource)) return;
  runtime::ArenaScope scope(runArena_);
  TextRun run(runArena_, State(), TextMatrix());
  show(run);
  SetTextMatrixAfterShow(run.TextMatrixAfter());
  // Text in optional content that is off is not on the page: it moves the
  // text point, as it does for the painter, and gives no characters.
  if (run.GlyphCount() == 0 || Hidden()) return;
  const bool visible = RectsMeet(run.BoundingBox(), page_.visibleBox);
  const OverprintKey key = OverprintKey::Build(run);
  const bool repeat = OverprintKey::Matches(previousKey_, key);
  const bool fontHasUnicode = actual || resource->HasUnicode(nullptr, nullptr);
  currentRun_ = &run;
  PointerReset<const TextRun> clear{currentRun_};
  if (BeginString(repeat, fontHasUnicode, visible) != 0) process(run, *resource, repeat || !visible);
  EndString();
  previousKey_ = key;
}

void TextHandler::ShowText(std::span<const uint8_t> bytes, const runtime::Rect&) {
  const uint8_t* begin = bytes.data();
  const uint8_t* end = begin + bytes.size();
  ShowRun([&](TextRun& run) { run.ShowString(bytes); },
          [&](runtime::FontResource& resource) { return resource.HasUnicode(begin, end); },
          [&](TextRun& run, runtime::FontResource& resource, bool hidden) {
            ProcessString(begin, end, run.GlyphCount(), 0, resource, true, hidden);
          });
}

void TextHandler::ShowTextArray(std::span<const raster::TextArrayElement> elements, const runtime::Rect&) {
  const uint32_t count = static_cast<uint32_t>(elements.size());
  ShowRun([&](TextRun& run) { run.ShowArray(elements); },
          [&](runtime::FontResource& resource) {
            for (const raster::TextArrayElement& element : elements) {
              if (!element.IsString()) continue;
              const uint8_t* bytes = element.payload.string->Bytes();
              if (resource.HasUnicode(bytes, bytes + element.payload.string->length)) return true;
            }
            return false;
          },
          [&](TextRun& run, runtime::FontResource& resource, bool hidden) {
            uint32_t lastString = count;
            for (uint32_t i = 0; i < count; ++i) {
              if (elements[i].IsString()) lastString = i;
            }
            uint32_t k = 0;
            uint32_t firstGlyph = 0;
            for (uint32_t i = 0; i < count; ++i) {
              const raster::TextArrayElement& element = elements[i];
              if (!element.IsString()) continue;  // the run has rejected other tags
              const uint32_t glyphs = run.StringGlyphCount(k);
              if (k == position_.string) {
                const uint8_t* bytes = element.payload.string->Bytes();
                ProcessString(bytes, bytes + element.payload.string->length, glyphs, firstGlyph, resource,
                              i == lastString, hidden);
              }
              firstGlyph += glyphs;
              ++k;
            }
          });
}

bool TextHandler::StepBackPartsWords(int64_t& gap) const {
  gap = 0;
  if (currentInfo_ == nullptr) return relation_ != kSameWord;
  const LineGap measure = line_.MeasureGap(*currentInfo_, true);
  gap = measure.gap;
  if (relation_ != kSameWord) return true;
  const int64_t height = std::min(measure.lineHeight, measure.stringHeight);
  return currentInfo_->HasNonBlank() && height > 0 && gap > height / 10;
}

bool TextHandler::MeasureStringGap(int64_t& gap, int64_t& height) const {
  const StringTextInfo* info = CurrentInfo();
  if (info == nullptr || !info->HasNonBlank()) return false;
  const LineGap measure = line_.MeasureGap(*info, CurrentStepsBack());
  gap = measure.gap;
  height = std::min(measure.lineHeight, measure.stringHeight);
  return height > 0;
}

bool TextHandler::GapPartsWords() const {
  if (relation_ == kNextWord || relation_ == kWideGap) return true;
  if (relation_ != kSameWord) return false;
  // The same-word test measures the gap in average advances, which the
  // gaps between words themselves, wide capitals or digits stretch: in
  // tightly set text a space's width passes for a kerning step. A gap
  // wider than a tenth of the text's size parts words whatever the
  // advances (a kerning step stays well below it).
  int64_t gap = 0, height = 0;
  return MeasureStringGap(gap, height) && gap > height / 10;
}

bool TextHandler::GlyphSpacedApart() {
  // The spacing every glyph of the show gets (text tracked out, its words
  // parted by spaces) is no gap between words: only what a glyph gets
  // beyond it counts. CJK text parts no words with spaces, so its spacing
  // is left alone.
  const TextRun* run = currentRun_;
  const StringTextInfo* info = currentInfo_;
  if (run == nullptr || info == nullptr || info->box.IsEmpty() || (info->scripts & StringTextInfo::kCjk) != 0) {
    return false;
  }
  // A string's first glyph: the same-word test measured from where the
  // glyph before it ended with its spacing; measured from where its own
  // advance ended, the spacing may part the words (text justified by
  // character spacing that the array's offsets pull back).
  if (position_.glyph == 0 && (relation_ != kSameWord || CurrentGlyphIndex() == 0)) return false;
  const int64_t room = info->box.Height() / 10;
  const int64_t spacing = run->SpacingBefore(CurrentGlyphIndex());
  if (spacing <= room) return false;
  if (run != trackedRun_ || position_.operation != trackedOperation_ || position_.string != trackedString_) {
    trackedRun_ = run;
    trackedOperation_ = position_.operation;
    trackedString_ = position_.string;
    // Spacing of a third of the text's height or more sets glyphs apart
    // (pieces of a formula placed by it), not a word's letters.
    const int64_t least = run->LeastSpacing();
    tracking_ = least > 0 && least < info->box.Height() / 3 ? least : 0;
  }
  return spacing - tracking_ > room;
}

void TextHandler::ProcessString(const uint8_t* begin, const uint8_t* end, uint32_t glyphCount, uint32_t firstGlyph,
                                runtime::FontResource& font, bool isLastString, bool repeatOrInvisible) {
  const StringTextInfo info =
      StringTextInfo::Build(begin, end, glyphCount, firstGlyph, font, *currentRun_, repeatOrInvisible);
  currentInfo_ = &info;
  stringFirstGlyph_ = firstGlyph;
  hidden_ = repeatOrInvisible;
  PointerReset<const StringTextInfo> clear{currentInfo_};
  const bool stepBackAllowed = KeepsPiecesSetBack();
  bool measuredBack = false;
  uint32_t relation = line_.Classify(info, position_, AllowsRubyTest() != 0, stepBackAllowed, &measuredBack);
  if (relation == kWideGap) relation = ClassifyWideGap();
  // A large initial (a drop cap) goes on into the line beside it: the
  // string continues its word, and the line starts anew at the string, so
  // that the initial's height is no measure of the paragraph's lines.
  joinsInitial_ = line_.JoinsLargeInitial(info);
  if (joinsInitial_) {
    relation = kSameWord;
    measuredBack = false;
  }
  relation_ = relation;
  const bool joins = relation == kSameWord || relation == kNextWord || relation == kWideGap;
  const bool blankInPlace = relation == kInPlace && !info.HasNonBlank() && !info.box.IsEmpty();
  stepsBack_ = measuredBack && (joins || blankInPlace);
  partsWords_ = GapPartsWords();
  const bool startsNewBlock = relation == kFirstText || relation == kNewBlock;
  const bool deliver = BeginGlyphs(begin, end, *currentRun_, isLastString, startsNewBlock) != 0;
  if (relation == kNewBlock || joinsInitial_) {
    line_.Reset();
    relation = line_.Classify(info, position_, AllowsRubyTest() != 0, stepBackAllowed);
    if (relation == kNewBlock) runtime::ThrowRuntime(runtime::kOverflow);
  }
  line_.Update(info, position_, relation, stepsBack_);
  if (deliver) {
    const uint8_t* cursor = begin;
    for (uint32_t taken = 0; cursor < end && taken < glyphCount; ++taken) {
      const bool isFirst = startsNewBlock && position_.glyph == 0;
      const bool isLast = isLastString && taken + 1 == glyphCount;
      runtime::ErrorTrap trap(Owner());
      if (!trap.Run([&] { cursor = ProcessGlyph(cursor, end, font, isLast, isFirst); })) {
        if (trap.HoldsRecord() && trap.Held().Is(runtime::kTextExtractDomain, 0)) EndGlyphs(true);
        trap.Rethrow();
      }
    }
  }
  EndGlyphs(false);
  stepsBack_ = false;
  joinsInitial_ = false;
  partsWords_ = false;
  position_.glyph = 0;
  position_.character = 0;
  charCount_ = 0;
  ++position_.string;
}

bool TextHandler::GlyphTakesNoRoom() const {
  if (currentRun_ == nullptr || currentInfo_ == nullptr || currentInfo_->box.IsEmpty()) return false;
  const uint32_t index = CurrentGlyphIndex();
  if (index >= currentRun_->GlyphCount()) return false;
  const PlacedGlyph& glyph = currentRun_->Glyph(index);
  const double dx = static_cast<double>(glyph.end.x) - glyph.start.x;
  const double dy = static_cast<double>(glyph.end.y) - glyph.start.y;
  const double room = static_cast<double>(currentInfo_->box.Height()) / 10;
  return dx * dx + dy * dy < room * room;
}

const uint8_t* TextHandler::ProcessGlyph(const uint8_t* cursor, const uint8_t* end, runtime::FontResource& font,
                                         bool isLastGlyph, bool isFirstGlyph) {
  runtime::DecodedChar decoded;
  const uint8_t* next = font.NextChar(&decoded, cursor, end);
  // A decoder that stalls or runs past the string ends the string.
  if (next <= cursor || next > end) next = end;
  if (BeginGlyph(isLastGlyph, isFirstGlyph) != 0) {
    uint32_t chars[kMaxGlyphChars];
    uint32_t count = 0;
    bool tooMany = false;
    const bool takesNoRoom = actualDepth_ == 0 && GlyphTakesNoRoom();
    auto take = [&](uint32_t code) {
      // A space that moves the text on by nothing parts no words on the
      // page (a font without a width for it, and no word spacing).
      if (takesNoRoom && !CharClass::IsNonBlank(code)) return;
      FoldedChars folded;
      KanaFold(folded, code, caseFold_, quoteFold_, false);
      for (uint32_t i = 0; i < folded.count; ++i) {
        if (count == kMaxGlyphChars) {
          tooMany = true;
          return;
        }
        chars[count++] = folded.chars[i];
      }
    };
    if (actualDepth_ == 0) {
      ForEachCodePoint(decoded, take);
    } else if (actualPending_) {
      actualPending_ = false;
      runtime::DecodedChar actual;
      actual.unitsBegin = actualText_;
      actual.unitsEnd = actualText_ + actualLength_;
      ForEachCodePoint(actual, take);
    }
    if (tooMany) runtime::ThrowRuntime(runtime::kOverflow);
    charCount_ = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
      OnChar(chars[i], isLastGlyph && i + 1 == count, isFirstGlyph && i == 0);
      ++position_.character;
    }
  }
  EndGlyph();
  ++position_.glyph;
  position_.character = 0;
  charCount_ = 0;
  return next;
}

}  // namespace text
