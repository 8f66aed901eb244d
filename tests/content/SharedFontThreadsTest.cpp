// One font object shown by two render threads at once, as the viewer does
// with up to three pages over one document: the font cache hands both the
// same font, and building a glyph yields in the middle. With a work budget
// of 1 every charge switches threads; each thread's glyphs must come out
// as they do when drawn alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/DocumentFontSource.h"
#include "paint/Type3Painting.h"
#include "runtime/objects/Dictionary.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/runtime/ThreadFixture.h"
#include "tests/support/SmallPdfFile.h"

namespace shared_font_threads_test {

std::string ReadFontFile(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return {};
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  std::fclose(file);
  return bytes;
}

const char* kTrueTypePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kCffPath = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// A page whose resources hold a hinted TrueType font (/TT), a CFF font
// (/CF) and a Type 3 font drawn as coverage (/T3).
std::string FontsPdf(const std::string& trueType, const std::string& cff) {
  const std::string widths = "/FirstChar 65 /LastChar 70 /Widths [600 600 600 600 600 600]";
  const std::string square = "100 0 0 0 100 100 d1 0 0 100 100 re f";
  const std::string triangle = "100 0 0 0 100 100 d1 0 0 m 100 0 l 50 100 l f";
  return testsupport::SmallPdfFile({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Font << /TT 5 0 R "
      "/CF 7 0 R /T3 9 0 R >> >> >>",
      testsupport::StreamBody("", "q Q"),
      "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans " + widths + " /FontDescriptor 6 0 R >>",
      "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
      "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 10 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans " + widths + " /FontDescriptor 8 0 R >>",
      "<< /Type /FontDescriptor /FontName /NimbusSans /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
      "/Descent -200 /CapHeight 700 /StemV 80 /FontFile3 11 0 R >>",
      "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] /CharProcs << /a 12 0 R "
      "/b 13 0 R >> /Encoding << /Differences [65 /a /b] >> /FirstChar 65 /LastChar 66 /Widths [100 100] >>",
      testsupport::StreamBody("", trueType),
      testsupport::StreamBody("/Subtype /OpenType", cff),
      testsupport::StreamBody("", square),
      testsupport::StreamBody("", triangle),
  });
}

// The coverage of a glyph as bytes (box then rows); "none" when no record.
std::string GlyphCoverageBytes(runtime::FontBase& font, uint32_t glyph, int size, runtime::ArenaAllocator& arena) {
  const runtime::Fixed s = runtime::FixedFromInt(size);
  const runtime::GlyphBitmapRecord* record =
      font.GlyphBitmap(glyph, runtime::Matrix{s, 0, 0, -s, 0, 0}, 0, {-1000, -1000, 1000, 1000}, true, arena);
  if (record == nullptr) return "none";
  std::string out = std::to_string(record->x0) + "," + std::to_string(record->y0) + "," +
                    std::to_string(record->x1) + "," + std::to_string(record->y1) + ":";
  const size_t bytes = size_t(record->x1 - record->x0) * size_t(record->y1 - record->y0);
  out.append(reinterpret_cast<const char*>(record->Coverage()), bytes);
  return out;
}

// One font of a freshly opened document, as the pages' font source finds it.
struct SharedDocumentFont {
  SharedDocumentFont(runtime::LibraryContext* context, const std::string& bytes, const char* resource)
      : document(context, bytes), source(*document, &paint::Type3GlyphPainter()) {
    const runtime::ObjectHandle page = document->GetObject(3, 0);
    const runtime::ObjectHandle fonts =
        runtime::Dictionary::GetDict(runtime::Dictionary::GetDict(page, "Resources"), "Font");
    font = source.FindFont(runtime::Dictionary::GetDict(fonts, resource));
    EXPECT_NE(font.Get(), nullptr) << resource;
  }
  pdftest::OpenDocument document;
  content::DocumentFontSource source;
  runtime::CountedRef<runtime::FontBase> font;
};

class SharedFontThreadsTest : public runtime::ThreadFixture {};

TEST_F(SharedFontThreadsTest, TwoThreadsDrawTheSameFontAtTwoSizesAsEachDoesAlone) {
  const std::string trueType = ReadFontFile(kTrueTypePath), cff = ReadFontFile(kCffPath);
  if (trueType.empty() || cff.empty()) {
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") FAIL() << "font files missing";
    GTEST_SKIP() << "fonts-dejavu-core or fonts-urw-base35 missing";
  }
  const std::string bytes = FontsPdf(trueType, cff);

  struct Case {
    const char* name;
    const char* resource;
    std::vector<uint32_t> glyphs;
  };
  // Glyph numbers of each font's own numbering: a few letters of the two
  // programs, both procedures of the Type 3 font.
  const Case cases[] = {
      {"TrueType, hinted", "TT", {36, 37, 38, 39, 40, 41, 42}},
      {"CFF", "CF", {34, 35, 36, 37, 38, 39}},
      {"Type 3", "T3", {1, 2}},
  };
  const int sizes[2] = {13, 37};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each size drawn alone, on the main thread, with the usual budget, in
    // a document of its own: the kept glyphs must not serve the threads.
    std::vector<std::string> alone[2];
    {
      SharedDocumentFont reference(&context, bytes, c.resource);
      for (int t = 0; t < 2; ++t) {
        runtime::ArenaAllocator arena(&context, 4096, 1024);
        for (const uint32_t glyph : c.glyphs) {
          alone[t].push_back(GlyphCoverageBytes(*reference.font, glyph, sizes[t], arena));
        }
      }
    }
    SharedDocumentFont shared(&context, bytes, c.resource);
    runtime::FontBase* font = shared.font.Get();
    ASSERT_NE(font, nullptr);
    // The same on two threads that switch at every charge.
    context.workBudget = 1;
    context.workBudgetRefill = 1;
    std::vector<std::string> together[2];
    runtime::ErrorRecord errors[2] = {{runtime::kRuntimeDomain, 99, 0}, {runtime::kRuntimeDomain, 99, 0}};
    int finished = 0;
    for (int t = 0; t < 2; ++t) {
      Start([&, t](runtime::LibraryContext* ctx) {
        errors[t] = Caught([&] {
          runtime::ArenaAllocator arena(ctx, 4096, 1024);
          for (const uint32_t glyph : c.glyphs) {
            together[t].push_back(GlyphCoverageBytes(*font, glyph, sizes[t], arena));
          }
        });
        ++finished;
      });
    }
    scheduler.RunUntil([&] { return finished == 2; });
    context.workBudgetRefill = runtime::kWorkBudget;
    context.workBudget = runtime::kWorkBudget;
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(errors[t].code, 99u) << "thread " << t;
      ASSERT_EQ(together[t].size(), alone[t].size()) << "thread " << t;
      for (size_t i = 0; i < alone[t].size(); ++i) {
        EXPECT_NE(alone[t][i], "none");
        EXPECT_TRUE(together[t][i] == alone[t][i]) << "thread " << t << ", glyph " << c.glyphs[i];
      }
    }
  }
}

// The order two render threads can give it: one places a line's bitmaps at
// one size; while it still paints, the other shows the font at another
// size, which the font then keeps in place of the first, and a purge
// evicts the first size from the glyph cache. The placed bitmaps live in
// that size's store: they must stay as they were until the first paint's
// arena lets them go (the address sanitizer reports the read otherwise).
TEST_F(SharedFontThreadsTest, PlacedBitmapsOutliveTheirSizeBeingTakenOverAndPurged) {
  const std::string trueType = ReadFontFile(kTrueTypePath), cff = ReadFontFile(kCffPath);
  if (trueType.empty() || cff.empty()) {
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") FAIL() << "font files missing";
    GTEST_SKIP() << "fonts-dejavu-core or fonts-urw-base35 missing";
  }
  SharedDocumentFont shared(&context, FontsPdf(trueType, cff), "TT");
  runtime::FontBase* font = shared.font.Get();
  ASSERT_NE(font, nullptr);
  const runtime::Fixed small = runtime::FixedFromInt(13), large = runtime::FixedFromInt(37);
  const runtime::IntRect clip{-1000, -1000, 1000, 1000};
  const uint32_t glyphs[] = {36, 37, 38, 39};
  for (const bool shareKeep : {true, false}) {
    SCOPED_TRACE(shareKeep ? "one keep for the line" : "a hold per glyph");
    runtime::ArenaAllocator paint(&context, 4096, 1024);
    runtime::GlyphBitmapKeep keep;
    std::vector<const runtime::GlyphBitmapRecord*> placed;
    std::vector<std::string> copies;
    for (const uint32_t glyph : glyphs) {
      const runtime::GlyphBitmapRecord* record = font->GlyphBitmap(glyph, runtime::Matrix{small, 0, 0, -small, 0, 0},
                                                                  0, clip, true, paint, shareKeep ? &keep : nullptr);
      ASSERT_NE(record, nullptr);
      placed.push_back(record);
      copies.emplace_back(reinterpret_cast<const char*>(record->Coverage()),
                          size_t(record->Width()) * size_t(record->Height()));
    }
    {
      runtime::ArenaAllocator other(&context, 4096, 1024);
      ASSERT_NE(font->GlyphBitmap(glyphs[0], runtime::Matrix{large, 0, 0, -large, 0, 0}, 0, clip, true, other),
                nullptr);
    }
    context.cacheManager.PurgeTo(0, false);
    for (size_t i = 0; i < placed.size(); ++i) {
      const std::string now(reinterpret_cast<const char*>(placed[i]->Coverage()),
                            size_t(placed[i]->Width()) * size_t(placed[i]->Height()));
      EXPECT_TRUE(now == copies[i]) << "glyph " << glyphs[i];
    }
  }
}

// A font keeps its glyphs at each size in cache entries of its own, which
// go with it: while one of them could be evicted on its own, the font
// waits for it, so that a purge weighs each size by what it cost. The size
// the font itself holds (the last one shown) does not make it wait.
TEST_F(SharedFontThreadsTest, AFontWaitsWhileASizeOfItsGlyphsCouldGoOnItsOwn) {
  const std::string trueType = ReadFontFile(kTrueTypePath), cff = ReadFontFile(kCffPath);
  if (trueType.empty() || cff.empty()) {
    if (std::getenv("CI") != nullptr && std::string(std::getenv("CI")) == "true") FAIL() << "font files missing";
    GTEST_SKIP() << "fonts-dejavu-core or fonts-urw-base35 missing";
  }
  for (const char* resource : {"TT", "CF"}) {
    SCOPED_TRACE(resource);
    SharedDocumentFont shared(&context, FontsPdf(trueType, cff), resource);
    runtime::FontBase* font = shared.font.Get();
    ASSERT_NE(font, nullptr);
    // Each paint's arena holds the size its records live in while it lasts.
    const auto show = [&](int size) {
      runtime::ArenaAllocator paint(&context, 4096, 1024);
      EXPECT_NE(GlyphCoverageBytes(*font, 36, size, paint), "none") << size;
    };
    EXPECT_FALSE(font->HoldsEvictableEntries());
    show(13);
    // The only size is the one the font holds.
    EXPECT_FALSE(font->HoldsEvictableEntries());
    show(37);
    // Size 13 is now held by its cache alone.
    EXPECT_TRUE(font->HoldsEvictableEntries());
    context.cacheManager.PurgeTo(0, false);
    EXPECT_FALSE(font->HoldsEvictableEntries());
  }
}

}  // namespace shared_font_threads_test
