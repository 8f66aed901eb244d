/*
 * Implements the middle links of the image source chain: cutting rows to a rectangle, turning
 * colour-key ranges into a mask, unpacking 1, 2, 4 and 16-bit samples to bytes, mapping through a
 * DecodeMap, and converting colour. Each constructor checks the previous link's bounds and row
 * bytes and allocates its row buffer from the arena. Each NextRow pulls exactly one row from the
 * previous link and fills that buffer, or, for the rectangle cut, returns a pointer into the
 * previous link's row. Packed samples unpack through nibble tables built at compile time. Large
 * one-component images convert through a 256-entry table built once, which also shows whether
 * DeliverOneChannel can apply.
 */
#include "raster/ImageRowSourceLinks.h"

#include <array>
#include <cstring>
#include <numeric>

#include "runtime/errors/ErrorTrap.h"

namespace raster {
namespace {

// Nibble tables of the unpacking link, for the three ways of reading a
// sample (UnpackStyle).

// A nibble holds 4 / bits samples; each table row lists them in order.
template <uint32_t Bits>
constexpr auto MakeNibbleTable() {
  // Samples per nibble: 4 bits gives 1, 2 bits gives 2, 1 bit gives 4.
  constexpr uint32_t per = 4 / Bits;
  std::array<std::array<std::array<uint8_t, per>, 16>, 3> table{};
  for (int style = 0; style < 3; ++style) {
    for (uint32_t nibble = 0; nibble < 16; ++nibble) {
      for (uint32_t i = 0; i < per; ++i) {
        // The first sample sits in the nibble's highest bits: at 2 bits, sample 0 is shifted by 2
        // and sample 1 by 0.
        const uint32_t shift = 4 - Bits * (i + 1);
        table[style][nibble][i] = UnpackedSample((nibble >> shift) & ((1u << Bits) - 1), Bits, style);
      }
    }
  }
  return table;
}

// Indexed [style][nibble][sample]; the unpacking link reads one style's rows as a flat run of 16 x
// per bytes.
constexpr auto kUnpack1 = MakeNibbleTable<1>();
constexpr auto kUnpack2 = MakeNibbleTable<2>();
constexpr auto kUnpack4 = MakeNibbleTable<4>();

// Bits of sample i of a packed row, MSB first.
inline uint32_t ReadSample(const uint8_t* row, uint64_t index, int32_t bits) {
  if (bits == 8) return row[index];
  // 16-bit samples are stored high byte first.
  if (bits == 16) return (uint32_t{row[2 * index]} << 8) | row[2 * index + 1];
  const uint64_t bit = index * static_cast<uint64_t>(bits);
  // At 2 bits, index 5 starts at bit 10, so it is read from byte 1 with a shift of 8 - 2 - 2 = 4.
  const uint32_t shift = 8 - static_cast<uint32_t>(bits) - static_cast<uint32_t>(bit & 7);
  return (row[bit >> 3] >> shift) & ((1u << bits) - 1);
}

// Only ORs bits in, so the row must be zeroed first for packed depths.
void SetAllOnes(uint8_t* row, uint64_t index, int32_t bits) {
  if (bits == 8) {
    row[index] = 255;
  } else if (bits == 16) {
    row[2 * index] = 255;
    row[2 * index + 1] = 255;
  } else {
    const uint64_t bit = index * static_cast<uint64_t>(bits);
    const uint32_t shift = 8 - static_cast<uint32_t>(bits) - static_cast<uint32_t>(bit & 7);
    row[bit >> 3] = static_cast<uint8_t>(row[bit >> 3] | (((1u << bits) - 1) << shift));
  }
}

// Images of fewer pixels than this convert their rows directly: building
// the table would convert more samples than the image holds.
constexpr uint64_t kLeastTablePixels = 1024;
// The widest device colour a table serves.
constexpr int32_t kMostTableComponents = 4;

// Row `in` of `width` one-byte samples through `table` of N bytes each.
template <int32_t N>
void LookUpRow(const uint8_t* table, const uint8_t* in, uint32_t width, uint8_t* out) {
  // Each input byte picks an N-byte colour at table + N x byte.
  for (uint32_t i = 0; i < width; ++i, out += N) {
    const uint8_t* colour = table + N * in[i];
#pragma GCC unroll 4
    for (int32_t c = 0; c < N; ++c) out[c] = colour[c];
  }
}

bool IsSupportedDepth(int32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

}  // namespace

SubRectRowSource::SubRectRowSource(ImageRowSource* previous, const IntRect& rect, int32_t bitsPerPixel)
    : previous_(previous) {
  const IntRect& outer = previous->Bounds();
  if (bitsPerPixel <= 0 || rect.x0 < outer.x0 || rect.y0 < outer.y0 || rect.x1 > outer.x1 ||
      rect.y1 > outer.y1 || rect.x0 >= rect.x1 || rect.y0 >= rect.y1) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  // The nearest pixel at or left of x0 that starts on a byte boundary:
  // pixels start on a byte every 8 / gcd(bits, 8) pixels.
  const int64_t alignment = 8 / std::gcd(bitsPerPixel, 8);
  const int64_t offset = static_cast<int64_t>(rect.x0) - outer.x0;
  const int64_t alignedOffset = offset - offset % alignment;
  rect_ = IntRect{static_cast<int32_t>(outer.x0 + alignedOffset), rect.y0, rect.x1, rect.y1};
  byteOffset_ = static_cast<uint32_t>(alignedOffset * bitsPerPixel / 8);
  // The row starts at the aligned pixel, so it may carry a few pixels left of rect.x0; rect_
  // reports that widened left edge as the bounds.
  rowBytes_ = ImageRowBytes(static_cast<int64_t>(rect.x1) - rect_.x0, bitsPerPixel);
  // The cut must lie inside the previous link's row, or reads would run past it.
  if (uint64_t{byteOffset_} + rowBytes_ > previous->RowBytes()) runtime::ThrowRuntime(runtime::kMalformed);
  rowsToSkip_ = static_cast<uint32_t>(static_cast<int64_t>(rect.y0) - outer.y0);
}

const uint8_t* SubRectRowSource::NextRow() {
  // Rows above the rectangle are skipped on the first call only, since the constructor reads
  // nothing; rows below y1 are simply never asked for.
  for (; rowsToSkip_ > 0; --rowsToSkip_) previous_->NextRow();
  return previous_->NextRow() + byteOffset_;
}

ColorKeyMaskSource::ColorKeyMaskSource(runtime::ArenaAllocator& arena, ImageRowSource* previous,
                                       int32_t components, int32_t bitsPerComponent, const int32_t* ranges)
    : previous_(previous), components_(components), bits_(bitsPerComponent), ranges_(ranges) {
  if (!IsSupportedDepth(bitsPerComponent) || components <= 0) runtime::ThrowRuntime(runtime::kMalformed);
  pixels_ = WidthOf(previous->Bounds());
  if (ImageRowBytes(pixels_, int64_t{components} * bitsPerComponent) > previous->RowBytes()) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  rowBytes_ = ImageRowBytes(pixels_, bitsPerComponent);
  row_ = AllocRowBuffer(arena, rowBytes_);
}

const uint8_t* ColorKeyMaskSource::NextRow() {
  const uint8_t* in = previous_->NextRow();
  // Pixels whose components all fall inside their ranges stay 0, because SetAllOnes only sets
  // bits.
  std::memset(row_, 0, rowBytes_);
  uint64_t sample = 0;
  for (uint32_t x = 0; x < pixels_; ++x) {
    bool outside = false;
    for (int32_t c = 0; c < components_; ++c, ++sample) {
      const int64_t v = ReadSample(in, sample, bits_);
      // ranges_ holds a minimum and maximum per component; a single component outside its pair
      // makes the pixel all ones.
      if (v < ranges_[2 * c] || v > ranges_[2 * c + 1]) outside = true;
    }
    if (outside) SetAllOnes(row_, x, bits_);
  }
  return row_;
}

SampleUnpackSource::SampleUnpackSource(runtime::ArenaAllocator& arena, ImageRowSource* previous,
                                       int32_t components, int32_t bitsPerComponent, bool invertedDecode,
                                       bool rawSamples)
    : previous_(previous), bits_(bitsPerComponent), table_(nullptr) {
  // The style picks the nibble tables for 1, 2 and 4 bits; 8-bit samples are rejected here.
  const int style = UnpackStyleOf(invertedDecode, rawSamples);
  switch (bitsPerComponent) {
    case 1: table_ = kUnpack1[style][0].data(); break;
    case 2: table_ = kUnpack2[style][0].data(); break;
    case 4: table_ = kUnpack4[style][0].data(); break;
    case 16: break;
    default: runtime::ThrowRuntime(runtime::kMalformed);
  }
  // The 16-bit routine reads the inversion from the style, not a table.
  if (bitsPerComponent == 16) bits_ = invertedDecode && !rawSamples ? -16 : 16;
  // Sample slots in the input row, padding included: 3 bytes at 2 bits give 12.
  const uint64_t capacity = uint64_t{previous->RowBytes()} * 8 / static_cast<uint32_t>(bitsPerComponent);
  const uint64_t length = uint64_t{WidthOf(previous->Bounds())} * static_cast<uint32_t>(components);
  if (components <= 0 || length > capacity) runtime::ThrowRuntime(runtime::kMalformed);
  rowLength_ = static_cast<uint32_t>(length);
  // Whole input bytes unpack at once, so the buffer holds every sample of
  // the input row, padding included.
  row_ = AllocRowBuffer(arena, capacity);
}

const uint8_t* SampleUnpackSource::NextRow() {
  const uint8_t* in = previous_->NextRow();
  const uint32_t bytes = previous_->RowBytes();
  uint8_t* out = row_;
  switch (bits_) {
    case 1:
      // Each nibble copies its 4 samples from the flat table at 4 x nibble.
      for (uint32_t i = 0; i < bytes; ++i, out += 8) {
        std::memcpy(out, table_ + 4 * (in[i] >> 4), 4);
        std::memcpy(out + 4, table_ + 4 * (in[i] & 15), 4);
      }
      break;
    case 2:
      for (uint32_t i = 0; i < bytes; ++i, out += 4) {
        std::memcpy(out, table_ + 2 * (in[i] >> 4), 2);
        std::memcpy(out + 2, table_ + 2 * (in[i] & 15), 2);
      }
      break;
    case 4:
      for (uint32_t i = 0; i < bytes; ++i, out += 2) {
        out[0] = table_[in[i] >> 4];
        out[1] = table_[in[i] & 15];
      }
      break;
    case 16:
      // Only the high byte of each 16-bit sample is kept.
      for (uint32_t i = 0; i < rowLength_; ++i) out[i] = in[2 * i];
      break;
    default:  // 16 bits, inverted
      for (uint32_t i = 0; i < rowLength_; ++i) out[i] = static_cast<uint8_t>(255 - in[2 * i]);
      break;
  }
  return row_;
}

DecodeMapSource::DecodeMapSource(runtime::ArenaAllocator& arena, ImageRowSource* previous, const DecodeMap& map)
    : previous_(previous), map_(map) {
  // Mapping keeps the row's size, so the buffer matches the input row.
  row_ = AllocRowBuffer(arena, previous->RowBytes());
}

const uint8_t* DecodeMapSource::NextRow() {
  const uint8_t* in = previous_->NextRow();
  map_.MapRow(row_, in, previous_->RowBytes());
  return row_;
}

ColorConvertSource::ColorConvertSource(runtime::ArenaAllocator& arena, ImageRowSource* previous,
                                       RasterColorSpace& space, const RasterColorSpace& target, int32_t components)
    : previous_(previous), inComponents_(components), outComponents_(target.ComponentCount()) {
  const uint32_t width = WidthOf(previous->Bounds());
  if (components <= 0 || outComponents_ <= 0 ||
      uint64_t{width} * static_cast<uint32_t>(components) > previous->RowBytes()) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  rowBytes_ = ImageRowBytes(width, int64_t{outComponents_} * 8);
  row_ = AllocRowBuffer(arena, rowBytes_);
  converter_ = space.MakeConverter(arena, target);
  const IntRect& bounds = previous->Bounds();
  const uint64_t pixels = uint64_t{width} * static_cast<uint64_t>(static_cast<int64_t>(bounds.y1) - bounds.y0);
  // The table is built only for one input component, at most four outputs and at least 1024
  // pixels; a 32 x 32 image qualifies and 31 x 32 does not.
  if (components == 1 && outComponents_ <= kMostTableComponents && pixels >= kLeastTablePixels) {
    uint8_t* ramp = AllocRowBuffer(arena, 256);
    for (uint32_t v = 0; v < 256; ++v) ramp[v] = static_cast<uint8_t>(v);
    table_ = AllocRowBuffer(arena, uint64_t{256} * static_cast<uint32_t>(outComponents_));
    // Converting the ramp 0..255 in one span leaves the colour for value v at table_ + v x n.
    runtime::SpanCursor source{0, 1, 1, 1, ramp};
    runtime::SpanCursor destination{0, 1, outComponents_, outComponents_, table_};
    converter_->ConvertSpan(destination, 0, source, 256);
    sameChannels_ = true;
    for (uint32_t k = 0; k < 256 * static_cast<uint32_t>(outComponents_); ++k) {
      // Every byte is compared with the first byte of its own colour; one mismatch clears
      // sameChannels_ for good.
      sameChannels_ = sameChannels_ && table_[k] == table_[k - k % static_cast<uint32_t>(outComponents_)];
    }
  }
}

bool ColorConvertSource::DeliverOneChannel() {
  if (!sameChannels_ || outComponents_ == 1) return false;
  // Each colour's first byte, in place: entry v moves down from v x n.
  for (uint32_t v = 0; v < 256; ++v) table_[v] = table_[v * static_cast<uint32_t>(outComponents_)];
  outComponents_ = 1;
  // One byte per pixel from now on, so NextRow takes the LookUpRow<1> path.
  rowBytes_ = WidthOf(previous_->Bounds());
  return true;
}

const uint8_t* ColorConvertSource::NextRow() {
  const uint8_t* in = previous_->NextRow();
  const int32_t width = static_cast<int32_t>(WidthOf(previous_->Bounds()));
  // An empty row hands back the buffer untouched.
  if (width == 0) return row_;
  if (table_ != nullptr) {
    const auto pixels = static_cast<uint32_t>(width);
    switch (outComponents_) {
      case 1: LookUpRow<1>(table_, in, pixels, row_); break;
      case 2: LookUpRow<2>(table_, in, pixels, row_); break;
      case 3: LookUpRow<3>(table_, in, pixels, row_); break;
      // The default handles 4 components, the most the table serves.
      default: LookUpRow<4>(table_, in, pixels, row_); break;
    }
    return row_;
  }
  // Without a table, the converter works on the whole row at inComponents_ bytes per pixel in and
  // outComponents_ out.
  runtime::SpanCursor source{0, 1, inComponents_, inComponents_, const_cast<uint8_t*>(in)};
  runtime::SpanCursor destination{0, 1, outComponents_, outComponents_, row_};
  converter_->ConvertSpan(destination, 0, source, width);
  return row_;
}

}  // namespace raster
