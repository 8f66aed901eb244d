// View changes that come while pages draw, through the viewer's commands as
// the shell gives them: the drawing in hand starts over for the new view,
// no render thread is lost, and every request ends drawn with the pixels a
// calm run of the same commands shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "runtime/host/HostWindow.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/ThreadHandle.h"
#include "runtime/memory/TransientBlocks.h"
#include "viewer/Viewer.h"
#include "tests/viewer/Clockwork.h"
#include "tests/viewer/ViewerTestDocuments.h"
#include "tests/viewer/ViewerWithWindow.h"
#include "tools/viewer-sim/RecordingHost.h"
#include "viewer/PageView.h"
#include "viewer/RenderRegion.h"
#include "viewer/RenderRequest.h"
#include "viewer/ViewerApp.h"
#include "viewer/WindowPixels.h"

namespace viewer {
namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 320;

// Pages that take many slices to draw: hundreds of small filled squares in
// changing colours over a red band, so that the pixels say which view they
// were drawn for. Page 0 is wholly a link to page 2.
std::string SlowPages() {
  std::string content;
  for (int i = 0; i < 600; ++i) {
    const int x = 20 + (i * 37) % 560, y = 20 + (i * 53) % 740;
    content += std::to_string((i % 7) / 7.0) + " " + std::to_string((i % 5) / 5.0) + " 0.5 rg " +
               std::to_string(x) + " " + std::to_string(y) + " 30 30 re f\n";
  }
  content += "1 0 0 rg 0 300 612 60 re f\n";
  std::vector<viewertest::TextPage> pages(3, viewertest::TextPage{content, ""});
  pages[0].entries = "/Annots [<< /Subtype /Link /Rect [0 0 612 792] /Dest [14 0 R /FitH 700] >>]";
  return viewertest::TextPages(pages);
}

enum class Step { kZoomIn, kRotate, kTapLink, kPass };

class ViewChangeWhileDrawingTest : public ::testing::Test {
 protected:
  ViewChangeWhileDrawingTest() { platform::UseVirtualClock(true); }
  ~ViewChangeWhileDrawingTest() override { platform::UseVirtualClock(false); }

  // Runs `steps` on a fresh viewer of the slow pages, with time passing as
  // the scheduler runs when `busy`, then lets everything finish. The
  // window's pixels; `allDone` tells whether every request reached its
  // final state.
  std::vector<uint8_t> Run(const std::vector<Step>& steps, bool busy, bool* allDone) {
    viewertest::ViewerWithWindow shown(kWidth, kHeight);
    ViewerApp* app = shown.app;
    runtime::HostWindow* window = shown.window;
    std::vector<uint8_t> pixels;
    {
      static int files = 0;
      const std::string path = viewertest::WriteTempFile("slow-" + std::to_string(files++) + ".pdf", SlowPages());
      EXPECT_EQ(app->Handle(viewer::OpenEvent(viewertest::DevicePathOf(path).c_str())).value, 1);
      runtime::ThreadHandle clockwork(&app->context, nullptr);
      if (busy) {
        auto* thread = runtime::NewObject<viewertest::Clockwork>(&app->context, &app->context);
        clockwork.Reset(thread);
        app->scheduler.StartThread(thread);
      }
      for (Step step : steps) {
        switch (step) {
          case Step::kZoomIn:
            app->Handle(viewer::CommandEvent(kCmdZoomIn));
            break;
          case Step::kRotate:
            app->Handle(viewer::CommandEvent(kCmdRotateRight));
            break;
          case Step::kTapLink:
            app->Handle(viewer::PenEvent(viewer::InputKind::kPenDown, kWidth / 2, kHeight / 2, window));
            app->Handle(viewer::PenEvent(viewer::InputKind::kPenUp, kWidth / 2, kHeight / 2, window));
            break;
          case Step::kPass: {
            bool once = false;
            app->scheduler.RunUntil([&] { return std::exchange(once, true); });
            break;
          }
        }
      }
      // Everything left to draw is drawn; a request that never gets there
      // stops the wait after plenty of turns.
      for (int turn = 0; turn < 20000 && app->viewer.HasPendingRequests(); ++turn) {
        bool once = false;
        app->scheduler.RunUntil([&] { return std::exchange(once, true); });
      }
      clockwork.Destroy();
      *allDone = !app->viewer.HasPendingRequests();
      if (const RenderRegion* region = app->viewer.Region()) {
        for (uint32_t i = 0; i < region->Queue().Size(); ++i) {
          const RenderRequest* request = region->Queue()[i];
          EXPECT_EQ(request->state, kRequestDone) << "page " << request->page;
          *allDone = *allDone && request->state == kRequestDone;
        }
      }
      app->Handle({.kind = InputKind::kPaint, .source = window});
      int width = 0, height = 0;
      pixels = viewersim::RecordingHost::CanvasPixels(window, &width, &height);
    }
    return pixels;
  }
};

TEST_F(ViewChangeWhileDrawingTest, EveryRequestEndsDrawnForTheLastView) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"zoom in three times, one pass between",
       {Step::kZoomIn, Step::kPass, Step::kZoomIn, Step::kPass, Step::kZoomIn}},
      {"follow a link, then zoom in", {Step::kTapLink, Step::kZoomIn}},
      {"follow a link, then rotate", {Step::kTapLink, Step::kRotate}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool interruptedDone = false, calmDone = false;
    const std::vector<uint8_t> interrupted = Run(c.steps, true, &interruptedDone);
    EXPECT_TRUE(interruptedDone) << "requests left undrawn";
    const std::vector<uint8_t> calm = Run(c.steps, false, &calmDone);
    ASSERT_TRUE(calmDone);
    ASSERT_EQ(interrupted.size(), calm.size());
    size_t differing = 0;
    for (size_t i = 0; i < calm.size(); ++i) differing += interrupted[i] != calm[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "of " << calm.size() << " channel values";
  }
}

// Only the pages of the visible rows are wanted, and exactly those have
// requests: after each command the wanted pages and the queued requests'
// pages are the same set, and it holds the page shown.
TEST_F(ViewChangeWhileDrawingTest, TheWantedPagesAreThoseOfTheVisibleRows) {
  viewertest::ViewerWithWindow shown(kWidth, kHeight);
  ViewerApp* app = shown.app;
  {
    const std::string path = viewertest::WriteTempFile("wanted.pdf", viewertest::PlainPages(12));
    ASSERT_EQ(app->Handle(viewer::OpenEvent(viewertest::DevicePathOf(path).c_str())).value, 1);
    const RenderRegion* region = app->viewer.Region();
    ASSERT_NE(region, nullptr);
    for (uint32_t command : {kCmdZoomOut, kCmdZoomOut, kCmdNextPage, kCmdZoomIn, kCmdLastPage, kCmdRotateRight,
                             kCmdZoomOut, kCmdFirstPage}) {
      SCOPED_TRACE(command);
      app->Handle(viewer::CommandEvent(command));
      std::vector<runtime::Range> queued;
      for (uint32_t i = 0; i < region->Queue().Size(); ++i) {
        const int32_t page = region->Queue()[i]->page;
        if (!queued.empty() && queued.back().end == page) {
          ++queued.back().end;
        } else {
          queued.push_back({page, page + 1});
        }
      }
      EXPECT_EQ(region->WantedPages().Ranges(), queued);
      EXPECT_TRUE(region->IsPageWanted(app->viewer.OwnPageView()->CurrentPage()));
    }
  }
}

}  // namespace
}  // namespace viewer
