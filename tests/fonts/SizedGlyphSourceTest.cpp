// A sized glyph source keeps each glyph's outline and places it at every
// sub-pixel phase it is asked for. Its records must be, byte for byte, the
// ones the bitmap cache makes for each phase alone (the glyph program run
// again): phases asked in an order where the outline is always kept from
// another phase, across the line and, for turned text, down it; and once
// kept, a record is found again however many were kept after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fonts/FontProgram.h"
#include "fonts/GlyphBitmapCache.h"
#include "fonts/GlyphCache.h"
#include "fonts/SizedGlyphSource.h"
#include "fonts/GlyphCacheKey.h"
#include "fonts/TrueTypeFont.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/fonts/TrueTypeTestSupport.h"

namespace {

struct KeptOutlineCase {
  const char* name;
  const char* dir;
  const char* file;
  fonts::Matrix matrix;  // text space (size 1) to device
};

constexpr fonts::Fixed kPx = runtime::kFixedOne;

class SizedGlyphSourceTest : public ::testing::TestWithParam<KeptOutlineCase> {};

// The bytes of a font file of the system's; none when it is missing (a
// failure under CI, where the fonts are installed).
std::vector<uint8_t> FontFileOrNothing(const std::string& path) {
  std::vector<uint8_t> bytes = fonttest::ReadBytes(path);
  if (bytes.empty() && fonttest::UnderCi()) ADD_FAILURE() << path << " missing";
  return bytes;
}

// Whether a record of the source is, byte for byte, the one made alone.
::testing::AssertionResult SameRecord(const fonts::CoverageRecord* kept, const fonts::CoverageRecord* made) {
  if (kept == nullptr || made == nullptr) return ::testing::AssertionFailure() << "no record";
  if (kept->x0 != made->x0 || kept->y0 != made->y0 || kept->x1 != made->x1 || kept->y1 != made->y1) {
    return ::testing::AssertionFailure() << "bounds differ";
  }
  const size_t size = static_cast<size_t>(made->Width()) * static_cast<size_t>(made->Height());
  if (std::memcmp(kept->Coverage(), made->Coverage(), size) != 0) {
    return ::testing::AssertionFailure() << "coverage differs";
  }
  return ::testing::AssertionSuccess();
}

TEST_P(SizedGlyphSourceTest, KeptOutlinesGiveTheRecordsEachPhaseMakesAlone) {
  const KeptOutlineCase& c = GetParam();
  const std::vector<uint8_t> bytes = FontFileOrNothing(std::string(c.dir) + "/" + c.file);
  if (bytes.empty()) GTEST_SKIP() << c.file << " missing";
  runtime::LibraryContext context;
  fonttest::OpenedFont font(&context, bytes);
  ASSERT_TRUE(font);
  const fonts::OversamplingFactors steps = fonts::GlyphPhaseSteps(*font.get(), c.matrix);
  ASSERT_GT(steps.x * steps.y, 1) << "the case must have several phases";
  fonts::GlyphCache::Ref source = font->Glyphs().Get(*font.get(), c.matrix);
  ASSERT_NE(source.Get(), nullptr);
  ASSERT_TRUE(source->IsSmallSize());
  fonts::GlyphBitmapCache alone(*font.get(), c.matrix, steps.x, steps.y, {}, nullptr);
  runtime::ArenaAllocator arena(&context, 65536, 16384);
  const uint32_t glyphs = std::min<uint32_t>(font->IndexCount(), 160);
  int compared = 0;
  struct Kept {
    uint32_t glyph, phase;
    const fonts::CoverageRecord* record;
  };
  std::vector<Kept> keptRecords;
  // The last phase first: every later phase finds its outline kept.
  for (int py = steps.y - 1; py >= 0; --py) {
    for (int px = steps.x - 1; px >= 0; --px) {
      const auto phase = static_cast<uint32_t>(px | (py << 8));
      for (uint32_t g = 0; g < glyphs; ++g) {
        arena.Reset();
        const fonts::CoverageRecord* kept = source->RenderGlyphMask(g, phase, nullptr, arena);
        const fonts::CoverageRecord* made = alone.RenderGlyph(g, phase, nullptr, arena);
        const std::string where = font->GlyphNames()[g] + std::string(" phase ") + std::to_string(px) + "," +
                                  std::to_string(py);
        ASSERT_TRUE(SameRecord(kept, made)) << where;
        const size_t size = static_cast<size_t>(made->Width()) * static_cast<size_t>(made->Height());
        // Asked again, the kept record itself comes back.
        ASSERT_EQ(source->RenderGlyphMask(g, phase, nullptr, arena), kept) << where;
        keptRecords.push_back({g, phase, kept});
        compared += size > 0 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(compared, 100);
  // Hundreds of records later (the source's table grown several times
  // meanwhile), every one is still found: none is made again.
  for (const Kept& k : keptRecords) {
    ASSERT_EQ(source->RenderGlyphMask(k.glyph, k.phase, nullptr, arena), k.record)
        << font->GlyphNames()[k.glyph] << " phase " << (k.phase & 0xff) << "," << (k.phase >> 8);
  }
}

// A full Latin font at 11 px, four phases across the line: its glyphs at
// a few phases bring a source as many outlines and records as a CJK
// font's thousands of glyphs would.
class SizedGlyphSourceBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = FontFileOrNothing(std::string(fonttest::kUrwType1Dir) + "/NimbusRoman-Regular.t1");
    if (bytes_.empty()) GTEST_SKIP() << "NimbusRoman-Regular.t1 missing";
    font_.emplace(&context_, bytes_);
    ASSERT_TRUE(*font_);
    steps_ = fonts::GlyphPhaseSteps(*Font(), kMatrix);
    ASSERT_GE(steps_.x, 4);
    source_ = Font()->Glyphs().Get(*Font(), kMatrix);
    ASSERT_TRUE(source_->IsSmallSize());
  }
  fonts::CffFont* Font() const { return font_->get(); }

  static constexpr fonts::Matrix kMatrix{11 * kPx, 0, 0, -11 * kPx, 0, 0};
  runtime::LibraryContext context_;
  std::vector<uint8_t> bytes_;
  std::optional<fonttest::OpenedFont> font_;
  fonts::OversamplingFactors steps_{};
  fonts::GlyphCache::Ref source_;
};

// The records a source was asked for and their arena bytes.
struct KeptTotals {
  uint64_t recordBytes = 0;
  uint32_t records = 0;
  // One table of 16-byte slots for them, at most half full.
  uint64_t TableBytes() const {
    uint64_t slots = 64;
    while (slots < 2ull * records) slots *= 2;
    return slots * 16;
  }
};

// Asks `source` for every glyph of `font` at four phases across the line.
void KeepEveryGlyphAtFourPhases(fonts::CffFont& font, fonts::SizedGlyphSource& source,
                                runtime::ArenaAllocator& arena, KeptTotals& totals) {
  uint64_t& recordBytes = totals.recordBytes;
  uint32_t& records = totals.records;
  for (uint32_t phase = 0; phase < 4; ++phase) {
    for (uint32_t g = 0; g < font.IndexCount(); ++g) {
      arena.Reset();
      const fonts::CoverageRecord* kept = source.RenderGlyphMask(g, phase, nullptr, arena);
      ASSERT_NE(kept, nullptr) << font.GlyphNames()[g] << " phase " << phase;
      recordBytes += sizeof(fonts::CoverageRecord) +
                     ((static_cast<uint64_t>(kept->Width()) * static_cast<uint64_t>(kept->Height()) + 7) & ~7ull);
      ++records;
    }
  }
}

TEST_F(SizedGlyphSourceBoundTest, OutlinesPastTheBoundAreBuiltForEachRecordAndNotKept) {
  // Every glyph at two phases: far more outline bytes than a source keeps.
  fonts::CffFont* font = Font();
  fonts::SizedGlyphSource* source = source_.Get();
  fonts::GlyphBitmapCache alone(*font, kMatrix, steps_.x, steps_.y, {}, nullptr);
  runtime::ArenaAllocator arena(&context_, 65536, 16384);
  const uint32_t glyphs = font->IndexCount();
  uint32_t firstUnkept = glyphs;
  for (uint32_t phase : {1u, 0u}) {
    for (uint32_t g = 0; g < glyphs; ++g) {
      const uint32_t keptBefore = source->KeptOutlineBytes();
      arena.Reset();
      const fonts::CoverageRecord* kept = source->RenderGlyphMask(g, phase, nullptr, arena);
      if (phase == 1 && firstUnkept == glyphs && source->KeptOutlineBytes() == keptBefore) firstUnkept = g;
      ASSERT_TRUE(SameRecord(kept, alone.RenderGlyph(g, phase, nullptr, arena)))
          << font->GlyphNames()[g] << " phase " << phase;
      ASSERT_EQ(source->RenderGlyphMask(g, phase, nullptr, arena), kept) << font->GlyphNames()[g];
    }
  }
  EXPECT_LE(source->KeptOutlineBytes(), fonts::SizedGlyphSource::kKeptOutlineBytes);
  // The bound was reached well before the last glyph.
  EXPECT_LT(firstUnkept, glyphs / 2);
  EXPECT_GT(source->KeptOutlineBytes(), fonts::SizedGlyphSource::kKeptOutlineBytes * 3 / 4);
}

TEST_F(SizedGlyphSourceBoundTest, ASourceKeepingThousandsOfRecordsHoldsOneRecordTable) {
  // Every glyph at four phases: thousands of records, as a CJK size keeps,
  // and the records' table grown six times.
  fonts::SizedGlyphSource* source = source_.Get();
  runtime::ArenaAllocator arena(&context_, 65536, 16384);
  const uint32_t sizeBefore = source->ByteSize();
  KeptTotals kept;
  ASSERT_NO_FATAL_FAILURE(KeepEveryGlyphAtFourPhases(*Font(), *source, arena, kept));
  ASSERT_GT(kept.records, 2048u);
  // One table, the tables it replaced given back (kept, they would add
  // about as much again). An eighth of the records' bytes is left for the
  // ends of the arena's blocks.
  const uint64_t held = source->ByteSize() - sizeBefore;
  EXPECT_LE(held, kept.recordBytes + source->KeptOutlineBytes() + kept.TableBytes() + kept.recordBytes / 8)
      << kept.records << " records of " << kept.recordBytes << " bytes";
}

// The glyphs at 60 px, four phases across the line: several times the
// records a source keeps before it starts again. The context's soft limit
// is low, so that memory runs short as the source grows.
class SizedGlyphSourceRenewalTest : public SizedGlyphSourceBoundTest {
 protected:
  static constexpr fonts::Matrix kLarge{60 * kPx, 0, 0, -60 * kPx, 0, 0};
  static constexpr fonts::GlyphCacheKey kLargeKey{kLarge.a, kLarge.b, kLarge.c, kLarge.d};

  void SetUp() override {
    SizedGlyphSourceBoundTest::SetUp();
    if (IsSkipped()) return;
    context_.memory.softLimit = 2 * fonts::SizedGlyphSource::kRenewAfterBytes;
    large_ = Font()->Glyphs().Get(*Font(), kLarge);
    ASSERT_TRUE(large_->IsSmallSize());
    ASSERT_GE(fonts::GlyphPhaseSteps(*Font(), kLarge).x, 4);
  }
  // The bytes the font's glyph cache counts for the large size.
  uint32_t EntryBytes() const {
    const runtime::CacheEntry* entry = Font()->Glyphs().Cache().Find(&kLargeKey);
    return entry != nullptr ? entry->byteSize : 0;
  }

  fonts::GlyphCache::Ref large_;
};

TEST_F(SizedGlyphSourceRenewalTest, WithMemoryToSpareASourceKeepsEveryRecord) {
  context_.memory.softLimit = 64u << 20;
  fonts::SizedGlyphSource* source = large_.Get();
  runtime::ArenaAllocator arena(&context_, 65536, 16384);
  uint32_t last = source->ByteSize();
  for (uint32_t phase = 0; phase < 4; ++phase) {
    for (uint32_t g = 0; g < Font()->IndexCount(); ++g) {
      arena.Reset();
      ASSERT_NE(source->RenderGlyphMask(g, phase, nullptr, arena), nullptr);
      ASSERT_GE(source->ByteSize(), last) << Font()->GlyphNames()[g] << " phase " << phase;
      last = source->ByteSize();
    }
  }
  EXPECT_GT(last, 2 * fonts::SizedGlyphSource::kRenewAfterBytes);
}

TEST_F(SizedGlyphSourceRenewalTest, ManyRecordsLeaveLittleOfTheirBlocksUnused) {
  // Records of a few hundred bytes each, as a CJK text size keeps by the
  // thousand: past the first blocks they share wide ones, and what the
  // source holds is their bytes, its outlines and its table, and little
  // more (small blocks left up to a sixth unused, or gave a record a block
  // of its own).
  context_.memory.softLimit = 64u << 20;
  constexpr fonts::Matrix kText{34 * kPx, 0, 0, -34 * kPx, 0, 0};
  fonts::GlyphCache::Ref text = Font()->Glyphs().Get(*Font(), kText);
  fonts::SizedGlyphSource* source = text.Get();
  runtime::ArenaAllocator arena(&context_, 65536, 16384);
  const uint32_t sizeBefore = source->ByteSize();
  KeptTotals kept;
  ASSERT_NO_FATAL_FAILURE(KeepEveryGlyphAtFourPhases(*Font(), *source, arena, kept));
  ASSERT_GT(kept.recordBytes, 4ull * fonts::SizedGlyphSource::kWideBlocksAfterBytes);
  const uint64_t held = source->ByteSize() - sizeBefore;
  const uint64_t needed = kept.recordBytes + source->KeptOutlineBytes() + kept.TableBytes();
  EXPECT_LE(held, needed + kept.recordBytes / 25 + fonts::SizedGlyphSource::kWideBlockBytes)
      << kept.records << " records of " << kept.recordBytes << " bytes";
}

TEST_F(SizedGlyphSourceRenewalTest, ASourceStartsAgainPastItsBoundAndItsRecordsStayRight) {
  // No paint holds the source: each renewal frees the records at once, and
  // the source never holds much more than the bound. Records asked for
  // again after a renewal are made again, the same bytes.
  fonts::SizedGlyphSource* source = large_.Get();
  fonts::GlyphBitmapCache alone(*Font(), kLarge, 4, 1, {}, nullptr);
  runtime::ArenaAllocator arena(&context_, 65536, 16384);
  const uint32_t glyphs = Font()->IndexCount();
  uint64_t made = 0;
  uint32_t largest = 0, drops = 0, last = source->ByteSize();
  for (uint32_t round = 0; round < 2; ++round) {
    for (uint32_t phase = 0; phase < 4; ++phase) {
      for (uint32_t g = 0; g < glyphs; ++g) {
        arena.Reset();
        const fonts::CoverageRecord* kept = source->RenderGlyphMask(g, phase, nullptr, arena);
        ASSERT_TRUE(SameRecord(kept, alone.RenderGlyph(g, phase, nullptr, arena)))
            << Font()->GlyphNames()[g] << " phase " << phase << " round " << round;
        made += static_cast<uint64_t>(kept->Width()) * static_cast<uint64_t>(kept->Height());
        largest = std::max(largest, source->ByteSize());
        if (source->ByteSize() < last) ++drops;
        last = source->ByteSize();
        // What the cache counts follows what the source holds.
        ASSERT_EQ(EntryBytes(), source->ByteSize()) << Font()->GlyphNames()[g] << " phase " << phase;
      }
    }
  }
  ASSERT_GT(made, 3ull * fonts::SizedGlyphSource::kRenewAfterBytes);
  EXPECT_GE(drops, 2u);
  EXPECT_LE(largest, fonts::SizedGlyphSource::kRenewAfterBytes + 256 * 1024);
}

TEST_F(SizedGlyphSourceRenewalTest, RecordsShownAgainAreCarriedOverARenewal) {
  // Glyph 1 is shown at every step, as a common character is on every
  // page; glyph 2 once, before the renewal. After it, glyph 1 is still
  // kept (asking for it makes nothing), glyph 2 is made again.
  fonts::SizedGlyphSource* source = large_.Get();
  fonts::GlyphBitmapCache alone(*Font(), kLarge, 4, 1, {}, nullptr);
  runtime::ArenaAllocator arena(&context_, 65536, 16384);
  source->RenderGlyphMask(2, 0, nullptr, arena);
  const fonts::CoverageRecord* common = source->RenderGlyphMask(1, 0, nullptr, arena);
  bool renewed = false;
  for (uint32_t phase = 1; phase < 4 && !renewed; ++phase) {
    for (uint32_t g = 3; g < Font()->IndexCount() && !renewed; ++g) {
      arena.Reset();
      const uint32_t before = source->ByteSize();
      source->RenderGlyphMask(g, phase, nullptr, arena);
      renewed = source->ByteSize() < before;
      if (!renewed) common = source->RenderGlyphMask(1, 0, nullptr, arena);
    }
  }
  ASSERT_TRUE(renewed) << "the source never started again";
  const uint32_t held = source->ByteSize();
  const fonts::CoverageRecord* carried = source->RenderGlyphMask(1, 0, nullptr, arena);
  EXPECT_EQ(source->ByteSize(), held) << "the common glyph was made again";
  EXPECT_NE(carried, common) << "the common glyph still points into the dropped records";
  EXPECT_TRUE(SameRecord(carried, alone.RenderGlyph(1, 0, nullptr, arena)));
  source->RenderGlyphMask(2, 0, nullptr, arena);
  EXPECT_GT(source->ByteSize(), held) << "the glyph shown once was carried over";
}

TEST_F(SizedGlyphSourceRenewalTest, RecordsDroppedWhileAPaintHoldsTheSourceStayUntilItEnds) {
  // A paint places records, and a renewal happens before it ends: the
  // records it placed must still read the same until the paint lets go,
  // and only then are their bytes given back.
  fonts::SizedGlyphSource* source = large_.Get();
  runtime::ArenaAllocator arena(&context_, 65536, 16384);
  struct Placed {
    const fonts::CoverageRecord* record;
    std::vector<uint8_t> copy;
  };
  std::vector<Placed> placed;
  uint64_t placedBytes = 0;
  source->HoldForPaint();
  bool renewed = false;
  for (uint32_t phase = 0; phase < 4 && !renewed; ++phase) {
    for (uint32_t g = 0; g < Font()->IndexCount(); ++g) {
      const fonts::CoverageRecord* kept = source->RenderGlyphMask(g, phase, nullptr, arena);
      ASSERT_NE(kept, nullptr);
      const size_t size = sizeof(fonts::CoverageRecord) + static_cast<size_t>(kept->Width()) *
                                                               static_cast<size_t>(kept->Height());
      const auto* bytes = reinterpret_cast<const uint8_t*>(kept);
      placed.push_back({kept, std::vector<uint8_t>(bytes, bytes + size)});
      placedBytes += size;
      // The first record (glyph 0 at phase 0) is found again until the
      // source starts again.
      if (source->RenderGlyphMask(0, 0, nullptr, arena) != placed.front().record) {
        renewed = true;
        break;
      }
    }
  }
  ASSERT_TRUE(renewed) << "the source never started again";
  for (const Placed& p : placed) {
    ASSERT_EQ(std::memcmp(p.record, p.copy.data(), p.copy.size()), 0) << "a placed record changed";
  }
  // Held, the dropped records are not freed, and they are counted.
  const uint32_t held = source->ByteSize();
  EXPECT_GE(held, placedBytes);
  source->ReleaseFromPaint();
  EXPECT_LT(source->ByteSize() + fonts::SizedGlyphSource::kRenewAfterBytes / 2, held);
  // The cache learns of the bytes given back when the source is next used.
  source->RenderGlyphMask(2, 0, nullptr, arena);
  EXPECT_EQ(EntryBytes(), source->ByteSize());
}

TEST_F(SizedGlyphSourceBoundTest, RecordsHoldOnlyTheRowsAndColumnsTheGlyphInks) {
  // The placed outline's box holds the curves' control points and a pixel
  // more each way; a record keeps only what the glyph inks, since kept
  // records are what a CJK size fills the caches with. Upright, turned a
  // quarter and mirrored, at every phase.
  const fonts::Matrix matrices[] = {kMatrix, fonts::Matrix{0, 13 * kPx, 13 * kPx, 0, 0, 0},
                                    fonts::Matrix{-9 * kPx, 0, 0, -9 * kPx, 0, 0}};
  runtime::ArenaAllocator arena(&context_, 65536, 16384);
  int inked = 0;
  for (const fonts::Matrix& matrix : matrices) {
    const fonts::OversamplingFactors steps = fonts::GlyphPhaseSteps(*Font(), matrix);
    fonts::GlyphBitmapCache bitmaps(*Font(), matrix, steps.x, steps.y, {}, nullptr);
    for (int phase = 0; phase < steps.x * steps.y; ++phase) {
      const auto code = static_cast<uint32_t>(phase % steps.x | ((phase / steps.x) << 8));
      for (uint32_t g = 0; g < Font()->IndexCount(); ++g) {
        arena.Reset();
        const fonts::CoverageRecord* record = bitmaps.RenderGlyph(g, code, nullptr, arena);
        ASSERT_NE(record, nullptr);
        const std::string where = std::string(Font()->GlyphNames()[g]) + " phase " + std::to_string(phase);
        if (record->Width() <= 0 || record->Height() <= 0) continue;
        ++inked;
        bool top = false, bottom = false, left = false, right = false;
        for (int32_t x = record->x0; x < record->x1; ++x) {
          top = top || record->At(x, record->y0) != 0;
          bottom = bottom || record->At(x, record->y1 - 1) != 0;
        }
        for (int32_t y = record->y0; y < record->y1; ++y) {
          left = left || record->At(record->x0, y) != 0;
          right = right || record->At(record->x1 - 1, y) != 0;
        }
        ASSERT_TRUE(top && bottom && left && right) << where << ": an edge of the record has no ink";
      }
    }
  }
  EXPECT_GT(inked, 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, SizedGlyphSourceTest,
    ::testing::Values(
        // Type 1, hinted, 11 px: four phases across the line.
        KeptOutlineCase{"Type1Upright", fonttest::kUrwType1Dir, "NimbusRoman-Regular.t1",
                        fonts::Matrix{11 * kPx, 0, 0, -11 * kPx, 0, 0}},
        // CFF, 13.5 px, turned a quarter: the phases run down the line.
        KeptOutlineCase{"CffTurned", fonttest::kUrwOpenTypeDir, "NimbusSans-Italic.otf",
                        fonts::Matrix{0, 27 * kPx / 2, 27 * kPx / 2, 0, 0, 0}},
        // Type 1 mirrored at 9 px.
        KeptOutlineCase{"Type1Mirrored", fonttest::kUrwType1Dir, "C059-Bold.t1",
                        fonts::Matrix{-9 * kPx, 0, 0, -9 * kPx, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A source whose font box is large keeps the records of its glyphs that
// are small each way, charged to its cache entry, and makes a large
// glyph's record anew each time: a font with a few very tall or wide
// glyphs must not draw its ordinary text without keeping it. Every record
// is, byte for byte, the one the bitmap cache makes alone.
struct LargeBoxCase {
  const char* name;
  fonts::Fixed size;  // pixels per em
  char32_t character;
  bool kept;
};

class LargeBoxSourceTest : public ::testing::TestWithParam<LargeBoxCase> {};

TEST_P(LargeBoxSourceTest, KeepsTheRecordsOfItsSmallGlyphs) {
  const LargeBoxCase& c = GetParam();
  const std::vector<uint8_t> bytes = FontFileOrNothing(fonttest::DejaVuPath("DejaVuSans.ttf"));
  if (bytes.empty()) GTEST_SKIP() << "DejaVuSans.ttf missing";
  runtime::LibraryContext context;
  fonttest::OpenedTrueType font(&context, bytes);
  ASSERT_TRUE(font);
  const fonts::Matrix matrix{c.size, 0, 0, -c.size, 0, 0};
  fonts::GlyphCache::Ref source = font->Glyphs().Get(*font.get(), matrix);
  ASSERT_NE(source.Get(), nullptr);
  // The font box spans almost three ems: large at these sizes.
  ASSERT_FALSE(source->IsSmallSize());
  const uint32_t glyph = font->UnicodeToGlyph(c.character);
  ASSERT_NE(glyph, 0u);
  const fonts::GlyphCacheKey key{matrix.a, matrix.b, matrix.c, matrix.d};
  const runtime::CacheEntry* entry = font->Glyphs().Cache().Find(&key);
  ASSERT_NE(entry, nullptr);
  const fonts::OversamplingFactors steps = fonts::GlyphPhaseSteps(*font.get(), matrix);
  fonts::GlyphBitmapCache alone(*font.get(), matrix, steps.x, steps.y, {}, nullptr);
  runtime::ArenaAllocator arena(&context, 65536, 16384);
  // The size's set-up is charged on the first glyph drawn: another glyph
  // first, so that what follows is the glyph's own charge.
  ASSERT_NE(source->RenderGlyphMask(font->UnicodeToGlyph(U'o'), 0, nullptr, arena), nullptr);
  const uint32_t bytesBefore = entry->byteSize;
  const fonts::CoverageRecord* first = source->RenderGlyphMask(glyph, 0, nullptr, arena);
  ASSERT_TRUE(SameRecord(first, alone.RenderGlyph(glyph, 0, nullptr, arena)));
  EXPECT_EQ(first->Width() < 200 && first->Height() < 200, c.kept) << first->Width() << "x" << first->Height();
  const fonts::CoverageRecord* again = source->RenderGlyphMask(glyph, 0, nullptr, arena);
  ASSERT_TRUE(SameRecord(again, first));
  EXPECT_EQ(again == first, c.kept);
  EXPECT_EQ(entry->byteSize > bytesBefore, c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, LargeBoxSourceTest,
    ::testing::Values(LargeBoxCase{"LetterAt80Px", 80 * kPx, U'g', true},
                      LargeBoxCase{"StopAt300Px", 300 * kPx, U'.', true},
                      LargeBoxCase{"WideLetterAt300Px", 300 * kPx, U'W', false}),
    [](const ::testing::TestParamInfo<LargeBoxCase>& info) { return std::string(info.param.name); });

}  // namespace
