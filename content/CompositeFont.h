#pragma once
// Fonts of the dictionary Subtype "Type0": multi-byte codes decoded through
// the two-byte identity, a predefined CMap or an embedded one into CIDs,
// drawn with the descendant CIDFont's embedded program (CID-keyed or plain
// CFF, TrueType through its CIDToGIDMap), with the descendant's widths and
// vertical metrics.
#include <cstdint>

#include "fonts/CharacterCollection.h"
#include "fonts/CidCodeDecoder.h"
#include "fonts/CodeGlyphTable.h"
#include "fonts/DeviceFont.h"
#include "fonts/ProgramFont.h"
#include "content/ResourceFiles.h"

namespace pdf {
class Document;
}

namespace content {

// The code-mapping object of a composite font: the show-string decoder and
// the descendant's character collection.
class CidEncoding final : public fonts::FontEncoding {
 public:
  explicit CidEncoding(fonts::CidCodeDecoderRef decoder) : decoder_(std::move(decoder)) {}
  bool IsVertical() const override { return decoder_->GetWMode() == 1; }
  uint32_t ByteSize() const override { return decoder_->Size(); }
  fonts::CidCodeDecoder& Decoder() const { return *decoder_; }

  // The descendant's CIDSystemInfo strings (cut to 63 bytes).
  char registry[64] = {};
  char ordering[64] = {};

 private:
  fonts::CidCodeDecoderRef decoder_;
};

class CompositeFont final : public fonts::ProgramFont {
 public:
  using fonts::ProgramFont::ProgramFont;
  ~CompositeFont() override;

  // Reads the font and its descendant: the embedded program, the character
  // collection, the encoding, the metrics and the CIDToGIDMap. Missing or
  // mistyped required entries raise kMalformed; an unknown CMap name or
  // a font without a program is left unusable. Without an embedded
  // program: an external CID font file of the descendant's name, a device
  // font of the collection, or the collection's standard external file
  // (files through `external`; none when it is null).
  void LoadFromDict(pdf::Document& document, ExternalCidFonts* external = nullptr);
  // For a font nothing draws (its dictionary could not be loaded): the
  // codes of its "Encoding" and its descendant's widths when those can be
  // read, so that its text can still be placed; else no encoding at all.
  void KeepCodesOnly(pdf::Document& document);

  bool WritesVertically() const override { return encoding_ != nullptr && encoding_->IsVertical(); }
  // Device fonts' glyphs are UTF-16 units (their collection's Unicode of
  // the CID).
  const uint8_t* NextGlyph(const uint8_t* cursor, const uint8_t* end, runtime::GlyphInfo& out) override;
  bool DrawnByDevice() const override { return deviceFont_; }
  // Device fonts: the glyph drawn by the device, made in `arena` whatever
  // `cached` asks (the device keeps no glyph cache). Other programs: the
  // glyph cache's bitmap, as for simple fonts.
  const runtime::GlyphBitmapRecord* GlyphBitmap(uint32_t glyph, const runtime::Matrix& glyphMatrix, uint32_t phase,
                                                const runtime::IntRect& clip, bool cached,
                                                runtime::ArenaAllocator& arena,
                                                runtime::GlyphBitmapKeep* keep = nullptr) override;

  fonts::Collection CharacterCollectionOf() const { return collection_; }
  // The descendant's Subtype is "CIDFontType2".
  bool IsTrueTypeDescendant() const { return trueTypeDescendant_; }
  bool UsesDeviceFont() const { return deviceFont_; }
  // Drawn by a face made from its descriptor.
  bool UsesSubstituteFace() const { return substitute_ != SubstituteKind::kNone; }
  // The standard external CJK font files of a collection and face, in the
  // order they are looked for (null: none).
  static const char* StandardExternalFont(fonts::Collection collection, bool sans, bool alternative);
  // The decoder, or null for a font left without an encoding.
  fonts::CidCodeDecoder* Decoder() const;

 private:
  // Installs the device font of the collection with its UCS2 map (the
  // font is left unusable when the collection has none).
  void UseDeviceFont(std::string_view registry, std::string_view ordering, bool sans, bool vertical);
  // Without any program of its own: draws the characters its codes stand
  // for (by its ToUnicode map, an identity ToUnicode, else, when
  // `byGlyphNumbers`, by TrueType glyph numbers) with a face made from its
  // descriptor; false when nothing tells the characters.
  bool UseSubstituteFace(pdf::Document& document, const runtime::ObjectHandle& descriptor,
                         const fonts::CidCodeDecoder& codes, bool byGlyphNumbers);
  // The substitute face's glyph for the code of `length` bytes at `code`
  // (CID `cid`); 0 for none.
  uint32_t SubstituteGlyph(const uint8_t* code, uint32_t length, uint32_t cid) const;

  fonts::Collection collection_ = fonts::Collection::kNone;
  bool identity_ = false;
  bool trueTypeDescendant_ = false;
  // The program numbers its glyphs by CID through its charset.
  bool cidKeyedProgram_ = false;
  bool deviceFont_ = false;
  // How a face made from the descriptor finds the character of a code
  // (kNone: the font is not drawn by one).
  enum class SubstituteKind : uint8_t { kNone, kToUnicodeMap, kUnicodeCodes, kMacGlyphOrder };
  SubstituteKind substitute_ = SubstituteKind::kNone;
  // Device fonts: the collection's CID-to-Unicode map (a substitute face:
  // the font's code-to-Unicode map, or none), and the rasterizer of the last glyph
  // matrix.
  fonts::CMapRef unicode_;
  fonts::DeviceGlyphRasterizer* rasterizer_ = nullptr;
  runtime::Matrix rasterizerMatrix_{};
};

}  // namespace content
