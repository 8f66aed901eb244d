/*
 * Builds Indexed lookup converters. At construction each palette entry 0..hival is converted once
 * into a table row of target components, and ConvertPixel and ConvertRect then copy the row the
 * sample selects. The 16.16 form first spreads palette bytes over the base's ranges, taking ICC
 * input ranges for a profile base and the space's Ranges otherwise. The 8-bit form does the same
 * through rangedBase when one is given. Otherwise it hands the raw palette bytes to the base's
 * 8-bit converter. Both component types are instantiated at the end.
 */
#include "color/IndexedLutConverter.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <type_traits>

#include "color/ColorSpace.h"
#include "color/IccProfile.h"
#include "color/IndexedColorSpace.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

namespace {

// Components a converter may write per pixel (the largest DeviceN), and
// the most a palette entry may have.
constexpr uint32_t kMaxLutComponents = 32;

uint32_t CheckedLutComponents(int32_t count) {
  // Counts outside 1..32 are refused, so the 32-entry stack buffers in the constructor always hold
  // a whole entry.
  if (count <= 0 || static_cast<uint32_t>(count) > kMaxLutComponents) runtime::ThrowRuntime(runtime::kMalformed);
  return static_cast<uint32_t>(count);
}

// The palette index of a sample, unsigned: a negative 16.16 sample wraps
// above hival and takes the last entry.
uint32_t PaletteIndex(uint8_t sample) { return sample; }
// A sample of 3.5 (0x38000) gives index 3. A sample of -1.0 shifts to -1 and becomes 0xFFFFFFFF,
// which Entry clamps to hival.
uint32_t PaletteIndex(Fixed sample) { return static_cast<uint32_t>(sample >> 16); }

}  // namespace

namespace {

// Palette bytes stand for values spread over each base component's range
// (L* 0..100 for Lab, say), not for [0, 1].
void PaletteValues(const IndexedColorSpace& space, uint32_t index, std::span<const Fixed> ranges, Fixed* values) {
  const uint32_t baseCount = static_cast<uint32_t>(space.Base().ComponentCount());
  const uint8_t* entry = space.Palette() + index * baseCount;
  for (uint32_t c = 0; c < baseCount; ++c) {
    const Fixed unit = ByteToFixed(entry[c]);
    // A component with no range pair keeps the plain [0, 1] value of its byte.
    if (2 * c + 1 >= ranges.size()) {
      values[c] = unit;
      continue;
    }
    const int64_t low = ranges[2 * c], high = ranges[2 * c + 1];
    // For example, a byte worth 0.5 over a range of 0..100 gives 50. The 64-bit product keeps
    // (high - low) x unit from overflowing before the division, and the result is clamped into the
    // Fixed range.
    values[c] = static_cast<Fixed>(std::clamp<int64_t>(low + (high - low) * unit / runtime::kFixedOne, runtime::kFixedLowest,
                                                       runtime::kFixedMax));
  }
}

std::span<const Fixed> BaseRanges(const IndexedColorSpace& space) {
  const IccProfile* profile = space.Base().AsProfile();
  // A profile base's input ranges take precedence over the space's own Ranges.
  return profile != nullptr ? profile->InputRanges() : space.Base().Ranges();
}

}  // namespace

bool IndexedPaletteNeedsRanges(const IndexedColorSpace& space) {
  // Bytes of [0, 1] already stand for the values a Lab profile's encoding
  // spans; another Range spreads them otherwise.
  const IccProfile* profile = space.Base().AsProfile();
  // Bases that are not profiles, and profiles that are not Lab, never need the ranged path,
  // whatever their ranges are.
  if (profile == nullptr || !profile->IsLab()) return false;
  const std::span<const Fixed> ranges = profile->InputRanges();
  // A Lab profile whose input ranges equal the standard Lab encoding ranges already reads the
  // bytes correctly. Any other ranges need the 16.16 path.
  return !std::equal(ranges.begin(), ranges.end(), std::begin(IccProfile::kLabEncodingRanges),
                     std::end(IccProfile::kLabEncodingRanges));
}

template <class Component>
IndexedLutConverterOf<Component>::IndexedLutConverterOf(runtime::LibraryContext* context,
                                                        const IndexedColorSpace& space, const ColorSpace& target,
                                                        ColorConverterPtr wrapped, ColorConverterPtr rangedBase)
    : WrappingConverter(context, ComponentTraits<Component>::kType, std::move(wrapped)),
      hival_(space.Hival()),
      entrySize_(CheckedLutComponents(target.ComponentCount())) {
  const uint32_t baseCount = CheckedLutComponents(space.Base().ComponentCount());
  // The table has hival + 1 rows of entrySize_ target components each.
  table_.Allocate(context, (hival_ + 1) * entrySize_);
  const std::span<const Fixed> ranges = BaseRanges(space);
  for (uint32_t i = 0; i <= hival_; ++i) {
    Component* out = table_.Data() + i * entrySize_;
    if constexpr (std::is_same_v<Component, Fixed>) {
      Fixed input[kMaxLutComponents];
      PaletteValues(space, i, ranges, input);
      // The 16.16 form always converts range-spread values, whatever IndexedPaletteNeedsRanges
      // says.
      Wrapped().ConvertPixel(out, 1, input, 1);
    } else if (rangedBase) {
      Fixed input[kMaxLutComponents];
      Fixed converted[kMaxLutComponents];
      PaletteValues(space, i, ranges, input);
      rangedBase->ConvertPixel(converted, 1, input, 1);
      // The 16.16 results are clamped and narrowed to bytes for the 8-bit table.
      for (uint32_t c = 0; c < entrySize_; ++c) out[c] = ClampedFixedToByte(converted[c]);
    } else {
      const uint8_t* entry = space.Palette() + i * baseCount;
      // Without rangedBase, the raw palette bytes go straight to the base's 8-bit converter.
      Wrapped().ConvertPixel(out, 1, entry, 1);
    }
  }
}

template <class Component>
const Component* IndexedLutConverterOf<Component>::Entry(Component sample) const {
  // std::min maps any index above hival, wrapped negatives included, to the last row, so the table
  // is never read past its end.
  return table_.Data() + std::min(hival_, PaletteIndex(sample)) * entrySize_;
}

template <class Component>
void IndexedLutConverterOf<Component>::ConvertPixel(void* destination, int32_t destinationStep, const void* source,
                                                    int32_t) {
  const Component* entry = Entry(*static_cast<const Component*>(source));
  auto* out = static_cast<Component*>(destination);
  // Only the single index sample is read, so sourceStep goes unused. destinationStep spaces the
  // written components.
  for (uint32_t c = 0; c < entrySize_; ++c) ComponentAt(out, c, destinationStep) = entry[c];
}

template <class Component>
void IndexedLutConverterOf<Component>::ConvertRect(const ColorBuffer& destination, const ColorBuffer& source,
                                                   int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const int32_t step = StepOf(destination);
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* out = destination.PixelAt(x0, y);
    const uint8_t* in = source.PixelAt(x0, y);
    for (int32_t x = x0; x < x1; ++x, out += destination.pixelStep, in += source.pixelStep) {
      // Only the first component of each source pixel is read, as the palette index.
      const Component* entry = Entry(*reinterpret_cast<const Component*>(in));
      auto* pixel = reinterpret_cast<Component*>(out);
      for (uint32_t c = 0; c < entrySize_; ++c) ComponentAt(pixel, c, step) = entry[c];
    }
  }
}

template class IndexedLutConverterOf<uint8_t>;
template class IndexedLutConverterOf<Fixed>;

}  // namespace color
