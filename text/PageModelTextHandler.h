#pragma once
// The text handler that builds a page model: it gathers each string's
// characters into the current line, spaces between words, and offers each
// finished line to the layout pass (TextExtract) when a string starts a
// new block and at the end of the page.
#include <cstdint>

#include "text/LinePieces.h"
#include "text/TextHandler.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/containers/ArenaVector.h"

namespace text {

class PageModel;
class TextExtract;

class PageModelTextHandler final : public TextHandler {
 public:
  PageModelTextHandler(TextPage& page, PageModel& model, TextExtract& engine, int32_t pageIndex,
                       uint32_t options);

  void ShowText(std::span<const uint8_t> bytes, const runtime::Rect& box) override;
  void ShowTextArray(std::span<const raster::TextArrayElement> elements, const runtime::Rect& bounds) override;
  // An image's box takes part in the layout as a string does: the text
  // beside, above or below a picture does not read as one block with the
  // text on its other side.
  void DoXObject(std::string_view name) override;
  void PaintImage(const content::InlineImage& image, uint32_t options) override;

  int BeginString(bool isRepeat, bool fontHasUnicode, bool isVisible) override;
  void EndString() override {}
  int BeginGlyphs(const uint8_t* begin, const uint8_t* end, const TextRun& run, bool isLastString,
                  bool startsNewBlock) override;
  void EndGlyphs(bool stopped) override;
  int BeginGlyph(bool isLastGlyph, bool isFirstGlyph) override;
  void EndGlyph() override {}
  void OnChar(uint32_t code, bool isLastChar, bool isFirstChar) override;
  // A wide gap keeps the line when the string lines up with one of the
  // page's link boxes (a link's text set apart on its line); otherwise it
  // ends the line.
  uint32_t ClassifyWideGap() override;
  // A string right after an image box is no small annotation beside it.
  int AllowsRubyTest() override { return imageLast_ ? 0 : 1; }
  bool KeepsPiecesSetBack() const override { return true; }

  // Lays out the last line; the page's text is complete afterwards.
  void Finish();

 private:
  // Offers the finished line to the layout pass.
  void RunPass();
  // Offers the line to the layout pass and starts the next one.
  void StartLine();
  // Classifies the box of an image drawn through the current transform
  // against the line and lets it join the line.
  void AddImageBox();
  // Records the page's link boxes that `box` meets, with the current
  // operation.
  void RecordAnnotationHits(const OrientedBox& box);
  // Puts the line's pieces where they stand, then lets a space stand
  // once between words and not at the line's start.
  void ArrangePieces();
  // Ends the page's text once it has more blocks or strings than the
  // model lays out.
  void CheckLimits();
  template <class Show>
  void NoteFirstText(Show&& show);

  PageModel& model_;
  TextExtract& engine_;
  uint32_t options_;
  uint32_t strings_ = 0;
  uint32_t lineCharStart_ = 0;
  runtime::ArenaAllocator arena_;
  LinePieces pieces_;
  runtime::ArenaVector<uint32_t> scratch_;
  // Whether a string of the current line is shown (not a repeat, not off
  // the page).
  bool lineShown_ = false;
  // The last thing added to the line state was an image box.
  bool imageLast_ = false;
  bool textRecorded_ = false;
  bool finished_ = false;
};

}  // namespace text
