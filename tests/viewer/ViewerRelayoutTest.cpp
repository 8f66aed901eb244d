// The main container's layout: the divider between the bookmark tree and
// the page view, the button bar, the toolbar's controls and what shows on
// Pocket PC and Smartphone screens.
#include <gtest/gtest.h>

#include "runtime/memory/LibraryContext.h"
#include "tools/viewer-sim/RecordingHost.h"
#include "viewer/MenuTree.h"
#include "viewer/Viewer.h"

namespace viewer {
namespace {

using runtime::HostRect;


::testing::AssertionResult HasRect(const runtime::HostWindow* window, const HostRect& r) {
  // Looks up what the recording host logged for this window; a window it has no record of fails
  // with a message instead of being dereferenced.
  const viewersim::ControlInfo* info = viewersim::RecordingHost::InfoOf(window);
  if (info == nullptr) return ::testing::AssertionFailure() << "no such control";
  const HostRect& a = info->rect;
  if (a.left == r.left && a.top == r.top && a.right == r.right && a.bottom == r.bottom) {
    return ::testing::AssertionSuccess();
  }
  // On a mismatch the failure prints the laid-out rectangle as left, top, right, bottom, so the
  // expected and actual edges can be compared.
  return ::testing::AssertionFailure() << "rect " << a.left << " " << a.top << " " << a.right << " " << a.bottom;
}

// Unlike HasRect, this reads the record without a null check, so it must only be given a window
// the host has recorded.
bool Shown(const runtime::HostWindow* window) { return viewersim::RecordingHost::InfoOf(window)->shown; }

// The main container's new size, as the shell hands it over.
void Resize(Viewer& v, int32_t width, int32_t height) {
  InputReply reply;
  // The size event carries the new width in x and the height in y, and names the main container as
  // its source; the reply is discarded.
  v.Handle({.kind = InputKind::kSize, .x = width, .y = height, .source = v.Chrome().MainContainer()}, reply);
}

void Send(Viewer& v, const InputEvent& event) {
  InputReply reply;
  v.Handle(event, reply);
}

class ViewerRelayoutTest : public ::testing::Test {
 protected:
  void StartWith(uint32_t options) {
    // Each call builds a fresh Viewer on the same context and host, so a test that starts several
    // times must drop the previous viewer first.
    viewer_ = std::make_unique<Viewer>(&context_, &host_, options);
    viewer_->Start(nullptr);
  }
  runtime::LibraryContext context_;
  viewersim::RecordingHost host_;
  std::unique_ptr<Viewer> viewer_;
};

TEST_F(ViewerRelayoutTest, PocketPcWithBookmarksSplitsAtTheMiddleOfTheDividersRange) {
  StartWith(kOptionPocketPc | kOptionToolbar);
  Viewer& v = *viewer_;
  // The first argument matches HasOutline() and the second BookmarksShown(), so these two calls
  // turn on the outline and then show the bookmarks, each keeping the other setting.
  v.Chrome().SetPane(true, v.Chrome().BookmarksShown());
  v.Chrome().SetPane(v.Chrome().HasOutline(), true);
  Resize(v, 240, 320);
  // 3 x 23 up to 320 - 4 x 23 - 38, halfway between.
  EXPECT_EQ(v.Chrome().Metrics().splitMinimum, 69);
  EXPECT_EQ(v.Chrome().Metrics().splitMaximum, 190);
  // Halfway between 69 and 190 is 129.5, which lands on 129.
  EXPECT_EQ(v.Chrome().SplitPosition(), 129);
  EXPECT_TRUE(HasRect(v.Chrome().BookmarkTreeControl(), {0, 0, 240, 129}));
  EXPECT_TRUE(Shown(v.Chrome().BookmarkTreeControl()));
  // The bar is 23 tall, from 129 to 152. The page view runs from 152 down to 282, which is 320
  // minus the 38-high toolbar.
  EXPECT_TRUE(HasRect(v.Chrome().Control(viewer::ChromeControl::kButtonBar), {0, 129, 240, 152}));
  // The button is 21 wide and centred in the 240-wide bar.
  EXPECT_TRUE(HasRect(v.Chrome().Control(viewer::ChromeControl::kBookmarksButton), {109, 0, 130, 23}));
  EXPECT_TRUE(HasRect(v.Chrome().PageViewWindow(), {0, 152, 240, 282}));
  EXPECT_TRUE(HasRect(v.Chrome().Control(viewer::ChromeControl::kToolbar), {0, 282, 240, 320}));
  // B = 32, H = 38: margin 4, gap 2, the box min(96, 240 - 136 - 2) wide.
  EXPECT_TRUE(HasRect(v.Chrome().Control(viewer::ChromeControl::kFitWidthButton), {4, 4, 36, 36}));
  EXPECT_TRUE(HasRect(v.Chrome().Control(viewer::ChromeControl::kFindButton), {38, 4, 70, 36}));
  EXPECT_TRUE(HasRect(v.Chrome().PageNumberEdit(), {72, 4, 168, 36}));
  // Zoom in ends at 236, the right margin from 240. Zoom out sits left of it with the 2-pixel gap.
  // The 96-wide box fits because 96 is less than 102.
  EXPECT_TRUE(HasRect(v.Chrome().Control(viewer::ChromeControl::kZoomInButton), {204, 4, 236, 36}));
  EXPECT_TRUE(HasRect(v.Chrome().Control(viewer::ChromeControl::kZoomOutButton), {170, 4, 202, 36}));

  // A divider dragged beyond its range comes back at the next layout.
  v.Chrome().SetSplitPosition(500);
  Resize(v, 240, 320);
  // 500 is pulled back to the maximum of 190, and 3 below it up to the minimum of 69.
  EXPECT_EQ(v.Chrome().SplitPosition(), 190);
  v.Chrome().SetSplitPosition(3);
  Resize(v, 240, 320);
  EXPECT_EQ(v.Chrome().SplitPosition(), 69);

  // Bookmarks hidden: the page view starts below the bar's room.
  v.Chrome().SetPane(v.Chrome().HasOutline(), false);
  Resize(v, 240, 320);
  EXPECT_FALSE(Shown(v.Chrome().BookmarkTreeControl()));
  EXPECT_TRUE(HasRect(v.Chrome().PageViewWindow(), {0, 26, 240, 282}));
}

TEST_F(ViewerRelayoutTest, SmartphoneBookmarksTakeTheWholeWindowUntilToggledBack) {
  StartWith(kOptionToolbar);
  Viewer& v = *viewer_;
  v.Chrome().SetPane(true, v.Chrome().BookmarksShown());
  // Without kOptionPocketPc this is the Smartphone layout, where each bookmarks command flips
  // between the tree and the page view.
  Send(v, CommandEvent(kCmdBookmarks));
  EXPECT_TRUE(v.Chrome().BookmarksShown());
  EXPECT_TRUE(Shown(v.Chrome().BookmarkTreeControl()));
  EXPECT_FALSE(Shown(v.Chrome().PageViewWindow()));
  EXPECT_FALSE(Shown(v.Chrome().Control(viewer::ChromeControl::kToolbar)));
  EXPECT_TRUE(HasRect(v.Chrome().BookmarkTreeControl(), {0, 0, 240, 320}));
  Send(v, CommandEvent(kCmdBookmarks));
  EXPECT_FALSE(Shown(v.Chrome().BookmarkTreeControl()));
  EXPECT_TRUE(Shown(v.Chrome().PageViewWindow()));
  EXPECT_TRUE(HasRect(v.Chrome().PageViewWindow(), {0, 0, 240, 282}));
}

TEST_F(ViewerRelayoutTest, NarrowAndFullScreenToolbars) {
  struct Case {
    const char* what;
    int32_t width;
    bool fullScreen, keep;
    HostRect toolbar, box, page;
  };
  const Case cases[] = {
      {"a toolbar too narrow for the box gives it no width", 100, false, false, {0, 282, 100, 320},
       {50, 4, 50, 36}, {0, 0, 100, 282}},
      {"full screen puts the toolbar out of sight", 240, true, false, {0, 320, 240, 320}, {}, {0, 0, 240, 320}},
      {"full screen keeps it on request", 240, true, true, {0, 282, 240, 320}, {72, 4, 168, 36}, {0, 0, 240, 282}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartWith(kOptionToolbar);
    Viewer& v = *viewer_;
    v.Chrome().SetFullScreen(c.fullScreen);
    v.Chrome().SetKeepToolbarInFullScreen(c.keep);
    Resize(v, c.width, 320);
    EXPECT_TRUE(HasRect(v.Chrome().Control(viewer::ChromeControl::kToolbar), c.toolbar));
    // The page box is only checked when the toolbar is visible.
    if (!c.fullScreen || c.keep) {
      EXPECT_TRUE(HasRect(v.Chrome().PageNumberEdit(), c.box));
    }
    EXPECT_TRUE(HasRect(v.Chrome().PageViewWindow(), c.page));
    // Each case gets a fresh Viewer, so the full-screen settings from one case never carry into
    // the next.
    viewer_.reset();
  }
}

TEST_F(ViewerRelayoutTest, DoubleResolutionScreensGetTheLargeControls) {
  // The dpi is set before the viewer starts, because these metrics are checked without any resize.
  // The toolbar's 76 and the buttons' 64 are twice the 38 and 32 seen at the default resolution.
  host_.screenDpi = 192;
  StartWith(kOptionPocketPc | kOptionToolbar);
  Viewer& v = *viewer_;
  EXPECT_EQ(v.Chrome().Metrics().toolbarHeight, 76);
  EXPECT_EQ(v.Chrome().Metrics().barThickness, 45);
  EXPECT_EQ(v.Chrome().Metrics().barOffset, 52);
  EXPECT_EQ(v.Chrome().Metrics().buttonSize, 64);
}

}  // namespace
}  // namespace viewer
