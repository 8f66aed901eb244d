// A request that runs out of memory, through the viewer's commands as the
// shell gives them: the user is told the document needs more memory (not
// that the file is damaged), nothing goes unreported, and the view works
// again once memory is there.
#include <gtest/gtest.h>

#include <string>

#include "runtime/memory/MemoryContext.h"
#include "runtime/threads/Scheduler.h"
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
    ASSERT_EQ(app->OnCopyData(viewertest::DevicePathOf(path).c_str()), 1);
    RunUntilIdle(*app);
    ASSERT_NE(app->viewer.OwnPageView(), nullptr);
    EXPECT_EQ(app->viewer.OwnPageView()->CurrentPage(), 0);

    // Nothing more may be allocated while the command runs.
    runtime::MemoryContext& memory = app->context.memory;
    const uint64_t limit = memory.hardLimit;
    memory.hardLimit = memory.bytesInUse;
    app->OnCommand(c.command);
    RunUntilIdle(*app);
    memory.hardLimit = limit;
    EXPECT_TRUE(LogHolds(shown.host, kMessage)) << "the user was not told";
    EXPECT_GE(app->OutOfMemoryReports(), 1u);
    EXPECT_EQ(app->UnreportedFailures(), 0u) << app->LastUnreportedFailure().domain << " "
                                             << app->LastUnreportedFailure().code;
    // The view stayed where it was.
    EXPECT_EQ(app->viewer.OwnPageView()->CurrentPage(), 0);

    // With memory back the same command moves the view.
    app->OnCommand(c.command);
    RunUntilIdle(*app);
    ASSERT_NE(app->viewer.OwnPageView(), nullptr);
    EXPECT_EQ(app->viewer.OwnPageView()->CurrentPage(), c.page);
    EXPECT_EQ(app->UnreportedFailures(), 0u);
  }
}

}  // namespace
}  // namespace viewer
