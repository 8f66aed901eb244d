#pragma once
// What the user sees against what the windows draw when asked to paint
// everything again: a window whose pixels changed without it asking to be
// repainted leaves the screen stale, and only a repaint of that window
// (a child as much as a top-level one) shows the difference.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace soak {

// A window's class name, as a failure message shows it.
std::string ClassOf(platform::HWND window);

// The screen's pixels, row after row.
std::vector<uint8_t> ScreenPixels();

// Repaints every shown window whole, children included, through the
// message loop as the application's own paints go, and compares the
// screen with what it held before. Empty when nothing changed, else where
// the first change lies and which window covers it.
std::string CheckScreenMatchesFullRepaint();

}  // namespace soak
