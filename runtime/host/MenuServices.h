#pragma once
// The soft-key menu bar of the active view window.
namespace runtime {

struct MenuItemDesc;

class MenuServices {
 public:
  virtual ~MenuServices() = default;

  // Replaces the active view window's menu bar with one for `softKeys`
  // (the left key, its next item the right key).
  virtual void CreateMenuBar(const MenuItemDesc* softKeys) = 0;
};

}  // namespace runtime
