/*
 * Builds the 256-entry code-to-Unicode maps of one-byte fonts. A caller fills a values array from
 * an encoding table or glyph names, adjusts it with ApplyDifferences, and passes it to New, which
 * copies it. ApplyDifferences can also record multi-unit texts in a LongCodeTexts, whose block is
 * allocated only when the first such text arrives. The map then owns that block. NextChar decodes
 * one byte at a time, giving a code's long text when it has one and its single value otherwise.
 */
#include "fonts/SimpleCodeMap.h"

#include <algorithm>
#include <cstring>

#include "fonts/GlyphList.h"
#include "resources/UnicodeTables.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/TransientBlocks.h"

namespace fonts {

// "StandardEncoding" is not among these names, so it gives null.
const uint16_t* StandardEncodingByName(std::string_view name) {
  if (name == "MacRomanEncoding") return resources::kMacRomanEncodingUnicode;
  if (name == "WinAnsiEncoding") return resources::kWinAnsiEncodingUnicode;
  if (name == "MacExpertEncoding") return resources::kMacExpertEncodingUnicode;
  return nullptr;
}

LongCodeTexts::~LongCodeTexts() {
  if (block_ != nullptr) context_->memory.Free(block_);
}

void LongCodeTexts::Set(uint8_t code, const char16_t* units, uint32_t count) {
  if (count < 2) {
    // Clearing a code needs no block, so codes without long texts never allocate one.
    if (block_ != nullptr) block_->length[code] = 0;
    return;
  }
  if (block_ == nullptr) {
    block_ = static_cast<Block*>(runtime::AllocOrThrow(context_, sizeof(Block)));
    // Zeroed lengths make every other code's text empty.
    std::memset(block_->length, 0, sizeof(block_->length));
  }
  // Texts longer than kGlyphNameUnits are cut to that many units.
  count = std::min(count, kGlyphNameUnits);
  std::copy(units, units + count, block_->units[code]);
  block_->length[code] = static_cast<uint8_t>(count);
}

SimpleCodeMap::SimpleCodeMap(const uint16_t* values, bool real, LongCodeTexts&& longTexts)
    : real_(real), longTexts_(std::move(longTexts)) {
  // The values are copied, so the caller's array can be temporary. The long texts are moved,
  // leaving the caller's object with no block to free.
  std::memcpy(values_, values, sizeof(values_));
}

SimpleCodeMap* SimpleCodeMap::New(runtime::LibraryContext* context, const uint16_t* values,
                                  bool real) {
  return New(context, values, real, LongCodeTexts(context));
}

SimpleCodeMap* SimpleCodeMap::New(runtime::LibraryContext* context, const uint16_t* values, bool real,
                                  LongCodeTexts&& longTexts) {
  return runtime::NewObject<SimpleCodeMap>(context, values, real, std::move(longTexts));
}

SimpleCodeMap* SimpleCodeMap::FromGlyphNames(runtime::LibraryContext* context,
                                             const char* const* names) {
  uint16_t values[256];
  for (int code = 0; code < 256; ++code) {
    // A code with no name maps to 0.
    values[code] = names[code] != nullptr ? GlyphNameUnicode(names[code]) : 0;
  }
  return New(context, values, true);
}

void SimpleCodeMap::ApplyDifferences(uint16_t (&values)[256], const runtime::ObjectHandle& differences,
                                     bool namesAreKeys, UnlistedName (*unlisted)[256],
                                     LongCodeTexts* longTexts) {
  if (unlisted != nullptr) {
    // The readings are reset first, so only names from this array are recorded.
    for (UnlistedName& name : *unlisted) name = UnlistedName{};
  }
  const uint32_t count = runtime::Array::Count(differences);
  // Codes outside 0..255 (negative ones too) take no names until an
  // integer brings the code back.
  int64_t code = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const runtime::ObjectHandle element = runtime::Array::Get(differences, i);
    if (element.Tag() == runtime::ObjectTag::kInteger) {
      // A new integer sets the position even when the previous code was out of range.
      code = element->AsInteger();
    } else if (element.Tag() == runtime::ObjectTag::kName) {
      if (code >= 0 && code < 256) {
        const std::string_view name = element->AsName().View();
        char16_t units[kGlyphNameUnits];
        const uint32_t count = GlyphNameText(name, units);
        // One character, or a ligature with a form of its own; otherwise
        // the text's first unit stands for it where one value must do.
        uint16_t value = GlyphTextUnicode(units, count);
        // A text of several units with no single value is stored as its first unit. The whole text
        // goes to longTexts.
        const bool longText = value == 0 && count > 1;
        if (longText) value = units[0];
        // With namesAreKeys, a name the glyph list does not know keeps the code's base value and
        // any long text it already had.
        if (value != 0 || !namesAreKeys || name == ".notdef") {
          values[code] = value;
          // A count of 0 removes a long text set for this code by an earlier name.
          if (longTexts != nullptr) longTexts->Set(static_cast<uint8_t>(code), units, longText ? count : 0);
        }
        if (unlisted != nullptr) {
          (*unlisted)[code] = value == 0 && name != ".notdef" ? UnlistedName::Read(name) : UnlistedName{};
        }
        // Only in-range names advance the code, so after an out-of-range integer, names are
        // dropped until the next integer.
        ++code;
      }
    } else {
      // Any element other than an integer or a name, such as a string, raises a malformed-object
      // error.
      runtime::ThrowMalformed();
    }
  }
}

SimpleCodeMap* SimpleCodeMap::Fallback(runtime::LibraryContext* context) {
  uint16_t values[256];
  for (int code = 0; code < 256; ++code) values[code] = static_cast<uint16_t>(code);
  // Identical to Identity except that it is marked as no real mapping.
  return New(context, values, false);
}

SimpleCodeMap* SimpleCodeMap::Identity(runtime::LibraryContext* context) {
  uint16_t values[256];
  for (int code = 0; code < 256; ++code) values[code] = static_cast<uint16_t>(code);
  return New(context, values, true);
}

const uint8_t* SimpleCodeMap::NextChar(runtime::DecodedChar* out, const uint8_t* cursor,
                                       const uint8_t* end) {
  *out = runtime::DecodedChar{};
  // At the end, an empty character is returned and the cursor does not move.
  if (cursor >= end) return cursor;
  // A code's long text takes precedence over its single value.
  if (const std::u16string_view text = longTexts_.At(*cursor); !text.empty()) {
    SetDecodedUnits(out, text.data(), text.data() + text.size());
  } else {
    out->codePoint = values_[*cursor];
  }
  return cursor + 1;
}

}  // namespace fonts
