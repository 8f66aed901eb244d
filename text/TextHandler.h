#pragma once
// The content handler that turns a page's text-showing operations into
// characters with positions and layout relations instead of pixels. Every
// shown string is measured, compared with the line before it (same word,
// next word, wide gap, new block, ruby) and then handed glyph by glyph,
// mapped to Unicode and folded, to the subclass's consumer operations.
// A consumer that has what it needs stops the page by throwing
// ("TextExtract", 0), which ContentStream::RunCatchingTextExtractStop
// swallows.
#include <cstdint>

#include "content/ContentHandler.h"
#include "text/OverprintKey.h"
#include "text/TextExtractState.h"
#include "text/TextFontSource.h"
#include "text/TextPage.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/objects/TextPosition.h"

namespace text {

class TextRun;

class TextHandler : public content::ContentHandler {
 public:
  // Characters one glyph may yield at most.
  static constexpr uint32_t kMaxGlyphChars = 255;

  TextHandler(TextPage& page, uint32_t mode, int32_t pageIndex, bool caseFold, bool quoteFold,
              const content::ContentSegmentList* segments = nullptr);
  ~TextHandler() override;

  // ---- ContentHandler ----
  int BeginPath(runtime::Rect& bounds, bool stroke) override;
  void PaintPath(content::ContentStream& player, bool pathPresent, const content::PathPaint& paint,
                 const content::PathSegments& segments) override;
  void EndTextClip() override {}
  void DoXObject(std::string_view name) override;
  void PaintImage(const content::InlineImage& image, uint32_t options) override;
  void DoShading(std::string_view) override {}
  void EndMarkedContent() override;
  void BeginActualText(const char16_t* text, uint32_t length) override;
  void CloseOpenSequences() override;
  void ShowText(std::span<const uint8_t> bytes, const runtime::Rect& box) override;
  void ShowTextArray(std::span<const raster::TextArrayElement> elements, const runtime::Rect& bounds) override;
  void BeforeOperation() override;
  content::PathCacheSlot* GetPathCacheSlot() override { return nullptr; }
  void OnBeginText() override {}
  void EndText(content::Span&, content::ContentStream&) override {}
  // A form in optional content that is off gives no text.
  void RunContent(content::ContentMachine& machine, const content::FormFrame* form = nullptr) override;

  // ---- Consumer operations ----
  // Non-zero: process the string.
  virtual int BeginString(bool isRepeat, bool fontHasUnicode, bool isVisible) = 0;
  // After every string that yielded glyphs, whatever BeginString answered.
  virtual void EndString() = 0;
  // Non-zero: deliver the string's glyphs.
  virtual int BeginGlyphs(const uint8_t* begin, const uint8_t* end, const TextRun& run, bool isLastString,
                          bool startsNewBlock) = 0;
  // 1 when a stop passes through the glyph loop, else 0.
  virtual void EndGlyphs(bool stopped) = 0;
  virtual int BeginGlyph(bool isLastGlyph, bool isFirstGlyph) = 0;
  virtual void EndGlyph() = 0;
  virtual void OnChar(uint32_t code, bool isLastChar, bool isFirstChar) = 0;
  // The relation to use when the gap test finds a wide gap.
  virtual uint32_t ClassifyWideGap() = 0;
  virtual int AllowsRubyTest() = 0;
  // Whether a piece of right-to-left text drawn left of the string before
  // it (TextExtractState::StepsBack) stays on its line: a handler that
  // says yes puts the line's pieces where they stand before reading it.
  // Others see such a piece start a new block.
  virtual bool KeepsPiecesSetBack() const { return false; }

  const runtime::TextPosition& Position() const { return position_; }
  const TextExtractState& LineState() const { return line_; }
  TextExtractState& LineState() { return line_; }
  // The relation of the string being processed to the line before it.
  uint32_t CurrentRelation() const { return relation_; }
  // The string being processed stays on the line, set left of the piece
  // before it. A blank string that does (kInPlace) stands for no space:
  // the gap between the pieces on either side of it parts their words.
  bool CurrentStepsBack() const { return stepsBack_; }
  // For a string that steps back: whether a space parts it from the piece
  // it is set before (a word gap, or within a word a gap of more than a
  // tenth of the line's height), with the gap's length (negative when the
  // two overlap).
  bool StepBackPartsWords(int64_t& gap) const;
  // The current string's gap from the line's last printed glyph, with
  // the text's height; false when there is nothing to measure. Only
  // before the line has taken the string (in BeginGlyphs).
  bool MeasureStringGap(int64_t& gap, int64_t& height) const;
  // Whether the string being processed begins a new word of its line: a
  // word gap, or a gap the same-word test took for kerning that is wider
  // than a tenth of the text's size. Measured before the line takes the
  // string, so it holds while its glyphs are delivered.
  bool CurrentPartsWords() const { return partsWords_; }
  // Whether letter spacing wider than a tenth of the text's size parts the
  // glyph being delivered from the one before it, as a gap between strings
  // would (words set apart by character spacing that the array's offsets
  // pull back inside them).
  bool GlyphSpacedApart();
  // The string being processed goes on from a large initial that stood
  // alone on its line: the initial is the start of the string's line.
  bool CurrentJoinsInitial() const { return joinsInitial_; }
  // The string being processed and its measures (null outside a string).
  const TextRun* CurrentRun() const { return currentRun_; }
  const StringTextInfo* CurrentInfo() const { return currentInfo_; }
  // The string being processed is a repeat or lies outside the page.
  bool CurrentStringHidden() const { return hidden_; }
  // The run index of the glyph being delivered.
  uint32_t CurrentGlyphIndex() const { return stringFirstGlyph_ + position_.glyph; }
  TextPage& Page() { return page_; }

 protected:
  // The position, for handlers that start a show part way into it.
  runtime::TextPosition& MutablePosition() { return position_; }
  // Measures and classifies one string and delivers its glyphs.
  void ProcessString(const uint8_t* begin, const uint8_t* end, uint32_t glyphCount, uint32_t firstGlyph,
                     runtime::FontResource& font, bool isLastString, bool repeatOrInvisible);

 private:
  const uint8_t* ProcessGlyph(const uint8_t* cursor, const uint8_t* end, runtime::FontResource& font,
                              bool isLastGlyph, bool isFirstGlyph);
  // The glyph being delivered moves the text point by less than a tenth
  // of the string's height.
  bool GlyphTakesNoRoom() const;
  bool GapPartsWords() const;
  // The show's common part: measures the run, asks BeginString, runs
  // `process` when it said yes, and always ends with EndString. `spoken`
  // tells whether any string of the show maps to Unicode in a resource.
  template <class Show, class Spoken, class Process>
  void ShowRun(Show&& show, Spoken&& spoken, Process&& process);

  TextPage& page_;
  TextExtractState line_;
  runtime::TextPosition position_;
  uint8_t charCount_ = 0;
  bool caseFold_;
  bool quoteFold_;
  uint32_t relation_ = kFirstText;
  bool stepsBack_ = false;
  bool joinsInitial_ = false;
  bool partsWords_ = false;
  // The tracking of the string last measured by GlyphSpacedApart.
  const TextRun* trackedRun_ = nullptr;
  uint32_t trackedOperation_ = 0;
  uint32_t trackedString_ = 0;
  int64_t tracking_ = 0;
  const TextRun* currentRun_ = nullptr;
  const StringTextInfo* currentInfo_ = nullptr;
  uint32_t stringFirstGlyph_ = 0;
  bool hidden_ = false;
  OverprintKey previousKey_;
  // The marked-content depth (the base's count of sequences open) of the
  // one whose "ActualText" stands for the glyphs inside it (0: none). Its
  // text goes out with the first glyph shown inside; the others give none.
  uint32_t actualDepth_ = 0;
  bool actualPending_ = false;
  uint32_t actualLength_ = 0;
  char16_t actualText_[kMaxGlyphChars];
  // Each show's run lives here until the show ends.
  runtime::ArenaAllocator runArena_;
};

}  // namespace text
