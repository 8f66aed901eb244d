// Pen and key input: injected events, their routing to windows as
// messages, and the key state.
#include <cstdlib>

#include "platform/Device.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace {

// Two pen-downs on the same window count as a double click only within this many milliseconds, and
// within half the double-click width of each other.
constexpr uint32_t kDoubleClickMilliseconds = 500;

// Stamps the event with the current time and raises the queue bit that matches it before
// appending: QS_MOUSEMOVE for moves, QS_MOUSEBUTTON for pen down and up, QS_KEY for key and
// character events.
void PushInput(QueuedInput event) {
  event.time = NowMilliseconds();
  UINT bits = QS_KEY;
  if (event.kind == InputKind::kPenMove) bits = QS_MOUSEMOVE;
  if (event.kind == InputKind::kPenDown || event.kind == InputKind::kPenUp) bits = QS_MOUSEBUTTON;
  AddQueueBits(bits);
  S().input.push_back(event);
}

// The pen on a scroll bar: the thumb follows it; lifting it ends the scroll.
bool ScrollDragMessage(const QueuedInput& event, bool commit, MSG& message) {
  State& state = S();
  const ScrollDrag drag = state.scrollDrag;
  // A drag whose window is gone, or a pen-down, yields no scroll message; only with commit is the
  // drag state cleared, so a call without commit changes nothing.
  if (Local(drag.window) == nullptr || event.kind == InputKind::kPenDown) {
    if (commit) state.scrollDrag = ScrollDrag{};
    return false;
  }
  message.hwnd = drag.window;
  // A `which` of 1 is the vertical bar; any other value is the horizontal one.
  message.message = drag.which == 1 ? WM_VSCROLL : WM_HSCROLL;
  const int position = ScrollBarPositionAt(drag.window, drag.which, POINT{event.x, event.y}, 0);
  if (event.kind == InputKind::kPenMove) {
    // Code 5 is the thumb drag; a move while an arrow or page part is held produces no message.
    if (drag.code != 5) return false;  // only the thumb follows the pen
    message.wParam = MAKELONG(5, static_cast<WORD>(position));
    // The bar's trackPosition moves only on commit, so turning the event into a message without
    // taking it leaves the window's bar untouched.
    if (commit) Local(drag.window)->bars[drag.which].trackPosition = position;
    return true;
  }
  // The pen is lifted: the drag ends here whatever part was held.
  if (commit) state.scrollDrag = ScrollDrag{};
  if (drag.code == 5) {
    // Thumb position now, the end of the scroll right after.
    message.wParam = MAKELONG(4, static_cast<WORD>(position));
    // The end-of-scroll message (8) goes to the front of the posted queue so the window gets it
    // right after this thumb-position message; it is posted only on commit, so a look without
    // taking does not post it twice.
    if (commit) state.posted.push_front(MSG{drag.window, message.message, 8, 0, event.time, {}});
    return true;
  }
  // Lifting from an arrow or page part sends only the end-of-scroll code.
  message.wParam = 8;
  return true;
}

}  // namespace

namespace window_system {

// Turns the oldest input event into a message for its window. Returns false
// when the event has no window to go to (it is then dropped on removal).
bool InputMessage(const QueuedInput& event, bool commit, MSG& message) {
  State& state = S();
  // The message starts zeroed, so fields a kind leaves unset are 0; time and pt are the event's
  // for pen and key events alike.
  message = MSG{};
  message.time = event.time;
  message.pt = POINT{event.x, event.y};
  switch (event.kind) {
    case InputKind::kPenDown:
    case InputKind::kPenMove:
    case InputKind::kPenUp: {
      // While a scroll-bar drag is under way, moves and the lift belong to the bar; a new pen-down
      // abandons the drag and is routed as a fresh tap.
      if (state.scrollDrag.window != nullptr) {
        if (event.kind != InputKind::kPenDown) return ScrollDragMessage(event, commit, message);
        if (commit) state.scrollDrag = ScrollDrag{};
      }
      // Capture takes all pen input; without it a move with the pen up has no target and is
      // dropped, and other pen events go to the window under the point.
      HWND target = state.capture;
      if (target == nullptr) {
        if (event.kind == InputKind::kPenMove && !state.penDown) return false;
        target = WindowFromPoint(POINT{event.x, event.y});
      }
      const WindowRecord* record = Local(target);
      if (record == nullptr) return false;
      // A pen-down outside the client area, with no capture, may land on the window's scroll bar:
      // it then becomes a scroll message and, on commit, starts a drag that later moves and the
      // lift follow.
      if (event.kind == InputKind::kPenDown && state.capture == nullptr &&
          !Contains(ClientRectOnScreen(target), POINT{event.x, event.y})) {
        int which = 0, position = 0;
        WORD code = 0;
        if (ScrollBarHit(target, POINT{event.x, event.y}, which, code, position)) {
          message.hwnd = target;
          message.message = which == 1 ? WM_VSCROLL : WM_HSCROLL;
          message.wParam = MAKELONG(code, static_cast<WORD>(position));
          if (commit) state.scrollDrag = ScrollDrag{target, which, code};
          return true;
        }
      }
      POINT client{event.x, event.y};
      ScreenToClient(target, &client);
      message.hwnd = target;
      // lParam carries client coordinates; pt keeps the screen point.
      message.lParam = PointParam(client.x, client.y);
      // MK_LBUTTON marks the pen as down for pen-down and move messages; the lift carries 0.
      message.wParam = event.kind == InputKind::kPenUp ? 0 : MK_LBUTTON;
      message.message = event.kind == InputKind::kPenDown ? WM_LBUTTONDOWN
                        : event.kind == InputKind::kPenUp ? WM_LBUTTONUP
                                                          : WM_MOUSEMOVE;
      if (event.kind == InputKind::kPenDown) {
        // Example: if SM_CXDOUBLECLK is 4 the slop is 2, so a second tap within 2 pixels each way
        // and 500 ms on the same window, whose class has CS_DBLCLKS, becomes WM_LBUTTONDBLCLK.
        const int slop = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
        const bool doubleClick = (record->classStyle & CS_DBLCLKS) && state.lastClickWindow == target &&
                                 event.time - state.lastClickTime <= kDoubleClickMilliseconds &&
                                 std::abs(event.x - state.lastClickPoint.x) <= slop &&
                                 std::abs(event.y - state.lastClickPoint.y) <= slop;
        if (doubleClick) message.message = WM_LBUTTONDBLCLK;
        if (commit) {
          // After a double click the last-click window is cleared, so a third quick tap is a plain
          // pen-down and not another double click.
          state.lastClickWindow = doubleClick ? nullptr : target;
          state.lastClickTime = event.time;
          state.lastClickPoint = POINT{event.x, event.y};
        }
      }
      return true;
    }
    case InputKind::kKeyDown:
    case InputKind::kKeyUp:
    case InputKind::kChar: {
      // Keys and characters go to the focus, else to the active window; with neither the event is
      // dropped.
      const HWND target = state.focus != nullptr ? state.focus : state.active;
      if (Local(target) == nullptr) return false;
      message.hwnd = target;
      message.wParam = static_cast<WPARAM>(event.key);
      if (event.kind == InputKind::kChar) {
        message.message = WM_CHAR;
        // A character carries a repeat count of 1.
        message.lParam = 1;
      } else if (event.kind == InputKind::kKeyDown) {
        message.message = WM_KEYDOWN;
        // Repeat count 1; bit 30 says the key was already down.
        message.lParam = 1 | (event.repeat ? (LPARAM{1} << 30) : 0);
      } else {
        message.message = WM_KEYUP;
        // Repeat count 1; bit 30 says the key was down, bit 31 that it is being released.
        message.lParam = 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31);
      }
      return true;
    }
  }
  return false;
}

// The side effects of taking a pen message off the queue: tapping a window
// activates its top-level window.
void CommitPenInput(const QueuedInput& event, const MSG& message) {
  State& state = S();
  // penDown follows the messages taken, not the injections, so a pen move without capture is
  // routed only between a taken pen-down and its lift.
  if (event.kind == InputKind::kPenDown) state.penDown = true;
  if (event.kind == InputKind::kPenUp) state.penDown = false;
  if (event.kind != InputKind::kPenDown) return;
  const HWND root = RootWindow(message.hwnd);
  const WindowRecord* record = Local(root);
  // Only a pen-down activates, and only the tapped window's root when it is not already active,
  // does not refuse activation and is not disabled; the window losing activation goes in lParam.
  if (record != nullptr && root != state.active && !(record->exStyle & WS_EX_NOACTIVATE) &&
      !(record->style & WS_DISABLED)) {
    Activate(root, WA_CLICKACTIVE, reinterpret_cast<LPARAM>(state.active));
  }
}

}  // namespace window_system

int16_t GetAsyncKeyState(int virtualKey) {
  // Key codes outside 0 to 255 read as up and never pressed.
  if (virtualKey < 0 || virtualKey > 255) return 0;
  State& state = S();
  // The high bit is set while the key is down, the low bit when it was pressed since the last
  // query; the query clears that press flag, so an immediate second call returns the low bit
  // clear.
  int16_t result = state.keyDown[virtualKey] ? static_cast<int16_t>(0x8000) : 0;
  if (state.keyPressedSinceQuery[virtualKey]) result = static_cast<int16_t>(result | 1);
  state.keyPressedSinceQuery[virtualKey] = false;
  return result;
}

void InjectPenDown(int x, int y) {
  // The pen counts as VK_LBUTTON; the key state changes at injection, before the event is
  // delivered.
  S().keyDown[VK_LBUTTON] = true;
  S().keyPressedSinceQuery[VK_LBUTTON] = true;
  PushInput(QueuedInput{InputKind::kPenDown, x, y});
}

void InjectPenMove(int x, int y) { PushInput(QueuedInput{InputKind::kPenMove, x, y}); }

void InjectPenUp(int x, int y) {
  S().keyDown[VK_LBUTTON] = false;
  PushInput(QueuedInput{InputKind::kPenUp, x, y});
}

void InjectKeyDown(int virtualKey) {
  // Only the low byte of the key code is kept, within the 0 to 255 range the key state is read in.
  const int key = virtualKey & 0xFF;
  // A key-down injected while the key is still down is a repeat, which sets bit 30 of the
  // WM_KEYDOWN lParam.
  const bool repeat = S().keyDown[key];
  S().keyDown[key] = true;
  S().keyPressedSinceQuery[key] = true;
  PushInput(QueuedInput{InputKind::kKeyDown, 0, 0, key, repeat});
}

void InjectKeyUp(int virtualKey) {
  const int key = virtualKey & 0xFF;
  S().keyDown[key] = false;
  PushInput(QueuedInput{InputKind::kKeyUp, 0, 0, key});
}

// The character travels in the key field; no key state changes.
void InjectChar(WCHAR character) { PushInput(QueuedInput{InputKind::kChar, 0, 0, character}); }

void InjectSoftKey(int index) {
  // Any index other than 0 is taken as the right soft key.
  const int key = index == 0 ? VK_TSOFT1 : VK_TSOFT2;
  InjectKeyDown(key);
  InjectKeyUp(key);
}

void InjectBackKey() {
  InjectKeyDown(VK_TBACK);
  InjectKeyUp(VK_TBACK);
}

void SetKeyFilter(KeyFilter filter, void* user) {
  S().keyFilter = filter;
  S().keyFilterUser = user;
}

}  // namespace platform
