/*
 * Holds a colour operator's space as either a device kind or a copied name, and turns it into a
 * parsed record on demand, keeping that record once it holds a space.
 */
#include "color/ColorSpaceDesc.h"

#include <cstring>

#include "color/ColorContext.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

ColorSpaceDesc::ColorSpaceDesc(std::string_view name, const runtime::ObjectHandle& resources)
    : kind_(kNamed), resources_(resources) {
  // Checked before the copy: name_ has kMaxName + 1 bytes and nameLength_ is a uint8_t, so 127
  // bytes is the longest name both can hold.
  if (name.size() > kMaxName) runtime::ThrowRuntime(runtime::kMalformed);
  std::memcpy(name_, name.data(), name.size());
  nameLength_ = static_cast<uint8_t>(name.size());
}

std::string_view ColorSpaceDesc::Name() const {
  switch (kind_) {
    case kDeviceGray:
      return "DeviceGray";
    case kDeviceRgb:
      return "DeviceRGB";
    case kDeviceCmyk:
      return "DeviceCMYK";
    default:
      return {name_, nameLength_};
  }
}

const ColorSpaceRecord& ColorSpaceDesc::Resolve(ColorContext& colors) {
  if (resolved_.space) return resolved_;
  resolved_ = ColorSpace::Parse(colors, Name(), resources_, ColorSpace::kAllowTintSpaces);
  return resolved_;
}

}  // namespace color
