/*
 * Drives XrefSection through a fake subclass whose parsed entries carry their own byte position,
 * to check how entries are fetched in blocks and cached. GetEntry finds the subsection holding an
 * object number, parses the 128-entry block containing it through ParseEntries at that block's
 * byte position, and charges a 24-byte descriptor and each block to the context's cache manager.
 * The tests cover reading each block once, rereading after a purge, numbers outside every
 * subsection, subsections whose end would pass 0x7FFFFFFF, a parse that raises, and freeing
 * everything on destruction.
 */
#include "runtime/objects/XrefSection.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/caches/CacheManager.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/support/RaisedCode.h"

namespace runtime {
namespace {

using testsupport::RaisedCode;

// A section whose data is made up: the entry at byte position p has kind 2
// and offset p, so a test can see which position every entry came from.
class FakeSection : public XrefSection {
 public:
  explicit FakeSection(LibraryContext* context) : XrefSection(context) {}

  // One record per ParseEntries call, so tests can count parses and see which block each one read.
  struct Read {
    uint64_t position;
    uint32_t count;
  };
  std::vector<Read> reads;
  // Makes the next ParseEntries raise kMalformed before writing any entry, then clears itself.
  bool failNextParse = false;

  ObjectHandle GetTrailer() override { return ObjectHandle(); }
  uint32_t EntrySize() override { return 20; }
  void ParseEntries(uint64_t position, XrefEntry* out, uint32_t count) override {
    reads.push_back({position, count});
    if (failNextParse) {
      failNextParse = false;
      ThrowRuntime(kMalformed);
    }
    for (uint32_t i = 0; i < count; ++i) out[i] = XrefEntry{2, 0, position + 20 * uint64_t{i}};
  }
};

constexpr uint64_t kPosition = 1000;

class XrefSectionTest : public ::testing::Test {
 protected:
  LibraryContext context;
  CacheManager& manager = context.cacheManager;
};

TEST_F(XrefSectionTest, BlocksAreReadOnceAndChargedBySize) {
  FakeSection section(&context);
  section.AddSubsection(10, 300, kPosition);

  // Object 309 is index 299, in block 2 (indices 256 to 299), which holds only the 44 entries left
  // of 300 and starts at byte 1000 + 256 x 20 = 6120.
  XrefEntry last = section.GetEntry(10 + 299);
  EXPECT_EQ(last.kind, 2u);
  EXPECT_EQ(last.offset, kPosition + 20 * 299);
  ASSERT_EQ(section.reads.size(), 1u);
  EXPECT_EQ(section.reads[0].position, kPosition + 5120);
  EXPECT_EQ(section.reads[0].count, 44u);
  // Descriptor 24 bytes, block 16 x 44 + 24.
  EXPECT_EQ(manager.cachedBytes, 24u + 16 * 44 + 24);
  // One cache entry for the descriptor, one for the block.
  EXPECT_EQ(manager.entryCount, 2u);

  EXPECT_EQ(section.GetEntry(10 + 290).offset, kPosition + 20 * 290);
  // Index 290 lies in the block already cached, so no new parse.
  EXPECT_EQ(section.reads.size(), 1u);

  // Entries 0, 127 and 128 fall in two blocks of 128.
  EXPECT_EQ(section.GetEntry(10 + 0).offset, kPosition);
  EXPECT_EQ(section.GetEntry(10 + 127).offset, kPosition + 20 * 127);
  EXPECT_EQ(section.GetEntry(10 + 128).offset, kPosition + 20 * 128);
  ASSERT_EQ(section.reads.size(), 3u);
  EXPECT_EQ(section.reads[1].position, kPosition);
  EXPECT_EQ(section.reads[1].count, 128u);
  // Index 128 begins block 1, at byte 1000 + 128 x 20 = 3560.
  EXPECT_EQ(section.reads[2].position, kPosition + 2560);
  EXPECT_EQ(section.reads[2].count, 128u);
  EXPECT_EQ(manager.cachedBytes, 24u + (16 * 44 + 24) + 2 * (16 * 128 + 24));

  // Purged blocks are parsed again on the next use.
  EXPECT_EQ(manager.PurgeTo(0, false), 0u);
  // After the purge, the block holding index 290 must be parsed again, a fourth read.
  EXPECT_EQ(section.GetEntry(10 + 290).offset, kPosition + 20 * 290);
  EXPECT_EQ(section.reads.size(), 4u);
}

TEST_F(XrefSectionTest, ObjectsOutsideEverySubsectionHaveKindZero) {
  FakeSection section(&context);
  section.AddSubsection(10, 5, kPosition);
  section.AddSubsection(100, 1, kPosition + 200);
  // Numbers just outside each subsection (9, 15, 99, 101) and around the signed 32-bit limit; none
  // may parse or cache anything.
  for (uint32_t number : {0u, 9u, 15u, 99u, 101u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(section.GetEntry(number).kind, 0u) << number;
  }
  EXPECT_TRUE(section.reads.empty());
  EXPECT_EQ(manager.entryCount, 0u);
  // Object 100 is the only entry of the second subsection, so it is read at that subsection's own
  // position.
  EXPECT_EQ(section.GetEntry(100).offset, kPosition + 200);
}

TEST_F(XrefSectionTest, SubsectionsThatWouldWrapAreRejected) {
  FakeSection section(&context);
  struct Case {
    uint32_t first, count;
    bool accepted;
  } cases[] = {
      {0, 0x7FFFFFFF, true},
      {0x7FFFFFFE, 1, true},
      {0x7FFFFFFF, 1, false},
      {1, 0x7FFFFFFF, false},
      // Negative as 32-bit signed values: a sum in 32 bits would wrap to a
      // small count that seems to cover low object numbers.
      {0xFFFFFFF0u, 0x20, false},
      {5, 0xFFFFFFFFu, false},
  };
  for (const Case& c : cases) {
    // RaisedCode holds a code only when AddSubsection raised. The cases show first plus count may
    // not pass 0x7FFFFFFF: 0x7FFFFFFE + 1 is accepted, while 0x7FFFFFFF + 1 and 1 + 0x7FFFFFFF are
    // not.
    EXPECT_EQ(!RaisedCode([&] { section.AddSubsection(c.first, c.count, 0); }).has_value(),
              c.accepted)
        << c.first << " " << c.count;
  }
  // Only the two accepted cases added a subsection.
  EXPECT_EQ(section.SubsectionCount(), 2u);
}

TEST_F(XrefSectionTest, ParseErrorCachesNothing) {
  FakeSection section(&context);
  section.AddSubsection(0, 10, kPosition);
  // Taken after AddSubsection, so the later increase comes from the entries GetEntry caches.
  const uint64_t inUse = context.memory.bytesInUse;
  section.failNextParse = true;
  EXPECT_EQ(RaisedCode([&] { section.GetEntry(3); }), kMalformed);
  // The descriptor stays cached; the block was freed and is read again.
  EXPECT_EQ(manager.entryCount, 1u);
  EXPECT_EQ(manager.cachedBytes, 24u);
  // Offset 1000 + 3 x 20; the fake fails only once, so this second parse succeeds.
  EXPECT_EQ(section.GetEntry(3).offset, kPosition + 60);
  EXPECT_EQ(section.reads.size(), 2u);
  EXPECT_GT(context.memory.bytesInUse, inUse);
}

TEST_F(XrefSectionTest, DestroyingTheSectionGivesEverythingBack) {
  const uint64_t inUse = context.memory.bytesInUse;
  {
    auto* section = NewObject<FakeSection>(&context, &context);
    section->AddSubsection(0, 1000, kPosition);
    // Numbers 0 to 900 in steps of 100 fall in blocks 0, 0, 1, 2, 3, 3, 4, 5, 6, 7: eight blocks
    // plus the descriptor make nine cache entries.
    for (uint32_t number = 0; number < 1000; number += 100) section->GetEntry(number);
    EXPECT_EQ(manager.entryCount, 9u);
    DestroyAndFree(&context, section);
  }
  EXPECT_EQ(manager.entryCount, 0u);
  EXPECT_EQ(manager.cachedBytes, 0u);
  EXPECT_EQ(manager.caches, nullptr);
  // Every byte the section and its cached blocks took is given back.
  EXPECT_EQ(context.memory.bytesInUse, inUse);
}

}  // namespace
}  // namespace runtime
