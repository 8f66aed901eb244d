// Finding a top-level window by class and title, in this process or
// another one.
#include "platform/WideText.h"
#include "platform/WindowSystemState.h"

namespace platform {

using namespace window_system;

// An existing proxy for the same socket path and handle is reused, so repeated lookups of one
// remote window give the same local handle. Otherwise a record holding only the remote address is
// created.
HWND MakeRemoteWindow(const std::string& socketPath, uint64_t handle) {
  State& state = S();
  for (auto& [key, record] : state.windows) {
    if (record->remote != nullptr && record->remote->socketPath == socketPath && record->remote->handle == handle) {
      return record->handle;
    }
  }
  auto record = std::make_unique<WindowRecord>();
  record->handle = reinterpret_cast<HWND>(state.nextHandle);
  state.nextHandle += kHandleStep;
  record->remote = std::make_unique<RemoteWindow>(RemoteWindow{socketPath, handle});
  const HWND result = record->handle;
  state.windows.emplace(Key(result), std::move(record));
  return result;
}

// Returns the first match front to back. A null class or name matches anything; the class compares
// case-insensitively and the title exactly. Windows being destroyed are skipped.
HWND FindLocalWindow(LPCWSTR className, LPCWSTR windowName) {
  for (HWND window : S().topLevel) {
    const WindowRecord* record = Local(window);
    if (record == nullptr || record->destroying) continue;
    if (className != nullptr && !WideEqualsNoCase(record->className, WideView(className))) continue;
    if (windowName != nullptr && record->text != WideView(windowName)) continue;
    return window;
  }
  return nullptr;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  // Other processes are asked only when no local window matches.
  if (HWND local = FindLocalWindow(className, windowName); local != nullptr) return local;
  return FindRemoteWindow(className, windowName);
}

}  // namespace platform
