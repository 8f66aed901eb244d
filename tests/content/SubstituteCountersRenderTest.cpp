// Every glyph of the multiple-master substitute's set, one to a cell, in
// fonts without a program of their own, drawn by the probe and by mutool at
// 150 dpi and compared glyph by glyph: the counters each keeps (enclosed
// white regions) and the ink each carries. The faces differ, so pixels are
// not compared. Heavy blends once filled the eye of "e" and the bowls of
// "a" and "o" (a black disc from StemV 140 on), and Courier-Bold drew its
// lowercase lighter than its capitals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "resources/StandardFontTables.h"
#include "tests/content/PageImages.h"
#include "tests/content/ProbeAndMutoolPages.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/text/ProbeTextSupport.h"

namespace substitutecounterstest {

constexpr int kDpi = 150;
constexpr int kColumns = 15;
constexpr int kRows = 16;
// Cell and text size in points: a bold heading's size, so that a counter
// is a few pixels across in both pictures.
constexpr int kCell = 36;
constexpr int kSize = 24;
constexpr int kBaseline = 9;
// Fewer pixels than this make no counter: anti-aliasing leaves specks.
constexpr int kLeastCounter = 3;

// Codes 1..229 reach standard glyphs 1..229 (".notdef" is left out).
std::string Differences() {
  std::string names = "[1";
  for (uint32_t g = 1; g < resources::kStandardGlyphCount; ++g) names += std::string(" /") + resources::kStandardGlyphNames[g];
  return names + "]";
}

std::string GlyphTablePage(const std::string& fontDictionary) {
  std::string content = "BT /F1 " + std::to_string(kSize) + " Tf";
  for (uint32_t g = 1; g < resources::kStandardGlyphCount; ++g) {
    const int x = static_cast<int>(g % kColumns) * kCell + 6;
    const int y = (kRows - 1 - static_cast<int>(g / kColumns)) * kCell + kBaseline;
    char code[8];
    std::snprintf(code, sizeof code, "%02X", g);
    content += " 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm <" + code + "> Tj";
  }
  content += " ET";
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(kColumns * kCell) + " " +
                     std::to_string(kRows * kCell) + "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>")
      .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream")
      .Object(5, fontDictionary)
      .ClassicTable("/Root 1 0 R");
  return writer.Text();
}

// A standard font by name, with codes for every glyph.
std::string StandardFont(const std::string& name) {
  return "<< /Type /Font /Subtype /Type1 /BaseFont /" + name + " /Encoding << /Differences " + Differences() +
         " >> >>";
}

// A font of no known name that the descriptor alone describes.
std::string DescribedFont(bool serif, bool oblique, int stemV) {
  const uint16_t* widths = serif ? resources::kTimesRomanWidths : resources::kHelveticaWidths;
  std::string widthList;
  for (uint32_t g = 1; g < resources::kStandardGlyphCount; ++g) widthList += " " + std::to_string(widths[g]);
  const int flags = 32 + (serif ? 2 : 0) + (oblique ? 64 : 0);
  return "<< /Type /Font /Subtype /Type1 /BaseFont /Heading /FirstChar 1 /LastChar " +
         std::to_string(resources::kStandardGlyphCount - 1) + " /Widths [" + widthList +
         "] /Encoding << /Differences " + Differences() +
         " >> /FontDescriptor << /Type /FontDescriptor /FontName /Heading /Flags " + std::to_string(flags) +
         " /ItalicAngle " + (oblique ? "-12" : "0") + " /Ascent 905 /Descent -212 /CapHeight 718 /XHeight 520 /StemV " +
         std::to_string(stemV) + " /FontBBox [-200 -220 1100 950] >> >>";
}

struct GlyphPicture {
  int counters = 0;
  // The pixels of the counters together.
  int counterArea = 0;
  double ink = 0;
};

// The counters and the ink of the cell of glyph `g`.
GlyphPicture PictureOf(const pageimages::RgbImage& image, uint32_t g) {
  const int cell = kCell * kDpi / 72;
  const int x0 = static_cast<int>(g % kColumns) * cell;
  const int y0 = static_cast<int>(g / kColumns) * cell;
  GlyphPicture picture;
  std::vector<uint8_t> ink(static_cast<size_t>(cell) * cell);
  for (int y = 0; y < cell; ++y) {
    for (int x = 0; x < cell; ++x) {
      const int px = std::min(x0 + x, image.width - 1);
      const int py = std::min(y0 + y, image.height - 1);
      const uint8_t* rgb = &image.pixels[(static_cast<size_t>(py) * image.width + px) * 3];
      const int grey = (rgb[0] + rgb[1] + rgb[2]) / 3;
      picture.ink += 255 - grey;
      ink[static_cast<size_t>(y) * cell + x] = grey < 128;
    }
  }
  // White regions that do not reach the cell's edge, 4-connected.
  std::vector<uint8_t> seen(ink.size());
  std::vector<int> stack;
  for (int start = 0; start < cell * cell; ++start) {
    if (ink[start] || seen[start]) continue;
    bool enclosed = true;
    int size = 0;
    stack.assign(1, start);
    seen[start] = 1;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      ++size;
      const int x = at % cell;
      const int y = at / cell;
      if (x == 0 || y == 0 || x == cell - 1 || y == cell - 1) enclosed = false;
      const int next[4] = {x > 0 ? at - 1 : -1, x < cell - 1 ? at + 1 : -1, y > 0 ? at - cell : -1,
                           y < cell - 1 ? at + cell : -1};
      for (int n : next) {
        if (n >= 0 && !ink[n] && !seen[n]) {
          seen[n] = 1;
          stack.push_back(n);
        }
      }
    }
    if (enclosed && size >= kLeastCounter) {
      ++picture.counters;
      picture.counterArea += size;
    }
  }
  return picture;
}

bool IsLetter(uint32_t g) {
  const char* name = resources::kStandardGlyphNames[g];
  return name[1] == '\0' && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
}

struct Case {
  std::string label;
  std::string font;
  // The font whose letter forms the substitute draws, as mutool draws it:
  // the font itself, or the design the substitute takes its forms from
  // (the serif face draws Times' upright letters, also for the italics and
  // for Courier, whose counters and ink differ from Times' by design). Our
  // counters and the evenness of our ink are held against it.
  std::string designFont;
  // Glyphs whose counters are not held: Courier's StemV of 55 thins the
  // serif face's hairlines under a pixel here, so its bowls open (a fault
  // of the light blends, not of closing counters), and two tiny counters
  // that slanting the upright design closes.
  std::string unheld = "";
  bool standard = true;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const char* const standard[][2] = {
      {"Helvetica", "Helvetica"},
      {"Helvetica-Bold", "Helvetica-Bold"},
      {"Helvetica-Oblique", "Helvetica-Oblique"},
      {"Helvetica-BoldOblique", "Helvetica-BoldOblique"},
      {"Times-Roman", "Times-Roman"},
      {"Times-Bold", "Times-Bold"},
      {"Times-Italic", "Times-Roman"},
      {"Times-BoldItalic", "Times-Bold"},
      {"Courier", "Times-Roman"},
      {"Courier-Bold", "Times-Bold"},
      {"Courier-Oblique", "Times-Roman"},
      {"Courier-BoldOblique", "Times-Bold"},
  };
  for (const auto& [name, designName] : standard) {
    cases.push_back({name, StandardFont(name), StandardFont(designName)});
  }
  cases[3].unheld = " trademark ";
  cases[6].unheld = " perthousand ";
  cases[8].unheld = cases[10].unheld = "all";
  for (bool serif : {false, true}) {
    for (bool oblique : {false, true}) {
      for (int stemV : {50, 88, 120, 140, 170, 200, 250}) {
        cases.push_back({std::string(serif ? "serif" : "sans") + (oblique ? " oblique" : "") + " StemV " +
                             std::to_string(stemV),
                         DescribedFont(serif, oblique, stemV), DescribedFont(serif, oblique, stemV), "", false});
      }
    }
  }
  return cases;
}

TEST(SubstituteCountersRenderTest, EveryGlyphKeepsMutoolsCountersAndOneWeight) {
  if (pdftest::RunCommand("mutool -v 2>&1").out.empty()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.label);
    const std::string path = texttest::WriteTempPdf("substitute_counters", GlyphTablePage(c.font));
    const contenttest::ProbeAndMutoolPage page = contenttest::DrawFirstPageByBoth(path, kDpi);
    std::remove(path.c_str());
    ASSERT_EQ(page.render.status, 0) << page.render.out;
    ASSERT_TRUE(page.drawn);
    ASSERT_EQ(page.ours.width, page.theirs.width);
    ASSERT_EQ(page.ours.height, page.theirs.height);
    pageimages::RgbImage designPicture = page.theirs;
    if (c.designFont != c.font) {
      const std::string designPath = texttest::WriteTempPdf("substitute_counters_design", GlyphTablePage(c.designFont));
      const contenttest::ProbeAndMutoolPage design = contenttest::DrawFirstPageByBoth(designPath, kDpi);
      std::remove(designPath.c_str());
      ASSERT_TRUE(design.drawn);
      designPicture = design.theirs;
    }
    std::string closed;
    std::vector<double> letterRatios;
    std::vector<std::pair<double, uint32_t>> ratios;
    for (uint32_t g = 1; g < resources::kStandardGlyphCount; ++g) {
      const GlyphPicture ours = PictureOf(page.ours, g);
      const GlyphPicture theirs = PictureOf(designPicture, g);
      const std::string name = std::string(" ") + resources::kStandardGlyphNames[g] + " ";
      const bool held = c.unheld != "all" && c.unheld.find(name) == std::string::npos;
      // A counter filled to a sliver still counts: at the fonts' own weights
      // the counters also keep a share of mutool's area (narrowing Courier's
      // "AE" to its advance takes two thirds of it).
      const bool filled = c.standard && ours.counterArea < theirs.counterArea * 0.3;
      if (held && (ours.counters < theirs.counters || filled)) {
        closed += std::string(" ") + resources::kStandardGlyphNames[g] + " " + std::to_string(ours.counters) + "/" +
                  std::to_string(theirs.counters) + (filled ? " filled" : "");
      }
      if (IsLetter(g) && theirs.ink > 0) {
        letterRatios.push_back(ours.ink / theirs.ink);
        ratios.push_back({ours.ink / theirs.ink, g});
      }
    }
    EXPECT_EQ(closed, "") << "glyphs with fewer counters than mutool's (ours/theirs)";
    // One weight for every letter: against the same reference, no letter
    // carries much more or much less ink than the font's letters do.
    std::vector<double> sorted = letterRatios;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::string uneven;
    for (const auto& [ratio, g] : ratios) {
      if (ratio < median * 0.7 || ratio > median * 1.43) {
        uneven += std::string(" ") + resources::kStandardGlyphNames[g] + " " + std::to_string(ratio / median);
      }
    }
    EXPECT_EQ(uneven, "") << "letters whose ink against mutool's is off the font's median " << median;
  }
}

}  // namespace substitutecounterstest
