// The controller's commands and keys driving a real page view: the zoom,
// rotation and paging script a user runs, end to end through the commands.
#include <gtest/gtest.h>

#include "runtime/memory/LibraryContext.h"
#include "tests/support/FakeHostServices.h"
#include "viewer/MenuTree.h"
#include "viewer/PageView.h"
#include "viewer/Viewer.h"

namespace viewer {
namespace {

class TenLetterPages : public PageSizeSource {
 public:
  int32_t PageCount() const override { return 10; }
  pdf::PageInfo Page(int32_t) override {
    return {0, 0, {0, 0, runtime::FixedFromInt(612), runtime::FixedFromInt(792)}};
  }
  runtime::Fixed LargestWidth() const override { return runtime::FixedFromInt(turned_ ? 792 : 612); }
  runtime::Fixed LargestHeight() const override { return runtime::FixedFromInt(turned_ ? 612 : 792); }
  void SetViewRotation(int32_t degrees) override { turned_ = degrees == 90 || degrees == 270; }

 private:
  bool turned_ = false;
};

TEST(PageViewControllerTest, ZoomRotateAndPageThroughTheCommands) {
  runtime::LibraryContext context;
  testsupport::FakeHostServices host;
  Viewer viewer(&context, &host);
  TenLetterPages pages;
  MarginPoint size;
  size.width = 240;
  size.height = 320;
  PageView view(&context, pages, nullptr, size, 96);
  viewer.StandInPageView(&view);
  // Commands and keys reach the viewer as the shell hands them over.
  auto send = [&](const InputEvent& event) {
    InputReply reply;
    viewer.Handle(event, reply);
    return reply.value;
  };

  EXPECT_EQ(view.Settings().scaleX, 87381);
  view.Commands().SetZoom(kZoomExplicit, 9 << 16);
  send(CommandEvent(kCmdZoomIn));
  EXPECT_EQ(view.EffectiveZoom(), 0xA0000);
  EXPECT_EQ(send(KeyEvent(u'1', nullptr)), 1u);  // zoom in by key
  EXPECT_EQ(view.EffectiveZoom(), 0xA0000);
  for (int i = 0; i < 4; ++i) send(CommandEvent(kCmdRotateRight));
  EXPECT_EQ(view.Settings().rotation, 0);
  EXPECT_EQ(view.Settings().largestWidth, runtime::FixedFromInt(612));
  EXPECT_EQ(view.Settings().largestHeight, runtime::FixedFromInt(792));
  send(CommandEvent(kCmdLastPage));
  EXPECT_EQ(view.CurrentPage(), 9);
  send(CommandEvent(kCmdNextPage));
  EXPECT_EQ(view.CurrentPage(), 9);
  send(CommandEvent(kCmdFirstPage));
  EXPECT_EQ(view.CurrentPage(), 0);
  send(CommandEvent(kCmdZoomOut));
  EXPECT_EQ(view.EffectiveZoom(), runtime::FixedDiv(0xA0000, kZoomStep));
  viewer.StandInPageView(nullptr);
}

}  // namespace
}  // namespace viewer
