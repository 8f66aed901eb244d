#pragma once
// A font whose glyphs come from a glyph source (an embedded or built-in
// font program). It keeps the font dictionary, the code-mapping object and
// a counted reference to the program.
#include <cstdint>

#include "fonts/CodeGlyphTable.h"
#include "fonts/FontProgram.h"
#include "fonts/SizedGlyphSource.h"
#include "runtime/objects/CountedRef.h"
#include "runtime/objects/FontBase.h"
#include "runtime/objects/ObjectHandle.h"

namespace fonts {

class ProgramFont : public runtime::FontBase {
 public:
  // The byte size of the font object itself, an accounting figure.
  static constexpr uint32_t kOwnSize = 104;
  // A glyph number with this bit stands for the character in its low 16
  // bits, drawn through the device's font: a letter the substitute face
  // does not have (Central European, Cyrillic, Greek) still shows.
  static constexpr uint32_t kDeviceGlyph = 0x40000000u;
  static bool IsDeviceGlyph(uint32_t glyph) { return (glyph & kDeviceGlyph) != 0; }
  // The device glyph of a character; 0 for none, a control code or a
  // character beyond 16 bits.
  static uint32_t DeviceGlyphOf(uint32_t unicode);

  ProgramFont(runtime::LibraryContext* context, runtime::ObjectHandle dict);
  ~ProgramFont() override;

  bool DrawsAsGraphics() const override { return false; }
  uint32_t MemorySize() const override;
  runtime::Rect GetFontBBox() const override;
  void GetExtentLine(runtime::FixedPoint* top, runtime::FixedPoint* bottom,
                     const runtime::Matrix& matrix) const override;
  const uint8_t* NextGlyph(const uint8_t* cursor, const uint8_t* end,
                           runtime::GlyphInfo& out) override;
  // A font with a code-mapping object measures its codes even when no
  // program draws them.
  bool HasMetrics() const override { return encoding_ != nullptr; }
  // Glyph shapes for painting, from the program: the font box stands for
  // every glyph's box; bitmaps come from the program's glyph cache.
  runtime::Rect GlyphBox(uint32_t glyph) override;
  // The font's box serves every glyph; a Type 3 font's glyphs have their own.
  bool SharesOneGlyphBox() const override { return !IsType3(); }
  bool GlyphOutline(uint32_t glyph, const runtime::Matrix& matrix,
                    runtime::ArenaVector<runtime::FixedPoint>& out) override;
  const runtime::GlyphBitmapRecord* GlyphBitmap(uint32_t glyph, const runtime::Matrix& glyphMatrix, uint32_t phase,
                                                const runtime::IntRect& clip, bool cached,
                                                runtime::ArenaAllocator& arena,
                                                runtime::GlyphBitmapKeep* keep = nullptr) override;

  bool HoldsEvictableEntries() const override;
  runtime::CountedRef<FontProgram>& Program() { return program_; }
  FontProgram* ProgramOrNull() const { return program_.Get(); }
  const runtime::ObjectHandle& Dict() const { return dict_; }
  runtime::LibraryContext* Context() const { return context_; }
  // The code-mapping object; the font owns it.
  FontEncoding* Encoding() const { return encoding_; }
  void SetEncoding(FontEncoding* encoding);
  // The table of a simple font, or null.
  CodeGlyphTable* Table() const { return table_; }
  // Installs a fresh, zeroed code table as the encoding and returns it.
  CodeGlyphTable& InstallCodeTable();

  // Set for an external CID font program shared through a resource cache:
  // it is not counted in this font's size.
  bool programIsShared = false;
  // Whether the device's font draws this font's device glyphs bold, so
  // that a bold word keeps its weight across letters the substitute lacks.
  bool deviceBold = false;

 protected:
  runtime::LibraryContext* context_;
  runtime::ObjectHandle dict_;
  runtime::CountedRef<FontProgram> program_;
  FontEncoding* encoding_ = nullptr;
  CodeGlyphTable* table_ = nullptr;

 private:
  // The sized source of the last matrix bitmaps were asked for, held (one
  // count) so that the next glyph at that size finds it at once. It is
  // replaced when any thread asks for another size: a paint's records are
  // kept alive by its own arena's hold, not by this.
  SizedGlyphSource* sized_ = nullptr;
  runtime::Matrix sizedMatrix_;
  void DropSizedSource();
  // A device glyph's coverage, drawn by the device's Latin font.
  const runtime::GlyphBitmapRecord* DeviceGlyphBitmap(uint16_t unit, const runtime::Matrix& linear,
                                                      const runtime::IntRect& clip, runtime::ArenaAllocator& arena);
};

}  // namespace fonts
