#pragma once
// The zoom the page view last reported as in effect: the zoom dialog
// starts from it, and another program asking for the zoom is told it.
#include <cstdint>
#include <cstring>

#include "runtime/geometry/Fixed.h"

namespace viewer {

class ShownZoom {
 public:
  // The factor; -1.0 before any page view reported one.
  runtime::Fixed Factor() const { return factor_; }
  void Take(runtime::Fixed factor) { factor_ = factor; }
  // The factor as the bit pattern of a 32-bit float.
  uint32_t FloatBits() const {
    const float factor = static_cast<float>(factor_) / 65536.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &factor, sizeof bits);
    return bits;
  }

 private:
  runtime::Fixed factor_ = -runtime::kFixedOne;
};

}  // namespace viewer
