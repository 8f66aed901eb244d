#pragma once
// One failure point of an allocation-failure sweep over work on an open
// document: the document is opened under the device's budget without
// failures, the work runs with its Nth heap request failing, then runs
// again without failures, and the document is closed. What the work gave
// each time, how the failing run ended and what it left behind (bytes in
// the memory account, records on the thread's cleanup chain) are kept for
// the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pdf/Document.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostServices.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/AllocationFailurePoints.h"

namespace testsupport {

struct FailedRun {
  bool opened = false;
  // The work ended without an error, giving `result`; otherwise `error`
  // ended it and `result` is what it gave before.
  bool finished = false;
  runtime::ErrorRecord error{};
  std::string result;
  // The failure point came: a request failed.
  bool injected = false;
  // Heap requests the failing run made.
  uint64_t requests = 0;
  // The same work once more, without failures.
  bool retryFinished = false;
  runtime::ErrorRecord retryError{};
  std::string retry;
  uint64_t bytesLeft = 0;
  bool chainLeft = false;
};

// Runs `work(document, result)` as above with the `failAt`-th heap request
// failing as `shortage` says (0: none). `work` appends what it finds to
// `result` and may raise the library's errors.
template <class Work>
FailedRun RunWithFailure(const std::string& bytes, uint64_t failAt, Shortage shortage, Work&& work) {
  FailedRun run;
  const CleanupChainMark chain;
  runtime::LibraryContext context;
  context.memory.SetBudget(runtime::kHostMemoryBudget);
  const uint64_t bytesBefore = context.memory.bytesInUse;
  {
    std::optional<pdftest::OpenDocument> document;
    run.opened = runtime::TryCatch(&context, [&] { document.emplace(&context, bytes); }, runtime::TakeAnyError);
    if (run.opened) {
      // True when the work finished; else `error` holds what ended it.
      const auto attempt = [&](std::string& out, runtime::ErrorRecord& error) {
        return runtime::TryCatch(&context, [&] { work(**document, out); }, [&](const runtime::ErrorRecord& held) {
          error = held;
          return runtime::kHandled;
        });
      };
      FailingRequests failing(failAt, shortage);
      run.finished = attempt(run.result, run.error);
      failing.Stop();
      run.injected = failing.Injected();
      run.requests = failing.Requests();
      if (failAt != 0) run.retryFinished = attempt(run.retry, run.retryError);
    }
  }
  run.bytesLeft = context.memory.bytesInUse - bytesBefore;
  run.chainLeft = chain.Left();
  return run;
}

// The sweep: `work` on `bytes` without failures must finish with a result
// that holds `shown` (what the document says); then at each failure point
// (a sample of `sampled` in CI, every one in a full sweep), under a passing
// shortage and under exhausted memory, it finishes with that same result or ends
// in a clean out-of-memory error (never another error, never a result cut
// short passed off as finished), leaves nothing behind, and the run after
// it gives the whole result. Prints "WHAT sweep NAME: N of M failure points
// tried" for tools/dev.
template <class Work>
void ExpectEveryFailureEndsCleanly(const char* what, const std::string& name, const std::string& bytes,
                                   const std::string& shown, uint64_t sampled, Work&& work) {
  platform::GetHeapTestHooks() = {};
  const FailedRun clean = RunWithFailure(bytes, 0, Shortage::kPassing, work);
  ASSERT_TRUE(clean.opened);
  ASSERT_TRUE(clean.finished) << clean.error.domain << " " << clean.error.code;
  // A sweep over work that finds nothing would prove little.
  ASSERT_NE(clean.result.find(shown), std::string::npos) << clean.result;
  ASSERT_GT(clean.requests, 0u);
  ASSERT_EQ(clean.bytesLeft, 0u);
  const std::vector<uint64_t> points = FailurePoints(clean.requests, sampled);
  uint64_t failed = 0;
  for (const uint64_t n : points) {
    for (const Shortage shortage : {Shortage::kPassing, Shortage::kExhausted}) {
      SCOPED_TRACE(name + ": request " + std::to_string(n) + " of " + std::to_string(clean.requests) +
                   (shortage == Shortage::kExhausted ? ", memory exhausted" : ", a passing shortage"));
      const FailedRun point = RunWithFailure(bytes, n, shortage, work);
      EXPECT_TRUE(point.injected);
      if (point.finished) {
        EXPECT_EQ(point.result, clean.result) << "work cut short passed for finished";
      } else {
        ++failed;
        EXPECT_TRUE(point.error.IsRuntime(runtime::kOutOfMemory)) << point.error.domain << " " << point.error.code;
      }
      EXPECT_TRUE(point.retryFinished) << point.retryError.domain << " " << point.retryError.code;
      EXPECT_EQ(point.retry, clean.result) << "the work after the failure was not whole";
      EXPECT_EQ(point.bytesLeft, 0u);
      EXPECT_FALSE(point.chainLeft);
      if (::testing::Test::HasFailure()) break;
    }
    if (::testing::Test::HasFailure()) break;
  }
  // Each point is tried twice: a passing shortage, then exhausted memory.
  std::printf("%s sweep %s: %zu of %llu failure points tried, %llu of %zu runs ended in an error\n", what,
              name.c_str(), points.size(), static_cast<unsigned long long>(clean.requests),
              static_cast<unsigned long long>(failed), 2 * points.size());
}

}  // namespace testsupport
