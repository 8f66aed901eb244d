/*
 * Tests a keyed record cache that hands out one shared, reference-counted record per key, checks
 * what a lookup does when memory is exhausted, and runs a job on a separate job thread. A lookup
 * builds a record only for a key it has not seen. Holders are counted through refCount, and
 * records leave the cache when the context's cache manager purges them.
 */
#include "runtime/caches/RecordCache.h"

#include <gtest/gtest.h>

#include "runtime/threads/JobThread.h"
#include "runtime/memory/TransientBlocks.h"
#include "tests/runtime/ThreadFixture.h"
#include "tests/support/RaisedCode.h"

namespace runtime {
namespace {

// Only the first key word and the value vary; the other five key words stay fixed, so two requests
// share a key exactly when first matches.
RecordRequest Request(int32_t first, uint32_t value) {
  return RecordRequest{{{first, 2, 3, 4, 5, 6}}, value};
}

TEST(RecordCacheTest, ALookupMakesOneRecordPerKeyAndCountsItsHolders) {
  LibraryContext context;
  RecordCache cache(&context);
  RecordCache::Ref first = cache.Lookup(Request(1, 77));
  ASSERT_TRUE(first);
  // The cache's own count and the handle's.
  EXPECT_EQ(first->refCount.Value(), 2u);
  EXPECT_EQ(first->value, 77u);
  EXPECT_EQ(first->key.words[5], 6);
  {
    // The same key, another value: the record made first is answered.
    RecordCache::Ref again = cache.Lookup(Request(1, 99));
    EXPECT_EQ(again.Get(), first.Get());
    EXPECT_EQ(first->refCount.Value(), 3u);
    EXPECT_EQ(again->value, 77u);
  }
  EXPECT_EQ(first->refCount.Value(), 2u);
  RecordCache::Ref other = cache.Lookup(Request(2, 5));
  EXPECT_NE(other.Get(), first.Get());
  EXPECT_EQ(cache.Count(), 2u);
  // Only the cache holds it once the handles go: then it can be purged.
  first = RecordCache::Ref();
  other = RecordCache::Ref();
  context.cacheManager.PurgeTo(0, true);
  EXPECT_EQ(cache.Count(), 0u);
}

TEST(RecordCacheTest, NoMemoryRaisesAndLeavesNoEntry) {
  LibraryContext context;
  RecordCache cache(&context);
  // MakeItem builds a record outside the cache with a count of zero, so the test releases it
  // directly with DestroyAndFree instead of through a handle.
  RecordItem* made = RecordCache::MakeItem(Request(1, 1), &context);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->refCount.Value(), 0u);
  EXPECT_EQ(made->value, 1u);
  DestroyAndFree(&context, made);
  // The hard limit is set to the bytes already in use, the counted-block limit is lifted and
  // context.caches is cleared. With those settings Lookup must raise kOutOfMemory, and the cache
  // must be left without the new entry.
  context.memory.hardLimit = context.memory.bytesInUse;
  context.memory.largestCountedBlock = kNoLimit;
  context.caches = nullptr;
  EXPECT_EQ(testsupport::RaisedCode([&] { cache.Lookup(Request(9, 1)); }), kOutOfMemory);
  EXPECT_EQ(cache.Count(), 0u);
}

class JobThreadTest : public ThreadFixture {};

TEST_F(JobThreadTest, RunsItsJobOnAStackOfItsOwn) {
  struct CountingJob : Job {
    void Run(LibraryContext* context) override {
      onMain = context->scheduler->OnMainThread();
      ++runs;
    }
    bool onMain = true;
    int runs = 0;
  } job;
  // onMain starts true and RunUntil drives the scheduler until the job has run, so a job that
  // never ran, or ran on the main thread, fails the checks below.
  auto* thread = NewObject<JobThread>(&context, &context, &job, kJobStackBytes);
  ThreadHandle handle(&context, thread);
  scheduler.StartThread(thread);
  scheduler.RunUntil([&] { return job.runs > 0; });
  EXPECT_EQ(job.runs, 1);
  EXPECT_FALSE(job.onMain);
  // A stack above a pool slot is refused.
  EXPECT_EQ(testsupport::RaisedCode([&] {
              // Constructing the thread with one byte more than kJobStackBytes raises code 6 from
              // the constructor itself.
              JobThread big(&context, &job, kJobStackBytes + 1);
            }),
            6u);
}

}  // namespace
}  // namespace runtime
