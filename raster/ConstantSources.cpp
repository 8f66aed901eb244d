/*
 * Builds arena sources whose every pixel is one value: constant shape, constant alpha over an
 * opaque shape, a solid colour with opaque shape and alpha, and a fully transparent source.
 * Fixed-point inputs become bytes through FixedToByte. A solid colour's plane is a single pixel
 * stored right after its plane header.
 */
#include "raster/ConstantSources.h"

#include <algorithm>

#include "runtime/errors/ErrorTrap.h"

namespace raster {

PlaneSource* AlphaSource::FromFixed(runtime::ArenaAllocator& arena, runtime::Fixed alpha) {
  const uint8_t byte = FixedToByte(alpha);
  // An alpha of exactly 1.0 reuses the shared opaque plane instead of making a constant plane of
  // 255.
  const PixelPlane* plane = byte == 255 ? PixelPlane::Opaque() : PixelPlane::MakeConstant(arena, byte);
  return PlaneSource::Create(arena, {PixelPlane::Opaque(), plane, nullptr});
}

PlaneSource* ShapeSource::FromFixed(runtime::ArenaAllocator& arena, runtime::Fixed value) {
  return PlaneSource::Create(arena, {PixelPlane::MakeConstant(arena, FixedToByte(value)), nullptr, nullptr});
}

PlaneSource* SolidColorSource::FromFixed(runtime::ArenaAllocator& arena,
                                         std::span<const runtime::Fixed> components) {
  // Throws kMalformed on no components or more than kMaxComponents (32), which also keeps the
  // `bytes` array from overflowing.
  if (components.empty() || components.size() > kMaxComponents) runtime::ThrowRuntime(runtime::kMalformed);
  uint8_t bytes[kMaxComponents];
  for (size_t c = 0; c < components.size(); ++c) bytes[c] = FixedToByte(components[c]);
  return FromBytes(arena, {bytes, components.size()});
}

PlaneSource* SolidColorSource::FromBytes(runtime::ArenaAllocator& arena, std::span<const uint8_t> bytes) {
  // The colour plane is the source's own: it needs no copy of its own.
  return PlaneSource::Create(arena, {PixelPlane::Opaque(), PixelPlane::Opaque(), MakePlane(arena, bytes)});
}

PixelPlane* SolidColorSource::MakePlane(runtime::ArenaAllocator& arena, std::span<const uint8_t> bytes) {
  const int32_t n = static_cast<int32_t>(bytes.size());
  const bool bgr = n == 3;
  // The plane and its pixel in one request, the pixel after the plane.
  auto* colour = static_cast<PixelPlane*>(arena.Alloc(sizeof(PixelPlane) + std::max<size_t>(4, bytes.size())));
  *colour = PixelPlane{};
  auto* pixel = reinterpret_cast<uint8_t*>(colour + 1);
  // Byte 3 stays zero for colours of up to three components; four or more overwrite it.
  pixel[3] = 0;
  // Three components are stored reversed: (10, 20, 30) lands as 30, 20, 10, 0, as the device's
  // 4-byte pixels have it. Any other count keeps its order.
  for (int32_t c = 0; c < n; ++c) pixel[bgr ? 2 - c : c] = bytes[c];
  colour->row = colour->base = pixel;
  colour->rect = kUnboundedPixels;
  colour->format = bgr ? PixelFormatDesc{3, 2, -1, 0, 0, 0, 0} : PixelFormatDesc{n, 0, 1, 0, 0, 0, 0};
  return colour;
}

PlaneSource* SolidColorSource::FromRgbFixed(runtime::ArenaAllocator& arena, runtime::Fixed c1, runtime::Fixed c2,
                                            runtime::Fixed c3) {
  // Exactly three bytes, so MakePlane lays them out in the device's reversed order.
  const uint8_t bytes[3] = {FixedToByte(c1), FixedToByte(c2), FixedToByte(c3)};
  return FromBytes(arena, bytes);
}

PlaneSource* TransparentSource::Create(runtime::ArenaAllocator& arena) {
  // Shape, alpha and colour are all the shared zero plane.
  return PlaneSource::Create(arena, {PixelPlane::Zero(), PixelPlane::Zero(), PixelPlane::Zero()});
}

}  // namespace raster
