#pragma once
// A rectangle in the host's pixel coordinates: left and top inside, right
// and bottom just outside.
#include <cstdint>

namespace runtime {

struct HostRect {
  int32_t left, top, right, bottom;
};

}  // namespace runtime
