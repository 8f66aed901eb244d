/*
 * Counts the colour components of a colour-space array from its family name and, for DeviceN and
 * ICCBased, its second element; the inline-image abbreviations are accepted only when the caller
 * asks.
 */
#include "color/ColorSpaceOperands.h"

#include "raster/ConstantSources.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

bool IsIndexedColorSpaceName(std::string_view name, bool abbreviations) {
  return name == "Indexed" || (abbreviations && name == "I");
}

uint32_t DeviceComponents(std::string_view name, bool abbreviations) {
  if (name == "DeviceGray" || (abbreviations && name == "G")) return 1;
  if (name == "DeviceRGB" || (abbreviations && name == "RGB")) return 3;
  if (name == "DeviceCMYK" || (abbreviations && name == "CMYK")) return 4;
  return 0;
}

uint32_t ComponentCount(ColorSpaceOperands& space, bool abbreviations) {
  // An empty array has no family name to read, so it is malformed rather than unsupported.
  if (space.Count() == 0) runtime::ThrowRuntime(runtime::kMalformed);
  const std::string_view family = space.NameAt(0);
  if (const uint32_t device = DeviceComponents(family, abbreviations)) return device;
  if (IsIndexedColorSpaceName(family, abbreviations)) return 1;
  if (family == "CalRGB" || family == "Lab") return 3;
  if (family == "CalGray" || family == "Separation") return 1;
  if (family == "DeviceN") {
    const uint32_t count = space.CountOfArrayAt(1);
    // DeviceN counts its names, e.g. [/DeviceN [/Cyan /Spot] ...] gives 2; no names, or more than
    // the raster's component limit, is malformed.
    if (count == 0 || count > raster::kMaxComponents) {
      runtime::ThrowRuntime(runtime::kMalformed);
    }
    return count;
  }
  if (family == "ICCBased") {
    const int32_t n = runtime::Dictionary::GetIntegerOr(space.StreamAt(1), "N", 0);
    // A missing N reads as 0 and is malformed like any count other than 1, 3 or 4.
    if (n != 1 && n != 3 && n != 4) runtime::ThrowRuntime(runtime::kMalformed);
    return static_cast<uint32_t>(n);
  }
  // Pattern spaces paint no samples; other names are no colour space we
  // know how to count.
  runtime::ThrowRuntime(runtime::kUnsupported);
}

}  // namespace color
