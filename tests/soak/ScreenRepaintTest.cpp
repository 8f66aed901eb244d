// The soak's repaint check: a window whose pixels change without it asking
// to be repainted leaves the screen stale, a child window (as the page
// view is) as much as a top-level one, and the check must say so; a window
// that asks and is painted must pass.
#include <gtest/gtest.h>

#include "platform/Gdi.h"
#include "platform/Screen.h"
#include "tests/platform/WindowTestSupport.h"
#include "tools/soak/ScreenRepaint.h"

namespace platform {
namespace {

// The colour each of the two windows paints its whole client area with.
COLORREF g_topColor = RGB(200, 200, 200);
COLORREF g_childColor = RGB(0, 0, 255);

LRESULT PaintInColor(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint{};
  const HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  const HBRUSH brush = CreateSolidBrush(GetParent(window) != nullptr ? g_childColor : g_topColor);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  EndPaint(window, &paint);
  return 0;
}

class ScreenRepaintTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    testing::WindowTest::SetUp();
    ResetScreen();
    g_topColor = RGB(200, 200, 200);
    g_childColor = RGB(0, 0, 255);
    for (const char16_t* name : {u"PaintedTop", u"PaintedChild"}) {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = PaintInColor;
      windowClass.lpszClassName = name;
      ASSERT_NE(RegisterClassW(&windowClass), 0);
    }
  }
};

TEST_F(ScreenRepaintTest, ReportsAWindowThatChangedWithoutAskingToBeRepainted) {
  struct Case {
    const char* name;
    COLORREF* changed;  // the colour that changes, or none
    bool childAsks;     // the child asks to be repainted and is painted before the check
    const char* named;  // how the report names the window, or none when it passes
  };
  const Case cases[] = {
      {"nothing changed", nullptr, false, nullptr},
      {"a child changed unasked", &g_childColor, false, "window \"PaintedChild\", a child of \"PaintedTop\","},
      {"a child changed and was repainted", &g_childColor, true, nullptr},
      {"a top-level window changed unasked", &g_topColor, false, "window \"PaintedTop\","},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND top =
        CreateWindowExW(0, u"PaintedTop", u"Top", WS_VISIBLE, 0, 60, 200, 200, nullptr, nullptr, nullptr, nullptr);
    const HWND child = CreateWindowExW(0, u"PaintedChild", u"", WS_CHILD | WS_VISIBLE, 20, 20, 100, 100, top, nullptr,
                                       nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    Pump();
    ASSERT_EQ(soak::CheckScreenMatchesFullRepaint(), "");
    if (c.changed != nullptr) *c.changed = RGB(255, 0, 0);
    if (c.childAsks) {
      InvalidateRect(child, nullptr, TRUE);
      Pump();
    }
    const std::string report = soak::CheckScreenMatchesFullRepaint();
    if (c.named == nullptr) {
      EXPECT_EQ(report, "");
    } else {
      EXPECT_NE(report.find(c.named), std::string::npos) << report;
    }
    // The check's own repaint leaves the screen as the windows draw it now.
    EXPECT_EQ(soak::CheckScreenMatchesFullRepaint(), "");
    DestroyWindow(top);
    Pump();
    g_topColor = RGB(200, 200, 200);
    g_childColor = RGB(0, 0, 255);
  }
}

}  // namespace
}  // namespace platform
