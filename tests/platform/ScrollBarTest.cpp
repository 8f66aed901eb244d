/*
 * Tests a child window's vertical scroll bar when driven by pen input. The vertical bar narrows
 * the client area, and the horizontal bar is removed when it has nothing to scroll. Taps on the
 * arrows and the trough each send one WM_VSCROLL code, then SB_ENDSCROLL, and never a button
 * message. Dragging the thumb sends tracking codes, then the final position. SIF_DISABLENOSCROLL
 * decides whether a bar with nothing to scroll keeps its width.
 */
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "platform/Controls.h"
#include "platform/Device.h"
#include "platform/Input.h"
#include "platform/Screen.h"

namespace platform {
namespace {

class ScrollBarTest : public testing::WindowTest {
 protected:
  void SetUp() override {
    testing::WindowTest::SetUp();
    ResetScreen();
  }
};

TEST_F(ScrollBarTest, PenOnTheBarSendsScrollCodes) {
  const HWND top = TopLevel(u"Top", RECT{0, 0, 240, 320});
  const HWND view = Child(top, 1, RECT{0, 0, 200, 200}, WS_VSCROLL | WS_HSCROLL);
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 999, 100, 0, 0};
  SetScrollInfo(view, SB_VERT, &info, TRUE);
  info.nMax = 0;  // nothing to scroll: the bar goes away
  SetScrollInfo(view, SB_HORZ, &info, TRUE);
  RECT client{};
  GetClientRect(view, &client);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  // Only the vertical bar takes width. The full height of 200 shows that the horizontal bar really
  // went.
  EXPECT_EQ(client.right, 200 - bar);
  EXPECT_EQ(client.bottom, 200);
  SCROLLINFO read{sizeof read, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(view, SB_VERT, &read));
  EXPECT_EQ(read.nMax, 999);
  EXPECT_EQ(read.nPage, 100u);
  Pump();

  struct Case {
    const char* label;
    int y;
    WORD code;
  };
  // This is the middle of the vertical bar, which occupies x from 200 - bar to 200.
  const int x = 200 - bar / 2;
  // With the position at 0 the thumb sits at the top, so y 150 falls in the trough below it.
  const Case cases[] = {
      {"top arrow", 2, SB_LINEUP},
      {"bottom arrow", 198, SB_LINEDOWN},
      {"below the thumb", 150, SB_PAGEDOWN},
  };
  for (const auto& c : cases) {
    // The log is cleared so that Only sees just this tap's messages.
    testing::Log().clear();
    InjectPenDown(x, c.y);
    InjectPenUp(x, c.y);
    Pump();
    const auto scrolls = testing::Only(WM_VSCROLL);
    ASSERT_EQ(scrolls.size(), 2u) << c.label;
    EXPECT_EQ(LOWORD(scrolls[0].wParam), c.code) << c.label;
    EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_ENDSCROLL) << c.label;
    // A pen on the bar is taken as scrolling and is not passed on as a client button press.
    EXPECT_TRUE(testing::Only(WM_LBUTTONDOWN).empty()) << c.label;
  }
  // Dragging the thumb tracks, then sets the position.
  testing::Log().clear();
  // The point just past the top arrow lands on the thumb, which is still at position 0.
  InjectPenDown(x, bar + 3);
  InjectPenMove(x, 100);
  InjectPenUp(x, 100);
  Pump();
  const auto scrolls = testing::Only(WM_VSCROLL);
  // The expected messages are one track on pen down, one on the move, the final position on pen
  // up, and then the end.
  ASSERT_EQ(scrolls.size(), 4u);
  EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_THUMBTRACK);
  EXPECT_EQ(LOWORD(scrolls[1].wParam), SB_THUMBTRACK);
  EXPECT_GT(HIWORD(scrolls[1].wParam), 0);
  EXPECT_EQ(LOWORD(scrolls[2].wParam), SB_THUMBPOSITION);
  EXPECT_EQ(LOWORD(scrolls[3].wParam), SB_ENDSCROLL);
  read.fMask = SIF_TRACKPOS;
  GetScrollInfo(view, SB_VERT, &read);
  // The track position read back is the last position tracked.
  EXPECT_EQ(read.nTrackPos, HIWORD(scrolls[1].wParam));
}

// A caller that asks to keep a bar (SIF_DISABLENOSCROLL) keeps it, and the
// window its width, when there is nothing left to scroll; without the flag
// the bar goes and the client area widens.
TEST_F(ScrollBarTest, ABarKeptWithNothingToScrollKeepsTheClientWidth) {
  const HWND top = TopLevel(u"Top", RECT{0, 0, 240, 320});
  const HWND view = Child(top, 1, RECT{0, 0, 200, 200}, WS_VSCROLL);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  const auto clientWidth = [&] {
    RECT client{};
    GetClientRect(view, &client);
    return client.right;
  };
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 999, 100, 0, 0};
  SetScrollInfo(view, SB_VERT, &info, TRUE);
  ASSERT_EQ(clientWidth(), 200 - bar);
  // A range of 0 to 99 fits inside the page of 100, so nothing is left to scroll.
  info.nMax = 99;
  info.fMask |= SIF_DISABLENOSCROLL;
  // The return value is the scroll position, which is 0 here.
  EXPECT_EQ(SetScrollInfo(view, SB_VERT, &info, TRUE), 0);
  EXPECT_EQ(clientWidth(), 200 - bar);
  info.fMask &= ~SIF_DISABLENOSCROLL;
  SetScrollInfo(view, SB_VERT, &info, TRUE);
  EXPECT_EQ(clientWidth(), 200);
}

}  // namespace
}  // namespace platform
