#pragma once
// The scroll bars of a window the shell made with both bars: their ranges
// as the view shows them, and the bars' thickness on the screen.
#include <cstdint>

#include "platform/Types.h"

namespace shell {

// The scroll bars' state: visible start, visible end and total extent per
// bar, and whether each bar is hidden.
struct ScrollBarsRecord {
  int32_t horizontalStart = 0;
  int32_t horizontalEnd = 0;
  int32_t horizontalTotal = 0;
  int32_t verticalStart = 0;
  int32_t verticalEnd = 0;
  int32_t verticalTotal = 0;
  uint8_t hideHorizontal = 0;
  uint8_t hideVertical = 0;
};

class WindowScrollBars {
 public:
  explicit WindowScrollBars(platform::HWND window) : window_(window) {}

  // Both bars empty.
  void Clear();
  // A hidden bar is emptied; a backwards range gives an empty page.
  void Set(const ScrollBarsRecord& record);
  // Height of a horizontal bar and width of a vertical one.
  // Test seam: tests lay out the expected client area with the bars' sizes.
  static int32_t HorizontalHeight();
  static int32_t VerticalWidth();

 private:
  platform::HWND window_;
};

}  // namespace shell
