// What a page's bitmap keeps and what the render step draws again when the
// view moves, through the viewer's commands as the shell gives them: a
// scroll that comes while the rows of the scroll before are still being
// drawn adds the rows it exposes to those, nothing that was drawn and
// stayed in view is drawn again, and what is drawn reaches the screen
// where the page is by then.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "runtime/threads/ThreadHandle.h"
#include "tests/viewer/Clockwork.h"
#include "tests/viewer/ViewerTestDocuments.h"
#include "tests/viewer/ViewerWithWindow.h"
#include "viewer/PageView.h"
#include "viewer/RenderRegion.h"
#include "viewer/RenderRequest.h"
#include "viewer/ViewerApp.h"

namespace viewer {
namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 320;

// Letter-size pages that take many slices to draw, whatever part of them:
// layers of fills over the whole page, then small squares in changing
// colours all over it.
std::string BusyPages(int layers, int pages) {
  std::string content;
  for (int i = 0; i < layers; ++i) content += std::to_string(i % 10 / 10.0) + " g 0 0 612 792 re f\n";
  for (int i = 0; i < 1500; ++i) {
    const int x = 10 + (i * 37) % 580, y = 10 + (i * 53) % 760;
    content += std::to_string((i % 7) / 7.0) + " " + std::to_string((i % 5) / 5.0) + " 0.5 rg " +
               std::to_string(x) + " " + std::to_string(y) + " 12 12 re f\n";
  }
  return viewertest::TextPages(std::vector<viewertest::TextPage>(static_cast<size_t>(pages), {content, ""}));
}

// Every page pixel the render step reports drawn, in order.
class DrawnAreas final : public RenderObserver {
 public:
  void OnAreaDrawn(int32_t page, const runtime::IntRect& area) override { areas.emplace_back(page, area); }
  std::vector<std::pair<int32_t, runtime::IntRect>> areas;
};

class PageBlitTest : public ::testing::Test {
 protected:
  PageBlitTest() { platform::UseVirtualClock(true); }
  ~PageBlitTest() override { platform::UseVirtualClock(false); }

  static void Turn(ViewerApp* app) {
    bool once = false;
    app->scheduler.RunUntil([&] { return std::exchange(once, true); });
  }
  // Until the page view has run every request and every page is drawn.
  static bool Busy(const ViewerApp* app) {
    const PageViewCommands* view = app->viewer.OwnPageView();
    return app->viewer.HasPendingRequests() || (view != nullptr && view->HasPendingWork());
  }
  static void Drain(ViewerApp* app) {
    for (int turn = 0; turn < 20000 && Busy(app); ++turn) {
      Turn(app);
      app->scheduler.RunPendingTasks();
    }
    ASSERT_FALSE(Busy(app));
  }
  static std::vector<uint8_t> ShownPixels(ViewerApp* app, runtime::HostWindow* window) {
    app->Handle({.kind = InputKind::kPaint, .source = window});
    int width = 0, height = 0;
    return viewersim::RecordingHost::CanvasPixels(window, &width, &height);
  }
  // The window after the shown pages are drawn again from nothing.
  static std::vector<uint8_t> FreshPixels(ViewerApp* app, runtime::HostWindow* window) {
    app->viewer.DrawShownPagesAgain();
    Drain(app);
    return ShownPixels(app, window);
  }
  // Opens `pdf` in `shown`, with virtual time passing as the scheduler
  // runs (`clockwork` holds that thread), at twice the window's width (the
  // page reaches far below and beside the window) or, with `fitWidth`, at
  // the window's width (a bitmap holds the whole page).
  static void Open(viewertest::ViewerWithWindow& shown, const std::string& pdf, runtime::ThreadHandle& clockwork,
                   bool fitWidth = false) {
    static int files = 0;
    const std::string path = viewertest::WriteTempFile("blit-" + std::to_string(files++) + ".pdf", pdf);
    ASSERT_EQ(shown.app->Handle(viewer::OpenEvent(viewertest::DevicePathOf(path).c_str())).value, 1);
    auto* thread = runtime::NewObject<viewertest::Clockwork>(&shown.app->context, &shown.app->context);
    clockwork.Reset(thread);
    shown.app->scheduler.StartThread(thread);
    if (fitWidth) {
      shown.app->Handle(viewer::CommandEvent(kCmdFitWidth));
    } else {
      shown.app->viewer.SetExplicitZoom(2 << 16);
    }
    Drain(shown.app);
  }
  // The window as the device's screen shows it: a paint reaches the screen
  // only where the viewer asked for a repaint since the last one (the
  // device clips it to the window's update region), and the screen keeps
  // what it showed everywhere else.
  struct DeviceScreen {
    ViewerApp* app;
    runtime::HostWindow* window;
    std::vector<uint8_t> pixels;
    // Paints the window when it waits for a repaint, as the device does
    // once the queue is empty.
    void Update() {
      const runtime::HostRect asked = viewersim::RecordingHost::InfoOf(window)->invalid;
      if (asked.right <= asked.left || asked.bottom <= asked.top) return;
      const std::vector<uint8_t> painted = ShownPixels(app, window);
      const int32_t x0 = std::max(asked.left, 0), x1 = std::min(asked.right, kWidth);
      for (int32_t y = std::max(asked.top, 0); y < std::min(asked.bottom, kHeight) && x0 < x1; ++y) {
        const size_t from = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x0)) * 3;
        std::copy(painted.begin() + static_cast<ptrdiff_t>(from),
                  painted.begin() + static_cast<ptrdiff_t>(from + static_cast<size_t>(x1 - x0) * 3),
                  pixels.begin() + static_cast<ptrdiff_t>(from));
      }
    }
  };
  // As Drain, the screen taking each repaint between two turns.
  static void DrainShowing(DeviceScreen& screen) {
    for (int turn = 0; turn < 20000 && Busy(screen.app); ++turn) {
      Turn(screen.app);
      screen.app->scheduler.RunPendingTasks();
      screen.Update();
    }
    ASSERT_FALSE(Busy(screen.app));
    screen.Update();
  }
  static runtime::IntRect BitmapOf(const ViewerApp* app, int32_t page) {
    const RenderRegion* region = app->viewer.Region();
    for (uint32_t i = 0; region != nullptr && i < region->Queue().Size(); ++i) {
      if (region->Queue()[i]->page == page) return region->Queue()[i]->BitmapRect();
    }
    return {};
  }
};

// A line scroll of `window`'s scroll bar, as the shell hands it over.
void ScrollLine(ViewerApp* app, runtime::HostWindow* window, ScrollDirection direction) {
  app->Handle({.kind = InputKind::kScrollLine, .id = static_cast<uint32_t>(direction), .source = window});
}

bool Inside(const runtime::IntRect& r, int32_t x, int32_t y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

// Two runs of line scrolls down, each past the rows drawn ahead of the
// view, the second while the rows the first exposed are still being drawn.
// The whole bitmap used to be drawn again then.
TEST_F(PageBlitTest, ScrollsThatComeWhileRowsDrawRedrawNothingThatStayedInView) {
  struct Case {
    const char* name;
    int turnsBetween;  // render turns between the two scrolls
  };
  const Case cases[] = {{"at once", 0}, {"after one turn", 1}, {"after three turns", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewertest::ViewerWithWindow shown(kWidth, kHeight);
    ViewerApp* app = shown.app;
    runtime::ThreadHandle clockwork(&app->context);
    ASSERT_NO_FATAL_FAILURE(Open(shown, BusyPages(600, 1), clockwork));
    // A first scroll down sets the lead margins downwards; once it is drawn
    // the bitmap holds the view and the rows ahead of it.
    ScrollLine(app, shown.window, ScrollDirection::kDown);
    Drain(app);
    const runtime::IntRect before = BitmapOf(app, 0);
    ASSERT_FALSE(before.IsEmpty());
    DrawnAreas drawn;
    app->viewer.Region()->SetObserver(&drawn);
    // Scrolls within the rows drawn ahead draw nothing; the one that
    // passes them starts the page's drawing.
    int scrolls = 0;
    while (!Busy(app) && scrolls++ < 10) ScrollLine(app, shown.window, ScrollDirection::kDown);
    ASSERT_TRUE(Busy(app)) << "the page was drawn before the next scroll came";
    for (int turn = 0; turn < c.turnsBetween; ++turn) Turn(app);
    // As many again pass the rows ahead of the new view, while those rows
    // may still be drawing.
    for (int step = 0; step < scrolls; ++step) ScrollLine(app, shown.window, ScrollDirection::kDown);
    Drain(app);
    app->viewer.Region()->SetObserver(nullptr);
    const runtime::IntRect after = BitmapOf(app, 0);
    ASSERT_GT(after.y0, before.y0) << "the bitmap did not move";
    ASSERT_FALSE(drawn.areas.empty());

    // The pixels drawn before that stayed in the bitmap are not drawn again.
    std::vector<int> draws(static_cast<size_t>(after.y1), 0);
    for (const auto& [page, area] : drawn.areas) {
      ASSERT_EQ(page, 0);
      for (int32_t y = area.y0; y < area.y1; ++y) {
        for (int32_t x = area.x0; x < area.x1; ++x) {
          ASSERT_FALSE(Inside(before, x, y) && Inside(after, x, y))
              << "page pixel " << x << "," << y << " was drawn and stayed in view, yet was drawn again";
        }
        if (y >= 0 && y < after.y1) ++draws[static_cast<size_t>(y)];
      }
    }
    // Every row the scrolls exposed is drawn, and the window shows what a
    // drawing of the shown page made anew shows.
    for (int32_t y = before.y1; y < after.y1; ++y) EXPECT_GE(draws[static_cast<size_t>(y)], 1) << "row " << y;
    EXPECT_TRUE(ShownPixels(app, shown.window) == FreshPixels(app, shown.window));
  }
}

enum class Step { kDown, kUp, kRight, kZoomIn, kZoomOut, kRotate, kNextPage, kTurn };

// View changes of every kind, each while the last one's pixels may still be
// drawing: once all is drawn, the window shows what a drawing of the same
// view made anew shows.
TEST_F(PageBlitTest, AfterEveryKindOfViewChangeTheWindowEqualsAFreshDrawing) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"small steps down, across and back",
       {Step::kDown, Step::kTurn, Step::kRight, Step::kDown, Step::kTurn, Step::kDown, Step::kRight, Step::kDown,
        Step::kUp, Step::kTurn, Step::kUp}},
      {"a zoom while exposed rows draw",
       {Step::kDown, Step::kDown, Step::kDown, Step::kDown, Step::kTurn, Step::kZoomIn, Step::kTurn, Step::kDown,
        Step::kZoomOut, Step::kDown}},
      {"a turn while exposed rows draw",
       {Step::kDown, Step::kDown, Step::kDown, Step::kDown, Step::kRotate, Step::kTurn, Step::kDown, Step::kRight}},
      {"another page while exposed rows draw",
       {Step::kDown, Step::kDown, Step::kDown, Step::kDown, Step::kNextPage, Step::kTurn, Step::kDown, Step::kUp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewertest::ViewerWithWindow shown(kWidth, kHeight);
    ViewerApp* app = shown.app;
    runtime::ThreadHandle clockwork(&app->context);
    ASSERT_NO_FATAL_FAILURE(Open(shown, BusyPages(60, 2), clockwork));
    for (Step step : c.steps) {
      switch (step) {
        case Step::kDown:
          ScrollLine(app, shown.window, ScrollDirection::kDown);
          break;
        case Step::kUp:
          ScrollLine(app, shown.window, ScrollDirection::kUp);
          break;
        case Step::kRight:
          ScrollLine(app, shown.window, ScrollDirection::kRight);
          break;
        case Step::kZoomIn:
          app->Handle(viewer::CommandEvent(kCmdZoomIn));
          break;
        case Step::kZoomOut:
          app->Handle(viewer::CommandEvent(kCmdZoomOut));
          break;
        case Step::kRotate:
          app->Handle(viewer::CommandEvent(kCmdRotateRight));
          break;
        case Step::kNextPage:
          app->Handle(viewer::CommandEvent(kCmdNextPage));
          break;
        case Step::kTurn:
          Turn(app);
          break;
      }
    }
    Drain(app);
    const std::vector<uint8_t> shownPixels = ShownPixels(app, shown.window);
    EXPECT_TRUE(shownPixels == FreshPixels(app, shown.window));
  }
}

// A page whose bitmap holds all of it keeps drawing when a scroll moves it
// in the window (its pixels stay right), and the rows drawn after the
// scroll must reach the screen where the page is now. They used to be
// shown where the page was when its drawing began, and the screen kept the
// page there as far as it was drawn at the scroll.
TEST_F(PageBlitTest, RowsDrawnAfterAScrollReachTheScreenWhereThePageIsNow) {
  struct Case {
    const char* name;
    int linesDown;  // line scrolls down before the pages' drawing is seen
    std::vector<Step> whileDrawing;
  };
  const Case cases[] = {
      {"the next page while it draws at the bottom", 6, {Step::kNextPage}},
      {"line scrolls while it draws at the bottom", 6, {Step::kDown, Step::kTurn, Step::kDown, Step::kDown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewertest::ViewerWithWindow shown(kWidth, kHeight);
    ViewerApp* app = shown.app;
    runtime::ThreadHandle clockwork(&app->context);
    ASSERT_NO_FATAL_FAILURE(Open(shown, BusyPages(60, 3), clockwork, true));
    DeviceScreen screen{app, shown.window, ShownPixels(app, shown.window)};
    for (int line = 0; line < c.linesDown; ++line) {
      ScrollLine(app, shown.window, ScrollDirection::kDown);
      screen.Update();
    }
    Turn(app);
    screen.Update();
    ASSERT_TRUE(Busy(app)) << "the pages were drawn before the view moved";
    for (Step step : c.whileDrawing) {
      if (step == Step::kDown) ScrollLine(app, shown.window, ScrollDirection::kDown);
      if (step == Step::kNextPage) app->Handle(viewer::CommandEvent(kCmdNextPage));
      if (step == Step::kTurn) Turn(app);
      screen.Update();
    }
    ASSERT_NO_FATAL_FAILURE(DrainShowing(screen));
    const std::vector<uint8_t> fresh = FreshPixels(app, shown.window);
    ASSERT_EQ(fresh.size(), screen.pixels.size());
    size_t differing = 0, first = fresh.size();
    for (size_t at = 0; at < fresh.size(); at += 3) {
      if (std::equal(&fresh[at], &fresh[at] + 3, &screen.pixels[at])) continue;
      ++differing;
      first = std::min(first, at / 3);
    }
    EXPECT_EQ(differing, 0u) << "pixels of the screen differ from a drawing of the same view made anew, the first at "
                             << first % kWidth << "," << first / kWidth;
  }
}

}  // namespace
}  // namespace viewer
