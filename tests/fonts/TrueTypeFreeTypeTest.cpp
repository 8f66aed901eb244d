// TrueType outlines against FreeType: every glyph of the DejaVu faces of
// fonts-dejavu-core, unhinted at 12 and 48 pixels per em and hinted at the
// instance size for 9 to 24 pixels per em (FreeType's classic interpreter,
// version 35), and the WinAnsi code table of DejaVu Sans.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fonts/EmbeddedProgram.h"
#include "fonts/TrueTypeFont.h"
#include "resources/TrueTypeTables.h"
#include "tests/fonts/TrueTypeTestSupport.h"
#include "tests/pdf/CorpusFiles.h"

namespace {

using fonttest::OutlinePoint;

// Unhinted glyphs are scaled at their own size, as FreeType scales them.
constexpr double kTolerance = 1.0 / 64;

// Our reading and FreeType's of the same bytes, both unhinted.
struct UnhintedReaders {
  explicit UnhintedReaders(const std::vector<uint8_t>& bytes)
      : font(&context, bytes), face(library.get(), bytes) {
    if (font) font->SetHinting(false);
  }
  runtime::LibraryContext context;
  fonttest::OpenedTrueType font;
  fonttest::FreeTypeLibrary library;
  fonttest::FreeTypeFace face;
};

class DejaVuUnhinted : public ::testing::TestWithParam<const char*> {};

TEST_P(DejaVuUnhinted, OnCurvePointsMatchFreeType) {
  const std::vector<uint8_t> bytes = fonttest::ReadBytes(fonttest::DejaVuPath(GetParam()));
  if (bytes.empty()) {
    if (fonttest::UnderCi()) FAIL() << GetParam() << " missing";
    GTEST_SKIP() << GetParam() << " missing";
  }
  UnhintedReaders readers(bytes);
  runtime::LibraryContext& context = readers.context;
  fonttest::OpenedTrueType& font = readers.font;
  fonttest::FreeTypeFace& face = readers.face;
  ASSERT_TRUE(font) << "refused";
  ASSERT_TRUE(face);
  for (const double px : {12.0, 48.0}) {
    int compared = 0;
    std::string differing;
    int differingCount = 0;
    for (uint32_t g = 1; g < font->GlyphCount(); ++g) {
      std::vector<OutlinePoint> ours, theirs;
      if (!fonttest::FreeTypeOnCurve(face.get(), g, px, false, theirs)) continue;
      const bool built = fonttest::OurOnCurve(&context, *font.get(), g, px, ours);
      ++compared;
      if (!built || fonttest::FirstUnmatched(ours, theirs, kTolerance) >= 0 ||
          fonttest::FirstUnmatched(theirs, ours, kTolerance) >= 0) {
        if (++differingCount < 10) differing += " " + std::to_string(g);
      }
    }
    EXPECT_EQ(differingCount, 0) << GetParam() << " at " << px << " px of " << compared << ":" << differing;
  }
}

// Hinted at the instance size (four times the size): at least 95% of the
// glyphs have every point within 1/64 pixel of FreeType's hinted points at
// that size, and no font, control value or glyph program fails.
// At least 95% of the glyphs at every size (reached: DejaVu Sans 96.6 to
// 99.0%, Serif 98.9 to 99.97%, Sans Mono 99.9 to 100%).
constexpr int kHintedShare = 95;

class DejaVuHinted : public ::testing::TestWithParam<const char*> {};

TEST_P(DejaVuHinted, InstancePointsMatchFreeType) {
  const std::vector<uint8_t> bytes = fonttest::ReadBytes(fonttest::DejaVuPath(GetParam()));
  if (bytes.empty()) {
    if (fonttest::UnderCi()) FAIL() << GetParam() << " missing";
    GTEST_SKIP() << GetParam() << " missing";
  }
  runtime::LibraryContext context;
  fonttest::OpenedTrueType font(&context, bytes);
  ASSERT_TRUE(font);
  fonttest::FreeTypeLibrary library;
  fonttest::UseClassicInterpreter(library.get());
  fonttest::FreeTypeFace face(library.get(), bytes);
  ASSERT_TRUE(face);
#if FOLVANE_SANITIZE
  const int step = 5;  // the logic is the same at every size; memory safety needs a few
#else
  const int step = 1;
#endif
  for (int px = 9; px <= 24; px += step) {
    int compared = 0, matching = 0, programErrors = 0;
    std::string examples;
    for (uint32_t g = 1; g < font->GlyphCount(); ++g) {
      std::vector<OutlinePoint> ours, theirs;
      if (!fonttest::FreeTypePoints(face.get(), g, 4.0 * px, true, true, theirs)) continue;
      bool hinted = false;
      const bool built = fonttest::OurInstancePoints(&context, *font.get(), g, px, ours, hinted);
      if (font->GlyphProgramError() != 0 || !hinted) ++programErrors;
      ++compared;
      bool same = built && ours.size() == theirs.size();
      for (size_t i = 0; same && i < ours.size(); ++i) {
        same = std::abs(ours[i].x - theirs[i].x) <= 1.0 / 64 && std::abs(ours[i].y - theirs[i].y) <= 1.0 / 64;
      }
      if (same) {
        ++matching;
      } else if (examples.size() < 200) {
        examples += " " + std::to_string(g);
      }
    }
    EXPECT_EQ(font->FontProgramError(), 0u) << px;
    EXPECT_EQ(font->ControlProgramError(), 0u) << px;
    EXPECT_EQ(programErrors, 0) << px << " px";
    EXPECT_GE(matching * 100, compared * kHintedShare) << GetParam() << " at " << px << " px: " << matching << " of "
                                              << compared << "; differing:" << examples;
    std::printf("  %s %d px: %d of %d glyphs match\n", GetParam(), px, matching, compared);
  }
}

INSTANTIATE_TEST_SUITE_P(Faces, DejaVuHinted,
                         ::testing::Values("DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

INSTANTIATE_TEST_SUITE_P(Faces, DejaVuUnhinted,
                         ::testing::Values("DejaVuSans.ttf", "DejaVuSerif.ttf", "DejaVuSansMono.ttf"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// DejaVu Sans' code table for WinAnsiEncoding equals FreeType's look-up of
// each code's Unicode value (0xA0 as the space).
TEST(DejaVuCodeTable, WinAnsiMatchesFreeType) {
  const std::vector<uint8_t> bytes = fonttest::ReadBytes(fonttest::DejaVuPath("DejaVuSans.ttf"));
  if (bytes.empty()) {
    if (fonttest::UnderCi()) FAIL() << "DejaVuSans.ttf missing";
    GTEST_SKIP() << "DejaVuSans.ttf missing";
  }
  runtime::LibraryContext context;
  fonttest::OpenedTrueType font(&context, bytes);
  ASSERT_TRUE(font);
  fonttest::FreeTypeLibrary library;
  fonttest::FreeTypeFace face(library.get(), bytes);
  ASSERT_TRUE(face);
  FT_Select_Charmap(face.get(), FT_ENCODING_UNICODE);
  uint16_t table[256];
  ASSERT_FALSE(testsupport::CaughtError(&context, [&] {
    font->CodeToGlyphTable(fonts::TtEncodingHint::kWinAnsi, false, table);
  }));
  for (int code = 0; code < 256; ++code) {
    const uint32_t unicode = resources::kWinAnsiUnicode[code];
    const FT_UInt expected = unicode == 0 ? 0 : FT_Get_Char_Index(face.get(), unicode);
    EXPECT_EQ(table[code], expected) << "code " << code;
  }
  EXPECT_EQ(table[0xA0], FT_Get_Char_Index(face.get(), 0x20));
}

// Coverage against FreeType's anti-aliased rendering, unhinted, with the
// tolerances of the other outline fonts: no pixel solid in one and empty
// in the other, and the ink within 8% from 24 pixels per em up. Both
// measure exact areas, so each pixel stays close too: a curve flattened
// too coarsely shows there first.
constexpr int kLargestPixelDifference = 48;  // of 255

class DejaVuCoverage : public ::testing::TestWithParam<int> {};

TEST_P(DejaVuCoverage, MatchesFreeTypeRendering) {
  const std::vector<uint8_t> bytes = fonttest::ReadBytes(fonttest::DejaVuPath("DejaVuSans.ttf"));
  if (bytes.empty()) {
    if (fonttest::UnderCi()) FAIL() << "DejaVuSans.ttf missing";
    GTEST_SKIP() << "DejaVuSans.ttf missing";
  }
  const int px = GetParam();
  runtime::LibraryContext context;
  fonttest::OpenedTrueType font(&context, bytes);
  ASSERT_TRUE(font);
  font->SetHinting(false);
  fonttest::FreeTypeLibrary library;
  fonttest::FreeTypeFace face(library.get(), bytes);
  ASSERT_TRUE(face);
  FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(px));
  const fonts::Fixed scale = px * 65536;
  fonts::GlyphBitmapCache cache(*font.get(), fonts::Matrix{scale, 0, 0, -scale, 0, 0}, 1, 1, {}, nullptr);
  runtime::ArenaAllocator arena(&context, 65536, 16384);
  int solidMismatches = 0, totalMismatches = 0, pixelMismatches = 0;
  std::string examples;
  const uint32_t count = std::min<uint32_t>(font->GlyphCount(), 1200);
  for (uint32_t g = 1; g < count; ++g) {
    arena.Reset();
    if (FT_Load_Glyph(face.get(), g, FT_LOAD_NO_HINTING) != 0) continue;
    if (FT_Render_Glyph(face.get()->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_GlyphSlot slot = face.get()->glyph;
    fonts::CoverageRecord* record = nullptr;
    ASSERT_FALSE(testsupport::CaughtError(&context, [&] { record = cache.RenderGlyph(g, 0, nullptr, arena); }));
    ASSERT_NE(record, nullptr);
    const fonttest::CoverageComparison c = fonttest::CompareCoverage(*record, slot);
    const double ours = c.ours, theirs = c.theirs;
    if (c.solidMismatches > 0) {
      solidMismatches += c.solidMismatches;
      if (examples.size() < 300) examples += std::to_string(g) + " ";
    }
    if (px >= 24 && theirs > 0 && std::abs(ours - theirs) > 0.08 * theirs) {
      ++totalMismatches;
      if (examples.size() < 300) examples += std::to_string(g) + " total ";
    }
    if (c.largestDifference > kLargestPixelDifference) {
      ++pixelMismatches;
      if (examples.size() < 300) examples += std::to_string(g) + " pixel " + std::to_string(c.largestDifference) + " ";
    }
  }
  EXPECT_EQ(solidMismatches, 0) << examples;
  EXPECT_EQ(totalMismatches, 0) << examples;
  EXPECT_EQ(pixelMismatches, 0) << examples;
}

// 200 pixels per em cuts the larger curves into more than a handful of
// flattening steps.
INSTANTIATE_TEST_SUITE_P(Sizes, DejaVuCoverage, ::testing::Values(12, 24, 48, 200));

// Every TrueType program embedded in the corpus (extracted with mutool at
// test time) opens wherever FreeType opens it, and its unhinted on-curve
// points at 12 and 48 pixels per em match FreeType's for at least 99% of
// the glyphs. One test per group of corpus files.
bool MutoolPresent() { return std::system("mutool -v > /dev/null 2>&1") == 0; }

struct TrueTypeCorpusResult {
  int glyphs = 0;
  int differing = 0;
  std::vector<std::string> notes;
};

void CompareTrueTypeProgram(const std::filesystem::path& path, TrueTypeCorpusResult& result) {
  const std::vector<uint8_t> bytes = fonttest::ReadBytes(path.string());
  fonttest::FreeTypeLibrary library;
  fonttest::FreeTypeFace face(library.get(), bytes);
  if (!face || face.get()->num_glyphs <= 0) return;  // FreeType refuses it: so may we
  if (!FT_IS_SFNT(face.get()) || (face.get()->face_flags & FT_FACE_FLAG_SCALABLE) == 0) return;
  // mutool names OpenType fonts with CFF outlines .ttf too: not ours here.
  if (fonts::SniffProgramKind(bytes) != fonts::ProgramKind::kTrueType) return;
  runtime::LibraryContext context;
  fonttest::OpenedTrueType font(&context, bytes);
  const std::string label = path.filename().string();
  if (!font) {
    result.notes.push_back(label + ": refused, FreeType reads it");
    ++result.differing;
    return;
  }
  font->SetHinting(false);
  const uint32_t count = std::min<uint32_t>(font->GlyphCount(), 3000);
  for (uint32_t g = 1; g < count; ++g) {
    for (const double px : {12.0, 48.0}) {
      std::vector<OutlinePoint> ours, theirs;
      if (!fonttest::FreeTypeOnCurve(face.get(), g, px, false, theirs)) break;
      ++result.glyphs;
      const bool built = fonttest::OurOnCurve(&context, *font.get(), g, px, ours);
      if (!built || fonttest::FirstUnmatched(ours, theirs, kTolerance) >= 0 ||
          fonttest::FirstUnmatched(theirs, ours, kTolerance) >= 0) {
        ++result.differing;
        result.notes.push_back(label + " glyph " + std::to_string(g) + " at " + std::to_string(int(px)) + " px");
        break;
      }
    }
  }
  // Hinted too, compared with nothing: the font's programs must run (or
  // fail cleanly) on every glyph.
  font->SetHinting(true);
  for (uint32_t g = 1; g < count; ++g) {
    for (const double px : {11.0, 30.0}) {
      std::vector<OutlinePoint> ours;
      fonttest::OurOnCurve(&context, *font.get(), g, px, ours);
    }
  }
}

void CheckTrueTypePrograms(const std::string& file) {
  const std::filesystem::path pdf = std::filesystem::path(pdftest::CorpusDir()) / file;
  char pattern[] = "/tmp/truetype-corpus-XXXXXX";
  const char* dir = mkdtemp(pattern);
  ASSERT_NE(dir, nullptr);
  const std::string command =
      "cd '" + std::string(dir) + "' && timeout 100 mutool extract '" + pdf.string() + "' > /dev/null 2>&1";
  [[maybe_unused]] const int status = std::system(command.c_str());
  TrueTypeCorpusResult result;
  int programs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".ttf") {
      ++programs;
      CompareTrueTypeProgram(entry.path(), result);
    }
  }
  std::filesystem::remove_all(dir);
  if (programs == 0) return;
  std::printf("  TrueType programs: %d, glyphs compared: %d, differing: %d\n", programs, result.glyphs,
              result.differing);
  for (size_t i = 0; i < result.notes.size() && i < 10; ++i) std::printf("  differs: %s\n", result.notes[i].c_str());
  EXPECT_LE(result.differing * 100, result.glyphs) << result.differing << " of " << result.glyphs;
  for (const std::string& note : result.notes) {
    if (note.find("refused") != std::string::npos) ADD_FAILURE() << note;
  }
}

class CorpusTrueTypePrograms : public ::testing::TestWithParam<int> {};

TEST_P(CorpusTrueTypePrograms, OpenAndMatchFreeType) {
  if (!MutoolPresent()) {
    if (fonttest::UnderCi()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  for (const std::string& file : pdftest::CorpusGroup(GetParam())) {
    if (file.rfind("pdf/", 0) != 0) continue;
    SCOPED_TRACE(file);
    CheckTrueTypePrograms(file);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTrueTypePrograms, ::testing::ValuesIn(pdftest::ReferenceCorpusGroups()),
                         pdftest::CorpusGroupName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusTrueTypePrograms);

// A collection ("ttcf") of two faces: its first face is read, and draws
// what FreeType draws for face 0 of the same bytes. A collection whose
// first offset points outside the data is refused.
std::vector<uint8_t> Collection(const std::vector<std::vector<uint8_t>>& fonts) {
  auto put32 = [](std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  std::vector<uint8_t> out(12 + 4 * fonts.size());
  put32(out, 0, 0x74746366u);
  put32(out, 4, 0x00010000u);
  put32(out, 8, static_cast<uint32_t>(fonts.size()));
  for (size_t f = 0; f < fonts.size(); ++f) {
    while (out.size() % 4 != 0) out.push_back(0);
    const size_t base = out.size();
    put32(out, 12 + 4 * f, static_cast<uint32_t>(base));
    out.insert(out.end(), fonts[f].begin(), fonts[f].end());
    // Table offsets in a collection count from the start of the file.
    const uint32_t tables = (uint32_t{fonts[f][4]} << 8) | fonts[f][5];
    for (uint32_t t = 0; t < tables; ++t) {
      const size_t at = base + 12 + 16 * t + 8;
      const uint32_t offset = (uint32_t{out[at]} << 24) | (uint32_t{out[at + 1]} << 16) |
                              (uint32_t{out[at + 2]} << 8) | out[at + 3];
      put32(out, at, offset + static_cast<uint32_t>(base));
    }
  }
  return out;
}

TEST(TrueTypeCollection, TheFirstFaceIsReadAsFreeTypeReadsIt) {
  const std::vector<uint8_t> sans = fonttest::ReadBytes(fonttest::DejaVuPath("DejaVuSans.ttf"));
  const std::vector<uint8_t> serif = fonttest::ReadBytes(fonttest::DejaVuPath("DejaVuSerif.ttf"));
  if (sans.empty() || serif.empty()) {
    if (fonttest::UnderCi()) FAIL() << "DejaVu faces missing";
    GTEST_SKIP() << "DejaVu faces missing";
  }
  const std::vector<uint8_t> bytes = Collection({serif, sans});
  UnhintedReaders readers(bytes);
  ASSERT_TRUE(readers.font) << "refused";
  ASSERT_TRUE(readers.face);
  FT_Face face = readers.face.get();
  fonts::TrueTypeFont& font = *readers.font.get();
  ASSERT_EQ(face->num_faces, 2);
  EXPECT_EQ(fonts::SniffProgramKind(bytes), fonts::ProgramKind::kTrueType);
  EXPECT_EQ(font.GlyphCount(), static_cast<uint32_t>(face->num_glyphs));
  int compared = 0;
  for (uint32_t g = 1; g < font.GlyphCount(); g += 7) {
    std::vector<OutlinePoint> ours, theirs;
    if (!fonttest::FreeTypeOnCurve(face, g, 24, false, theirs)) continue;
    ASSERT_TRUE(fonttest::OurOnCurve(&readers.context, font, g, 24, ours)) << "glyph " << g;
    ++compared;
    ASSERT_EQ(ours.size(), theirs.size()) << "glyph " << g;
    EXPECT_LT(fonttest::FirstUnmatched(ours, theirs, kTolerance), 0) << "glyph " << g;
  }
  EXPECT_GT(compared, 100);

  for (const uint32_t first : {0u, 8u, static_cast<uint32_t>(bytes.size()), 0xFFFFFFF0u}) {
    std::vector<uint8_t> broken = bytes;
    for (int i = 0; i < 4; ++i) broken[12 + i] = static_cast<uint8_t>(first >> (24 - 8 * i));
    fonttest::OpenedTrueType refused(&readers.context, broken);
    EXPECT_FALSE(refused) << first;
  }
}

}  // namespace
