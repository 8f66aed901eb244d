#pragma once
// What the shell hands the application: one value per window message or
// request (a key, the pen, a command, a size, a paint), built once where
// the message arrives and handled in one place; and the two questions the
// shell asks, each a method of its own. A new key is a
// key code below and a case where the application handles keys.
#include <cstdint>

namespace runtime {
class HostWindow;
struct MenuItemDesc;
}  // namespace runtime

namespace viewer {

enum class InputKind : uint8_t {
  kKey,              // id: the key's code (below), as the window got it
  kCommand,          // id: a menu, soft-key or shell command
  kToolbarButton,    // source: the button pressed
  kControlFocus,     // source: the control that took the focus
  kTypedPage,        // source: the edit box Enter was pressed in
  kBookmarkSelected, // a row of the bookmark tree was chosen
  kScrollLine,       // id: a ScrollDirection; source: the scrolled window
  kScrollPage,       // the same by a page
  // A thumb position: x within a range of id, y the page's share of it.
  kScrollHorizontalTo,
  kScrollVerticalTo,
  kPenDown,          // x, y in the source window's client coordinates
  kPenDoubleTap,
  kPenMove,
  kPenUp,
  kCaptureLost,
  kSize,             // x, y: the source window's new width and height
  kPaint,            // source: the window to paint
  kDrawButton,       // source: an owner-drawn button; id 1 when pressed
  kRestoreFocus,     // the application became active again
  kBackground,       // id 1: another application took over, 0: back
  kReleaseMemory,    // give cached memory back
  kOpenPath,         // text: a path handed over by a second instance
  kDataArrived,      // more bytes of the shown document arrived
  kMenuPopup,        // id: the popup about to open
  kZoomSet,          // id: the float bits of a factor already in range
  kModalBegin,       // around every shell message box and dialog
  kModalEnd,
};

// Key codes as the shell's windows report them.
namespace keys {
inline constexpr uint32_t kTab = 0x09;
inline constexpr uint32_t kReturn = 0x0D;
inline constexpr uint32_t kPageUp = 0x21;
inline constexpr uint32_t kPageDown = 0x22;
inline constexpr uint32_t kEnd = 0x23;
inline constexpr uint32_t kHome = 0x24;
inline constexpr uint32_t kLeft = 0x25;
inline constexpr uint32_t kUp = 0x26;
inline constexpr uint32_t kRight = 0x27;
inline constexpr uint32_t kDown = 0x28;
// The keypad's star key (and F8 on devices that send it), and its pound key.
inline constexpr uint32_t kMultiply = 0x6A;
inline constexpr uint32_t kF8 = 0x77;
inline constexpr uint32_t kF9 = 0x78;
}  // namespace keys

struct InputEvent {
  InputKind kind = InputKind::kCommand;
  int32_t x = 0;
  int32_t y = 0;
  uint32_t id = 0;
  // The wrapper of the window the message came to (null for none).
  runtime::HostWindow* source = nullptr;
  const char16_t* text = nullptr;
};

// The answer to an event: `value` is 1 for a key or size taken, a paint
// done (2 when the shell still has to validate the window), or a path
// opened; `menu` a popup's first item.
struct InputReply {
  uint32_t value = 0;
  const runtime::MenuItemDesc* menu = nullptr;
};

// The one door into the application, and what the shell asks of it.
class InputTarget {
 public:
  virtual InputReply Handle(const InputEvent& event) = 0;
  // The zoom shown, as its float's bits, for another program that asks:
  // 0 before any page view.
  virtual uint32_t ShownZoomBits() = 0;
  // The view window with the viewer's attention (null for none).
  virtual runtime::HostWindow* ActiveView() = 0;

 protected:
  ~InputTarget() = default;
};

// The events made most often, by name.
inline InputEvent CommandEvent(uint32_t id) { return InputEvent{.kind = InputKind::kCommand, .id = id}; }
inline InputEvent PopupEvent(uint32_t id) { return InputEvent{.kind = InputKind::kMenuPopup, .id = id}; }
inline InputEvent KeyEvent(uint32_t key, runtime::HostWindow* source) {
  return InputEvent{.kind = InputKind::kKey, .id = key, .source = source};
}
inline InputEvent PenEvent(InputKind kind, int32_t x, int32_t y, runtime::HostWindow* source) {
  return InputEvent{.kind = kind, .x = x, .y = y, .source = source};
}
inline InputEvent OpenEvent(const char16_t* path) { return InputEvent{.kind = InputKind::kOpenPath, .text = path}; }
inline InputEvent SimpleEvent(InputKind kind) { return InputEvent{.kind = kind}; }

}  // namespace viewer
