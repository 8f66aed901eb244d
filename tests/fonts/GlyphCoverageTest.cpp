// Coverage records against FreeType's anti-aliased rendering
// (FT_RENDER_MODE_NORMAL), unhinted: NimbusSans-Regular and
// NimbusRoman-Regular at 12, 24 and 48 pixels per em. And large glyphs
// made for a part of their box, as a page drawn in parts asks for them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fonts/FontTestSupport.h"

namespace {

struct CoverageCase {
  const char* file;
  int px;
};

class UrwCoverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(UrwCoverage, MatchesFreeTypeRendering) {
  const std::string path = std::string(fonttest::kUrwType1Dir) + "/" + GetParam().file;
  const std::vector<uint8_t> bytes = fonttest::ReadBytes(path);
  if (bytes.empty()) {
    if (fonttest::UnderCi()) FAIL() << path << " missing";
    GTEST_SKIP() << path << " missing";
  }
  const int px = GetParam().px;
  runtime::LibraryContext context;
  fonttest::OpenedFont font(&context, bytes);
  ASSERT_TRUE(font);
  font->SetHinting(false);
  fonttest::FreeTypeLibrary library;
  fonttest::FreeTypeFace face(library.get(), bytes);
  ASSERT_TRUE(face);
  FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(px));
  const fonts::Fixed scale = px * 65536;
  fonts::GlyphBitmapCache cache(*font.get(), fonts::Matrix{scale, 0, 0, -scale, 0, 0}, 1, 1, {}, nullptr);
  runtime::ArenaAllocator arena(&context, 65536, 16384);
  int solidMismatches = 0;
  int totalMismatches = 0;
  std::string examples;
  for (uint32_t g = 1; g < font->IndexCount(); ++g) {
    arena.Reset();
    const std::string name = font->GlyphNames()[g];
    const FT_UInt ftIndex = FT_Get_Name_Index(face.get(), name.c_str());
    if (FT_Load_Glyph(face.get(), ftIndex, FT_LOAD_NO_HINTING) != 0) continue;
    if (FT_Render_Glyph(face.get()->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
    const FT_GlyphSlot slot = face.get()->glyph;
    const fonts::CoverageRecord* record = cache.RenderGlyph(g, 0, nullptr, arena);
    ASSERT_NE(record, nullptr);
    const fonttest::CoverageComparison c = fonttest::CompareCoverage(*record, slot);
    const double ours = c.ours, theirs = c.theirs;
    if (c.solidMismatches > 0) {
      solidMismatches += c.solidMismatches;
      if (examples.size() < 400) {
        examples += name + " (" + std::to_string(c.firstX) + "," + std::to_string(c.firstY) + ") ";
      }
    }
    if (px >= 24 && theirs > 0 && std::abs(ours - theirs) > 0.08 * theirs) {
      ++totalMismatches;
      if (examples.size() < 400) examples += name + " total " + std::to_string(ours / theirs) + " ";
    }
  }
  EXPECT_EQ(solidMismatches, 0) << examples;
  EXPECT_EQ(totalMismatches, 0) << examples;
}

INSTANTIATE_TEST_SUITE_P(
    Nimbus, UrwCoverage,
    ::testing::Values(CoverageCase{"NimbusSans-Regular.t1", 12}, CoverageCase{"NimbusSans-Regular.t1", 24},
                      CoverageCase{"NimbusSans-Regular.t1", 48}, CoverageCase{"NimbusRoman-Regular.t1", 12},
                      CoverageCase{"NimbusRoman-Regular.t1", 24}, CoverageCase{"NimbusRoman-Regular.t1", 48}),
    [](const auto& info) {
      std::string name = std::string(info.param.file).substr(0, std::string(info.param.file).find('.'));
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name + "_" + std::to_string(info.param.px);
    });

// A glyph too large to keep is made for the box of the part being drawn
// (the strips a scroll exposes): each cut must give exactly the bytes of
// the glyph made whole, or the pixels of two parts disagree where they
// meet. Positions worked out from the box's corner, a row's edge carried
// down from the box's first row and coverage summed in floats from the
// box's left side each moved a pixel by a level, depending on the cut.
TEST(GlyphCoverageCuts, EveryBoxGivesTheBytesOfTheWholeGlyph) {
  const std::string path = std::string(fonttest::kUrwType1Dir) + "/NimbusSans-Regular.t1";
  const std::vector<uint8_t> bytes = fonttest::ReadBytes(path);
  if (bytes.empty()) {
    if (fonttest::UnderCi()) FAIL() << path << " missing";
    GTEST_SKIP() << path << " missing";
  }
  runtime::LibraryContext context;
  fonttest::OpenedFont font(&context, bytes);
  ASSERT_TRUE(font);
  struct Placement {
    const char* name;
    fonts::Matrix matrix;
  };
  // Upright as on a page, turned a quarter as in a turned view, and
  // slanted; from a few hundred pixels to the size of a zoomed page's
  // heading.
  const Placement placements[] = {
      {"upright 300", {300 << 16, 0, 0, -(300 << 16), 0, 0}},
      {"turned 1400", {0, -(1400 << 16), -(1400 << 16), 0, 0, 0}},
      {"slanted 700", {700 << 16, 0, 150 << 16, -(700 << 16), 0, 0}},
  };
  // Curves, slants and crossings.
  const char* const names[] = {"S", "g", "W", "at", "Euro", "ampersand"};
  const uint32_t phases[] = {0, 1 | (3u << 8)};
  const runtime::IntRect everything{-100000, -100000, 100000, 100000};
  runtime::ArenaAllocator arena(&context, 1 << 20, 65536);
  for (const Placement& placement : placements) {
    fonts::GlyphBitmapCache cache(*font.get(), placement.matrix, 4, 4, {}, nullptr);
    for (const char* name : names) {
      uint32_t glyph = 0;
      for (uint32_t g = 1; g < font->IndexCount(); ++g) {
        if (std::strcmp(font->GlyphNames()[g], name) == 0) glyph = g;
      }
      ASSERT_NE(glyph, 0u) << name;
      for (const uint32_t phase : phases) {
        arena.Reset();
        const fonts::CoverageRecord* whole = cache.RenderGlyph(glyph, phase, &everything, arena);
        ASSERT_NE(whole, nullptr) << placement.name << " " << name;
        const int32_t x0 = whole->x0, y0 = whole->y0, w = whole->Width(), h = whole->y1 - whole->y0;
        ASSERT_GT(w, 8);
        ASSERT_GT(h, 8);
        const struct {
          const char* name;
          runtime::IntRect box;
        } cuts[] = {
            {"left third cut off", {x0 + w / 3, y0, x0 + w, y0 + h}},
            {"right part cut off", {x0, y0, x0 + w / 3 + 1, y0 + h}},
            {"band of rows", {x0, y0 + h / 3, x0 + w, y0 + 2 * h / 3}},
            {"window inside", {x0 + w / 5, y0 + h / 7, x0 + w / 2 + 3, y0 + h / 2 + 5}},
            {"one column", {x0 + w / 2, y0, x0 + w / 2 + 1, y0 + h}},
            {"one row", {x0, y0 + h / 2, x0 + w, y0 + h / 2 + 1}},
        };
        for (const auto& cut : cuts) {
          const fonts::CoverageRecord* part = cache.RenderGlyph(glyph, phase, &cut.box, arena);
          ASSERT_NE(part, nullptr);
          int differing = 0;
          std::string first;
          for (int32_t y = cut.box.y0; y < cut.box.y1; ++y) {
            for (int32_t x = cut.box.x0; x < cut.box.x1; ++x) {
              if (part->At(x, y) == whole->At(x, y)) continue;
              if (differing++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(part->At(x, y)) +
                        " for " + std::to_string(whole->At(x, y));
              }
            }
          }
          EXPECT_EQ(differing, 0) << placement.name << ", " << name << ", phase " << phase << ", " << cut.name
                                  << ": the first at " << first;
        }
      }
    }
  }
}

}  // namespace
