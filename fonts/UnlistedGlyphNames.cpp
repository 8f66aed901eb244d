#include "fonts/UnlistedGlyphNames.h"

#include "runtime/objects/Dictionary.h"

namespace fonts {
namespace {

// Longer prefixes or numbers are no code numbers.
constexpr size_t kMaxPrefix = 5;
constexpr size_t kMaxDigits = 5;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (IsDecimal(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The digits after the prefix in base `base`, or -1.
int32_t Number(std::string_view digits, int base) {
  if (digits.empty() || digits.size() > kMaxDigits) return -1;
  int32_t value = 0;
  for (const char c : digits) {
    const int d = base == 10 ? (IsDecimal(c) ? c - '0' : -1) : HexDigit(c);
    if (d < 0) return -1;
    value = value * base + d;
  }
  return value;
}

constexpr uint32_t kFlagSymbolic = 1u << 2;
constexpr uint32_t kFlagNonsymbolic = 1u << 5;

}  // namespace

UnlistedName UnlistedName::Read(std::string_view name) {
  UnlistedName read;
  read.present = true;
  // The prefix ends at the first decimal digit: "c065" is c and 065,
  // "G4B" is G and 4B.
  size_t prefix = 0;
  while (prefix < name.size() && IsLetter(name[prefix])) ++prefix;
  if (prefix == 0 || prefix > kMaxPrefix || prefix == name.size() || !IsDecimal(name[prefix])) return read;
  const std::string_view digits = name.substr(prefix);
  read.decimal = Number(digits, 10);
  read.hex = Number(digits, 16);
  return read;
}

bool NamesNumberTheirCodes(const UnlistedName (&names)[256]) {
  bool decimal = true, hex = true;
  uint32_t numbered = 0;
  for (int32_t code = 0; code < 256; ++code) {
    const UnlistedName& name = names[code];
    if (!name.present || (name.decimal < 0 && name.hex < 0)) continue;
    ++numbered;
    decimal = decimal && name.decimal == code;
    hex = hex && name.hex == code;
  }
  // One glyph number may equal its code by chance; two that do are a rule.
  return numbered >= 2 && (decimal || hex);
}

bool DeclaredNonsymbolic(const runtime::ObjectHandle& fontDict) {
  const runtime::ObjectHandle descriptor = runtime::Dictionary::Get(fontDict, "FontDescriptor").Resolved();
  if (descriptor.Tag() != runtime::ObjectTag::kDictionary) return false;
  const runtime::ObjectHandle flags = runtime::Dictionary::Get(descriptor, "Flags").Resolved();
  if (flags.Tag() != runtime::ObjectTag::kInteger) return false;
  const uint32_t bits = static_cast<uint32_t>(flags->AsInteger());
  return (bits & kFlagNonsymbolic) != 0 && (bits & kFlagSymbolic) == 0;
}

}  // namespace fonts
