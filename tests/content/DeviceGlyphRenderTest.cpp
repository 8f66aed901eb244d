// Letters drawn by the device's font: those a substitute face lacks
// (Czech, Hungarian, Cyrillic) and the whole text of a CJK font that is
// not embedded. They drew at the regular weight inside bold words, and in
// the stroke render modes they drew nothing. Held against mutool and
// pdftoppm, whose faces differ from ours: the measure is ink, not pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/content/MutoolPage.h"
#include "tests/content/ProbeAndMutoolPages.h"
#include "tests/content/PageImages.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/text/ProbeTextSupport.h"

namespace deviceglyphtest {

std::string OnePage(const std::string& content, const std::string& font, int width) {
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) +
                     " 60] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>")
      .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream")
      .Object(5, font)
      .ClassicTable("/Root 1 0 R");
  return writer.Text();
}

// A simple font that is not embedded, its codes 128-133 naming letters
// outside the substitute's glyph set: r caron, c caron, e caron, o double
// acute, Cyrillic A and be.
std::string LatinFont(const std::string& name, int flags, int stemV) {
  std::string widths;
  for (int c = 32; c <= 133; ++c) widths += c == 32 ? " 278" : " 556";
  return "<< /Type /Font /Subtype /TrueType /BaseFont /" + name + " /FirstChar 32 /LastChar 133 /Widths [" + widths +
         "] /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [128 /rcaron /ccaron /ecaron"
         " /ohungarumlaut /afii10017 /afii10066] >> /FontDescriptor << /Type /FontDescriptor /FontName /" +
         name + " /Flags " + std::to_string(flags) +
         " /ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV " + std::to_string(stemV) +
         " /FontBBox [-665 -325 2000 1006] >> >>";
}

// A Japanese font that is not embedded: the device draws all of it.
std::string JapaneseFont() {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /KozGoPro-Medium /Encoding /UniJIS-UCS2-H /DescendantFonts [<< "
         "/Type /Font /Subtype /CIDFontType0 /BaseFont /KozGoPro-Medium /CIDSystemInfo << /Registry (Adobe) "
         "/Ordering (Japan1) /Supplement 4 >> /DW 1000 /FontDescriptor << /Type /FontDescriptor /FontName "
         "/KozGoPro-Medium /Flags 4 /ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 "
         "/FontBBox [0 -120 1000 880] >> >>] >>";
}

struct Pictures {
  pageimages::RgbImage ours;
  std::vector<std::pair<const char*, pageimages::RgbImage>> peers;
};

// The page drawn by the probe and by both peers at 72 dpi.
Pictures DrawByAll(const std::string& bytes, std::string& said) {
  Pictures pictures;
  const std::string path = texttest::WriteTempPdf("device_glyphs", bytes);
  pdftest::ProbeResult render;
  EXPECT_TRUE(contenttest::DrawFirstPageByProbe(path, 72, pictures.ours, render)) << render.out;
  said = render.out;
  EXPECT_EQ(render.status, 0) << render.out;
  std::remove(path.c_str());
  for (const auto& [peer, picture] : {std::pair{"mutool", contenttest::MutoolPage(bytes)},
                                      std::pair{"pdftoppm", contenttest::PdftoppmPage(bytes)}}) {
    EXPECT_TRUE(picture.has_value()) << peer;
    if (picture.has_value()) pictures.peers.push_back({peer, *picture});
  }
  return pictures;
}

bool HavePeers() { return contenttest::HaveMutool() && !pdftest::RunCommand("pdftoppm -v 2>&1").out.empty(); }

TEST(DeviceGlyphRenderTest, LettersTheSubstituteLacksKeepTheWordsWeight) {
  if (!HavePeers()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool or pdftoppm is missing";
    GTEST_SKIP() << "mutool or pdftoppm is missing";
  }
  struct Case {
    const char* name;
    int flags;
    int stemV;
  } cases[] = {
      {"Arial", 32, 80},        // regular: the measure's base
      {"Arial,Bold", 32, 80},   // bold by its name
      {"Heading", 32, 150},     // bold by its stem: the substitute draws it bold
      {"Heading", 32, 120},     // a stem the substitute draws hardly heavier
  };
  // Per case and peer: our ink over the peer's, for the device's letters
  // alone and for the substitute's alone. The faces differ from the
  // peers' (the device's regular letters carry more ink than theirs), so
  // each is taken relative to the regular font's: how much heavier our
  // letters turn than the peer's do. A word keeps its weight when the
  // device's letters turn as much heavier as the substitute's.
  double device[4][2] = {};
  double substitute[4][2] = {};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(std::string(c.name) + " StemV " + std::to_string(c.stemV));
    const std::string font = LatinFont(c.name, c.flags, c.stemV);
    std::string said;
    const Pictures letters =
        DrawByAll(OnePage("BT /F1 30 Tf 10 20 Td (\\200\\201\\202\\203\\204\\205 \\200\\201\\202\\203) Tj ET", font, 300),
                  said);
    const Pictures latin = DrawByAll(OnePage("BT /F1 30 Tf 10 20 Td (Ptetey Tyee) Tj ET", font, 300), said);
    ASSERT_EQ(letters.peers.size(), 2u);
    ASSERT_EQ(latin.peers.size(), 2u);
    for (size_t p = 0; p < 2; ++p) {
      device[k][p] = pageimages::InkOf(letters.ours) / pageimages::InkOf(letters.peers[p].second);
      substitute[k][p] = pageimages::InkOf(latin.ours) / pageimages::InkOf(latin.peers[p].second);
    }
  }
  for (size_t k = 1; k < std::size(cases); ++k) {
    for (size_t p = 0; p < 2; ++p) {
      SCOPED_TRACE(std::string(cases[k].name) + " StemV " + std::to_string(cases[k].stemV) + (p == 0 ? " mutool" : " pdftoppm"));
      const double deviceHeavier = device[k][p] / device[0][p];
      const double substituteHeavier = substitute[k][p] / substitute[0][p];
      EXPECT_GE(deviceHeavier / substituteHeavier, 0.82) << deviceHeavier << " against " << substituteHeavier;
      EXPECT_LE(deviceHeavier / substituteHeavier, 1.22) << deviceHeavier << " against " << substituteHeavier;
    }
  }
}

TEST(DeviceGlyphRenderTest, StrokedDeviceTextShowsInTheStrokeColour) {
  if (!HavePeers()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool or pdftoppm is missing";
    GTEST_SKIP() << "mutool or pdftoppm is missing";
  }
  // Red fill, blue stroke: the stroke modes must show blue ink.
  for (const char* mode : {"1", "2", "5"}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    std::string said;
    const Pictures pictures =
        DrawByAll(OnePage(std::string("BT 1 0 0 rg 0 0 1 RG ") + mode +
                              " Tr /F1 30 Tf 10 20 Td <65E5672C8A9E65E5672C8A9E> Tj ET",
                          JapaneseFont(), 220),
                  said);
    // Ink in the red channel: blue (and black) text has it, red text not.
    auto blueInk = [](const pageimages::RgbImage& image) {
      double ink = 0;
      for (size_t i = 0; i + 2 < image.pixels.size(); i += 3) ink += 255 - image.pixels[i];
      return ink;
    };
    for (const auto& [peer, theirs] : pictures.peers) {
      SCOPED_TRACE(peer);
      const double ratio = blueInk(pictures.ours) / blueInk(theirs);
      // Outlines carry less ink than the filled shapes we draw for them.
      EXPECT_GE(ratio, 0.5);
      EXPECT_LE(ratio, 5.0);
    }
  }
}

// The first column of each run of columns holding ink (darker than middle
// grey): where each of a line's spaced letters begins.
std::vector<int> InkRunStarts(const pageimages::RgbImage& image) {
  std::vector<int> starts;
  bool inRun = false;
  for (int x = 0; x < image.width; ++x) {
    bool ink = false;
    for (int y = 0; y < image.height && !ink; ++y) {
      const size_t at = (static_cast<size_t>(y) * image.width + x) * 3;
      ink = image.pixels[at] + image.pixels[at + 1] + image.pixels[at + 2] < 3 * 128;
    }
    if (ink && !inRun) starts.push_back(x);
    inRun = ink;
  }
  return starts;
}

// A Helvetica with no descriptor, its codes 128-133 naming letters the
// substitute lacks (as LatinFont's), with or without its own widths.
std::string DescriptorlessHelvetica(bool withWidths) {
  std::string font =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /BaseEncoding"
      " /WinAnsiEncoding /Differences [128 /rcaron /ccaron /ecaron /ohungarumlaut /afii10017 /afii10066] >>";
  if (withWidths) {
    font += " /FirstChar 32 /LastChar 133 /Widths [";
    for (int c = 32; c <= 133; ++c) font += c == 32 ? " 278" : c >= 128 ? " 700" : " 556";
    font += "]";
  }
  return font + " >>";
}

TEST(DeviceGlyphRenderTest, StandardFontWithoutDescriptorAdvancesTheDevicesLetters) {
  if (!HavePeers() || std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool, pdftoppm or pdftotext is missing";
    GTEST_SKIP() << "mutool, pdftoppm or pdftotext is missing";
  }
  // With Widths every letter goes where they say. Without, the standard
  // face's widths place the accented letters; both peers agree on those,
  // not on Cyrillic ones, which are left out there.
  struct Case {
    bool withWidths;
    const char* text;
  } cases[] = {
      {true, "(A \\200 B \\201 C \\202 D \\203 E \\204 F \\205 G)"},
      {false, "(A \\200 B \\201 C \\202 D \\203 E)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.withWidths ? "with Widths" : "without Widths");
    const std::string bytes =
        OnePage(std::string("BT /F1 24 Tf 10 20 Td ") + c.text + " Tj ET", DescriptorlessHelvetica(c.withWidths), 440);
    std::string said;
    const Pictures pictures = DrawByAll(bytes, said);
    const std::vector<int> ours = InkRunStarts(pictures.ours);
    for (const auto& [peer, theirs] : pictures.peers) {
      SCOPED_TRACE(peer);
      const std::vector<int> starts = InkRunStarts(theirs);
      // Each letter begins where the peer's does, give or take the faces'
      // side bearings; one drawn on the one before merges their runs.
      EXPECT_EQ(ours.size(), starts.size()) << ::testing::PrintToString(ours) << " against "
                                            << ::testing::PrintToString(starts);
      for (size_t k = 0; k < std::min(ours.size(), starts.size()); ++k) {
        EXPECT_NEAR(ours[k], starts[k], 3) << "letter " << k;
      }
    }
    // The text's words begin where pdftotext puts them: at the advances
    // the probe gives each glyph.
    const std::string path = texttest::WriteTempPdf("device_glyph_advances", bytes);
    const pdftest::ProbeResult glyphs = pdftest::RunProbe("glyphs '" + path + "' 1");
    const std::string boxes = pdftest::RunCommand("pdftotext -bbox '" + path + "' - 2>/dev/null").out;
    std::remove(path.c_str());
    std::vector<double> wordStarts{10};
    double x = 10;
    std::istringstream lines(glyphs.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string object, generation, font, code, name;
      double width = 0;
      if (!(fields >> object >> generation >> font >> code >> name >> width)) continue;
      x += 24 * width / 1000;
      if (code == "32") wordStarts.push_back(x);
    }
    std::vector<double> theirStarts;
    const std::regex xMin("<word xMin=\"([0-9.]+)\"");
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), xMin); it != std::sregex_iterator(); ++it) {
      theirStarts.push_back(std::stod((*it)[1]));
    }
    EXPECT_EQ(wordStarts.size(), theirStarts.size()) << glyphs.out << boxes;
    for (size_t k = 0; k < std::min(wordStarts.size(), theirStarts.size()); ++k) {
      EXPECT_NEAR(wordStarts[k], theirStarts[k], 0.5) << "word " << k;
    }
  }
}

}  // namespace deviceglyphtest
