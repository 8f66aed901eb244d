// The installed font the engine chooses for a logical font, and for a
// character the chosen font lacks, is the one fc-match names for the same
// request: asked in turns, so that a request answered from the engine's
// memory of earlier ones is checked as well as a first one. The sizes of
// one file, which share a parsed face, draw as FreeType draws each size.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/FontEngine.h"
#include "platform/Gdi.h"
#include "platform/TextLayout.h"

namespace platform {
namespace {

// The file fc-match chooses for a pattern; empty when it cannot run.
std::string FcMatchFile(const std::string& pattern) {
  const std::string command = "fc-match -f '%{file}' '" + pattern + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[512];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, read);
  return ::pclose(pipe) == 0 ? out : std::string();
}

struct Request {
  const char16_t* face;
  BYTE family;  // FF_ROMAN, FF_MODERN or another (sans-serif)
  bool bold;
  bool italic;
  BYTE charset;
  // The same request in fc-match's pattern syntax.
  const char* pattern;
};

TEST(FontEngineTest, ChoosesWhatFontconfigMatches) {
  const Request requests[] = {
      {u"Arial", FF_SWISS, false, false, 0, "Arial,sans-serif:weight=80:slant=0:scalable=True"},
      {u"Arial", FF_SWISS, true, false, 0, "Arial,sans-serif:weight=200:slant=0:scalable=True"},
      {u"Arial", FF_SWISS, false, true, 0, "Arial,sans-serif:weight=80:slant=100:scalable=True"},
      {u"Arial", FF_ROMAN, false, false, 0, "Arial,serif:weight=80:slant=0:scalable=True"},
      {u"Times New Roman", FF_ROMAN, true, true, 0, "Times New Roman,serif:weight=200:slant=100:scalable=True"},
      {u"Courier New", FF_MODERN, false, false, 0, "Courier New,monospace:weight=80:slant=0:scalable=True"},
      {u"Helvetica", FF_SWISS, true, false, 0, "Helvetica,sans-serif:weight=200:slant=0:scalable=True"},
      {u"Symbol", FF_ROMAN, false, false, 0, "Symbol,serif:weight=80:slant=0:scalable=True"},
      {u"MS Mincho", FF_ROMAN, false, false, SHIFTJIS_CHARSET,
       "MS Mincho,serif:weight=80:slant=0:lang=ja:scalable=True"},
      {u"MS Mincho", FF_ROMAN, false, false, 0, "MS Mincho,serif:weight=80:slant=0:scalable=True"},
      {u"SimHei", FF_SWISS, false, false, GB2312_CHARSET, "SimHei,sans-serif:weight=80:slant=0:lang=zh-cn:scalable=True"},
      {u"Batang", FF_ROMAN, false, false, HANGUL_CHARSET, "Batang,serif:weight=80:slant=0:lang=ko:scalable=True"},
      {u"MingLiU", FF_ROMAN, false, false, CHINESEBIG5_CHARSET,
       "MingLiU,serif:weight=80:slant=0:lang=zh-tw:scalable=True"},
      {u"No Such Family", FF_MODERN, true, false, 0, "No Such Family,monospace:weight=200:slant=0:scalable=True"},
      {u"", FF_SWISS, false, false, 0, "sans-serif:weight=80:slant=0:scalable=True"},
  };
  if (FcMatchFile("sans-serif").empty()) {
    // Under CI a missing reference is a failure, not a skipped check.
    if (std::getenv("CI") != nullptr) FAIL() << "fc-match cannot run";
    GTEST_SKIP() << "fc-match cannot run";
  }
  // Twice over: the second round is answered from what the first asked.
  for (int round = 0; round < 2; ++round) {
    for (const Request& r : requests) {
      LOGFONTW logical{};
      logical.lfHeight = -16;
      logical.lfWeight = r.bold ? 700 : 400;
      logical.lfItalic = r.italic ? 1 : 0;
      logical.lfCharSet = r.charset;
      logical.lfPitchAndFamily = r.family;
      std::copy_n(r.face, std::char_traits<char16_t>::length(r.face), logical.lfFaceName);
      const auto font = FontEngine::Get().Open(logical, 96);
      ASSERT_NE(font, nullptr) << r.pattern;
      EXPECT_EQ(font->file(), FcMatchFile(r.pattern)) << r.pattern << " (round " << round << ")";
    }
  }
}

TEST(FontEngineTest, FallbackForACharacterIsWhatFontconfigMatches) {
  const struct {
    char32_t character;
    const char* pattern;
  } cases[] = {
      {U'A', "sans-serif:charset=41:scalable=True"},
      {U'\u3042', "sans-serif:charset=3042:scalable=True"},
      {U'\uAC00', "sans-serif:charset=ac00:scalable=True"},
      {U'\u2211', "sans-serif:charset=2211:scalable=True"},
      {U'\U0001F600', "sans-serif:charset=1f600:scalable=True"},
  };
  if (FcMatchFile("sans-serif").empty()) {
    // Under CI a missing reference is a failure, not a skipped check.
    if (std::getenv("CI") != nullptr) FAIL() << "fc-match cannot run";
    GTEST_SKIP() << "fc-match cannot run";
  }
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      const auto font = FontEngine::Get().Fallback(c.character, 16, false);
      ASSERT_NE(font, nullptr) << c.pattern;
      EXPECT_EQ(font->file(), FcMatchFile(c.pattern)) << c.pattern << " (round " << round << ")";
    }
  }
}

// Sizes of one file share one parsed face. Used in turns, so that every
// first use of a size follows another size's, each must still draw and
// shape at its own size: as FreeType does with a face set to that size.
TEST(FontEngineTest, SizesSharingAFaceDrawAndShapeAtTheirOwnSize) {
  const int sizes[] = {12, 31, 7};
  std::vector<std::shared_ptr<SizedFont>> fonts;
  for (const int size : sizes) {
    LOGFONTW logical{};
    logical.lfHeight = -size;
    std::copy_n(u"DejaVu Sans", 12, logical.lfFaceName);
    fonts.push_back(FontEngine::Get().Open(logical, 96));
    ASSERT_NE(fonts.back(), nullptr) << size;
    ASSERT_EQ(fonts.back()->file(), fonts.front()->file());
  }
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, fonts.front()->file().c_str(), 0, &face), 0);
  const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL;
  const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD";
  if (FT_Get_Char_Index(face, hebrew[0]) == 0) GTEST_SKIP() << fonts.front()->file() << " has no Hebrew";
  for (const char32_t character : {U'g', U'W', U'@'}) {
    for (size_t i = 0; i < fonts.size(); ++i) {
      const GlyphImage& image = fonts[i]->Glyph(character);
      ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(sizes[i])), 0);
      ASSERT_EQ(FT_Load_Char(face, character, flags), 0);
      ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      std::vector<uint8_t> expected;
      for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        expected.insert(expected.end(), line, line + bitmap.width);
      }
      const std::string label = std::string(1, static_cast<char>(character)) + " at " + std::to_string(sizes[i]);
      EXPECT_EQ(image.left, face->glyph->bitmap_left) << label;
      EXPECT_EQ(image.top, face->glyph->bitmap_top) << label;
      EXPECT_EQ(image.width, static_cast<int>(bitmap.width)) << label;
      EXPECT_EQ(image.advance, std::lround(face->glyph->advance.x / 64.0)) << label;
      EXPECT_EQ(image.coverage, expected) << label;
    }
  }
  // Hebrew is shaped (right to left); its width is the sum of the glyphs'
  // advances at the size.
  for (size_t i = 0; i < fonts.size(); ++i) {
    const LaidOutLine line = LayoutText(*fonts[i], hebrew);
    ASSERT_TRUE(line.shaped);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(sizes[i])), 0);
    FT_Pos pen = 0;
    for (const char16_t unit : hebrew) {
      ASSERT_EQ(FT_Load_Char(face, unit, flags), 0);
      pen += face->glyph->advance.x;
    }
    EXPECT_EQ(line.width, std::lround(pen / 64.0)) << "shaped at " << sizes[i];
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// What the C heap has given out, in bytes.
uint64_t HeapBytesInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

// In a fresh process: opens a CJK face (more than a megabyte of FreeType's
// memory) and draws glyphs of it at a large size; exits 0 when the engine's
// count covers what the heap gave out for them, 1 when it counts too little,
// 2 too much.
[[noreturn]] void CountCjkFontMemory(const std::string& cacheFolder) {
  // No match kept by an earlier run: fontconfig is started by the first
  // request below, so that only the CJK font's own memory follows.
  ::setenv("XDG_CACHE_HOME", cacheFolder.c_str(), 1);
  LOGFONTW latin{};
  latin.lfHeight = -16;
  std::copy_n(u"DejaVu Sans", 12, latin.lfFaceName);
  if (FontEngine::Get().Open(latin, 96) == nullptr) std::_Exit(3);
  const uint64_t heapBefore = HeapBytesInUse();
  const uint64_t countedBefore = FontBytesPeak();
  LOGFONTW cjk{};
  cjk.lfHeight = -96;
  cjk.lfCharSet = SHIFTJIS_CHARSET;
  const auto font = FontEngine::Get().Open(cjk, 96);
  if (font == nullptr) std::_Exit(3);
  for (char32_t character = U'\u4E00'; character < U'\u4E00' + 200; ++character) font->Glyph(character);
  const double heap = static_cast<double>(HeapBytesInUse() - heapBefore);
  const double counted = static_cast<double>(FontBytesPeak() - countedBefore);
  std::fprintf(stderr, "heap %.0f bytes, counted %.0f bytes\n", heap, counted);
  std::_Exit(counted < 0.9 * heap ? 1 : counted > 1.1 * heap + 65536 ? 2 : 0);
}

// The device's system holds its fonts outside the program; here the engine
// holds them in the program's heap and counts them, so that a check of the
// process's memory can allow for them. A CJK face and its glyphs at a large
// size take megabytes: the count must cover what the heap gave out for them.
TEST(FontEngineTest, CountsTheHeapItsFacesAndGlyphsTake) {
#ifdef FOLVANE_SANITIZE
  GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's heap";
#endif
  const std::string cjkFile = FcMatchFile("sans-serif:lang=ja");
  if (cjkFile.empty() || cjkFile.find("CJK") == std::string::npos) {
    if (std::getenv("CI") != nullptr) FAIL() << "no CJK font is installed";
    GTEST_SKIP() << "no CJK font is installed";
  }
  const std::filesystem::path cacheFolder =
      std::filesystem::temp_directory_path() / ("folvane-font-count-" + std::to_string(::getpid()));
  std::filesystem::create_directories(cacheFolder);
  // The child starts the test program afresh, with no face opened yet.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CountCjkFontMemory(cacheFolder.string()), ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
  std::error_code ignored;
  std::filesystem::remove_all(cacheFolder, ignored);
}

}  // namespace
}  // namespace platform
