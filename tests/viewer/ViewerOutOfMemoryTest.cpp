// A request that runs out of memory, through the viewer's commands as the
// shell gives them: the user is told the document needs more memory (not
// that the file is damaged), nothing goes unreported, and the view works
// again once memory is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/memory/MemoryContext.h"
#include "runtime/threads/Scheduler.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/viewer/ViewerTestDocuments.h"
#include "tests/viewer/ViewerWithWindow.h"
#include "viewer/PageView.h"

namespace viewer {
namespace {

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 320;
// A manual's worth of pages: walking to the last one needs memory for the
// whole page list.
constexpr int kPages = 1300;
constexpr const char* kMessage = "This document needs more memory than is available.";

void RunUntilIdle(ViewerApp& app) {
  for (int pass = 0; pass < 10000 && app.viewer.HasPendingRequests(); ++pass) {
    app.scheduler.RunUntil([&] { return !app.viewer.HasPendingRequests(); });
    app.scheduler.RunPendingTasks();
  }
}

bool LogHolds(const viewersim::RecordingHost& host, const std::string& text) {
  for (const std::string& line : host.log) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(ViewerOutOfMemoryTest, ARequestOutOfMemoryIsReportedAsSuchAndTheViewGoesOn) {
  struct Case {
    const char* what;
    uint32_t command;
    int32_t page;  // where the command goes once memory is there
  };
  const Case cases[] = {
      {"last page", kCmdLastPage, kPages - 1},
      {"next page", kCmdNextPage, 1},
  };
  const std::string path = viewertest::WriteTempFile("many-pages.pdf", viewertest::PlainPages(kPages));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    viewertest::ViewerWithWindow shown(kWidth, kHeight);
    ViewerApp* app = shown.app;
    ASSERT_EQ(app->Handle(viewer::OpenEvent(viewertest::DevicePathOf(path).c_str())).value, 1);
    RunUntilIdle(*app);
    ASSERT_NE(app->viewer.OwnPageView(), nullptr);
    EXPECT_EQ(app->viewer.OwnPageView()->CurrentPage(), 0);

    // Nothing more may be allocated while the command runs.
    runtime::MemoryContext& memory = app->context.memory;
    const uint64_t limit = memory.hardLimit;
    memory.hardLimit = memory.bytesInUse;
    app->Handle(viewer::CommandEvent(c.command));
    RunUntilIdle(*app);
    memory.hardLimit = limit;
    EXPECT_TRUE(LogHolds(shown.host, kMessage)) << "the user was not told";
    EXPECT_GE(app->OutOfMemoryReports(), 1u);
    EXPECT_EQ(app->UnreportedFailures(), 0u) << app->LastUnreportedFailure().domain << " "
                                             << app->LastUnreportedFailure().code;
    // The view stayed where it was.
    EXPECT_EQ(app->viewer.OwnPageView()->CurrentPage(), 0);

    // With memory back the same command moves the view.
    app->Handle(viewer::CommandEvent(c.command));
    RunUntilIdle(*app);
    ASSERT_NE(app->viewer.OwnPageView(), nullptr);
    EXPECT_EQ(app->viewer.OwnPageView()->CurrentPage(), c.page);
    EXPECT_EQ(app->UnreportedFailures(), 0u);
  }
}

// A manual's worth of pages that all use one resource dictionary of many
// fonts: a linearised copy's hint tables list every font for every page,
// which takes more memory than the rest of the open document.
std::string PagesSharingManyFonts() {
  constexpr int kFonts = 30;
  constexpr uint32_t kResources = 3 + kFonts;
  constexpr uint32_t kFirstPage = kResources + 1;
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string fonts;
  for (uint32_t font = 0; font < kFonts; ++font) {
    writer.Object(3 + font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    fonts += "/F" + std::to_string(font + 1) + " " + std::to_string(3 + font) + " 0 R ";
  }
  writer.Object(kResources, "<< /Font << " + fonts + ">> >>");
  std::string kids;
  for (uint32_t i = 0; i < static_cast<uint32_t>(kPages); ++i) {
    const uint32_t page = kFirstPage + 2 * i;
    const std::string text = "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET";
    writer.Object(page, "<< /Type /Page /Parent 2 0 R /Resources " + std::to_string(kResources) +
                            " 0 R /Contents " + std::to_string(page + 1) + " 0 R >>");
    writer.Object(page + 1, "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
    kids += std::to_string(page) + " 0 R ";
  }
  writer.Object(2, "<< /Type /Pages /Count " + std::to_string(kPages) + " /MediaBox [0 0 612 792] /Kids [" + kids +
                       "] >>");
  writer.ClassicTable("/Root 1 0 R");
  return writer.Text();
}

// Under a budget smaller than what the whole document would hold at once
// (its hint tables above all), going far into a large linearised or
// object-stream file still moves the view: what does not fit is done
// without (the pages are found through the page tree), and a page that
// cannot be drawn shows the out-of-memory message with the view on it.
TEST(ViewerOutOfMemoryTest, UnderATightBudgetTheViewMovesFarIntoALargeFile) {
  constexpr uint32_t kBudget = 300000;
  const std::string plain = PagesSharingManyFonts();
  struct Kind {
    const char* what;
    const char* qpdf;
  };
  const Kind kinds[] = {
      {"linearised", "--linearize"},
      {"object streams", "--object-streams=generate"},
  };
  struct Move {
    const char* what;
    uint32_t command;
    const char16_t* typed;  // the page number typed into the dialog
    int32_t page;
  };
  const Move moves[] = {
      {"last page", kCmdLastPage, nullptr, kPages - 1},
      {"page 100", kCmdPageNumber, u"100", 99},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    const std::string bytes = pdftest::RewriteWithQpdf(plain, kind.qpdf, "tight_budget");
    if (bytes.empty()) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "qpdf is missing";
      GTEST_SKIP() << "qpdf is missing";
    }
    const std::string path = viewertest::WriteTempFile("tight-budget.pdf", bytes);
    for (const Move& move : moves) {
      SCOPED_TRACE(move.what);
      viewertest::ViewerWithWindow shown(kWidth, kHeight);
      ViewerApp* app = shown.app;
      // The budget the host would report, in force before the open.
      app->context.memory.SetBudget(kBudget);
      ASSERT_EQ(app->Handle(viewer::OpenEvent(viewertest::DevicePathOf(path).c_str())).value, 1);
      RunUntilIdle(*app);
      ASSERT_NE(app->viewer.OwnPageView(), nullptr);
      if (move.typed != nullptr) shown.host.goToPageAnswers = {move.typed};
      app->Handle(viewer::CommandEvent(move.command));
      shown.host.goToPageAnswers.clear();
      RunUntilIdle(*app);
      EXPECT_EQ(app->viewer.OwnPageView()->CurrentPage(), move.page);
      EXPECT_EQ(app->UnreportedFailures(), 0u) << app->LastUnreportedFailure().domain << " "
                                               << app->LastUnreportedFailure().code;
      // Told only as running out of memory, never as a damaged file.
      if (app->OutOfMemoryReports() > 0) {
        EXPECT_TRUE(LogHolds(shown.host, kMessage));
      }
    }
  }
}

// Runs the viewer until it is idle and its work timer, which tells of
// pages that could not be drawn, has ticked.
void Settle(viewertest::ViewerWithWindow& shown) {
  RunUntilIdle(*shown.app);
  for (int tick = 0; tick < 3; ++tick) {
    for (viewersim::RecordedTimer* timer : shown.host.LiveTimers()) shown.host.Fire(timer);
    RunUntilIdle(*shown.app);
  }
}

// The page-view window as the shell has it painted.
std::vector<uint8_t> ShownPixels(viewertest::ViewerWithWindow& shown) {
  shown.app->Handle({.kind = viewer::InputKind::kPaint, .source = shown.window});
  int width = 0, height = 0;
  return viewersim::RecordingHost::CanvasPixels(shown.window, &width, &height);
}

size_t LinesHolding(const viewersim::RecordingHost& host, const std::string& text) {
  return static_cast<size_t>(std::count_if(host.log.begin(), host.log.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
}

// What a command left on the screen when it ran with `room` bytes of
// memory left, and how often the user was told of running out.
struct CommandUnderLimit {
  std::vector<uint8_t> pixels;
  size_t messages = 0;
};

CommandUnderLimit RunWithRoom(viewertest::ViewerWithWindow& shown, uint32_t command, uint64_t room) {
  runtime::MemoryContext& memory = shown.app->context.memory;
  const uint64_t limit = memory.hardLimit;
  memory.hardLimit = memory.bytesInUse + room;
  shown.app->Handle(viewer::CommandEvent(command));
  Settle(shown);
  CommandUnderLimit run;
  run.pixels = ShownPixels(shown);
  memory.hardLimit = limit;
  run.messages = LinesHolding(shown.host, kMessage);
  return run;
}

// Reflow entered with little memory left, for a sweep of limits that cut
// the page's reflow at every stage (the font, the lines, the layout): the
// window shows the whole reflowed page or the user is told, once, that the
// document needs more memory. A reflow cut short was kept as the page, and
// shown and measured as the whole page without a word, even once memory
// was back; a font left out for want of memory left a page of no text,
// shown as drawn instead of reflowed.
TEST(ViewerOutOfMemoryTest, AReflowCutShortByMemoryIsNeverShownAsThePage) {
  std::string lines = "BT /F1 12 Tf 30 760 Td";
  for (int line = 0; line < 40; ++line) {
    lines += " (Line " + std::to_string(line) + " of a long page of text) Tj 0 -16 Td";
  }
  lines += " ET";
  const std::string path = viewertest::WriteTempFile("reflow-memory.pdf", viewertest::TextPages({{lines, ""}}));
  const auto open = [&](viewertest::ViewerWithWindow& shown) {
    ASSERT_EQ(shown.app->Handle(viewer::OpenEvent(viewertest::DevicePathOf(path).c_str())).value, 1);
    Settle(shown);
    ASSERT_NE(shown.app->viewer.OwnPageView(), nullptr);
  };
  std::vector<uint8_t> whole;
  {
    viewertest::ViewerWithWindow shown(kWidth, kHeight, kOptionReflow);
    open(shown);
    shown.app->Handle(viewer::CommandEvent(kCmdReflow));
    Settle(shown);
    whole = ShownPixels(shown);
  }
  ASSERT_FALSE(whole.empty());
  int told = 0;
  for (uint64_t room = 2000; room < 600000; room += room / 6) {
    SCOPED_TRACE("room " + std::to_string(room));
    viewertest::ViewerWithWindow shown(kWidth, kHeight, kOptionReflow);
    ViewerApp* app = shown.app;
    open(shown);
    const CommandUnderLimit run = RunWithRoom(shown, kCmdReflow, room);
    const std::vector<uint8_t>& pixels = run.pixels;
    const size_t messages = run.messages;
    EXPECT_LE(messages, 1u);
    EXPECT_TRUE(messages == 1 || pixels == whole) << "a page cut short was shown without a word";
    if (messages == 1) ++told;
    EXPECT_EQ(app->UnreportedFailures(), 0u) << app->LastUnreportedFailure().domain << " "
                                             << app->LastUnreportedFailure().code;
    // With memory back, leaving the reflow and coming back to it shows
    // the whole reflowed page.
    app->Handle(viewer::CommandEvent(kCmdContinuous));
    Settle(shown);
    app->Handle(viewer::CommandEvent(kCmdReflow));
    Settle(shown);
    EXPECT_TRUE(ShownPixels(shown) == whole) << "the page's reflow stayed cut short";
  }
  // The limits reached the reflow, or the sweep shows nothing.
  EXPECT_GT(told, 0);
}


// Pixels of `shown` that are a mid grey where `whole` is not: the page
// below has no grey of its own, so they are marks over it.
size_t GreyMarks(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& whole) {
  const auto grey = [](const std::vector<uint8_t>& rgb, size_t i) {
    const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
    return r >= 0x50 && r <= 0xB0 && std::abs(r - g) < 8 && std::abs(g - b) < 8;
  };
  size_t count = 0;
  for (size_t i = 0; i + 2 < shown.size() && i + 2 < whole.size(); i += 3) {
    if (grey(shown, i) && !grey(whole, i)) ++count;
  }
  return count;
}

// A page drawn with too little memory, for a sweep of limits that cut it
// short at every stage (its setup, its bands, its shapes): either it shows
// whole or the user is told, once, and what shows of it is marked as not
// drawn, never passed off as the page. Coming back to the page once memory
// is there draws it whole. A page cut short showed its painted rows above
// black or white ones, unmarked, and kept them when shown again.
TEST(ViewerOutOfMemoryTest, APageCutShortByMemoryIsMarkedAndDrawnAgainWhenShownAgain) {
  std::string stripes;
  const char* colours[] = {"1 0 0", "0 0.6 0", "0 0 1", "1 0.8 0"};
  for (int band = 0; band < 40; ++band) {
    stripes += std::string(colours[band % 4]) + " rg 0 " + std::to_string(band * 20) + " 612 12 re f ";
    stripes += "60 " + std::to_string(band * 20 + 4) + " m 300 " + std::to_string(band * 20 + 30) + " 560 " +
               std::to_string(band * 20 + 2) + " 600 " + std::to_string(band * 20 + 16) + " c h f ";
  }
  const std::string path =
      viewertest::WriteTempFile("cut-short.pdf", viewertest::TextPages({{stripes, ""}, {stripes, ""}}));
  const auto open = [&](viewertest::ViewerWithWindow& shown) {
    ASSERT_EQ(shown.app->Handle(viewer::OpenEvent(viewertest::DevicePathOf(path).c_str())).value, 1);
    Settle(shown);
    ASSERT_NE(shown.app->viewer.OwnPageView(), nullptr);
  };
  // The page zoomed in, and as it shows once the view has gone to the next
  // page and come back.
  const auto away = [](viewertest::ViewerWithWindow& shown) {
    shown.app->Handle(viewer::CommandEvent(kCmdNextPage));
    Settle(shown);
    shown.app->Handle(viewer::CommandEvent(kCmdPreviousPage));
    Settle(shown);
  };
  std::vector<uint8_t> whole, back;
  {
    viewertest::ViewerWithWindow shown(kWidth, kHeight);
    open(shown);
    shown.app->Handle(viewer::CommandEvent(kCmdZoomIn));
    Settle(shown);
    whole = ShownPixels(shown);
    away(shown);
    back = ShownPixels(shown);
  }
  ASSERT_FALSE(whole.empty());
  int told = 0;
  for (uint64_t room = 2000; room < 2000000; room += room / 5) {
    SCOPED_TRACE("room " + std::to_string(room));
    viewertest::ViewerWithWindow shown(kWidth, kHeight);
    ViewerApp* app = shown.app;
    open(shown);
    const CommandUnderLimit run = RunWithRoom(shown, kCmdZoomIn, room);
    const std::vector<uint8_t>& pixels = run.pixels;
    const size_t messages = run.messages;
    EXPECT_LE(messages, 1u);
    if (messages == 1) {
      ++told;
      EXPECT_NE(pixels, whole);
      EXPECT_GT(GreyMarks(pixels, whole), pixels.size() / 3 / 100) << "a page cut short shows unmarked";
    } else {
      EXPECT_TRUE(pixels == whole) << "a page cut short was shown without a word";
    }
    EXPECT_EQ(app->UnreportedFailures(), 0u) << app->LastUnreportedFailure().domain << " "
                                             << app->LastUnreportedFailure().code;
    // With memory back, the page shown again is drawn whole.
    away(shown);
    EXPECT_TRUE(ShownPixels(shown) == back) << "the page stayed cut short";
    if (told > 0 && messages == 0) break;
  }
  // The limits reached the page's drawing, or the sweep shows nothing.
  EXPECT_GT(told, 0);
}

}  // namespace
}  // namespace viewer
