// A page-view request holds the UI for at most its 200 ms (and the 20 ms of
// painting after them): a request whose task takes longer goes on on the
// page view's thread after the command has returned, and ends there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "runtime/host/HostWindow.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/ThreadHandle.h"
#include "viewer/Viewer.h"
#include "tests/viewer/Clockwork.h"
#include "tests/viewer/ViewerTestDocuments.h"
#include "tools/viewer-sim/RecordingHost.h"
#include "viewer/ViewerApp.h"

namespace viewer {
namespace {

int64_t NowMicroseconds() {
  int64_t now = 0;
  platform::QueryPerformanceCounter(&now);
  return now;
}

// A page whose "Annots" array names one annotation 120,000 times: the
// link hit test of a pen tap walks them all, a slice of work at a time.
std::string ManyAnnotationsPage() {
  std::string annots;
  annots.reserve(120000 * 6);
  for (int i = 0; i < 120000; ++i) annots += "30 0 R ";
  return viewertest::TextPages({{"0 0 1 rg 100 100 200 200 re f", "/Annots [" + annots + "]"}}, "",
                               {{30, "<< /Subtype /Text /Rect [0 0 1 1] >>"}});
}

TEST(PageViewRequestBoundTest, ARequestLongerThanItsBoundGoesOnAfterTheCommandReturns) {
  platform::UseVirtualClock(true);
  viewersim::RecordingHost host;
  ViewerApp* app = new ViewerApp(&host, 0);
  host.scheduler = &app->scheduler;
  runtime::HostWindow* window = host.CreateViewWindow(nullptr, true);
  window->SetRect({0, 0, 240, 320});
  app->viewer.Chrome().Adopt(viewer::ChromeControl::kPageView, window);
  {
    const std::string path = viewertest::WriteTempFile("many-annotations.pdf", ManyAnnotationsPage());
    ASSERT_EQ(app->Handle(viewer::OpenEvent(viewertest::DevicePathOf(path).c_str())).value, 1);
    runtime::ThreadHandle clockwork(&app->context, nullptr);
    auto* thread = runtime::NewObject<viewertest::Clockwork>(&app->context, &app->context);
    clockwork.Reset(thread);
    app->scheduler.StartThread(thread);

    // The request's 200 ms, its 20 ms of painting, and a turn of the clock
    // for each: the longest a pen event may hold the UI.
    constexpr int64_t kLongest = (200 + 20) * 1000 + 2 * viewertest::Clockwork::kTurnMicroseconds;
    bool stillRunning = false;
    for (const bool down : {true, false}) {
      const int64_t before = NowMicroseconds();
      if (down) {
        app->Handle(viewer::PenEvent(viewer::InputKind::kPenDown, 120, 160, window));
      } else {
        app->Handle(viewer::PenEvent(viewer::InputKind::kPenUp, 120, 160, window));
      }
      EXPECT_LE(NowMicroseconds() - before, kLongest) << (down ? "pen down" : "pen up");
      stillRunning = stillRunning || app->viewer.HasPendingRequests();
    }
    EXPECT_TRUE(stillRunning) << "the hit test was expected to outlast a request";
    // What is left ends on the page view's thread.
    for (int turn = 0; turn < 20000 && app->viewer.HasPendingRequests(); ++turn) {
      bool once = false;
      app->scheduler.RunUntil([&] { return std::exchange(once, true); });
    }
    EXPECT_FALSE(app->viewer.HasPendingRequests());
    clockwork.Destroy();
  }
  app->viewer.Chrome().Adopt(viewer::ChromeControl::kPageView, nullptr);
  delete app;
  host.scheduler = nullptr;  // went with the application
  host.DestroyWindow(window);
  platform::UseVirtualClock(false);
}

}  // namespace
}  // namespace viewer
