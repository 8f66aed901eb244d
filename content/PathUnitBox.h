#pragma once
// A path's box in whole units, rounded outward, two corners packed in two
// words. Paths recorded by reference share one exact box among several,
// grown to cover them all; a run of paths that alternates between a small
// shape and a page-sized rectangle (a clip around each of thousands of
// shadings) shares a box of the whole page, and every band read each path
// of the run again from the stream only to find it painted nowhere near
// the band. Each such path carries this coarse box of its own as well:
// what the two boxes have in common still holds all of the path.
#include <algorithm>
#include <cstdint>

#include "runtime/geometry/Fixed.h"
#include "runtime/geometry/Rect.h"

namespace content {

struct PathUnitBox {
  // The whole unit at or below x0 and y0; any Fixed value's fits 16 bits.
  static uint32_t PackLow(const runtime::Rect& box) { return Pack(Floor(box.x0), Floor(box.y0)); }
  // The whole unit at or above x1 and y1; the last one 16 bits hold stands
  // for "unbounded", so that an edge past it is still held.
  static uint32_t PackHigh(const runtime::Rect& box) { return Pack(Ceiling(box.x1), Ceiling(box.y1)); }
  static runtime::Rect Unpack(uint32_t low, uint32_t high) {
    return {Low(low & 0xFFFF), Low(low >> 16), High(high & 0xFFFF), High(high >> 16)};
  }

 private:
  static constexpr int32_t kUnbounded = INT16_MAX;

  static int32_t Floor(runtime::Fixed value) { return value >> 16; }
  static int32_t Ceiling(runtime::Fixed value) {
    return static_cast<int32_t>(std::min<int64_t>((int64_t{value} + 0xFFFF) >> 16, kUnbounded));
  }
  static uint32_t Pack(int32_t x, int32_t y) {
    return static_cast<uint16_t>(static_cast<int16_t>(x)) | (uint32_t{static_cast<uint16_t>(static_cast<int16_t>(y))} << 16);
  }
  static runtime::Fixed Low(uint32_t half) { return static_cast<int16_t>(static_cast<uint16_t>(half)) * runtime::kFixedOne; }
  static runtime::Fixed High(uint32_t half) {
    const int32_t units = static_cast<int16_t>(static_cast<uint16_t>(half));
    return units == kUnbounded ? INT32_MAX : units * runtime::kFixedOne;
  }
};

}  // namespace content
