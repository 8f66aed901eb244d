// The message queue: sending, posting, the removing and peeking fetch that
// the message loops share, translation and dispatch.
#include <algorithm>

#include "platform/Clock.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

namespace {

// The window filter accepts that window or any window IsChild puts below it; a null window accepts
// every message, including posted ones with no window. The range 0..0 means every message;
// otherwise both ends count, so first = last = WM_PAINT picks only WM_PAINT.
bool MatchesFilter(const MSG& message, HWND window, UINT first, UINT last) {
  if (window != nullptr && message.hwnd != window && !IsChild(window, message.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return message.message >= first && message.message <= last;
}

// Depth first, in children order: a hidden window hides its whole subtree, and a window with a
// pending update is found before any of its children.
HWND FirstWindowToPaint(HWND window) {
  const WindowRecord* record = Local(window);
  if (record == nullptr || !(record->style & WS_VISIBLE)) return nullptr;
  if (record->updatePending) return window;
  for (HWND child : record->children) {
    if (HWND found = FirstWindowToPaint(child); found != nullptr) return found;
  }
  return nullptr;
}

void PumpInput() {
  if (S().inputPump != nullptr) S().inputPump(S().inputPumpUser);
}

// Sources are tried in a fixed order: posted messages, input, quit, paint, then timers. With
// remove false, nothing is taken and no timer moves on, so a peek and the following get see the
// same message.
bool FetchMessage(MSG* out, HWND window, UINT first, UINT last, bool remove) {
  State& state = S();
  PumpInput();
  PollWatchedDescriptors(0);
  // Messages sent by other processes are delivered here, by the message
  // loop, before anything is taken off the queue.
  if (remove) {
    while (ServeCrossProcessRequest()) {
    }
  }
  // The bits GetQueueStatus reports as newly added count only since the last fetch or status call.
  state.newQueueBits = 0;

  for (auto it = state.posted.begin(); it != state.posted.end(); ++it) {
    if (!MatchesFilter(*it, window, first, last)) continue;
    *out = *it;
    if (remove) state.posted.erase(it);
    return true;
  }

  // Input is taken only from the front. If the front does not pass the filter, the loop stops
  // instead of skipping it, so input is never handed out of order. An event InputMessage turns
  // down is dropped when removing; when peeking, the loop stops.
  while (!state.input.empty()) {
    const QueuedInput event = state.input.front();
    MSG message;
    if (!InputMessage(event, remove, message)) {
      if (!remove) break;
      state.input.pop_front();
      continue;
    }
    if (!MatchesFilter(message, window, first, last)) break;
    if (!remove) {
      *out = message;
      return true;
    }
    state.input.pop_front();
    const bool isKey = event.kind == InputKind::kKeyDown || event.kind == InputKind::kKeyUp;
    // A key filter that returns true swallows the key, and the loop goes on to the next event.
    if (isKey && state.keyFilter != nullptr &&
        state.keyFilter(state.keyFilterUser, message.message, message.wParam, message.lParam)) {
      continue;
    }
    // Pen input is committed only when the event is removed, never on a peek.
    if (!isKey && event.kind != InputKind::kChar) CommitPenInput(event, message);
    // An event whose window was destroyed after it was queued is dropped.
    if (!IsWindow(message.hwnd)) continue;
    // The device's Help key asks the focused window for help; controls pass
    // the request on to their parents.
    if (isKey && message.wParam == static_cast<WPARAM>(VK_HELP)) {
      // Only the key-down of Help becomes WM_HELP, and its key-up is dropped. A peek returns
      // before this point, so it still sees the raw key message.
      if (message.message != WM_KEYDOWN) continue;
      message.message = WM_HELP;
      message.wParam = 0;
      message.lParam = 0;
    }
    *out = message;
    return true;
  }

  // Quit is a flag, not a queue entry, so it comes only after posted messages and input run out.
  // It is given only to an unfiltered window, whatever the range, and it stays pending until it is
  // removed.
  if (state.quitPending && window == nullptr) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(state.quitCode), 0, NowMilliseconds(), {}};
    if (remove) state.quitPending = false;
    return true;
  }

  // WM_PAINT is made up on each fetch rather than queued, so it comes back until the window is
  // validated. DispatchMessageW validates the window after it paints.
  if (first == 0 && last == 0 ? true : (WM_PAINT >= first && WM_PAINT <= last)) {
    const std::vector<HWND> tops = state.topLevel;
    for (HWND top : tops) {
      // Top-level trees that neither hold the filter window nor lie inside it are skipped; the
      // window found must still lie inside the filter window.
      if (window != nullptr && !InSubtree(window, top) && !InSubtree(top, window)) continue;
      HWND paint = FirstWindowToPaint(top);
      if (paint != nullptr && (window == nullptr || InSubtree(window, paint))) {
        *out = MSG{paint, WM_PAINT, 0, 0, NowMilliseconds(), {}};
        return true;
      }
    }
  }

  if (first == 0 && last == 0 ? true : (WM_TIMER >= first && WM_TIMER <= last)) {
    const int64_t now = NowMicroseconds();
    // Example: interval 100, due 1000, now 1350. On the virtual clock due becomes 1100, and later
    // fetches fire at 1100, 1200 and 1300. On the real clock 1100 ≤ 1350, so due becomes 1450 and
    // one message stands for the missed ones.
    if (TimerRecord* timer = DueTimer(window, now); timer != nullptr) {
      *out = MSG{timer->window, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->procedure), NowMilliseconds(),
                 {}};
      if (remove) {
        // On the virtual clock every elapsed interval fires, in order; the
        // real clock drops the intervals the loop was too busy to see.
        timer->due += timer->interval;
        if (!IsVirtualClock() && timer->due <= now) timer->due = now + timer->interval;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

namespace window_system {

void AddQueueBits(UINT bits) { S().newQueueBits |= bits; }

}  // namespace window_system

// The window procedure is called at once, without the queue; a window of another process gets the
// message through SendRemoteMessage.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const WindowRecord* record = LookupWindow(window);
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (record->remote != nullptr) return SendRemoteMessage(*record->remote, message, wParam, lParam);
  return CallWindowProcW(record->procedure, window, message, wParam, lParam);
}

// A null window posts a message of the thread; otherwise only a window of this process is
// accepted. The message goes to the back of the queue.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != nullptr && Local(window) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  S().posted.push_back(MSG{window, message, wParam, lParam, NowMilliseconds(), {}});
  AddQueueBits(QS_POSTMESSAGE);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  S().quitPending = true;
  S().quitCode = exitCode;
  AddQueueBits(QS_POSTMESSAGE);
}

// A null pointer gives -1. Otherwise this blocks, waiting between fetches, and returns FALSE only
// for WM_QUIT.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last) {
  if (message == nullptr) return -1;
  while (!FetchMessage(message, window, first, last, true)) WaitForSomething();
  return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  if (message == nullptr) return FALSE;
  return FetchMessage(message, window, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Only a fixed set of keys gives a character. Letters come out lower case unless Shift is down:
// 'A' (65) + 32 gives 'a'.
BOOL TranslateMessage(const MSG* message) {
  if (message == nullptr || message->message != WM_KEYDOWN) return FALSE;
  const auto key = static_cast<int>(message->wParam);
  WCHAR character = 0;
  if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_SPACE) {
    character = static_cast<WCHAR>(key);
  } else if (key >= '0' && key <= '9') {
    character = static_cast<WCHAR>(key);
  } else if (key == VK_TSTAR || key == VK_MULTIPLY) {
    character = u'*';
  } else if (key == VK_TPOUND) {
    character = u'#';
  } else if (key >= 'A' && key <= 'Z') {
    character = static_cast<WCHAR>(S().keyDown[VK_SHIFT] ? key : key + 32);
  }
  if (character == 0) return FALSE;
  // The character is the next message the loop sees.
  S().posted.push_front(MSG{message->hwnd, WM_CHAR, character, message->lParam, message->time, message->pt});
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (message == nullptr) return 0;
  // A timer with a procedure has it called directly, with the current time. Both paths check the
  // timer still exists: by window, id and procedure here, by window and id below.
  if (message->message == WM_TIMER && message->lParam != 0) {
    // A timer killed after its message was taken off the queue stays quiet.
    const auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
    const bool alive = std::any_of(S().timers.begin(), S().timers.end(), [&](const TimerRecord& timer) {
      return timer.window == message->hwnd && timer.id == message->wParam && timer.procedure == procedure;
    });
    if (alive) procedure(message->hwnd, WM_TIMER, message->wParam, NowMilliseconds());
    return 0;
  }
  if (message->hwnd == nullptr) return 0;
  const WindowRecord* record = Local(message->hwnd);
  if (record == nullptr) return 0;
  if (message->message == WM_TIMER) {
    const bool alive = std::any_of(S().timers.begin(), S().timers.end(), [&](const TimerRecord& timer) {
      return timer.window == message->hwnd && timer.id == message->wParam;
    });
    if (!alive) return 0;
  }
  const LRESULT result = CallWindowProcW(record->procedure, message->hwnd, message->message, message->wParam,
                                         message->lParam);
  // A window procedure that paints without validating would otherwise be
  // asked to paint for ever.
  if (message->message == WM_PAINT) {
    ValidateRect(message->hwnd, nullptr);
    PaintWindowFrame(message->hwnd);
  }
  return result;
}

// The high word holds what is waiting now and the low word what was added since the last fetch or
// status call, both masked by flags. Cross-process requests are only detected here, never served.
DWORD GetQueueStatus(UINT flags) {
  State& state = S();
  // Looking only: input waiting in the screen back end joins the queue and
  // requests of other processes are read, but nothing is dispatched.
  PumpInput();
  PollWatchedDescriptors(0);
  UINT current = 0;
  if (HasCrossProcessRequest()) current |= QS_SENDMESSAGE;
  for (const auto& event : state.input) {
    if (event.kind == InputKind::kPenMove) current |= QS_MOUSEMOVE;
    else if (event.kind == InputKind::kPenDown || event.kind == InputKind::kPenUp) current |= QS_MOUSEBUTTON;
    else current |= QS_KEY;
  }
  if (!state.posted.empty() || state.quitPending) current |= QS_POSTMESSAGE;
  for (HWND top : state.topLevel) {
    if (FirstWindowToPaint(top) != nullptr) current |= QS_PAINT;
  }
  if (DueTimer(nullptr, NowMicroseconds()) != nullptr) current |= QS_TIMER;
  const UINT added = state.newQueueBits;
  state.newQueueBits = 0;
  return MAKELONG(static_cast<WORD>(added & flags), static_cast<WORD>(current & flags));
}

}  // namespace platform
