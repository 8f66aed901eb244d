#pragma once
// Lines laid out by GNU FriBidi, the tests' reference for right-to-left
// text: the order a page draws a typed line in, left to right.
#include <fribidi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bidireference {

// UTF-8 to code points (the tests' strings are well formed).
inline std::vector<uint32_t> CodePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(code);
    i += static_cast<size_t>(length);
  }
  return out;
}

// The line as FriBidi lays it out, left to right, its paragraph direction
// taken from the first strong letter; no mirroring and no shaping, so the
// characters stay those typed. Empty when FriBidi fails.
inline std::vector<uint32_t> Visual(const std::vector<uint32_t>& logical) {
  const auto length = static_cast<FriBidiStrIndex>(logical.size());
  std::vector<FriBidiChar> chars(logical.begin(), logical.end());
  std::vector<FriBidiCharType> types(logical.size());
  std::vector<FriBidiBracketType> brackets(logical.size());
  std::vector<FriBidiLevel> levels(logical.size());
  fribidi_get_bidi_types(chars.data(), length, types.data());
  fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0 ||
      fribidi_reorder_line(0, types.data(), length, 0, direction, levels.data(), chars.data(), nullptr) == 0) {
    return {};
  }
  return {chars.begin(), chars.end()};
}

}  // namespace bidireference
