#include "tools/soak/ScreenRepaint.h"

#include <cstring>

#include "platform/Messages.h"
#include "platform/Screen.h"
#include "platform/Surface.h"
#include "platform/Window.h"
#include "platform/WindowSystem.h"

namespace soak {

namespace {

// More paints than any screen of windows asks for: past it a window keeps
// asking to be painted again, which is a fault of its own.
constexpr int kMostPaints = 10000;

// The deepest shown window at a point of the screen, the topmost of
// siblings first; null over the desktop.
platform::HWND WindowAt(platform::HWND first, int x, int y) {
  for (platform::HWND window = first; window != nullptr; window = platform::GetWindow(window, platform::GW_HWNDNEXT)) {
    if (!platform::IsShownOnScreen(window)) continue;
    const platform::RECT rect = platform::WindowRectOnScreen(window);
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) continue;
    const platform::HWND child = WindowAt(platform::GetWindow(window, platform::GW_CHILD), x, y);
    return child != nullptr ? child : window;
  }
  return nullptr;
}

// The window by its class, and its parent's when it is a child: the page
// view shares its class with the main window.
std::string Describe(platform::HWND window) {
  if (window == nullptr) return "the desktop";
  std::string text = "window \"" + ClassOf(window) + "\"";
  const bool child =
      (static_cast<platform::DWORD>(platform::GetWindowLongW(window, platform::GWL_STYLE)) & platform::WS_CHILD) != 0;
  if (child) text += ", a child of \"" + ClassOf(platform::GetParent(window)) + "\"";
  return text;
}

}  // namespace

std::string ClassOf(platform::HWND window) {
  char16_t name[64] = {};
  const int length = platform::GetClassNameW(window, name, 64);
  std::string text;
  for (int i = 0; i < length; ++i) text += name[i] < 128 ? static_cast<char>(name[i]) : '?';
  return text;
}

std::vector<uint8_t> ScreenPixels() {
  const platform::Surface& screen = platform::ScreenSurface();
  const size_t rowBytes = static_cast<size_t>(screen.width) * static_cast<size_t>(screen.BytesPerPixel());
  std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(screen.height));
  for (int y = 0; y < screen.height; ++y) {
    std::memcpy(pixels.data() + rowBytes * static_cast<size_t>(y), screen.Row(y), rowBytes);
  }
  return pixels;
}

std::string CheckScreenMatchesFullRepaint() {
  const platform::Surface& screen = platform::ScreenSurface();
  if (screen.width <= 0 || screen.height <= 0) return {};
  const std::vector<uint8_t> before = ScreenPixels();
  // Invalidating a window asks nothing of its children: each shown window
  // under the screen is marked, and the desktop and bare frames are drawn
  // again at once.
  platform::InvalidateScreenRect(screen.Bounds());
  platform::MSG message{};
  int paints = 0;
  while (platform::PeekMessageW(&message, nullptr, platform::WM_PAINT, platform::WM_PAINT, platform::PM_REMOVE)) {
    if (++paints > kMostPaints) {
      return "repaint: window \"" + ClassOf(message.hwnd) + "\" still asks to be painted after " +
             std::to_string(kMostPaints) + " paints";
    }
    platform::DispatchMessageW(&message);
  }
  const size_t pixelBytes = static_cast<size_t>(screen.BytesPerPixel());
  const size_t rowBytes = static_cast<size_t>(screen.width) * pixelBytes;
  for (int y = 0; y < screen.height; ++y) {
    const uint8_t* row = before.data() + rowBytes * static_cast<size_t>(y);
    const uint8_t* now = screen.Row(y);
    if (std::memcmp(row, now, rowBytes) == 0) continue;
    size_t at = 0;
    while (row[at] == now[at]) ++at;
    const int x = static_cast<int>(at / pixelBytes);
    const std::vector<platform::HWND>& tops = platform::TopLevelWindows();
    const platform::HWND window = tops.empty() ? nullptr : WindowAt(tops.front(), x, y);
    return "repaint: the screen changed at (" + std::to_string(x) + ", " + std::to_string(y) + "), in " +
           Describe(window) +
           ", when every window painted itself again: it was not asked to be repainted when it changed";
  }
  return {};
}

}  // namespace soak
