#include "runtime/memory/MemoryContext.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <vector>

#include "platform/Heap.h"
#include "runtime/caches/CachePurger.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/Jbig2Heap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/OwnedArray.h"
#include "runtime/memory/TransientBlocks.h"
#include "tests/support/FakeHostServices.h"

namespace runtime {
namespace {

struct RecordingPurger : CachePurger {
  std::vector<uint64_t> requests;
  std::vector<bool> reorders;
  uint64_t entries = 0;
  // What the caches could give back; as much as asked unless set.
  uint64_t evictable = UINT64_MAX;
  MemoryContext* nested = nullptr;
  bool nestedResult = true;

  uint64_t EntryCount() const override { return entries; }
  uint64_t EvictableBytes(uint64_t enough) const override { return std::min(evictable, enough); }
  void FreeBytes(uint64_t bytes, bool reorder) override {
    requests.push_back(bytes);
    reorders.push_back(reorder);
    if (nested != nullptr) nestedResult = nested->PurgeCaches(1, false);
  }
};

class MemoryContextTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::GetHeapTestHooks() = {}; }
  LibraryContext context;
  RecordingPurger purger;
};

TEST_F(MemoryContextTest, LimitsFromTheHostBudget) {
  struct Case {
    uint32_t budget;
    uint64_t soft, hard, largest, minimum;
  } cases[] = {
      {0xA00000, 9437184, 10485760, kNoLimit, 2097152},
      {0, 9000000, kNoLimit, 500000, 2000000},
      {0xFFFFFFFF, 9000000, kNoLimit, 500000, 2000000},
  };
  testsupport::FakeHostServices host;
  for (const Case& c : cases) {
    host.memoryBudget = c.budget;
    MemoryContext memory;
    memory.SetBudget(host.GetMemoryBudget());
    EXPECT_EQ(memory.softLimit, c.soft) << c.budget;
    EXPECT_EQ(memory.hardLimit, c.hard) << c.budget;
    EXPECT_EQ(memory.largestCountedBlock, c.largest) << c.budget;
    EXPECT_EQ(memory.minimumPurge, c.minimum) << c.budget;
  }
  MemoryContext fresh;
  EXPECT_EQ(fresh.softLimit, 5000000u);
  EXPECT_EQ(fresh.hardLimit, kNoLimit);
  EXPECT_EQ(fresh.largestCountedBlock, 500000u);
  EXPECT_EQ(fresh.minimumPurge, 1000000u);
}

TEST_F(MemoryContextTest, AccountsHeapSizesAndBalances) {
  MemoryContext& memory = context.memory;
  void* a = memory.Allocate(100);
  void* b = memory.Allocate(1000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  uint64_t inUse = memory.bytesInUse;
  EXPECT_GE(inUse, 1100u);
  void* c = memory.Reallocate(a, 5000);
  ASSERT_NE(c, nullptr);
  EXPECT_GT(memory.bytesInUse, inUse);
  memory.Free(b);
  memory.Free(c);
  memory.Free(nullptr);
  EXPECT_EQ(memory.bytesInUse, 0u);
  EXPECT_GE(memory.peakBytes, 6000u);
  EXPECT_EQ(memory.Allocate(0), nullptr);
}

TEST_F(MemoryContextTest, OverHardLimitFailsWithoutHeapCall) {
  MemoryContext& memory = context.memory;
  memory.SetBudget(0xA00000);
  uint64_t callsBefore = platform::GetHeapTestHooks().requestCount;
  EXPECT_EQ(memory.Allocate(0xA00001), nullptr);
  EXPECT_EQ(platform::GetHeapTestHooks().requestCount, callsBefore);
  // Near the top the sum must not wrap around.
  EXPECT_EQ(memory.Allocate(SIZE_MAX - 4), nullptr);
}

// The count includes each block's header and the heap's rounding, so a
// request that fits the hard limit by its own size may not: it is refused,
// and the count never passes the limit.
TEST_F(MemoryContextTest, TheHardLimitHoldsForWhatTheHeapHandsOut) {
  MemoryContext& memory = context.memory;
  memory.SetBudget(0xA00000);
  memory.hardLimit = memory.bytesInUse + 1000;
  EXPECT_EQ(memory.Allocate(1000), nullptr);
  EXPECT_EQ(memory.Allocate(990), nullptr);
  EXPECT_LE(memory.peakBytes, memory.hardLimit);
  void* fits = memory.Allocate(960);
  ASSERT_NE(fits, nullptr);
  EXPECT_LE(memory.bytesInUse, memory.hardLimit);
  EXPECT_LE(memory.peakBytes, memory.hardLimit);
  memory.Free(fits);
}

// A block grown past the hard limit is refused before the heap moves it,
// so the caller's block stays where it was with its bytes; shrinking and
// growth that fits still work.
TEST_F(MemoryContextTest, ReallocationHoldsTheHardLimitAndKeepsTheBlockWhenRefused) {
  MemoryContext& memory = context.memory;
  memory.SetBudget(0xA00000);
  auto* block = static_cast<uint8_t*>(memory.Allocate(100));
  ASSERT_NE(block, nullptr);
  for (int k = 0; k < 100; ++k) block[k] = static_cast<uint8_t>(k);
  memory.hardLimit = memory.bytesInUse + 1000;
  const uint64_t inUse = memory.bytesInUse;
  for (size_t grown : {size_t{1100}, size_t{1090}, size_t{5000}}) {
    EXPECT_EQ(memory.Reallocate(block, grown), nullptr) << grown;
    EXPECT_EQ(memory.bytesInUse, inUse) << grown;
  }
  for (int k = 0; k < 100; ++k) ASSERT_EQ(block[k], k);
  EXPECT_LE(memory.peakBytes, memory.hardLimit);

  auto* grown = static_cast<uint8_t*>(memory.Reallocate(block, 900));
  ASSERT_NE(grown, nullptr);
  for (int k = 0; k < 100; ++k) ASSERT_EQ(grown[k], k);
  EXPECT_LE(memory.peakBytes, memory.hardLimit);
  auto* shrunk = static_cast<uint8_t*>(memory.Reallocate(grown, 50));
  ASSERT_NE(shrunk, nullptr);
  for (int k = 0; k < 50; ++k) ASSERT_EQ(shrunk[k], k);
  memory.Free(shrunk);
}

TEST_F(MemoryContextTest, LargeBlocksAreUncountedAndStayUncountedAfterLimitChange) {
  MemoryContext& memory = context.memory;
  void* big = memory.Allocate(600000);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(memory.bytesInUse, 0u);
  memory.SetBudget(0xA00000);  // every block counted from now on
  memory.Free(big);
  EXPECT_EQ(memory.bytesInUse, 0u);
}

TEST_F(MemoryContextTest, FailingHeapPurgesWithDoublingAmounts) {
  MemoryContext& memory = context.memory;
  memory.minimumPurge = 0;
  context.caches = &purger;
  platform::GetHeapTestHooks().failAlways = true;
  uint64_t callsBefore = platform::GetHeapTestHooks().requestCount;
  EXPECT_EQ(memory.Allocate(1000), nullptr);
  std::vector<uint64_t> expected = {2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000};
  EXPECT_EQ(purger.requests, expected);
  // The first retry reorders (the soft-limit test ran no purge); the rest not.
  ASSERT_EQ(purger.reorders.size(), 8u);
  EXPECT_TRUE(purger.reorders[0]);
  EXPECT_FALSE(purger.reorders[1]);
  EXPECT_EQ(platform::GetHeapTestHooks().requestCount - callsBefore, 9u);

  // Doubling stops once it leaves 32 bits (the first purge is the
  // soft-limit one, for the part of the request past the soft limit).
  purger.requests.clear();
  memory.largestCountedBlock = kNoLimit;
  const uint64_t pastSoftLimit = memory.bytesInUse + 0x40000000 - memory.softLimit;
  EXPECT_EQ(memory.Allocate(0x40000000), nullptr);
  EXPECT_EQ(purger.requests, (std::vector<uint64_t>{pastSoftLimit, 0x80000000}));
  context.caches = nullptr;
}

TEST_F(MemoryContextTest, HeapFailureRecoversAfterPurge) {
  context.caches = &purger;
  platform::GetHeapTestHooks().failNext = 1;
  void* block = context.memory.Allocate(64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(purger.requests.size(), 1u);
  context.memory.Free(block);
  context.caches = nullptr;
}

TEST_F(MemoryContextTest, CrossingSoftLimitPurgesFirst) {
  MemoryContext& memory = context.memory;
  context.caches = &purger;
  purger.entries = 10;
  memory.softLimit = memory.bytesInUse + 1000;
  memory.minimumPurge = 500;
  void* block = memory.Allocate(2000);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(purger.requests.size(), 1u);
  // The request plus 8 bytes per entry, less the room below the limit.
  EXPECT_EQ(purger.requests[0], 1080u);
  memory.Free(block);
  context.caches = nullptr;
}

// A page's freed band buffer, which the heap holds for the next page, is
// the process's memory outside the account: it is given back once it and
// the account would pass the budget, unless the request is for the band
// again, which then takes it back as it was (not a fresh mapping, which
// may lie at the same addresses but comes cleared).
TEST_F(MemoryContextTest, AHeldBandIsGivenBackBeforeItAndTheAccountPassTheBudget) {
  constexpr size_t kBand = size_t{3} << 20;
  struct Case {
    const char* name;
    size_t request;
    bool nearTheBudget;  // the budget leaves room for the request, not for the band too
    bool held;           // the band is still held after the request
    bool taken;          // the request took the band
  } cases[] = {
      {"a small block well within the budget", 1000, false, true, false},
      {"a small block the band would carry past the budget", 1000, true, false, false},
      {"the band again, near the budget", kBand, true, false, true},
      {"the band again, within the budget", kBand, false, false, true},
  };
  MemoryContext& memory = context.memory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ReleaseHeldBlocks();
    memory.SetBudget(0xA00000);
    auto* band = static_cast<uint8_t*>(memory.Allocate(kBand));
    ASSERT_NE(band, nullptr);
    band[kBand - 1] = 0x5a;
    memory.Free(band);
    const size_t held = platform::HeldBlockBytes();
    ASSERT_GE(held, kBand);
    if (c.nearTheBudget) memory.hardLimit = memory.bytesInUse + held + 500;
    auto* block = static_cast<uint8_t*>(memory.Allocate(c.request));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(platform::HeldBlockBytes() != 0, c.held);
    EXPECT_EQ(block == band && block[kBand - 1] == 0x5a, c.taken);
    memory.Free(block);
  }
  platform::ReleaseHeldBlocks();
}

// The room before a purge is exactly what the purge test allows: an
// allocation of that size does not purge, one byte more does; the caches'
// entries count against it as they do in the test.
TEST_F(MemoryContextTest, BytesBeforePurgeIsWhereTheSoftLimitPurgeStarts) {
  MemoryContext& memory = context.memory;
  context.caches = &purger;
  memory.softLimit = 100000;
  memory.minimumPurge = 500;
  struct Case {
    const char* name;
    uint64_t entries;
    size_t held;  // bytes allocated first
  } cases[] = {
      {"empty", 0, 0},
      {"entries", 40, 0},
      {"held and entries", 40, 60000},
      {"at the soft limit", 0, 100000},
  };
  for (const Case& c : cases) {
    purger.entries = c.entries;
    purger.requests.clear();
    void* held = c.held > 0 ? memory.Allocate(c.held) : nullptr;
    const uint64_t used = memory.bytesInUse + 8 * c.entries;
    const uint64_t room = memory.BytesBeforePurge();
    EXPECT_EQ(room, used < memory.softLimit ? memory.softLimit - used : 0) << c.name;
    if (room > 0) {
      EXPECT_FALSE(memory.NeedsPurge(room)) << c.name;
    }
    EXPECT_TRUE(memory.NeedsPurge(room + 1)) << c.name;
    memory.Free(held);
  }
  context.caches = nullptr;
}

// Past the soft limit, a purge that cannot bring the count back under it
// would take the few entries free to go, to be built again at once, and
// re-score the held entries at every allocation: it is not run. One that
// can runs as before, and asks for what it did; past the hard limit any
// entry free to go is taken, since the allocation fails otherwise.
TEST_F(MemoryContextTest, ASoftLimitPurgeRunsOnlyWhenTheCachesCanBringTheCountUnderIt) {
  struct Case {
    const char* name;
    uint64_t evictable;
    // The hard limit above the bytes in use (kNoLimit: none).
    uint64_t hardRoom;
    bool purges;
  };
  // The block of 2000 bytes and 10 entries ask for 2080 bytes, 1080 of
  // them past the soft limit.
  const Case cases[] = {
      {"the caches can give back what is asked", 2080, 100000, true},
      {"the caches can give back just what passes the soft limit", 1080, 100000, true},
      {"the caches can give back a byte short of it", 1079, 100000, false},
      {"the caches can give back a little", 1, 100000, false},
      {"the caches hold nothing evictable", 0, 100000, false},
      {"the block passes the hard limit and the caches hold nothing", 0, 2060, false},
      {"the block passes the hard limit and the caches hold a little", 100, 2060, true},
      {"the block and the heap's share pass the hard limit", 1, 2100, true},
      {"no hard limit and the caches hold nothing", 0, kNoLimit, false},
      {"no hard limit and the caches hold a little", 1, kNoLimit, false},
      {"no hard limit and the caches can give back what passes", 1080, kNoLimit, true},
  };
  for (const Case& c : cases) {
    MemoryContext& memory = context.memory;
    context.caches = &purger;
    purger.requests.clear();
    purger.entries = 10;
    purger.evictable = c.evictable;
    memory.softLimit = memory.bytesInUse + 1000;
    memory.hardLimit = c.hardRoom == kNoLimit ? kNoLimit : memory.bytesInUse + c.hardRoom;
    memory.minimumPurge = 500;
    void* block = memory.Allocate(2000);
    EXPECT_EQ(purger.requests, c.purges ? std::vector<uint64_t>{1080} : std::vector<uint64_t>{}) << c.name;
    if (c.hardRoom > 10000) {
      EXPECT_NE(block, nullptr) << c.name;
    }
    memory.Free(block);
    memory.hardLimit = kNoLimit;
    context.caches = nullptr;
  }
}

// A purge asks the caches for what the allocation passes the soft limit
// by, floored by the minimum purge: a band of some megabytes that passed
// the limit by a few kilobytes took everything the caches held, fonts and
// glyphs the following pages drew again included.
TEST_F(MemoryContextTest, APurgeAsksForWhatPassesTheSoftLimit) {
  struct Case {
    const char* name;
    uint64_t room;  // below the soft limit before the allocation
    size_t block;
    uint64_t entries;
    uint64_t minimumPurge;
    uint64_t asked;
  };
  const Case cases[] = {
      {"a large block a little past the limit", 60000, 60200, 0, 100, 200},
      {"a large block far past it", 60000, 150000, 0, 100, 90000},
      {"the entries' bookkeeping passes it with the block", 60000, 59900, 30, 100, 140},
      {"no room left: the whole block", 0, 4000, 0, 100, 4000},
      {"a small excess floored by the minimum purge", 60000, 60200, 0, 5000, 5000},
      {"an excess above the minimum purge", 60000, 70000, 0, 5000, 10000},
  };
  MemoryContext& memory = context.memory;
  context.caches = &purger;
  for (const Case& c : cases) {
    purger.requests.clear();
    purger.entries = c.entries;
    memory.minimumPurge = c.minimumPurge;
    memory.softLimit = memory.bytesInUse + c.room;
    void* block = memory.Allocate(c.block);
    ASSERT_NE(block, nullptr) << c.name;
    EXPECT_EQ(purger.requests, std::vector<uint64_t>{c.asked}) << c.name;
    memory.Free(block);
  }
  context.caches = nullptr;
}

TEST_F(MemoryContextTest, PurgeDuringPurgeDoesNothing) {
  context.caches = &purger;
  purger.nested = &context.memory;
  EXPECT_TRUE(context.memory.PurgeCaches(10, false));
  EXPECT_FALSE(purger.nestedResult);
  EXPECT_EQ(purger.requests.size(), 1u);
  EXPECT_EQ(context.memory.purgeBusy, 0);
  context.caches = nullptr;
}

TEST_F(MemoryContextTest, AllocOrThrowRaisesOutOfMemory) {
  context.memory.SetBudget(0xA00000);
  ErrorRecord caught{};
  ASSERT_FALSE(TryCatch(&context, [&] { AllocOrThrow(&context, 0xB00000); }, [&](const ErrorRecord& error) {
    caught = error;
    return kHandled;
  }));
  EXPECT_TRUE(caught.IsRuntime(kOutOfMemory));
}

// Memory asked for without a context ends at the call, although a context
// exists (the fixture's): no context takes over memory nobody gave it.
TEST_F(MemoryContextTest, MemoryWithoutAContextEndsAtTheCall) {
  struct Case {
    const char* name;
    void (*call)();
  };
  const Case cases[] = {
      {"block", [] { AllocOrThrow(nullptr, 16); }},
      {"object", [] { NewObject<uint64_t>(nullptr, uint64_t{1}); }},
      {"array storage", [] { OwnedArray<uint32_t> array(nullptr, nullptr, 4); }},
  };
  for (const Case& c : cases) EXPECT_DEATH(c.call(), "without a library context") << c.name;
}

TEST_F(MemoryContextTest, Jbig2HeapFreesLeftoversAndKeepsDetachedBlock) {
  void* kept = nullptr;
  {
    Jbig2Heap scope(&context);
    Jbig2Heap::Alloc(100);
    void* grown = Jbig2Heap::Realloc(Jbig2Heap::Alloc(10), 4000);
    ASSERT_NE(grown, nullptr);
    Jbig2Heap::Free(Jbig2Heap::Calloc(4, 4));
    EXPECT_EQ(Jbig2Heap::Calloc(SIZE_MAX / 2, 4), nullptr);
    kept = Jbig2Heap::Detach(Jbig2Heap::Alloc(50));
  }
  EXPECT_EQ(Jbig2Heap::Current(), nullptr);
  EXPECT_GT(context.memory.bytesInUse, 0u);
  Jbig2Heap::FreeDetached(&context, kept);
  EXPECT_EQ(context.memory.bytesInUse, 0u);
}

}  // namespace
}  // namespace runtime
