#pragma once
// The code-to-Unicode map of a simple font (one byte per code): 256
// values taken from a named encoding, the font's Differences or its
// program's glyph names; or the fallback (each code itself, marked as no
// real mapping).
#include <cstdint>
#include <string_view>
#include <utility>

#include "fonts/GlyphList.h"
#include "fonts/UnicodeMap.h"
#include "fonts/UnlistedGlyphNames.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/objects/ObjectHandle.h"

namespace fonts {

// The texts of more than one UTF-16 unit that some codes' glyph names
// spell (a ligature with no single character, a character beyond the
// basic plane), by code. Few fonts have any: the block is taken from the
// context at the first and freed with its owner.
class LongCodeTexts {
 public:
  explicit LongCodeTexts(runtime::LibraryContext* context) : context_(context) {}
  ~LongCodeTexts();
  LongCodeTexts(LongCodeTexts&& other) noexcept : context_(other.context_), block_(other.block_) {
    other.block_ = nullptr;
  }
  LongCodeTexts(const LongCodeTexts&) = delete;
  LongCodeTexts& operator=(const LongCodeTexts&) = delete;
  LongCodeTexts& operator=(LongCodeTexts&&) = delete;

  // Gives `code` the text `units` (`count` of them, two or more), or takes
  // its text away (`count` below two).
  void Set(uint8_t code, const char16_t* units, uint32_t count);
  // The text of `code`: empty when it has none.
  std::u16string_view At(uint8_t code) const {
    if (block_ == nullptr) return {};
    return {block_->units[code], block_->length[code]};
  }
  uint32_t ByteSize() const { return block_ != nullptr ? sizeof(Block) : 0; }

 private:
  struct Block {
    uint8_t length[256];
    char16_t units[256][kGlyphNameUnits];
  };
  runtime::LibraryContext* context_;
  Block* block_ = nullptr;
};

class SimpleCodeMap final : public UnicodeMap {
 public:
  // The object's size as the cache counts it.
  static constexpr uint32_t kByteSize = 524;

  // A copy of `values` (256 of them); codes with a text in `longTexts`
  // give that text instead of their value.
  static SimpleCodeMap* New(runtime::LibraryContext* context, const uint16_t* values, bool real);
  static SimpleCodeMap* New(runtime::LibraryContext* context, const uint16_t* values, bool real,
                            LongCodeTexts&& longTexts);
  // Each code's value from its glyph name (null: none) through the glyph
  // list.
  static SimpleCodeMap* FromGlyphNames(runtime::LibraryContext* context,
                                       const char* const* names);
  // Applies a Differences array to `values`, which hold the base: an
  // integer sets the current code, a name stores its value there (codes 0
  // to 255 only) and moves on; any other element raises kMalformed. With
  // `namesAreKeys`, a name the glyph list does not know (other than
  // ".notdef") leaves the code's base value: a Type 3 font's names only
  // key its procedures (/square, /a97), so they say nothing of the
  // character. When `unlisted` is given, each code whose last name the
  // glyph list does not know (".notdef" aside) gets that name's reading
  // there; the others are left not present. A name whose text is longer
  // than one unit stores its first unit in `values` and, when `longTexts`
  // is given, the whole text there.
  static void ApplyDifferences(uint16_t (&values)[256], const runtime::ObjectHandle& differences,
                               bool namesAreKeys, UnlistedName (*unlisted)[256] = nullptr,
                               LongCodeTexts* longTexts = nullptr);
  // Each code itself, marked as no real mapping.
  static SimpleCodeMap* Fallback(runtime::LibraryContext* context);
  // Each code itself as a real mapping (symbolic TrueType fonts).
  static SimpleCodeMap* Identity(runtime::LibraryContext* context);

  SimpleCodeMap(const uint16_t* values, bool real, LongCodeTexts&& longTexts);

  const uint8_t* NextChar(runtime::DecodedChar* out, const uint8_t* cursor,
                          const uint8_t* end) override;
  uint32_t ByteSize() const override { return kByteSize + longTexts_.ByteSize(); }
  bool IsReal() const override { return real_; }
  uint16_t ValueOf(uint8_t code) const { return values_[code]; }

 private:
  uint16_t values_[256];
  bool real_;
  LongCodeTexts longTexts_;
};

// The Unicode table of "MacRomanEncoding", "WinAnsiEncoding" or
// "MacExpertEncoding" (compared exactly); null for any other name.
const uint16_t* StandardEncodingByName(std::string_view name);

}  // namespace fonts
