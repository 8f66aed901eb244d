/*
 * Tests the viewer application against a recording host that logs each call it receives as one
 * text line, so most checks compare that log, or the application's own state, with expected lines
 * after events are fed through Handle. A recording page view stands in for the real one through
 * StandInPageView: it notes each request it receives and, apart from those, stamps the request
 * pump's calls with the virtual time. An application is made per test or per case; tests that run
 * commands first call OpenInitialDocument, which makes the controls, splash, timer and menu bar,
 * and set the host's scheduler to the application's after construction. Timing tests run on the
 * virtual clock and read milliseconds as the performance counter divided by 1000.
 */
#include "viewer/ViewerApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Gdi.h"
#include "resources/UIStringTable.h"
#include "runtime/threads/Event.h"
#include "runtime/caches/RecordCache.h"
#include "tests/runtime/ThreadFixture.h"
#include "tools/viewer-sim/RecordingHost.h"
#include "viewer/BusyHold.h"
#include "viewer/PageViewBusy.h"

namespace viewer {
namespace {

using SimHost = viewersim::RecordingHost;

// A page view that records the requests it is given.
class RecordingPageView : public PageViewCommands {
 public:
  // The tests set the fields of `state` directly before each event, so every query the viewer
  // makes sees those values.
  PageViewState State() const override { return state; }
  void ZoomIn() override { Note("ZoomIn"); }
  void ZoomOut() override { Note("ZoomOut"); }
  // The factor is written with std::to_string as it is passed, so the zoom dialog's case in the
  // command table compares that number, 65536, rather than a percentage.
  void SetZoom(int32_t mode, runtime::Fixed factor) override {
    Note("SetZoom " + std::to_string(mode) + " " + std::to_string(factor));
  }
  void SetPenTool(uint32_t tool) override { Note("SetPenTool " + std::to_string(tool)); }
  void RotateLeft() override { Note("RotateLeft"); }
  void RotateRight() override { Note("RotateRight"); }
  void SetLayoutMode(int32_t mode) override { Note("SetLayoutMode " + std::to_string(mode)); }
  void NextPage() override { Note("NextPage"); }
  void PreviousPage() override { Note("PreviousPage"); }
  void FirstPage() override { Note("FirstPage"); }
  void LastPage() override { Note("LastPage"); }
  // " skip" is added only for IfCurrent::kSkip, so the two ways of going to the current page give
  // different lines.
  void GoToPage(int32_t page, IfCurrent ifCurrent) override {
    Note("GoToPage " + std::to_string(page) + (ifCurrent == IfCurrent::kSkip ? " skip" : ""));
  }
  // The index comes straight from the enum's value, so the names must stay in the enum's order;
  // the scroll cases expect lines such as "Scroll left 48" from here.
  void Scroll(ScrollDirection direction, int64_t pixels) override {
    // In the order of ScrollDirection.
    static const char* const kNames[] = {"left", "up", "right", "down"};
    Note(std::string("Scroll ") + kNames[static_cast<int>(direction)] + " " +
         std::to_string(pixels));
  }
  // In the pump test the helper thread clears `pending` at the case's doneAt and sets it again at
  // newWorkAt; that is how the pump's first step learns when the work is done.
  bool HasPendingWork() const override { return pending; }
  // These four go through Stamp, not Note, so the pump's calls never show in Requests and the
  // command tables compare the page view's requests alone.
  void HoldPaint() override { Stamp("HoldPaint"); }
  void ReleasePaint() override { Stamp("ReleasePaint"); }
  void MarkQueuedRequests() override { Stamp("MarkQueuedRequests"); }
  void FlushInvalidRect() override { Stamp("FlushInvalidRect"); }

  // The requests, without the pump's calls.
  std::string Requests() const {
    // Joins the calls with "; ": calls ZoomIn then NextPage give "ZoomIn; NextPage", and no calls
    // give the empty string the tables use for nothing.
    std::string all;
    for (const std::string& call : calls) all += (all.empty() ? "" : "; ") + call;
    return all;
  }

  PageViewState state;
  bool pending = false;
  // Cleared by the button and scroll loops between events, so each check sees only the request its
  // own event made.
  std::vector<std::string> calls;
  // The pump's calls with the virtual time in milliseconds.
  std::vector<std::pair<std::string, int64_t>> pump;

 private:
  // `pending` is set to postMakesWork, not merely raised, so outside the pump test each request
  // leaves the view with no pending work.
  void Note(std::string call) {
    calls.push_back(std::move(call));
    // A request is posted work until the page view's thread takes it.
    pending = postMakesWork;
  }
  // The virtual clock advances 1000 counter units per millisecond in the pump test's helper, so
  // dividing by 1000 records whole milliseconds.
  void Stamp(const char* what) {
    int64_t now = 0;
    platform::QueryPerformanceCounter(&now);
    pump.emplace_back(what, now / 1000);
  }

 public:
  // Only the pump test sets this, so that a posted request stays pending until the helper clears
  // it.
  bool postMakesWork = false;
};

// The lines of the log that make something, in order.
std::vector<std::string> Creations(const std::vector<std::string>& log) {
  // rfind with position 0 is a prefix test: only lines that begin with one of the four words are
  // kept, in log order.
  std::vector<std::string> made;
  for (const std::string& line : log) {
    if (line.rfind("Create", 0) == 0 || line.rfind("ShowSplash", 0) == 0 ||
        line.rfind("SetActiveViewText", 0) == 0 || line.rfind("SetPendingText", 0) == 0) {
      made.push_back(line);
    }
  }
  return made;
}

// Exact equality with a whole log line; a line that merely contains the text does not count.
bool Contains(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

class ViewerAppTest : public runtime::ThreadFixture {
 protected:
  // An application over the fixture's virtual clock; the fixture's own
  // context and scheduler stay unused.
  std::unique_ptr<ViewerApp> MakeApp(uint32_t options) {
    // The host is told of the application's scheduler only after construction; tests that build
    // their own ViewerApp over a local host repeat this step by hand.
    auto app = std::make_unique<ViewerApp>(&host, options);
    host.scheduler = &app->scheduler;
    return app;
  }
  // One host for the whole test; tests that need a fresh log or fresh control numbers make a local
  // host instead.
  SimHost host;
};

TEST_F(ViewerAppTest, StartMakesTheControlsSplashTimerAndMenuBarInOrder) {
  struct Case {
    uint32_t options;
    std::vector<std::string> made;
  };
  // Quoted as the host logs a text, so it can be pasted into the expected lines as it stands.
  const std::string title = "\"Vantrel Folvane Zo\"";
  const std::vector<std::string> head = {"SetPendingText " + title,
                                         "CreateViewWindow parent=none -> W1",
                                         "CreateTreeView parent=W1 -> T2"};
  const std::vector<std::string> tail = {"SetActiveViewText", "ShowSplash 1500 " + title};
  // Each expected list is the head, the case's controls, the tail, the timer and the menu bar:
  // options 0 give 3 + 1 + 2 + 1 + 1 = 8 lines.
  auto join = [&](std::vector<std::string> middle, const std::string& timer) {
    std::vector<std::string> all = head;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), tail.begin(), tail.end());
    all.push_back("CreateTimer 1500 -> " + timer);
    all.push_back("CreateMenuBar 103,127");
    return all;
  };
  // The host numbers what it makes in one sequence across kinds (W1, T2, W3, B4...), so a control
  // added or moved shifts every later number in these lists.
  const Case cases[] = {
      // Pocket PC with the toolbar: the button bar, then the page view,
      // then the toolbar's fit-width, page number, find, zoom-out, zoom-in.
      {7, join({"CreateViewWindow parent=W1 -> W3", "CreateButton parent=W3 -> B4",
                "CreateViewWindow parent=W1 scrollBars -> W5", "CreateViewWindow parent=W1 -> W6",
                "CreateButton parent=W6 -> B7", "CreateEdit parent=W6 -> E8",
                "CreateButton parent=W6 -> B9", "CreateButton parent=W6 -> B10",
                "CreateButton parent=W6 -> B11"},
               "timer1")},
      {0, join({"CreateViewWindow parent=W1 scrollBars -> W3"}, "timer1")},
      {4, join({"CreateViewWindow parent=W1 -> W3", "CreateButton parent=W3 -> B4",
                "CreateViewWindow parent=W1 scrollBars -> W5"},
               "timer1")},
      {2, join({"CreateViewWindow parent=W1 scrollBars -> W3", "CreateViewWindow parent=W1 -> W4",
                "CreateButton parent=W4 -> B5", "CreateEdit parent=W4 -> E6",
                "CreateButton parent=W4 -> B7", "CreateButton parent=W4 -> B8",
                "CreateButton parent=W4 -> B9"},
               "timer1")},
  };
  for (const Case& c : cases) {
    {
      // A local host per case, so control numbers and the log start afresh for each option word.
      SimHost local;
      ViewerApp app(&local, c.options);
      local.scheduler = &app.scheduler;
      // With a null path nothing is opened, and the log holds only what the start makes.
      app.OpenInitialDocument(nullptr);
      EXPECT_EQ(Creations(local.log), c.made) << "options " << c.options;
      // The page view has the focus; the edit box starts empty.
      EXPECT_TRUE(Contains(local.log, app.viewer.Chrome().PageViewWindow() != nullptr
                                          ? SimHost::NameOf(app.viewer.Chrome().PageViewWindow()) +
                                                ".Focus"
                                          : "?"));
      // A null path leaves no initial path recorded.
      EXPECT_EQ(app.viewer.Session().InitialPath(), nullptr);
      // The container is moved onto the work area.
      EXPECT_TRUE(Contains(local.log, "W1.SetRect 0 0 240 320"));
      // Everything logged after this point comes from tearing the controls down.
      const size_t before = local.log.size();
      app.viewer.Chrome().DestroyControls();
      // Every control made is destroyed, through the operation of its kind.
      size_t controls = 0;
      // Counts the lines that made a control: they hold " -> " and are not the timer; options 0
      // give three (W1, T2, W3), and SetPendingText, ShowSplash and CreateMenuBar have no arrow.
      for (const std::string& line : c.made) {
        controls += line.find(" -> ") != std::string::npos && line.rfind("CreateTimer", 0) != 0;
      }
      // One log line per control made means each is destroyed once, with nothing extra and nothing
      // doubled.
      EXPECT_EQ(local.log.size() - before, controls) << "options " << c.options;
      // The container comes last, after its children.
      EXPECT_EQ(local.log.back(), "DestroyWindow W1");
      EXPECT_EQ(app.viewer.Chrome().MainContainer(), nullptr);
    }
  }
}

TEST_F(ViewerAppTest, AControlTheHostCannotMakeEndsTheStartWithCodeOneAndLeaksNothing) {
  // The eleven indexes match the eleven controls the options 7 start makes (W1 to B11), so each
  // run fails at a different control.
  for (uint32_t failing = 1; failing <= 11; ++failing) {
    SimHost local;
    local.failControl = failing;
    {
      ViewerApp app(&local, 7);
      // Caught returns the error the start raised; a control the host refuses surfaces as a
      // runtime overflow.
      const runtime::ErrorRecord error = Caught([&] { app.OpenInitialDocument(u"/a.pdf"); });
      EXPECT_TRUE(error.IsRuntime(runtime::kOverflow)) << failing;
      // The start stops before the splash, which comes after every control.
      EXPECT_FALSE(Contains(local.log, "ShowSplash 1500 \"Vantrel Folvane Zo\""));
    }
    // Everything made before the failure went back to the host.
    for (const auto& control : local.Controls()) {
      EXPECT_FALSE(SimHost::InfoOf(control.get())->alive) << failing;
    }
  }
}

TEST_F(ViewerAppTest, TheStartTimerGoesAndTheGivenPathOrTheDialogsFollow) {
  auto app = MakeApp(1);
  app->OpenInitialDocument(u"/docs/a.pdf");
  // The start leaves exactly one timer, the splash's.
  ASSERT_EQ(host.LiveTimers().size(), 1u);
  EXPECT_EQ(host.LiveTimers()[0]->milliseconds, kSplashMilliseconds);
  // Firing it ends the splash: the timer is gone and the pump forgets it, and only then is the
  // given path opened.
  host.Fire(host.LiveTimers()[0]);
  EXPECT_TRUE(host.LiveTimers().empty());
  EXPECT_EQ(app->viewer.Pump().StartTimer(), nullptr);
  // The given path is opened (it is no file: the open fails quietly).
  EXPECT_TRUE(Contains(host.log, "AddRecentFile \"/docs/a.pdf\""));
  EXPECT_EQ(app->viewer.Session().KeptPath(), nullptr);
  EXPECT_EQ(app->viewer.Session().ShownPath(), nullptr);
  // With a given path the recent-files list is not offered.
  EXPECT_FALSE(Contains(host.log, "CreateListDialog 1 -> null"));

  // Without a path the recent files are offered, then the browser.
  SimHost other;
  ViewerApp second(&other, 1);
  other.scheduler = &second.scheduler;
  second.OpenInitialDocument(nullptr);
  // The last live timer is taken as the start timer, the only one made without a path.
  other.Fire(other.LiveTimers().back());
  EXPECT_TRUE(Contains(other.log, "CreateListDialog 1 -> null"));
  EXPECT_TRUE(Contains(other.log, "CreateFileBrowser -> null"));
}

TEST_F(ViewerAppTest, MemoryLimitsFollowTheHostsBudget) {
  struct Case {
    uint32_t budget;
    // For a usable budget B: soft is B × 9 / 10 and the minimum purge B / 5, with hard equal to B;
    // 10485760 gives 9437184 and 2097152, and a budget of 10 gives 9 and 2.
    uint64_t soft, hard, counted, purge;
  } cases[] = {
      {runtime::kHostMemoryBudget, 9437184, 10485760, 4294967295u, 2097152},
      {0, 9000000, 4294967295u, 500000, 2000000},
      {0xFFFFFFFFu, 9000000, 4294967295u, 500000, 2000000},
      // B x 9 / 10 in 64 bits: no wrap for a budget near 4 GiB.
      {0xFFFFFFF0u, 3865470552u, 0xFFFFFFF0u, 4294967295u, 858993456},
      {10, 9, 10, 4294967295u, 2},
  };
  for (const Case& c : cases) {
    host.memoryBudget = c.budget;
    ViewerApp app(&host, 0);
    // Budgets of 0 and 0xFFFFFFFF both give the same fixed limits (9000000, no hard limit, 500000,
    // 2000000) rather than limits derived from the budget.
    EXPECT_EQ(app.context.memory.softLimit, c.soft) << c.budget;
    EXPECT_EQ(app.context.memory.hardLimit, c.hard) << c.budget;
    EXPECT_EQ(app.context.memory.largestCountedBlock, c.counted) << c.budget;
    EXPECT_EQ(app.context.memory.minimumPurge, c.purge) << c.budget;
    // The context's viewer pointer is the application's request pump.
    EXPECT_EQ(app.context.viewer, &app.viewer.Pump());
    EXPECT_TRUE(app.context.threadingEnabled);
  }
  // Without a host the start fails like a control the host cannot make.
  ViewerApp hostless(nullptr, 0);
  EXPECT_TRUE(Caught([&] { hostless.OpenInitialDocument(nullptr); }).IsRuntime(runtime::kOverflow));
  // About and Exit without a host must return normally; the test asks nothing more of them.
  hostless.Handle(viewer::CommandEvent(kCmdAbout));
  hostless.Handle(viewer::CommandEvent(kCmdExit));
}

// The menu tree under each option word, as the host dumps it.
TEST_F(ViewerAppTest, MenuTreeFollowsTheOptionsAndThePageCount) {
  // Two spaces of indent per level in the host's dump; a bracketed mark matches the key that
  // EveryKeyReachesItsHandler maps to the same command (for instance '1' zooms in, '*' is Find
  // Next).
  const std::string tools =
      "103 \"Tools\"\n"
      "  104 \"Zoom\"\n"
      "    105 \"In\" [1]\n"
      "    106 \"Out\" [3]\n";
  // The zoom items after Quick Zoom, which only the options 7 case lists.
  const std::string zoomRest =
      "    108 \"To %\"\n"
      "    109 \"Fit Screen\" [2]\n"
      "    110 \"Fit Width\"\n"
      "  111 \"Find\"\n"
      "    112 \"Text\" [7]\n"
      "    113 \"Next\" [*]\n"
      "  114 \"View\"\n"
      "    115 \"Rotate Right\" [9]\n"
      "    116 \"Rotate Left\" [8]\n";
  const std::string goTo =
      "  121 \"Go To\"\n"
      "    122 \"Page Number\"\n"
      "    123 \"Next Page\" [6]\n"
      "    124 \"Previous Page\" [4]\n"
      "    125 \"First Page\"\n"
      "    126 \"Last Page\"\n";
  // The separator before Full Screen is part of this piece, so it is present in every case even
  // when no layout items precede it.
  const std::string fullScreen = "    -\n    120 \"Full Screen\"\n";
  // Bookmarks is the only item that varies in this submenu.
  auto menu = [](bool bookmarks) {
    return std::string("127 \"Menu\"\n  128 \"Open\"\n") +
           (bookmarks ? "  130 \"Bookmarks\"\n" : "") +
           "  133 \"Details\"\n  134 \"About Vantrel Folvane\"\n  102 \"Exit\"\n";
  };
  struct Case {
    uint32_t options;
    int32_t pages;
    std::string dump;
  } cases[] = {
      {7, 0,
       tools + "    107 \"Quick Zoom\"\n" + zoomRest +
           "    -\n    117 \"Single Page\"\n    118 \"Continuous\"\n" + fullScreen + goTo +
           menu(false)},
      {0, 5,
       tools + zoomRest + "    -\n    117 \"Single Page\"\n    118 \"Continuous\"\n" + fullScreen +
           goTo + menu(true)},
      // No single-page mode, reflow offered: a separator, Continuous, Reflow.
      {kOptionNoSinglePage | kOptionReflow, 5,
       tools + zoomRest + "    -\n    118 \"Continuous\"\n    119 \"Reflow\"\n" + fullScreen +
           goTo + menu(true)},
      // Neither: no layout items and no separator before them.
      {kOptionNoSinglePage, 5, tools + zoomRest + fullScreen + goTo + menu(true)},
      {kOptionReflow, 5,
       tools + zoomRest +
           "    -\n    117 \"Single Page\"\n    118 \"Continuous\"\n    119 \"Reflow\"\n" +
           fullScreen + goTo + menu(true)},
      // A one-page document has no Go To.
      {0, 1,
       tools + zoomRest + "    -\n    117 \"Single Page\"\n    118 \"Continuous\"\n" + fullScreen +
           menu(true)},
  };
  for (const Case& c : cases) {
    MenuTree tree;
    // The first argument is the language row and the last is the busy item's text, which shows up
    // as "101 \"Busy\"" in the busy pair.
    tree.Build(0, c.options, c.pages, u"Busy");
    EXPECT_EQ(viewersim::DumpMenu(tree.Root()), c.dump) << c.options << "/" << c.pages;
    // The soft-key pairs do not depend on the options or the page count.
    EXPECT_EQ(viewersim::DumpMenu(tree.OkCancelPair()), "135 \"OK\"\n136 \"Cancel\"\n");
    EXPECT_EQ(viewersim::DumpMenu(tree.FindCancelPair()), "112 \"Find\"\n136 \"Cancel\"\n");
    EXPECT_EQ(viewersim::DumpMenu(tree.BookmarkPair()), "131 \"Select\"\n132 \"Cancel\"\n");
    EXPECT_EQ(viewersim::DumpMenu(tree.BusyPair()), "101 \"Busy\"\n136 \"Cancel\"\n");
    EXPECT_EQ(viewersim::DumpMenu(tree.OkOnly()), "135 \"OK\"\n");
  }
  // Every text comes from the row of the language asked for.
  MenuTree german;
  // Row 1 is built with options 0 and no pages to check that the texts come from the row asked
  // for.
  german.Build(1, 0, 0, u"");
  // The root and the Exit item take their texts from row 1 at indexes 61 and 6 of the string
  // table.
  EXPECT_EQ(std::u16string(german.Root()->text), resources::GetUIString(1, 61));
  EXPECT_EQ(std::u16string(german.Find(kCmdExit)->text), resources::GetUIString(1, 6));
}

TEST_F(ViewerAppTest, PopupStatesFollowThePageView) {
  auto app = MakeApp(kOptionQuickZoom | kOptionReflow);
  app->OpenInitialDocument(nullptr);
  Viewer& viewer = app->viewer;
  auto flags = [&](uint32_t id) {
    // Two characters: 'g' or '-' for grayed, then 'c' or '-' for checked; "g-" is grayed and
    // unchecked.
    runtime::MenuItemDesc* item = viewer.Menu().Find(id);
    return std::string(item->grayed ? "g" : "-") + (item->checked ? "c" : "-");
  };
  // No page view: everything that needs one is grayed.
  EXPECT_EQ(app->Handle(PopupEvent(0)).menu, viewer.Menu().Root()->submenu);
  // Every item that needs a page view; Open (128) and About (134) stay enabled below.
  for (uint32_t id : {105u, 106u, 107u, 108u, 109u, 110u, 112u, 113u, 115u, 116u, 117u, 118u,
                      119u, 120u, 122u, 123u, 124u, 125u, 126u, 130u, 133u}) {
    EXPECT_EQ(flags(id), "g-") << id;
  }
  EXPECT_EQ(flags(128), "--");
  EXPECT_EQ(flags(134), "--");

  RecordingPageView view;
  view.state.hasCurrentPage = true;
  view.state.hasDocument = true;
  view.state.pageCount = 1;
  view.state.penTool = kPenZoomRectangle;
  view.state.fitMode = kZoomFitPage;
  view.state.layoutMode = kLayoutContinuous;
  viewer.StandInPageView(&view);
  // Each popup answers the submenu it updated, whose first item is Zoom In here.
  EXPECT_EQ(app->Handle(PopupEvent(kCmdZoom)).menu->id, kCmdZoomIn);
  // Quick Zoom is checked because the pen tool is the zoom rectangle, and Fit Screen because of
  // fitMode.
  EXPECT_EQ(flags(kCmdQuickZoom), "-c");
  EXPECT_EQ(flags(kCmdFitScreen), "-c");
  EXPECT_EQ(flags(kCmdFitWidth), "--");
  EXPECT_EQ(app->Handle(PopupEvent(kCmdView)).menu->id, kCmdRotateRight);
  // One page: Continuous is grayed and unchecked even in continuous mode.
  EXPECT_EQ(flags(kCmdContinuous), "g-");
  EXPECT_EQ(flags(kCmdSinglePage), "--");
  // With three pages Continuous is no longer grayed and shows its check for the continuous layout.
  view.state.pageCount = 3;
  viewer.Chrome().SetFullScreen(true);
  app->Handle(PopupEvent(kCmdView));
  EXPECT_EQ(flags(kCmdContinuous), "-c");
  EXPECT_EQ(flags(kCmdFullScreen), "-c");
  app->Handle(PopupEvent(kCmdFind));
  EXPECT_EQ(flags(kCmdFindText), "--");
  EXPECT_EQ(flags(kCmdFindNext), "g-");  // no search string
  // Find Next is enabled only once a search string is set.
  viewer.Search().SetSearch(u"word", SearchOptions{});
  app->Handle(PopupEvent(kCmdFind));
  EXPECT_EQ(flags(kCmdFindNext), "--");
  app->Handle(PopupEvent(kCmdMenu));
  EXPECT_EQ(flags(kCmdBookmarks), "g-");  // no outline
  EXPECT_EQ(flags(kCmdDetails), "--");
  // The first argument gives the chrome an outline to show, which enables Bookmarks; the second
  // keeps the tree's shown state as it is.
  viewer.Chrome().SetPane(true, viewer.Chrome().BookmarksShown());
  EXPECT_EQ(app->Handle(PopupEvent(kCmdMenu)).menu->id, kCmdOpen);
  EXPECT_EQ(flags(kCmdBookmarks), "--");

  // Go To by layout mode and position.
  struct Go {
    int32_t mode, first, current, count;
    bool firstWhole, lastWhole;
    bool next, previous;
  } goTable[] = {
      {kLayoutSinglePage, 0, 0, 5, false, false, true, false},
      {kLayoutSinglePage, 4, 4, 5, false, false, false, true},
      {kLayoutReflowSingle, 3, 0, 5, false, false, true, true},
      // Two-up: page 0 partly out of view still lets the view step back.
      {kLayoutTwoUp, 0, 1, 4, false, false, true, true},
      {kLayoutTwoUp, 0, 1, 4, true, false, true, false},
      {kLayoutTwoUp, 0, 0, 4, false, false, true, false},
      {kLayoutTwoUpCover, 2, 2, 4, false, false, true, true},
      {kLayoutTwoUpCover, 2, 2, 4, false, true, false, true},
      {kLayoutTwoUpCover, 2, 3, 4, false, false, false, true},
      // Other modes go by the current page.
      {kLayoutContinuous, 0, 2, 5, false, false, true, true},
      {kLayoutContinuous, 0, 0, 1, false, false, false, false},
  };
  for (const Go& g : goTable) {
    view.state.layoutMode = g.mode;
    view.state.firstViewPage = g.first;
    view.state.currentPage = g.current;
    view.state.pageCount = g.count;
    view.state.firstPageWhollyInView = g.firstWhole;
    view.state.lastPageWhollyInView = g.lastWhole;
    app->Handle(PopupEvent(kCmdGoTo));
    const std::string where = std::to_string(g.mode) + "/" + std::to_string(g.first) + "/" +
                              std::to_string(g.current);
    EXPECT_EQ(flags(kCmdNextPage), g.next ? "--" : "g-") << where;
    EXPECT_EQ(flags(kCmdPreviousPage), g.previous ? "--" : "g-") << where;
    // Page Number is enabled exactly when Next or Previous is: the last continuous row, one page
    // at page 0, grays all five items.
    EXPECT_EQ(flags(kCmdPageNumber), g.next || g.previous ? "--" : "g-") << where;
    // First Page and Last Page go by the current page alone, whatever the layout: current 0 grays
    // First, current count - 1 grays Last.
    EXPECT_EQ(flags(kCmdFirstPage), g.current > 0 ? "--" : "g-") << where;
    EXPECT_EQ(flags(kCmdLastPage), g.current < g.count - 1 ? "--" : "g-") << where;
  }
  // `view` is local, so the viewer is cleared of it before the test ends.
  viewer.StandInPageView(nullptr);
}

// Every command id, with and without a page view: what reaches the page
// view and what reaches the host.
TEST_F(ViewerAppTest, EveryCommandReachesItsHandler) {
  struct Case {
    uint32_t id;
    // Requests are compared in full, so a command that must reach the page view with nothing else
    // lists exactly one request.
    const char* requests;            // with a page view
    std::vector<std::string> lines;  // host lines, with a page view
    // False for the commands that make their host lines even without a page view: Open and About.
    bool needsPageView;              // nothing at all without one
  };
  const Case cases[] = {
      {101, "", {}, true},
      {103, "", {}, true},
      {104, "", {}, true},
      {105, "ZoomIn", {}, true},
      {106, "ZoomOut", {}, true},
      {107, "SetPenTool 0", {}, true},  // the zoom rectangle is on: back to pan
      {108, "SetZoom 0 65536", {"CreateZoomDialog -> Z1", "Z1.RunModal -> 201 100", "DestroyZoomDialog Z1"}, true},
      {109, "SetZoom 3 0", {}, true},
      {110, "SetZoom 1 0", {}, true},
      {111, "", {}, true},
      {112, "", {"CreateFindDialog -> null"}, true},
      {113, "", {}, true},  // no search string
      {114, "", {}, true},
      {115, "RotateRight", {}, true},
      {116, "RotateLeft", {}, true},
      {117, "SetLayoutMode 0", {}, true},
      {118, "SetLayoutMode 3", {}, true},
      {119, "SetLayoutMode 5", {}, true},
      {121, "", {}, true},
      {122, "", {"CreateGoToPageDialog -> G1", "G1.RunModal -> 202", "DestroyGoToPageDialog G1"}, true},
      {123, "NextPage", {}, true},
      {124, "PreviousPage", {}, true},
      {125, "FirstPage", {}, true},
      {126, "LastPage", {}, true},
      {127, "", {}, true},
      {128, "", {"CreateListDialog 1 -> null", "CreateFileBrowser -> null"}, false},
      {129, "", {}, true},
      {131, "", {}, true},
      {133, "", {"CreatePropertiesDialog -> D1", "DestroyPropertiesDialog D1"}, true},
      {134,
       "",
       {"CreateTextBox -> X1", "X1.SetTitle \"Vantrel Folvane Zo\"", "X1.SetSoftKeys 135",
        "X1.RunModal", "DestroyTextBox X1"},
       false},
      {135, "", {}, true},
      {136, "", {}, true},  // not busy
      {137, "", {}, true},
      {0, "", {}, true},
  };
  for (bool withPageView : {true, false}) {
    for (const Case& c : cases) {
      SimHost local;
      // All four option bits, so the toolbar and reflow commands exist.
      ViewerApp app(&local, kOptionQuickZoom | kOptionToolbar | kOptionPocketPc | kOptionReflow);
      local.scheduler = &app.scheduler;
      app.OpenInitialDocument(nullptr);
      RecordingPageView view;
      view.state.hasCurrentPage = true;
      // Starting on the zoom rectangle makes Quick Zoom (107) toggle back, which shows as
      // "SetPenTool 0".
      view.state.penTool = kPenZoomRectangle;
      if (withPageView) app.viewer.StandInPageView(&view);
      // The start's lines are dropped, so the log checked below holds only what the command made.
      local.log.clear();
      app.Handle(viewer::CommandEvent(c.id));
      const std::string where = std::to_string(c.id) + (withPageView ? " with" : " without");
      EXPECT_EQ(view.Requests(), withPageView ? c.requests : "") << where;
      // Host lines are expected with a page view, or without one for the commands that do not need
      // it.
      const bool expectLines = withPageView || !c.needsPageView;
      for (const std::string& line : c.lines) {
        EXPECT_EQ(Contains(local.log, line), expectLines) << where << ": " << line;
      }
      // When no lines are listed, or they are not expected, the command must leave the log empty:
      // 113 with no search string logs nothing.
      if (c.lines.empty() || !expectLines) {
        EXPECT_TRUE(local.log.empty()) << where;
      }
      app.viewer.StandInPageView(nullptr);
    }
  }
}

// Every option word, every command and key in a row, then the end of the
// application: whatever the viewer made of the host's goes back.
TEST_F(ViewerAppTest, EveryOptionWordLeavesTheHostAsItFoundIt) {
  // Every value of the six low option bits, each on its own host.
  for (uint32_t options = 0; options < 64; ++options) {
    SimHost local;
    {
      ViewerApp app(&local, options);
      local.scheduler = &app.scheduler;
      app.OpenInitialDocument(u"/x.pdf");
      RecordingPageView view;
      view.state.hasCurrentPage = true;
      view.state.pageCount = 3;
      for (int round = 0; round < 2; ++round) {
        app.viewer.StandInPageView(round == 0 ? &view : nullptr);
        // Exit is left out here: it would quit halfway; it is sent once at the end.
        for (uint32_t id = 100; id <= 137; ++id) {
          if (id != kCmdExit) app.Handle(viewer::CommandEvent(id));
        }
        // Every printable ASCII key from space to '~'.
        for (char16_t key = u' '; key < 0x7F; ++key) app.Handle(viewer::KeyEvent(key, nullptr));
        app.Handle(PopupEvent(0));
      }
      app.viewer.StandInPageView(nullptr);
      // Fires the first timer still alive if there is one; the call is also made with nullptr when
      // none is left.
      local.Fire(local.LiveTimers().empty() ? nullptr : local.LiveTimers()[0]);
      // Nothing that began busy may still be busy once the commands and keys are done.
      EXPECT_EQ(app.viewer.Pump().BusyCount(), 0) << options;
      app.Handle(viewer::CommandEvent(kCmdExit));
      EXPECT_TRUE(local.quit) << options;
    }
    // Cleared after the application is destroyed, so the host holds no pointer into it while the
    // checks run.
    local.scheduler = nullptr;
    // Each control, the timers and the busy cursor must be back as the host had them before the
    // application started.
    for (const auto& control : local.Controls()) {
      EXPECT_FALSE(SimHost::InfoOf(control.get())->alive) << options;
    }
    EXPECT_TRUE(local.LiveTimers().empty()) << options;
    EXPECT_FALSE(local.busyCursor) << options;
  }
}

TEST_F(ViewerAppTest, CommandsThatChangeTheViewersOwnState) {
  auto app = MakeApp(kOptionToolbar);  // Smartphone: no button bar
  app->OpenInitialDocument(nullptr);
  Viewer& viewer = app->viewer;
  // The host's names are read once, while the controls exist, for building the expected lines.
  const std::string container = SimHost::NameOf(viewer.Chrome().MainContainer());
  const std::string tree = SimHost::NameOf(viewer.Chrome().BookmarkTreeControl());
  const std::string page = SimHost::NameOf(viewer.Chrome().PageViewWindow());

  // Full screen toggles and tells the container; the page view gets the
  // focus on the way in.
  host.log.clear();
  app->Handle(viewer::CommandEvent(kCmdFullScreen));
  EXPECT_TRUE(viewer.Chrome().FullScreen());
  // The whole log: the container is told first, then the page view gets the focus.
  EXPECT_EQ(host.log, (std::vector<std::string>{container + ".SetFullScreen 1", page + ".Focus"}));
  // Without an outline there is no tree to show: Bookmarks changes nothing.
  host.log.clear();
  // Without an outline the command does nothing, neither in state nor on the host.
  app->Handle(viewer::CommandEvent(kCmdBookmarks));
  EXPECT_FALSE(viewer.Chrome().BookmarksShown());
  EXPECT_TRUE(host.log.empty());
  // With one, showing the bookmark tree without the button bar suspends
  // full screen, swaps the page view for the tree and the soft keys for
  // Select/Cancel.
  viewer.Chrome().SetPane(true, viewer.Chrome().BookmarksShown());
  host.log.clear();
  app->Handle(viewer::CommandEvent(kCmdBookmarks));
  EXPECT_TRUE(viewer.Chrome().BookmarksShown());
  EXPECT_TRUE(Contains(host.log, container + ".SetFullScreen 0"));
  EXPECT_TRUE(Contains(host.log, tree + ".Show 1"));
  EXPECT_TRUE(Contains(host.log, page + ".Show 0"));
  // 131 and 132 are Select and Cancel, the ids of the bookmark pair.
  EXPECT_TRUE(Contains(host.log, "CreateMenuBar 131,132"));
  EXPECT_TRUE(Contains(host.log, tree + ".Focus"));
  // Full screen asked for meanwhile changes nothing on screen.
  host.log.clear();
  // Sent twice, so any change would have to show on the host; while the tree is shown nothing
  // reaches the container.
  app->Handle(viewer::CommandEvent(kCmdFullScreen));
  app->Handle(viewer::CommandEvent(kCmdFullScreen));
  EXPECT_TRUE(host.log.empty());
  // Cancel hides the tree again and full screen comes back.
  host.log.clear();
  app->Handle(viewer::CommandEvent(kCmdBookmarkCancel));
  EXPECT_FALSE(viewer.Chrome().BookmarksShown());
  // 103 and 127 are Tools and Menu, the main menu bar's ids.
  EXPECT_TRUE(Contains(host.log, "CreateMenuBar 103,127"));
  // Full screen is restored last, after the soft keys.
  EXPECT_EQ(host.log.back(), container + ".SetFullScreen 1");

  // Command 119 without reflow does nothing.
  RecordingPageView view;
  view.state.hasCurrentPage = true;
  viewer.StandInPageView(&view);
  // The reflow command is ignored because the application was made without the reflow option.
  app->Handle(viewer::CommandEvent(kCmdReflow));
  EXPECT_EQ(view.Requests(), "");
  // Find next goes only with a search string; the quick zoom toggles the
  // pen tool from pan to the zoom rectangle.
  app->Handle(viewer::CommandEvent(kCmdQuickZoom));
  EXPECT_EQ(view.Requests(), "SetPenTool 2");
  viewer.StandInPageView(nullptr);

  // Exit destroys the controls, then quits.
  host.log.clear();
  app->Handle(viewer::CommandEvent(kCmdExit));
  // Quit comes last, directly after the container is destroyed.
  EXPECT_EQ(host.log.back(), "Quit");
  EXPECT_EQ(host.log[host.log.size() - 2], "DestroyWindow " + container);
  EXPECT_EQ(viewer.Chrome().MainContainer(), nullptr);
}

TEST_F(ViewerAppTest, PocketPcKeepsFullScreenWhileTheTreeShows) {
  auto app = MakeApp(kOptionPocketPc);
  app->OpenInitialDocument(nullptr);
  const std::string container = SimHost::NameOf(app->viewer.Chrome().MainContainer());
  app->Handle(viewer::CommandEvent(kCmdFullScreen));
  app->viewer.Chrome().SetPane(true, app->viewer.Chrome().BookmarksShown());
  host.log.clear();
  // The bookmarks button of the toolbar goes through the toolbar event, with the button as source.
  app->Handle({.kind = viewer::InputKind::kToolbarButton, .source = app->viewer.Chrome().Control(viewer::ChromeControl::kBookmarksButton)});
  EXPECT_TRUE(app->viewer.Chrome().BookmarksShown());
  // Here the tree shows while full screen stays in effect, the opposite of the case without the
  // bar.
  EXPECT_TRUE(app->viewer.Chrome().IsEffectiveFullScreen());
  EXPECT_FALSE(Contains(host.log, container + ".SetFullScreen 0"));
  EXPECT_FALSE(Contains(host.log, "CreateMenuBar 131,132"));  // the bar keeps the menus
}

TEST_F(ViewerAppTest, EveryKeyReachesItsHandler) {
  struct Case {
    char16_t key;
    int32_t handled;
    const char* requests;
    const char* line;
  } cases[] = {
      {u'*', 1, "", nullptr},
      {u'1', 1, "ZoomIn", nullptr},
      {u'2', 1, "SetZoom 3 0", nullptr},
      {u'3', 1, "ZoomOut", nullptr},
      {u'4', 1, "PreviousPage", nullptr},
      {u'5', 0, "", nullptr},
      {u'6', 1, "NextPage", nullptr},
      {u'7', 1, "", "CreateFindDialog -> null"},
      {u'8', 1, "RotateLeft", nullptr},
      {u'9', 1, "RotateRight", nullptr},
      {u'0', 0, "", nullptr},
      // The keypad's pound key, and its star key by both codes.
      {static_cast<char16_t>(keys::kF9), 0, "", nullptr},
      {static_cast<char16_t>(keys::kMultiply), 1, "", nullptr},
      {static_cast<char16_t>(keys::kF8), 1, "", nullptr},
      {u'a', 0, "", nullptr},
  };
  auto app = MakeApp(0);
  app->OpenInitialDocument(nullptr);
  for (bool withPageView : {true, false}) {
    for (const Case& c : cases) {
      RecordingPageView view;
      view.state.hasCurrentPage = true;
      app->viewer.StandInPageView(withPageView ? &view : nullptr);
      host.log.clear();
      // Without a page view the keys are still handled, and do nothing.
      EXPECT_EQ(app->Handle(viewer::KeyEvent(c.key, nullptr)).value, c.handled) << char(c.key);
      EXPECT_EQ(view.Requests(), withPageView ? c.requests : "") << char(c.key);
      if (c.line != nullptr && withPageView) {
        EXPECT_TRUE(Contains(host.log, c.line)) << char(c.key);
      } else {
        // Handled keys with nothing to show, and every key without a page view, must leave the log
        // empty.
        EXPECT_TRUE(host.log.empty()) << char(c.key);
      }
    }
  }
  app->viewer.StandInPageView(nullptr);
}

TEST_F(ViewerAppTest, ToolbarButtonsAndScrollBars) {
  // At 96 dpi a line scroll is 48 pixels; a page scroll is the view's size less one line: 200 - 48
  // = 152 across and 300 - 48 = 252 down.
  host.screenDpi = 96;  // half an inch: 48 pixels
  auto app = MakeApp(kOptionToolbar | kOptionPocketPc);
  app->OpenInitialDocument(nullptr);
  Viewer& viewer = app->viewer;
  RecordingPageView view;
  view.state.hasCurrentPage = true;
  view.state.viewWidth = 200;
  view.state.viewHeight = 300;
  viewer.StandInPageView(&view);
  const std::string focus = SimHost::NameOf(viewer.Chrome().PageViewWindow()) + ".Focus";

  struct Button {
    runtime::HostWindow* control;
    const char* requests;
    const char* line;
  } buttons[] = {
      {viewer.Chrome().Control(viewer::ChromeControl::kFitWidthButton), "SetZoom 1 0", nullptr},
      {viewer.Chrome().Control(viewer::ChromeControl::kFindButton), "", "CreateFindDialog -> null"},
      {viewer.Chrome().Control(viewer::ChromeControl::kZoomOutButton), "ZoomOut", nullptr},
      {viewer.Chrome().Control(viewer::ChromeControl::kZoomInButton), "ZoomIn", nullptr},
      {viewer.Chrome().MainContainer(), "", nullptr},
      {nullptr, "", nullptr},
  };
  // The container and a null source are not buttons: they make no request, yet the page view still
  // gets the focus back.
  for (const Button& b : buttons) {
    view.calls.clear();
    host.log.clear();
    app->Handle({.kind = viewer::InputKind::kToolbarButton, .source = b.control});
    EXPECT_EQ(view.Requests(), b.requests);
    if (b.line != nullptr) {
      EXPECT_TRUE(Contains(host.log, b.line));
    }
    EXPECT_EQ(host.log.back(), focus);  // the page view gets the focus back
  }
  // The find button does nothing while busy.
  viewer.Pump().ShowCancelSoftKeys();
  host.log.clear();
  app->Handle({.kind = viewer::InputKind::kToolbarButton, .source = viewer.Chrome().Control(viewer::ChromeControl::kFindButton)});
  EXPECT_FALSE(Contains(host.log, "CreateFindDialog -> null"));
  viewer.Pump().RestoreMainSoftKeys();

  struct Scroll {
    InputKind kind;
    ScrollDirection direction;
    const char* request;
  } scrolls[] = {
      {InputKind::kScrollLine, ScrollDirection::kLeft, "Scroll left 48"},
      {InputKind::kScrollLine, ScrollDirection::kRight, "Scroll right 48"},
      {InputKind::kScrollPage, ScrollDirection::kLeft, "Scroll left 152"},
      {InputKind::kScrollPage, ScrollDirection::kRight, "Scroll right 152"},
      {InputKind::kScrollLine, ScrollDirection::kUp, "Scroll up 48"},
      {InputKind::kScrollLine, ScrollDirection::kDown, "Scroll down 48"},
      {InputKind::kScrollPage, ScrollDirection::kUp, "Scroll up 252"},
      {InputKind::kScrollPage, ScrollDirection::kDown, "Scroll down 252"},
  };
  for (const Scroll& s : scrolls) {
    // The scroll event carries the direction as its id.
    const auto id = static_cast<uint32_t>(s.direction);
    view.calls.clear();
    app->Handle({.kind = s.kind, .id = id, .source = viewer.Chrome().PageViewWindow()});
    EXPECT_EQ(view.Requests(), s.request);
    // Another window's scroll bar is ignored.
    view.calls.clear();
    // Only the page view window's scroll bars scroll; the same event from the container makes no
    // request.
    app->Handle({.kind = s.kind, .id = id, .source = viewer.Chrome().MainContainer()});
    EXPECT_EQ(view.Requests(), "");
  }
  viewer.StandInPageView(nullptr);
  // Without a page view the scroll is dropped; `view.calls` was cleared by the last loop pass, so
  // any request would show.
  app->Handle({.kind = viewer::InputKind::kScrollPage,
               .id = static_cast<uint32_t>(viewer::ScrollDirection::kDown),
               .source = viewer.Chrome().PageViewWindow()});
  EXPECT_EQ(view.Requests(), "");
}

TEST_F(ViewerAppTest, ALanguageChangeRebuildsTheMenusAndLosingActivationEmptiesTheCaches) {
  auto app = MakeApp(0);
  app->OpenInitialDocument(nullptr);
  host.log.clear();
  // A language change only rebuilds the menu bar, in the new row's texts.
  app->viewer.SetLanguage(1);
  EXPECT_EQ(host.log, std::vector<std::string>{"CreateMenuBar 103,127"});
  ASSERT_NE(host.menuBar, nullptr);
  EXPECT_EQ(std::u16string(host.menuBar->text), resources::GetUIString(1, 61));
  EXPECT_EQ(std::u16string(host.menuBar->next->submenu->text), resources::GetUIString(1, 0));

  // A cache made on the application's context, so releasing memory reaches it like the
  // application's own caches.
  runtime::RecordCache cache(&app->context);
  cache.Lookup(runtime::RecordRequest{{{1, 2, 3, 4, 5, 6}}, 7});
  ASSERT_EQ(cache.Count(), 1u);
  // Losing activation empties the cache completely.
  app->Handle(viewer::SimpleEvent(viewer::InputKind::kReleaseMemory));
  EXPECT_EQ(cache.Count(), 0u);
}

TEST_F(ViewerAppTest, TheContextsDeviceContextAndCachePairLastAsLongAsTheApplication) {
  // Made with new so that it can be deleted before the device context is checked.
  ViewerApp* app = new ViewerApp(&host, 0);
  ASSERT_NE(app, nullptr);
  host.scheduler = &app->scheduler;
  const platform::HDC dc = app->screenDc.Handle();
  ASSERT_NE(dc, nullptr);
  // Each setter answers the colour it replaces: white text on black.
  EXPECT_EQ(platform::SetTextColor(dc, 0xFFFFFF), 0xFFFFFFu);
  EXPECT_EQ(platform::SetBkColor(dc, 0), 0u);

  // Both caches are the context's: losing activation purges them to nothing,
  // including a record a caller let go of a moment ago.
  app->renderRecords.Lookup(runtime::RecordRequest{{{1, 2, 3, 4, 5, 6}}, 7});
  app->layoutRecords.Lookup(runtime::RecordRequest{{{1, 2, 3, 4, 5, 6}}, 8});
  app->layoutRecords.Lookup(runtime::RecordRequest{{{6, 5, 4, 3, 2, 1}}, 9});
  // Three records in two caches, all counted by the context's one cache manager.
  ASSERT_EQ(app->context.cacheManager.cachedBytes, 3 * runtime::RecordCache::kRecordBytes);
  app->Handle(viewer::SimpleEvent(viewer::InputKind::kReleaseMemory));
  EXPECT_EQ(app->context.cacheManager.cachedBytes, 0u);
  EXPECT_EQ(app->renderRecords.Count(), 0u);
  EXPECT_EQ(app->layoutRecords.Count(), 0u);

  // Records left at the end go with the application, and so does the
  // device context (deleting it again finds nothing).
  app->renderRecords.Lookup(runtime::RecordRequest{{{9, 9, 9, 9, 9, 9}}, 1});
  delete app;
  // The application deleted the device context, so deleting it again fails.
  EXPECT_FALSE(platform::DeleteDC(dc));
}

TEST_F(ViewerAppTest, ThePageNumberGoesIntoTheToolbarsEditBox) {
  auto app = MakeApp(kOptionToolbar);
  app->OpenInitialDocument(nullptr);
  const std::string box = SimHost::NameOf(app->viewer.Chrome().PageNumberEdit());
  app->viewer.PageNumbers().SetDocumentOpen(true);
  app->viewer.PageNumbers().SetPageCount(12);
  host.log.clear();
  // Two identical updates log one SetText: the second changes nothing; page 0 of 12 shows as
  // "1/12".
  app->viewer.PageNumbers().Update(0, 0);
  app->viewer.PageNumbers().Update(0, 0);
  EXPECT_EQ(host.log, std::vector<std::string>{box + ".SetText \"1/12\""});
}

TEST_F(ViewerAppTest, AboutShowsTheNoticeAndTheVersion) {
  const std::u16string notice = resources::GetUIString(0, kTextLegalNotice);
  ASSERT_FALSE(notice.empty());
  struct Case {
    std::u16string version;
    std::u16string text;
  } cases[] = {
      {u"Version 2.5", notice + u"\r\n\r\nVersion 2.5"},
      {u"", notice},
  };
  for (const Case& c : cases) {
    SimHost local;
    local.versionText = c.version;
    // The application is not started: About needs neither the controls nor OpenInitialDocument,
    // and its text box is the host's first, X1.
    ViewerApp app(&local, 0);
    app.Handle(viewer::CommandEvent(kCmdAbout));
    EXPECT_TRUE(Contains(local.log,
                         "X1.SetItemText 1801 " + viewersim::LogText(c.text.c_str())));
    // No modal is left registered once the box is closed.
    EXPECT_TRUE(app.viewer.Messages().Modals().Empty());
  }
}

TEST_F(ViewerAppTest, BusyNestsAndHidesItsCursorUnderShellDialogs) {
  auto app = MakeApp(0);
  Viewer& viewer = app->viewer;
  // Nested busy states log each begin and end with its kind, but the cursor changes only when the
  // count goes from 0 to 1 and back to 0.
  viewer.Pump().BeginBusy(kBusyPageView);
  viewer.Pump().BeginBusy(kBusyLongOperation);
  viewer.Pump().EndBusy(kBusyLongOperation);
  viewer.Pump().EndBusy(kBusyPageView);
  EXPECT_EQ(host.log, (std::vector<std::string>{"BeginBusy 1", "SetBusyCursor 1", "BeginBusy 0",
                                                "EndBusy 0", "EndBusy 1", "SetBusyCursor 0"}));
  host.log.clear();
  viewer.Pump().BeginBusy(kBusyPageView);
  // A modal dialog hides the busy cursor and its end shows it again while the viewer is still
  // busy.
  app->Handle(viewer::SimpleEvent(viewer::InputKind::kModalBegin));
  app->Handle(viewer::SimpleEvent(viewer::InputKind::kModalEnd));
  app->Handle(viewer::SimpleEvent(viewer::InputKind::kModalBegin));
  viewer.Pump().EndBusy(kBusyPageView);  // the dialog is up: the cursor stays as it is
  // The busy state ended during the dialog, so the dialog's end leaves the cursor alone: the
  // expected log stops at "EndBusy 1".
  app->Handle(viewer::SimpleEvent(viewer::InputKind::kModalEnd));
  EXPECT_EQ(host.log,
            (std::vector<std::string>{"BeginBusy 1", "SetBusyCursor 1", "SetBusyCursor 0",
                                      "SetBusyCursor 1", "SetBusyCursor 0", "EndBusy 1"}));
  EXPECT_EQ(viewer.Pump().BusyCount(), 0);

  // The busy soft keys: the busy pair, then the menu tree.
  app->OpenInitialDocument(nullptr);
  host.log.clear();
  // Each call is sent twice: the second of each pair adds no line, and the busy pair begins busy
  // state 0 while the main keys end it.
  viewer.Pump().ShowCancelSoftKeys();
  viewer.Pump().ShowCancelSoftKeys();
  viewer.Pump().RestoreMainSoftKeys();
  viewer.Pump().RestoreMainSoftKeys();
  EXPECT_EQ(host.log, (std::vector<std::string>{"CreateMenuBar 101,136", "BeginBusy 0",
                                                "SetBusyCursor 1", "CreateMenuBar 103,127",
                                                "EndBusy 0", "SetBusyCursor 0"}));
}

TEST_F(ViewerAppTest, AQuestionShowsTheMainKeysAndBringsBackOnlyBusyOnes) {
  auto app = MakeApp(0);
  app->OpenInitialDocument(nullptr);
  Viewer& viewer = app->viewer;
  // Asked while idle: the viewer stays idle.
  host.log.clear();
  // Asked while idle, the question shows its box without turning the busy soft keys on or touching
  // the busy count.
  viewer.Messages().AskResumeFromStart();
  EXPECT_FALSE(viewer.Pump().BusySoftKeysShown());
  EXPECT_EQ(viewer.Pump().BusyCount(), 0);
  EXPECT_EQ(host.log.front(), "CreateMessageBox -> M1");
  EXPECT_FALSE(Contains(host.log, "BeginBusy 0"));
  // Asked while a search runs: the box gets the main keys, then the busy
  // pair is back.
  viewer.Pump().ShowCancelSoftKeys();
  host.log.clear();
  // Asked while busy, the main keys come first for the box, then the busy pair is restored and the
  // busy count stays 1.
  viewer.Messages().AskResumeFromEnd();
  EXPECT_TRUE(viewer.Pump().BusySoftKeysShown());
  EXPECT_EQ(viewer.Pump().BusyCount(), 1);
  EXPECT_EQ(host.log.front(), "CreateMenuBar 103,127");
  EXPECT_TRUE(Contains(host.log, "CreateMenuBar 101,136"));
  // Leaves the viewer idle at the end.
  viewer.Pump().RestoreMainSoftKeys();
}

TEST_F(ViewerAppTest, ThePageViewsBusyStateBeginsAndEndsTheViewersOnce) {
  auto app = MakeApp(0);
  PageViewBusy busy(&app->viewer.Pump());
  struct Step {
    bool deferred;
    uint32_t value;
    bool wake;
    const char* lines;  // host lines this step adds
  } steps[] = {
      {false, 2, false, "BeginBusy 1|SetBusyCursor 1"},
      {false, 3, false, ""},  // busy stays busy
      // Reported while an error unwinds: only recorded.
      {true, 0, true, ""},
      {true, 5, true, ""},
      {false, 0, false, "EndBusy 1|SetBusyCursor 0"},  // the waiting 5 is dropped
      {false, 0, false, ""},
  };
  for (const Step& step : steps) {
    host.log.clear();
    // Set answers whether the page view's thread must be woken: only deferred changes ask for it.
    EXPECT_EQ(busy.Set(step.deferred, step.value), step.wake);
    std::string lines;
    for (const std::string& line : host.log) lines += (lines.empty() ? "" : "|") + line;
    EXPECT_EQ(lines, step.lines) << step.value << (step.deferred ? " deferred" : "");
  }
  // The non-deferred 0 dropped the deferred 5 waiting, so nothing is left to apply.
  EXPECT_FALSE(busy.HasPending());
  // A deferred change takes effect when the page view's thread applies it.
  busy.Set(true, 1);
  EXPECT_EQ(app->viewer.Pump().BusyCount(), 0);
  busy.ApplyPending();
  EXPECT_EQ(app->viewer.Pump().BusyCount(), 1);
  EXPECT_FALSE(busy.HasPending());
  busy.ApplyPending();
  EXPECT_EQ(app->viewer.Pump().BusyCount(), 1);
  busy.Set(false, 0);
  EXPECT_EQ(app->viewer.Pump().BusyCount(), 0);
}

TEST_F(ViewerAppTest, AKilledJobEndsItsBusyStateOnTheMainStack) {
  auto app = MakeApp(0);
  runtime::LibraryContext* ctx = &app->context;
  // Never signalled, so each job blocks here until it is killed.
  runtime::Event never(ctx);
  bool holding = false;
  auto* job = runtime::NewObject<runtime::ClosureThread>(ctx, ctx, [&](runtime::LibraryContext*) {
    // The hold begins the long-operation busy state on the job's stack; ending it when the job
    // dies is what this test checks.
    BusyHold hold(&app->viewer.Pump(), kBusyLongOperation);
    holding = true;
    never.Wait();
  });
  {
    // The handle's scope is what kills the job.
    runtime::ThreadHandle handle(ctx, job);
    app->scheduler.StartThread(job);
    app->scheduler.RunUntil([&] { return holding; });
    EXPECT_EQ(app->viewer.Pump().BusyCount(), 1);
  }  // the handle kills the job
  // The kill ended the busy state, and the end reached the host: EndBusy logged and the cursor
  // off.
  EXPECT_EQ(app->viewer.Pump().BusyCount(), 0);
  EXPECT_TRUE(Contains(host.log, "EndBusy 0"));
  EXPECT_EQ(host.log.back(), "SetBusyCursor 0");
  EXPECT_TRUE(host.busyCursor == false);

  // Cancel while busy: the main keys come back and the long operation is
  // killed.
  app->OpenInitialDocument(nullptr);
  app->viewer.Pump().ShowCancelSoftKeys();
  bool waiting = false;
  auto* search = runtime::NewObject<runtime::ClosureThread>(ctx, ctx, [&](runtime::LibraryContext*) {
    waiting = true;
    never.Wait();
  });
  app->scheduler.StartThread(search);
  app->scheduler.RunUntil([&] { return waiting; });
  // The search is registered as the long operation, so Cancel has something to kill.
  app->viewer.Pump().SetLongOperation(search);
  host.log.clear();
  // Cancel kills the long operation, restores the main menu bar and leaves the busy count at 0.
  app->Handle(viewer::CommandEvent(kCmdCancel));
  EXPECT_EQ(app->viewer.Pump().LongOperation(), nullptr);
  EXPECT_FALSE(app->viewer.Pump().BusySoftKeysShown());
  EXPECT_EQ(app->viewer.Pump().BusyCount(), 0);
  EXPECT_TRUE(Contains(host.log, "CreateMenuBar 103,127"));
}

TEST_F(ViewerAppTest, TheWorkTimerFollowsTheSchedulersHooks) {
  auto app = MakeApp(0);
  runtime::LibraryContext* ctx = &app->context;
  int turns = 0;
  auto* job = runtime::NewObject<runtime::ClosureThread>(ctx, ctx, [&](runtime::LibraryContext* c) {
    // Yields three times, so the job needs more than one turn of the scheduler.
    for (; turns < 3; ++turns) runtime::YieldThread(c);
  });
  runtime::ThreadHandle handle(ctx, job);
  EXPECT_TRUE(host.LiveTimers().empty());
  app->scheduler.StartThread(job);
  // Starting the first thread makes the work timer at the foreground period.
  ASSERT_EQ(host.LiveTimers().size(), 1u);
  EXPECT_EQ(host.LiveTimers()[0]->milliseconds, kWorkTimerForeground);
  // A tick runs the job to its end; the timer goes with the last thread.
  host.Fire(host.LiveTimers()[0]);
  EXPECT_EQ(turns, 3);
  EXPECT_TRUE(host.LiveTimers().empty());
  EXPECT_EQ(app->viewer.Pump().WorkTimer(), nullptr);
  // No host call in the log carries the "[off main]" mark.
  for (const std::string& line : host.log) {
    EXPECT_EQ(line.find("[off main]"), std::string::npos) << line;
  }

  // Background without a timer only records the mode; the next timer uses
  // it, and a change while it runs makes it again.
  host.log.clear();
  // With no timer alive, switching to background makes no host call.
  app->viewer.Pump().SetBackgroundMode(true);
  EXPECT_TRUE(host.log.empty());
  turns = 0;
  auto* second = runtime::NewObject<runtime::ClosureThread>(ctx, ctx, [&](runtime::LibraryContext* c) {
    for (; turns < 3; ++turns) runtime::YieldThread(c);
  });
  // Reset drops the first job and gives the handle the second.
  handle.Reset(second);
  app->scheduler.StartThread(second);
  ASSERT_EQ(host.LiveTimers().size(), 1u);
  EXPECT_EQ(host.LiveTimers()[0]->milliseconds, kWorkTimerBackground);
  // Changing the mode while the timer runs makes the timer again at the new period.
  app->viewer.Pump().SetBackgroundMode(false);
  ASSERT_EQ(host.LiveTimers().size(), 1u);
  EXPECT_EQ(host.LiveTimers()[0]->milliseconds, kWorkTimerForeground);
  host.Fire(host.LiveTimers()[0]);
  EXPECT_TRUE(host.LiveTimers().empty());
}

// The request pump on the virtual clock: a helper thread moves the clock
// one millisecond per turn and plays the page view's thread.
TEST_F(ViewerAppTest, ARequestPumpsTheSchedulerInItsFourSteps) {
  struct Case {
    const char* name;
    int64_t doneAt;      // the task is taken and finished
    int64_t newWorkAt;   // -1: never
    int64_t inputAt;     // -1: never
    // The two bounds leave up to two milliseconds of slack for the turns the pump and the helper
    // take.
    int64_t releaseMin;  // the pump's painting hold ends in [min, max]
    int64_t releaseMax;
  } cases[] = {
      // Done early: on until the 200 ms, then 20 ms of painting.
      {"done within 10 ms", 3, -1, -1, 200, 202},
      {"new work at 30 ms", 3, 30, -1, 30, 32},
      {"input at 50 ms", 3, -1, 50, 50, 52},
      // Still busy at 10 ms: the first step runs to the 200 ms.
      {"busy past 200 ms", 400, -1, -1, 200, 202},
  };
  for (const Case& c : cases) {
    // Set again for each case, since each case makes its own application on a clock starting at 0.
    platform::UseVirtualClock(true);
    SimHost local;
    ViewerApp app(&local, 0);
    runtime::LibraryContext* ctx = &app.context;
    RecordingPageView view;
    view.state.hasCurrentPage = true;
    // ZoomIn then leaves the page view pending until the helper clears it at doneAt.
    view.postMakesWork = true;
    app.viewer.StandInPageView(&view);
    // Each turn moves the clock one millisecond and plays the page view's thread through the
    // events of the case.
    auto* helper = runtime::NewObject<runtime::ClosureThread>(ctx, ctx, [&](runtime::LibraryContext* t) {
      for (;;) {
        platform::AdvanceVirtualClock(1000);
        int64_t now = 0;
        platform::QueryPerformanceCounter(&now);
        now /= 1000;
        if (now == c.doneAt) view.pending = false;
        if (now == c.newWorkAt) view.pending = true;
        // Input on the host ends the first step: "input at 50 ms" releases painting between 50 and
        // 52.
        if (now == c.inputAt) local.inputPending = true;
        runtime::YieldThread(t);
      }
    });
    runtime::ThreadHandle handle(ctx, helper);
    app.scheduler.StartThread(helper);
    // Sent from the main stack, so the request runs the pump's four steps before Handle returns.
    app.Handle(viewer::CommandEvent(kCmdZoomIn));
    ASSERT_EQ(view.pump.size(), 4u) << c.name;
    EXPECT_EQ(view.pump[0].first, "HoldPaint");
    EXPECT_EQ(view.pump[0].second, 0) << c.name;
    EXPECT_EQ(view.pump[1].first, "ReleasePaint");
    EXPECT_GE(view.pump[1].second, c.releaseMin) << c.name;
    EXPECT_LE(view.pump[1].second, c.releaseMax) << c.name;
    EXPECT_EQ(view.pump[2].first, "MarkQueuedRequests");
    EXPECT_EQ(view.pump[3].first, "FlushInvalidRect");
    // The painting window, from ReleasePaint to FlushInvalidRect, must last 20 to 22 ms in every
    // case.
    const int64_t painting = view.pump[3].second - view.pump[1].second;
    EXPECT_GE(painting, 20) << c.name;
    EXPECT_LE(painting, 22) << c.name;
    // Kills the helper before the case's application and view are destroyed.
    handle.Destroy();
    app.viewer.StandInPageView(nullptr);
  }
}

TEST_F(ViewerAppTest, ARequestFromACooperativeThreadRunsInPlace) {
  auto app = MakeApp(0);
  runtime::LibraryContext* ctx = &app->context;
  RecordingPageView view;
  view.state.hasCurrentPage = true;
  app->viewer.StandInPageView(&view);
  bool done = false;
  auto* job = runtime::NewObject<runtime::ClosureThread>(ctx, ctx, [&](runtime::LibraryContext*) {
    InputReply reply;
    // Handled from a cooperative thread, the request reaches the page view in place.
    app->viewer.Handle(CommandEvent(kCmdZoomIn), reply);
    done = true;
  });
  runtime::ThreadHandle handle(ctx, job);
  app->scheduler.StartThread(job);
  app->scheduler.RunUntil([&] { return done; });
  EXPECT_EQ(view.Requests(), "ZoomIn");
  // No stamp means the pump did not run for a request made off the main stack.
  EXPECT_TRUE(view.pump.empty());
  app->viewer.StandInPageView(nullptr);
}

}  // namespace
}  // namespace viewer
