#pragma once
// A label as a control shows it in the room it has: the whole label, or
// the label shortened with an ellipsis; the shown text's width and the
// room.
#include <string>

namespace platform {

struct ShownLabel {
  std::u16string whole;
  std::u16string shown;
  int width = 0;
  int room = 0;
};

}  // namespace platform
