#include "shell/SoftKeyPopups.h"

#include <new>

namespace shell {

void SoftKeyPopups::Register(platform::HMENU menu, uint32_t id) {
  for (Popup& popup : popups_) {
    if (popup.menu == menu) {
      popup.id = id;
      return;
    }
  }
  // Out of memory the popup stays unregistered (its items then keep the
  // states they were built with); nothing is thrown into the viewer.
  try {
    popups_.push_back(Popup{menu, id});
  } catch (const std::bad_alloc&) {
  }
}

bool SoftKeyPopups::Find(platform::HMENU menu, uint32_t* id) const {
  for (const Popup& popup : popups_) {
    if (popup.menu == menu) {
      *id = popup.id;
      return true;
    }
  }
  return false;
}

}  // namespace shell
