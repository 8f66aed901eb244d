// Every allocation of a viewer command may fail. The sweep gives the
// viewer its commands as the shell posts them (open a file, the next page,
// zoom in, find a phrase to the end, reflow the page) and fails the Nth heap request made
// while the command runs, with its drawing and its search, under the
// device's budget. At every point the user sees what the command does
// undisturbed, or is told why not (the document needs more memory, is too
// large, the search failed): nothing is passed off as finished that is not
// (a page drawn in part without a word, a search cut short that counts its
// matches). No failure goes unreported, the memory account comes back to
// where an undisturbed command leaves it once the document is closed, and
// the same command on the reopened document shows it whole.
//
// CI tries a sample of the failure points of each command;
// FOLVANE_OOM_SWEEP=full (tools/dev oomsweep) tries every one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/WideText.h"
#include "runtime/threads/Scheduler.h"
#include "tests/support/AllocationFailurePoints.h"
#include "tests/support/TextSweepDocuments.h"
#include "tests/viewer/ViewerTestDocuments.h"
#include "tests/viewer/ViewerWithWindow.h"
#include "viewer/MessageBoxes.h"
#include "viewer/PageView.h"

namespace viewer {
namespace {

using testsupport::FailurePoints;
using testsupport::Shortage;

// Failure points CI tries on one command.
constexpr uint64_t kSampledPoints = 6;
constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 320;
constexpr int kPages = 3;
// The most by which the heap's size of one small block may differ from
// one run to the next.
constexpr int64_t kHeapRounding = 32;
// Said once, on the last page.
constexpr const char16_t* kPhrase = u"Page 3 column 2 line 8 keeps";

void Settle(viewertest::ViewerWithWindow& shown) {
  ViewerApp& app = *shown.app;
  for (int tick = 0; tick < 4; ++tick) {
    for (int pass = 0; pass < 10000 && app.viewer.HasPendingRequests(); ++pass) {
      app.scheduler.RunUntil([&] { return !app.viewer.HasPendingRequests(); });
      app.scheduler.RunPendingTasks();
    }
    // The work timer tells of pages that could not be drawn.
    for (viewersim::RecordedTimer* timer : shown.host.LiveTimers()) shown.host.Fire(timer);
  }
}

void Paint(viewertest::ViewerWithWindow& shown) {
  shown.app->Handle({.kind = InputKind::kPaint, .source = shown.window});
}

bool Open(viewertest::ViewerWithWindow& shown, const std::u16string& path) {
  const bool opened = shown.app->Handle(OpenEvent(path.c_str())).value == 1;
  Settle(shown);
  return opened;
}

// What the user saw of a command: the window, the page and the messages.
struct Seen {
  std::vector<uint8_t> pixels;
  int32_t page = -1;
  std::vector<std::string> messages;
  bool operator==(const Seen&) const = default;
};

// What differs between two sights, for the failure message.
std::string Differences(const Seen& seen, const Seen& expected) {
  std::string text;
  if (seen.pixels != expected.pixels) text += " the window's pixels;";
  if (seen.page != expected.page) {
    text += " page " + std::to_string(seen.page) + " for " + std::to_string(expected.page) + ";";
  }
  if (seen.messages != expected.messages) {
    text += " the messages:";
    for (const std::string& line : seen.messages) text += " [" + line + "]";
    text += " for";
    for (const std::string& line : expected.messages) text += " [" + line + "]";
  }
  return text;
}

struct CommandCase {
  const char* name;
  // Opens the document itself (the open is the command).
  bool opens;
  uint32_t command;
  // Then Find Next once more, to the search's end.
  bool findsToTheEnd;
  // The kOption flags the shell starts the viewer with.
  uint32_t options = 0;
};

// Runs the case's command on `shown` (its document open unless the command
// opens it) and paints the window.
void RunCommand(viewertest::ViewerWithWindow& shown, const CommandCase& c, const std::u16string& path) {
  if (c.opens) {
    Open(shown, path);
  } else {
    shown.host.findAnswers = {{kPhrase}};
    shown.app->Handle(CommandEvent(c.command));
    Settle(shown);
    if (c.findsToTheEnd) {
      shown.app->Handle(CommandEvent(kCmdFindNext));
      Settle(shown);
    }
  }
  Paint(shown);
}

// What the window shows, the page in view and the messages shown since the
// log held `logBefore` lines.
Seen Look(viewertest::ViewerWithWindow& shown, size_t logBefore) {
  Seen seen;
  int width = 0, height = 0;
  seen.pixels = viewersim::RecordingHost::CanvasPixels(shown.window, &width, &height);
  if (PageView* view = shown.app->viewer.OwnPageView()) seen.page = view->CurrentPage();
  for (size_t i = logBefore; i < shown.host.log.size(); ++i) {
    const std::string& line = shown.host.log[i];
    // The message boxes are numbered as made: only their texts count.
    const size_t text = line.find(".SetText ");
    if (text != std::string::npos) seen.messages.push_back(line.substr(text));
  }
  return seen;
}

// One run of a case with the `failAt`-th heap request of its command
// failing (0: none).
struct Point {
  Seen seen;
  bool injected = false;
  uint64_t requests = 0;
  // A message says the command could not be done for want of memory.
  bool told = false;
  uint32_t unreported = 0;
  runtime::ErrorRecord lastUnreported{};
  // The memory account once the document is closed, against where it
  // stood before the document was opened.
  int64_t bytesLeft = 0;
  // The command again on the reopened document, without failures.
  Seen again;
};

Point RunPoint(const CommandCase& c, const std::u16string& path, uint64_t failAt, Shortage shortage) {
  Point point;
  viewertest::ViewerWithWindow shown(kWidth, kHeight, c.options);
  shown.host.offerFindDialog = true;
  ViewerApp& app = *shown.app;
  runtime::MemoryContext& memory = app.context.memory;
  const int64_t bytesBefore = static_cast<int64_t>(memory.bytesInUse);
  if (!c.opens) {
    EXPECT_TRUE(Open(shown, path));
  }
  // The recording host makes its canvas at the first paint; the shell's
  // window has its own from the start.
  Paint(shown);
  const size_t logBefore = shown.host.log.size();
  testsupport::FailingRequests failing(failAt, shortage);
  RunCommand(shown, c, path);
  failing.Stop();
  point.injected = failing.Injected();
  point.requests = failing.Requests();
  // With memory back, what waited for it (a message, a page to draw again)
  // is done.
  Settle(shown);
  Paint(shown);
  point.seen = Look(shown, logBefore);
  const std::string warnings[] = {
      platform::Utf8FromWide(app.viewer.Messages().Text(kTextOutOfMemory)),
      platform::Utf8FromWide(app.viewer.Messages().Text(kTextTooLarge)),
      platform::Utf8FromWide(app.viewer.Messages().Text(kTextSearchFailed)),
  };
  for (const std::string& line : point.seen.messages) {
    for (const std::string& warning : warnings) {
      // A file's name stands in place of its mark.
      const size_t name = warning.find("%1!s!");
      point.told |= line.find(name == std::string::npos ? warning : warning.substr(name + 5)) != std::string::npos;
    }
  }
  point.unreported = app.UnreportedFailures();
  point.lastUnreported = app.LastUnreportedFailure();

  app.viewer.CloseDocuments();
  Settle(shown);
  app.Handle(SimpleEvent(InputKind::kReleaseMemory));
  point.bytesLeft = static_cast<int64_t>(memory.bytesInUse) - bytesBefore;
  if (failAt != 0) {
    if (!c.opens) {
      EXPECT_TRUE(Open(shown, path));
    }
    const size_t againBefore = shown.host.log.size();
    RunCommand(shown, c, path);
    point.again = Look(shown, againBefore);
  }
  return point;
}

// The message lines that give a search's count.
std::vector<std::string> Counts(const Seen& seen) {
  std::vector<std::string> counts;
  for (const std::string& line : seen.messages) {
    if (line.find("match(es)") != std::string::npos) counts.push_back(line);
  }
  return counts;
}

class ViewerAllocationFailureSweep : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ViewerAllocationFailureSweep, EveryFailedAllocationIsToldOrHarmlessAndTheCommandWorksAgain) {
  const CommandCase& c = GetParam();
  const std::string bytes = testsupport::TextSweepFile(testsupport::SweepFont::kStandard, kPages);
  const std::u16string path = viewertest::DevicePathOf(viewertest::WriteTempFile("command-sweep.pdf", bytes));
  platform::GetHeapTestHooks() = {};
  const Point clean = RunPoint(c, path, 0, Shortage::kPassing);
  ASSERT_FALSE(clean.told);
  ASSERT_EQ(clean.unreported, 0u);
  ASSERT_GE(clean.seen.page, 0) << "no document shown";
  ASSERT_GT(clean.requests, 0u);
  if (c.findsToTheEnd) {
    // The phrase is found on the last page, and only there.
    ASSERT_EQ(clean.seen.page, kPages - 1);
    ASSERT_EQ(Counts(clean.seen).size(), 1u);
  }
  const std::vector<uint64_t> points = FailurePoints(clean.requests, kSampledPoints);
  uint64_t told = 0;
  for (const uint64_t n : points) {
    for (const Shortage shortage : {Shortage::kPassing, Shortage::kExhausted}) {
      SCOPED_TRACE(std::string(c.name) + ": request " + std::to_string(n) + " of " + std::to_string(clean.requests) +
                   (shortage == Shortage::kExhausted ? ", memory exhausted" : ", a passing shortage"));
      const Point point = RunPoint(c, path, n, shortage);
      EXPECT_TRUE(point.injected);
      EXPECT_EQ(point.unreported, 0u) << point.lastUnreported.domain << " " << point.lastUnreported.code;
      if (point.told) {
        ++told;
        // A search that failed gives no count as if it had finished.
        for (const std::string& count : Counts(point.seen)) EXPECT_EQ(count, Counts(clean.seen).front());
      } else {
        EXPECT_TRUE(point.seen == clean.seen) << "the user was not told, and what the command showed differs:"
                                              << Differences(point.seen, clean.seen);
      }
      // What the viewer keeps across documents (the search string) may be
      // missing after a failure, or held in a block the heap rounds
      // otherwise; nothing more.
      EXPECT_LE(point.bytesLeft, clean.bytesLeft + kHeapRounding)
          << "memory stayed in the account once the document was closed";
      EXPECT_TRUE(point.again == clean.seen) << "the command on the reopened document did not show it whole:"
                                             << Differences(point.again, clean.seen);
      if (HasFailure()) break;
    }
    if (HasFailure()) break;
  }
  // Each point is tried twice: a passing shortage, then exhausted memory.
  std::printf("command sweep %s: %zu of %llu failure points tried, %llu of %zu runs told the user\n", c.name,
              points.size(), static_cast<unsigned long long>(clean.requests), static_cast<unsigned long long>(told),
              2 * points.size());
}

INSTANTIATE_TEST_SUITE_P(Files, ViewerAllocationFailureSweep,
                         ::testing::Values(CommandCase{"open", true, 0, false},
                                           CommandCase{"next_page", false, kCmdNextPage, false},
                                           CommandCase{"zoom_in", false, kCmdZoomIn, false},
                                           CommandCase{"find", false, kCmdFindText, true},
                                           CommandCase{"reflow", false, kCmdReflow, false, kOptionReflow}),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace viewer
