/*
 * Exercises PageView over a fake source of identical pages and a render scheduler that only counts
 * calls. Each test builds a view for a 240 x 320 pixel window at 96 dpi, drives it through
 * DoSetZoom, Commands() and Navigation(), then reads Settings(), Layout(), EffectiveZoom(),
 * CurrentPage() or the scroll bars. Tests call RefreshLayout after a scroll or turn before reading
 * the window or a page matrix. The cases cover zoom limits, rotation, paging, line and thumb
 * scrolling, PDF destinations, degenerate or huge documents and the order in which changes are
 * reported.
 */
#include "viewer/PageView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/errors/ErrorRecord.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/support/CaughtError.h"

namespace viewer {
namespace {

using runtime::Fixed;
using runtime::FixedFromInt;

// Pages of one size in points, some replaced.
class SizedPages : public PageSizeSource {
 public:
  // Every page returns a copy of base_, so all pages share one box; estimated is set to 0 and
  // nothing in this class reads it again.
  SizedPages(int32_t count, runtime::Rect box) : count_(count) {
    base_.estimated = 0;
    base_.box = box;
  }
  int32_t PageCount() const override { return count_; }
  // The index is ignored, so any page number, even one past PageCount(), gets the same info.
  pdf::PageInfo Page(int32_t) override { return base_; }
  // Under a quarter turn the largest width and height swap; the rotation test checks exactly this
  // swap after its first right turn.
  Fixed LargestWidth() const override { return turned_ ? Height() : Width(); }
  Fixed LargestHeight() const override { return turned_ ? Width() : Height(); }
  // Only exactly 90 or 270 count as turned; 0, 180 or any other value leave the box upright.
  void SetViewRotation(int32_t degrees) override { turned_ = degrees == 90 || degrees == 270; }

 private:
  // Sizes in 16.16 fixed point; for kLetter this is 612 << 16 wide and 792 << 16 high.
  Fixed Width() const { return base_.box.x1 - base_.box.x0; }
  Fixed Height() const { return base_.box.y1 - base_.box.y0; }
  bool turned_ = false;
  int32_t count_;
  pdf::PageInfo base_;
};

// Counts the view's calls so tests can check how often a change invalidates or re-requests
// rendering.
class CountingRender : public RenderScheduling {
 public:
  void UpdateRenderRequests(const PageLayout&) override { ++updates; }
  void InvalidateAll() override { ++invalidations; }
  int updates = 0, invalidations = 0;
};

// A US Letter page, 612 x 792 points, with coordinates shifted into 16.16 fixed point.
constexpr runtime::Rect kLetter{0, 0, 612 << 16, 792 << 16};

// A 240 x 320 pixel window; the other MarginPoint fields keep their defaults.
MarginPoint Handheld() {
  MarginPoint v;
  v.width = 240;
  v.height = 320;
  return v;
}

// The context and counter live for one test; tests that pass nullptr for the scheduler leave
// render untouched.
class PageViewTest : public ::testing::Test {
 protected:
  runtime::LibraryContext context;
  CountingRender render;
};

TEST_F(PageViewTest, ZoomRotationAndPagingScript) {
  // zoom 9.0; zoomin; zoomin; four right turns; last; next.
  SizedPages pages(10, kLetter);
  PageView view(&context, pages, &render, Handheld(), 96);
  // 96 dpi over 72 points per inch is 4/3, and 65536 * 4/3 = 87381.33, truncated to 87381 on both
  // axes.
  EXPECT_EQ(view.Settings().scaleX, 87381);
  EXPECT_EQ(view.Settings().scaleY, 87381);
  view.DoSetZoom(kZoomExplicit, 9 << 16);
  EXPECT_EQ(view.EffectiveZoom(), 9 << 16);
  view.Commands().ZoomIn();
  // 9.0 * 1.25 = 11.25 passes the ceiling, so the zoom stops at 10.0 (0xA0000); the second ZoomIn
  // leaves it there.
  EXPECT_EQ(view.EffectiveZoom(), 0xA0000);
  view.Commands().ZoomIn();
  EXPECT_EQ(view.EffectiveZoom(), 0xA0000);
  const Fixed width = view.Settings().largestWidth, height = view.Settings().largestHeight;
  // Four 90-degree right turns return to 0; each one invalidates once, which gives the count of 4
  // checked below.
  for (int i = 0; i < 4; ++i) {
    view.Commands().RotateRight();
    if (i == 0) {
      EXPECT_EQ(view.Settings().largestWidth, height);
      EXPECT_EQ(view.Settings().largestHeight, width);
    }
    view.RefreshLayout();
  }
  EXPECT_EQ(view.Settings().rotation, 0);
  EXPECT_EQ(view.Settings().largestWidth, width);
  EXPECT_EQ(view.Settings().largestHeight, height);
  EXPECT_EQ(render.invalidations, 4);
  // With ten pages the last is index 9, and NextPage from it stays on 9.
  view.Commands().LastPage();
  EXPECT_EQ(view.CurrentPage(), 9);
  view.Commands().NextPage();
  EXPECT_EQ(view.CurrentPage(), 9);
  // Layout changes reach the scheduler through UpdateRenderRequests at least once.
  EXPECT_GT(render.updates, 0);
}

TEST_F(PageViewTest, ZoomLimitsAndValuesFromOutside) {
  SizedPages pages(3, kLetter);
  // No scheduler is passed; the view must work without one.
  PageView view(&context, pages, nullptr, Handheld(), 96);
  // 5242 is about 0.08 in 16.16 (0.08 * 65536 = 5242.88); ZoomOut from it stays put and reports no
  // parameter change.
  view.DoSetZoom(kZoomExplicit, 5242);
  EXPECT_EQ(view.EffectiveZoom(), 5242);
  view.Commands().ZoomOut();
  EXPECT_EQ(view.EffectiveZoom(), 5242);
  EXPECT_FALSE(view.ParamsChanged());

  struct Case {
    double value;
    bool accepted;
    Fixed effective;
  };
  // 2.0 is taken as is; 1000 is clamped to 10.0 and 0.0001 to the 5242 floor, both still accepted;
  // zero, negative, NaN and infinite values are refused and leave the zoom at 2.0.
  const Case cases[] = {
      {2.0, true, 0x20000},      {1000.0, true, 0xA0000}, {0.0001, true, 5242},
      {0.0, false, 0x20000},     {-3.0, false, 0x20000},  {std::nan(""), false, 0x20000},
      {INFINITY, false, 0x20000},
  };
  for (const Case& c : cases) {
    // Resetting to 2.0 before each case lets a refused value be checked as leaving the zoom
    // unchanged.
    view.DoSetZoom(kZoomExplicit, 0x20000);
    EXPECT_EQ(view.SetZoomFromFloat(kZoomExplicit, c.value), c.accepted) << c.value;
    EXPECT_EQ(view.EffectiveZoom(), c.effective) << c.value;
  }
  // A zoom mode outside 0..3 changes nothing.
  view.DoSetZoom(9, 0x10000);
  // Mode 9 is refused, so the explicit mode set earlier remains.
  EXPECT_EQ(view.Settings().zoom.mode, kZoomExplicit);
}

TEST_F(PageViewTest, EnteringReflowRaisesALowZoom) {
  struct Case {
    Fixed before, after;
  };
  // 0x8000 is 0.5 and is raised to 52428, about 0.8 (0.8 * 65536 = 52428.8); 2.0 is above that and
  // kept.
  const Case cases[] = {{0x8000, 52428}, {0x20000, 0x20000}};
  for (const Case& c : cases) {
    SizedPages pages(3, kLetter);
    PageView view(&context, pages, nullptr, Handheld(), 96);
    view.DoSetZoom(kZoomFitWidth, 0);
    view.DoSetZoom(kZoomExplicit, c.before);
    view.Commands().SetLayoutMode(kLayoutReflow);
    EXPECT_EQ(view.Settings().layoutMode, kLayoutReflow);
    EXPECT_EQ(view.Settings().zoom.mode, kZoomExplicit);
    EXPECT_EQ(view.Settings().zoom.factor, c.after) << c.before;
  }
}

TEST_F(PageViewTest, PagingInSinglePageAndContinuousModes) {
  SizedPages pages(10, kLetter);
  PageView view(&context, pages, nullptr, Handheld(), 96);
  view.Commands().SetLayoutMode(kLayoutSinglePage);
  view.DoSetZoom(kZoomFitPage, 0);
  EXPECT_EQ(view.CurrentPage(), 0);
  // On page 0 there is no previous page.
  EXPECT_FALSE(view.CanGoPrevious());
  view.Commands().NextPage();
  EXPECT_EQ(view.CurrentPage(), 1);
  view.Commands().LastPage();
  EXPECT_EQ(view.CurrentPage(), 9);
  EXPECT_FALSE(view.CanGoNext());
  // Past the last page NextPage changes nothing, so ParamsChanged stays false.
  view.Commands().NextPage();
  EXPECT_FALSE(view.ParamsChanged());
  view.Commands().PreviousPage();
  EXPECT_EQ(view.CurrentPage(), 8);

  // Continuous, fit page: each page fits; previous skips over those
  // wholly shown and lands on page 0 at most.
  view.Commands().SetLayoutMode(kLayoutContinuous);
  // In continuous fit-page mode each page fits the window, so paging moves one page at a time.
  view.Commands().GoToPage(5, viewer::IfCurrent::kGoAgain);
  EXPECT_EQ(view.CurrentPage(), 5);
  view.Commands().NextPage();
  EXPECT_EQ(view.CurrentPage(), 6);
  view.Commands().FirstPage();
  EXPECT_EQ(view.CurrentPage(), 0);
}

TEST_F(PageViewTest, LineScrollingAndTheEndOfTheDocument) {
  SizedPages pages(2, kLetter);
  PageView view(&context, pages, nullptr, Handheld(), 96);
  view.DoSetZoom(kZoomFitWidth, 0);
  const Fixed zoom = view.EffectiveZoom();
  const int64_t before = view.Layout().window.y0;
  // A 48-pixel line moves the window exactly 48 pixels down; the lead margin for the down
  // direction becomes 144 and the zoom is untouched.
  view.Navigation().ScrollLine(ScrollDirection::kDown, 48, false);
  view.RefreshLayout();
  EXPECT_EQ(view.Layout().window.y0 - before, 48);
  EXPECT_EQ(view.Settings().leadMargins[static_cast<int>(ScrollDirection::kDown)], 144);
  EXPECT_EQ(view.EffectiveZoom(), zoom);
  // At the bottom of the last page a further line changes nothing.
  view.Commands().LastPage();
  // A hundred half-window steps overshoot two pages, so the window ends flush with the content's
  // bottom.
  for (int i = 0; i < 100; ++i) view.Navigation().ScrollHalf(ScrollDirection::kDown);
  view.RefreshLayout();
  const runtime::Rect64 end = view.Layout().window;
  EXPECT_EQ(end.y1, view.Layout().content.y1);
  // At the end a further line leaves the window and page unchanged.
  view.Navigation().ScrollLine(ScrollDirection::kDown, 48, false);
  view.RefreshLayout();
  EXPECT_EQ(view.Layout().window, end);
  EXPECT_EQ(view.CurrentPage(), 1);

  // Single page: a line at the page's bottom turns to the next page's top.
  SizedPages ten(10, kLetter);
  PageView single(&context, ten, nullptr, Handheld(), 96);
  single.Commands().SetLayoutMode(kLayoutSinglePage);
  single.DoSetZoom(kZoomFitWidth, 0);
  // With the last argument true, a hundred lines never leave page 0; with it false the next line
  // turns to page 1 and shows its top.
  for (int i = 0; i < 100; ++i) single.Navigation().ScrollLine(ScrollDirection::kDown, 48, true);
  EXPECT_EQ(single.CurrentPage(), 0);
  single.Navigation().ScrollLine(ScrollDirection::kDown, 48, false);
  EXPECT_EQ(single.CurrentPage(), 1);
  EXPECT_EQ(single.Layout().window.y0, single.Layout().content.y0);
}

TEST_F(PageViewTest, ScrollRectIntoViewByCode) {
  SizedPages pages(1, kLetter);
  PageView view(&context, pages, nullptr, Handheld(), 96);
  view.DoSetZoom(kZoomExplicit, 0x10000);
  view.Commands().GoToPage(0, viewer::IfCurrent::kGoAgain);
  view.RefreshLayout();
  // A small rectangle near the visible top-left stays put with code 5.
  runtime::Matrix m;
  ASSERT_TRUE(view.PageToViewMatrix(0, m));
  // Page space has y up, so y 700..720 lies near the top of the 792-point page, close to the
  // window's top-left at zoom 1.
  runtime::Rect inside{FixedFromInt(100), FixedFromInt(700), FixedFromInt(120), FixedFromInt(720)};
  const runtime::Rect shown = runtime::Matrix::TransformRectBounds(inside, m);
  // These asserts confirm the rectangle is already inside the 5-pixel margin, so kAlignIfHidden
  // must leave the view alone.
  ASSERT_GE(shown.x0, 5 << 16);
  ASSERT_LE(shown.y1, (320 - 5) << 16);
  view.Navigation().ScrollRectIntoView(0, inside, kAlignIfHidden, 5);
  EXPECT_FALSE(view.ParamsChanged());

  // A rectangle taller than the window is centred vertically.
  const runtime::Rect tall{FixedFromInt(10), FixedFromInt(0), FixedFromInt(20), FixedFromInt(792)};
  view.Navigation().ScrollRectIntoView(0, tall, kAlignIfHidden, 5);
  view.RefreshLayout();
  ASSERT_TRUE(view.PageToViewMatrix(0, m));
  const runtime::Rect placed = runtime::Matrix::TransformRectBounds(tall, m);
  const int64_t top = placed.y0 >> 16, bottom = placed.y1 >> 16;
  EXPECT_LE(std::abs((top + bottom) - 320), 2) << top << " " << bottom;

  // Code 0 brings a rectangle's top-left to the margin.
  const runtime::Rect far{FixedFromInt(300), FixedFromInt(400), FixedFromInt(350), FixedFromInt(430)};
  // Code 0 moves the rectangle's top-left to the 5-pixel margin on both axes, even though it was
  // visible.
  view.Navigation().ScrollRectIntoView(0, far, 0, 5);
  view.RefreshLayout();
  ASSERT_TRUE(view.PageToViewMatrix(0, m));
  const runtime::Rect at = runtime::Matrix::TransformRectBounds(far, m);
  EXPECT_NEAR(at.x0 >> 16, 5, 1);
  EXPECT_NEAR(at.y0 >> 16, 5, 1);
}

TEST_F(PageViewTest, DestinationsPositionTheView) {
  SizedPages pages(10, kLetter);
  PageView view(&context, pages, nullptr, Handheld(), 96);
  view.DoSetZoom(kZoomExplicit, 0x10000);

  pdf::DestinationView outside;
  // Page 10 of a ten-page document is out of range; the view raises an error in the viewer domain
  // with code 1 instead of moving.
  outside.page = 10;
  const auto error = testsupport::CaughtError(&context, [&] { view.Navigation().GoToDestination(outside); });
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->Is(runtime::kViewerDomain, 1));

  // "XYZ" puts (left, top) at the window's corner.
  pdf::DestinationView xyz;
  xyz.page = 4;
  std::strcpy(xyz.kind, "XYZ");
  xyz.parameters[0] = FixedFromInt(100);
  xyz.parameters[1] = FixedFromInt(600);
  xyz.present[0] = xyz.present[1] = 1;
  view.Navigation().GoToDestination(xyz);
  view.RefreshLayout();
  EXPECT_EQ(view.CurrentPage(), 4);
  runtime::Matrix m;
  ASSERT_TRUE(view.PageToViewMatrix(4, m));
  Fixed x = FixedFromInt(100), y = FixedFromInt(600);
  runtime::Matrix::TransformPointInPlace(m, x, y);
  EXPECT_NEAR(x >> 16, 0, 1);
  EXPECT_NEAR(y >> 16, 0, 1);

  // The null marker on left keeps the left at the page's edge side.
  pdf::DestinationView keepLeft = xyz;
  // With left given as kDestinationNull only the top is checked: y 400 lands at view row 0.
  keepLeft.parameters[0] = kDestinationNull;
  keepLeft.parameters[1] = FixedFromInt(400);
  view.Navigation().GoToDestination(keepLeft);
  view.RefreshLayout();
  ASSERT_TRUE(view.PageToViewMatrix(4, m));
  x = 0;
  y = FixedFromInt(400);
  runtime::Matrix::TransformPointInPlace(m, x, y);
  EXPECT_NEAR(y >> 16, 0, 1);

  // "Fit" switches to fit page; "FitR" without width zooms by 1.25.
  pdf::DestinationView fit;
  fit.page = 2;
  std::strcpy(fit.kind, "Fit");
  view.Navigation().GoToDestination(fit);
  EXPECT_EQ(view.Settings().zoom.mode, kZoomFitPage);
  EXPECT_EQ(view.CurrentPage(), 2);
  const Fixed fitted = view.EffectiveZoom();
  pdf::DestinationView rect;
  rect.page = 2;
  std::strcpy(rect.kind, "FitR");
  // x0 and x2 are both 300, so the rectangle has no width; the view then leaves fit page for an
  // explicit zoom of the fitted value times kZoomStep.
  rect.parameters[0] = rect.parameters[2] = FixedFromInt(300);
  rect.parameters[1] = FixedFromInt(300);
  rect.parameters[3] = FixedFromInt(400);
  for (uint8_t& g : rect.present) g = 1;
  view.Navigation().GoToDestination(rect);
  EXPECT_EQ(view.Settings().zoom.mode, kZoomExplicit);
  EXPECT_EQ(view.EffectiveZoom(), runtime::FixedMul(fitted, kZoomStep));

  // An unknown fit type changes nothing.
  view.RefreshLayout();
  pdf::DestinationView odd;
  odd.page = 7;
  // An unknown fit type leaves page, zoom and mode alone.
  std::strcpy(odd.kind, "Zoom");
  view.Navigation().GoToDestination(odd);
  EXPECT_FALSE(view.ParamsChanged());
}

TEST_F(PageViewTest, ZeroSizePagesAndEmptyDocumentsStaySafe) {
  // An all-zero page box: the fit modes must still give a zoom at or below kMaxZoom, and each
  // command below must run without trouble.
  SizedPages flat(3, runtime::Rect{0, 0, 0, 0});
  PageView view(&context, flat, nullptr, Handheld(), 96);
  for (int32_t mode : {kZoomFitWidth, kZoomFitHeight, kZoomFitPage}) {
    view.DoSetZoom(mode, 0);
    EXPECT_LE(view.EffectiveZoom(), kMaxZoom);
    view.Commands().ZoomIn();
    view.Commands().ZoomOut();
    view.Commands().NextPage();
    view.Commands().RotateLeft();
    view.Navigation().ScrollThumbTo(true, 5, 0, 0);
    view.Navigation().ScrollLine(ScrollDirection::kDown, 48, false);
    const ScrollBarRecord bars = view.ScrollBars();
    // Scroll bar values must stay within 31 bits.
    EXPECT_LE(bars.vertical.range, 0x7FFFFFFF);
  }
  // With no pages at all, paging, zooming and scrolling do nothing, there is no next page and the
  // vertical bar is hidden.
  SizedPages none(0, kLetter);
  PageView empty(&context, none, nullptr, Handheld(), 96);
  empty.Commands().NextPage();
  empty.Commands().ZoomIn();
  empty.Navigation().ScrollBy(10, 10);
  empty.Navigation().ScrollThumbTo(false, 1, 1, 1);
  EXPECT_FALSE(empty.CanGoNext());
  EXPECT_TRUE(empty.ScrollBars().vertical.hidden);
}

TEST_F(PageViewTest, AMillionPagesScrollWithinThirtyOneBits) {
  // At zoom 10 and 4/3 pixels per point a page is 792 * 10 * 4/3 = 10560 pixels tall, so a million
  // pages span about 1.06e10 pixels, far past 2^31; the bar values must be scaled to fit.
  SizedPages pages(1000000, kLetter);
  PageView view(&context, pages, nullptr, Handheld(), 96);
  view.DoSetZoom(kZoomExplicit, 0xA0000);
  view.Commands().GoToPage(999999, viewer::IfCurrent::kGoAgain);
  EXPECT_EQ(view.CurrentPage(), 999999);
  const ScrollBarRecord bars = view.ScrollBars();
  EXPECT_FALSE(bars.vertical.hidden);
  EXPECT_LE(bars.vertical.position + bars.vertical.page, bars.vertical.range);
  // On the last page the thumb sits within the final 0.1% of the range.
  EXPECT_GT(bars.vertical.position, bars.vertical.range - bars.vertical.range / 1000);
  // The thumb dragged to the middle lands near page 500,000.
  view.Navigation().ScrollThumbTo(true, bars.vertical.range / 2, bars.vertical.page, bars.vertical.range);
  const int32_t middle = view.CurrentPage();
  EXPECT_NEAR(middle, 500000, 2);
}

TEST_F(PageViewTest, ThumbsFollowTheRotation) {
  SizedPages pages(1, kLetter);
  PageView view(&context, pages, nullptr, Handheld(), 96);
  view.DoSetZoom(kZoomExplicit, 0x20000);
  view.RefreshLayout();
  // Upright, the horizontal thumb at 0 shows the left edge.
  view.Navigation().ScrollThumbTo(false, 0, 10, 100);
  view.RefreshLayout();
  EXPECT_EQ(view.Layout().window.x0, view.Layout().content.x0);
  // Turned half-way, position 0 shows the far end.
  view.Commands().RotateRight();
  view.Commands().RotateRight();
  view.RefreshLayout();
  view.Navigation().ScrollThumbTo(false, 0, 10, 100);
  view.RefreshLayout();
  EXPECT_EQ(view.Layout().window.x1, view.Layout().content.x1);
}

TEST_F(PageViewTest, ThePageShownSurvivesTurnsResizesAndZooms) {
  SizedPages pages(20, kLetter);
  PageView view(&context, pages, nullptr, Handheld(), 96);
  view.DoSetZoom(kZoomExplicit, 0x10000);
  view.Commands().GoToPage(12, viewer::IfCurrent::kGoAgain);
  ASSERT_EQ(view.CurrentPage(), 12);
  view.Navigation().ScrollBy(0, 100);
  EXPECT_EQ(view.CurrentPage(), 12);
  view.Commands().RotateRight();
  EXPECT_EQ(view.CurrentPage(), 12);
  view.Commands().RotateLeft();
  EXPECT_EQ(view.CurrentPage(), 12);
  // Swapping the window to landscape must keep page 12 current, as must the turns, zoom steps and
  // layout changes around it.
  view.SetViewSize(320, 240);
  EXPECT_EQ(view.CurrentPage(), 12);
  view.SetViewSize(240, 320);
  view.Commands().ZoomIn();
  view.Commands().ZoomOut();
  EXPECT_EQ(view.CurrentPage(), 12);
  view.Commands().SetLayoutMode(kLayoutSinglePage);
  EXPECT_EQ(view.CurrentPage(), 12);
  view.Commands().SetLayoutMode(kLayoutContinuous);
  EXPECT_EQ(view.CurrentPage(), 12);
}

TEST_F(PageViewTest, ExtremeRequestsStayDefined) {
  constexpr int64_t kLow = std::numeric_limits<int64_t>::min();
  constexpr int64_t kHigh = std::numeric_limits<int64_t>::max();
  SizedPages pages(4, kLetter);
  PageView view(&context, pages, nullptr, Handheld(), 96);
  // Each call passes int64 or fixed-point extremes; the test only asks that the zoom stays within
  // its limits and the page within the document afterwards.
  view.Navigation().ScrollBy(kLow, kHigh);
  view.Navigation().ScrollBy(kHigh, kLow);
  view.Navigation().ScrollLine(ScrollDirection::kUp, kHigh, false);
  view.Navigation().ScrollThumbTo(true, kHigh, kHigh, kHigh);
  view.Navigation().ScrollThumbTo(false, kLow, kLow, kLow);
  view.Navigation().ZoomToRect({kLow, kLow, kHigh, kHigh});
  view.Navigation().ZoomToRect({kHigh, kHigh, kLow, kLow});
  // A negative width and the largest int32 height are passed as the window size.
  view.SetViewSize(-5, std::numeric_limits<int32_t>::max());
  view.Navigation().ScrollRectIntoView(1, {runtime::kFixedMin, runtime::kFixedMin, runtime::kFixedMax, runtime::kFixedMax},
                          4, std::numeric_limits<int32_t>::max());
  pdf::DestinationView far;
  far.page = 3;
  std::strcpy(far.kind, "XYZ");
  far.parameters[0] = runtime::kFixedMax;
  far.parameters[1] = runtime::kFixedMin;
  far.parameters[2] = runtime::kFixedMax;
  far.present[0] = far.present[1] = far.present[2] = 1;
  view.Navigation().GoToDestination(far);
  std::strcpy(far.kind, "FitR");
  far.present[3] = 1;
  far.parameters[3] = runtime::kFixedMin;
  view.Navigation().GoToDestination(far);
  EXPECT_GE(view.EffectiveZoom(), kMinZoom);
  EXPECT_LE(view.EffectiveZoom(), kMaxZoom);
  EXPECT_LT(view.CurrentPage(), 4);
  // ThumbToLayout fed int64 maximums must not give a negative result.
  EXPECT_EQ(ThumbToLayout({kHigh, 1, kHigh}, false, kHigh) >= 0, true);
}

// Records each report and appends 'b' for scroll bars and 'p' for page and zoom, so the order of
// calls can be checked as a string.
class RecordingViewSink : public ViewChangeSink {
 public:
  void SetScrollBars(const ScrollBarRecord& b) override {
    bars = b;
    order.push_back('b');
  }
  void ShowPageAndZoom(int32_t p, Fixed z) override {
    page = p;
    zoom = z;
    order.push_back('p');
  }
  ScrollBarRecord bars;
  // Starts at -2 so a reported -1 can be told apart from no report.
  int32_t page = -2;
  Fixed zoom = 0;
  std::string order;
};

TEST_F(PageViewTest, AfterAChangeTheBarsThenThePageAreReported) {
  SizedPages pages(10, kLetter);
  PageView view(&context, pages, nullptr, Handheld(), 96);
  view.DoSetZoom(kZoomFitWidth, 0);
  view.Commands().GoToPage(6, viewer::IfCurrent::kGoAgain);
  RecordingViewSink sink;
  view.AfterViewChange(sink);
  // The bars are reported before the page and zoom.
  EXPECT_EQ(sink.order, "bp");
  EXPECT_EQ(sink.page, 6);
  EXPECT_EQ(sink.zoom, view.EffectiveZoom());
  EXPECT_FALSE(sink.bars.vertical.hidden);
  // Fit width leaves nothing to scroll sideways, so the horizontal bar is hidden.
  EXPECT_TRUE(sink.bars.horizontal.hidden);
  const runtime::Rect64& w = view.Layout().window;
  const runtime::Rect64& c = view.Layout().content;
  // Vertical bar values are window offset, window height and content height, all in the layout's
  // pixels.
  EXPECT_EQ(sink.bars.vertical.position, w.y0 - c.y0);
  EXPECT_EQ(sink.bars.vertical.page, w.y1 - w.y0);
  EXPECT_EQ(sink.bars.vertical.range, c.y1 - c.y0);

  SizedPages none(0, kLetter);
  PageView empty(&context, none, nullptr, Handheld(), 96);
  RecordingViewSink quiet;
  // An empty document reports page -1 and a hidden vertical bar.
  empty.AfterViewChange(quiet);
  EXPECT_EQ(quiet.page, -1);
  EXPECT_TRUE(quiet.bars.vertical.hidden);
}

}  // namespace
}  // namespace viewer
