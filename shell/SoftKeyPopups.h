#pragma once
// The popup menus of a window's soft keys, by menu handle, with the command
// id each was built for: when a popup opens, the id says which of the
// viewer's menus to ask for its items' states.
#include <cstdint>
#include <vector>

#include "platform/Types.h"

namespace shell {

class SoftKeyPopups {
 public:
  void Clear() { popups_.clear(); }
  // Registers `menu` for `id`, or moves it to `id` when registered already.
  void Register(platform::HMENU menu, uint32_t id);
  // The id of a registered menu into `id`; false for others.
  bool Find(platform::HMENU menu, uint32_t* id) const;

 private:
  struct Popup {
    platform::HMENU menu;
    uint32_t id;
  };

  std::vector<Popup> popups_;
};

}  // namespace shell
