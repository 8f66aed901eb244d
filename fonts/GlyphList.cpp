#include "fonts/GlyphList.h"

#include "resources/UnicodeTables.h"

namespace fonts {
namespace {

// The value of `digits` hexadecimal digits, or -1.
int64_t HexValue(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

bool IsSurrogate(int64_t value) { return value >= 0xD800 && value <= 0xDFFF; }

// The list's value of `name`; 0 when the list does not know it.
uint16_t ListedUnicode(std::string_view name) {
  uint32_t low = 0;
  uint32_t high = resources::kGlyphListCount;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const int order = name.compare(resources::kGlyphListNames[middle]);
    if (order == 0) return resources::kGlyphListValues[middle];
    if (order < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return 0;
}

// Appends units to a text of at most kGlyphNameUnits; what does not fit
// is left out whole (never half a surrogate pair).
struct UnitText {
  char16_t (&units)[kGlyphNameUnits];
  uint32_t count = 0;

  void Append(uint32_t value) {
    if (value > 0xFFFF) {
      if (count + 2 > kGlyphNameUnits) return;
      value -= 0x10000;
      units[count++] = static_cast<char16_t>(0xD800 + (value >> 10));
      units[count++] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else if (count < kGlyphNameUnits) {
      units[count++] = static_cast<char16_t>(value);
    }
  }
};

// The text of one component of a name (no "_" in it): the list's value,
// "uni" with groups of four digits (each a value of the basic plane
// outside the surrogates), or "u" with four to six digits (any value but
// a surrogate). A component that spells nothing appends nothing.
void AppendComponent(std::string_view component, UnitText& text) {
  if (const uint16_t listed = ListedUnicode(component); listed != 0) {
    text.Append(listed);
    return;
  }
  if (component.size() >= 7 && (component.size() - 3) % 4 == 0 && component.substr(0, 3) == "uni") {
    // All groups or none: a name with one bad group is no such name.
    for (size_t at = 3; at < component.size(); at += 4) {
      const int64_t value = HexValue(component.substr(at, 4));
      if (value <= 0 || IsSurrogate(value)) return;
    }
    for (size_t at = 3; at < component.size(); at += 4) {
      text.Append(static_cast<uint32_t>(HexValue(component.substr(at, 4))));
    }
    return;
  }
  if (component.size() >= 5 && component.size() <= 7 && component[0] == 'u') {
    const int64_t value = HexValue(component.substr(1));
    if (value > 0 && value <= 0x10FFFF && !IsSurrogate(value)) text.Append(static_cast<uint32_t>(value));
  }
}

// The presentation form of a Latin ligature spelled by `units`, or 0.
uint16_t LatinLigature(const char16_t* units, uint32_t count) {
  const std::u16string_view text(units, count);
  static constexpr struct {
    std::u16string_view letters;
    uint16_t form;
  } kLigatures[] = {{u"ff", 0xFB00}, {u"fi", 0xFB01}, {u"fl", 0xFB02},
                    {u"ffi", 0xFB03}, {u"ffl", 0xFB04}, {u"st", 0xFB06}};
  for (const auto& ligature : kLigatures) {
    if (text == ligature.letters) return ligature.form;
  }
  return 0;
}

}  // namespace

uint32_t GlyphNameText(std::string_view name, char16_t (&units)[kGlyphNameUnits]) {
  // A suffix after a period names a variant of the same character
  // ("one.os", "a.sc", "f_i.alt"); ".notdef" and its like keep theirs.
  const size_t period = name.find('.');
  if (period != std::string_view::npos && period != 0) name = name.substr(0, period);
  UnitText text{units};
  if (const uint16_t listed = ListedUnicode(name); listed != 0) {
    text.Append(listed);
    return text.count;
  }
  // A ligature: the text of each component in turn.
  while (true) {
    const size_t underscore = name.find('_');
    AppendComponent(name.substr(0, underscore), text);
    if (underscore == std::string_view::npos) break;
    name.remove_prefix(underscore + 1);
  }
  return text.count;
}

uint16_t GlyphTextUnicode(const char16_t (&units)[kGlyphNameUnits], uint32_t count) {
  if (count == 1 && !IsSurrogate(units[0])) return units[0];
  return LatinLigature(units, count);
}

uint16_t GlyphNameUnicode(std::string_view name) {
  char16_t units[kGlyphNameUnits];
  return GlyphTextUnicode(units, GlyphNameText(name, units));
}

}  // namespace fonts
