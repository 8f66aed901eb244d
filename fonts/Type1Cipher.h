#pragma once
// The cipher of Type 1 programs (the eexec part and each charstring): every
// plain byte is the cipher byte XOR the high byte of a 16-bit key, and the
// key steps as key = (cipher + key) * 52845 + 22719.
#include <cstddef>
#include <cstdint>

namespace fonts {

inline constexpr uint16_t kType1EexecKey = 55665;
inline constexpr uint16_t kType1CharstringKey = 4330;

inline uint16_t NextType1Key(uint16_t key, uint8_t cipher) {
  return static_cast<uint16_t>((static_cast<uint32_t>(cipher) + key) * 52845u + 22719u);
}

// Decrypts `count` bytes from `in` to `out` (the same memory or apart)
// starting with `key`; returns the key after them. Four bytes are taken a
// step: their keys follow from the key before them by one multiplication
// each, so that the chain from one byte to the next is not one
// multiplication long.
inline uint16_t DecryptType1(const uint8_t* in, uint8_t* out, size_t count, uint16_t key) {
  constexpr uint32_t kC1 = 52845u;
  constexpr uint32_t kC2 = 22719u;
  constexpr uint32_t kC1Squared = kC1 * kC1;
  constexpr uint32_t kC1Cubed = kC1Squared * kC1;
  constexpr uint32_t kC1Fourth = kC1Cubed * kC1;
  // Unsigned arithmetic wraps; only the low 16 bits of a key matter.
  uint32_t k = key;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint32_t c0 = in[i];
    const uint32_t c1 = in[i + 1];
    const uint32_t c2 = in[i + 2];
    const uint32_t c3 = in[i + 3];
    // The key before byte n is k * C1^n + d_n, d_n from the cipher alone.
    const uint32_t d1 = c0 * kC1 + kC2;
    const uint32_t d2 = (d1 + c1) * kC1 + kC2;
    const uint32_t d3 = (d2 + c2) * kC1 + kC2;
    const uint32_t d4 = (d3 + c3) * kC1 + kC2;
    out[i] = static_cast<uint8_t>(c0 ^ (k >> 8));
    out[i + 1] = static_cast<uint8_t>(c1 ^ ((k * kC1 + d1) >> 8));
    out[i + 2] = static_cast<uint8_t>(c2 ^ ((k * kC1Squared + d2) >> 8));
    out[i + 3] = static_cast<uint8_t>(c3 ^ ((k * kC1Cubed + d3) >> 8));
    k = (k * kC1Fourth + d4) & 0xffffu;
  }
  for (; i < count; ++i) {
    const uint8_t c = in[i];
    out[i] = static_cast<uint8_t>(c ^ (k >> 8));
    k = NextType1Key(static_cast<uint16_t>(k), c);
  }
  return static_cast<uint16_t>(k);
}

}  // namespace fonts
