// Text whose glyphs come by the less common roads, rendered by the probe
// as the viewer renders pages: encoding CMaps written with bfchar and
// bfrange, a TrueType font under MacExpertEncoding, a CID font program
// packed beside the program, and text in a device font used as a clip.
// mutool's rendering of the same page, or FreeType's glyph, is the
// reference.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/FontEngine.h"
#include "platform/Gdi.h"
#include "tests/content/PageImages.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/SmallPdfFile.h"

namespace {

using testsupport::StreamBody;

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder of its own for one test's files, removed at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/folvane-textroads-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A page of `width` x `height` points showing `content` with font F1
// (object 5; `fontObjects` are objects 5, 6, ...).
std::string TextPage(int width, int height, const std::string& content, const std::vector<std::string>& fontObjects) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      StreamBody("", content),
  };
  objects.insert(objects.end(), fontObjects.begin(), fontObjects.end());
  return testsupport::SmallPdfFile(objects);
}

// The page rendered at 72 dpi by `probe` (ours) or by mutool.
bool RenderOurs(const std::string& probe, const std::filesystem::path& pdf, pageimages::RgbImage& image,
                std::string& output) {
  const std::string png = pdf.string() + ".ours.png";
  const pdftest::ProbeResult result =
      pdftest::RunCommand("'" + probe + "' render '" + pdf.string() + "' 1 --dpi 72 -o '" + png + "' 2>&1");
  output = result.out;
  return result.status == 0 && pageimages::ReadPng(png, image);
}

bool RenderMutool(const std::filesystem::path& pdf, pageimages::RgbImage& image) {
  const std::string png = pdf.string() + ".mutool.png";
  pdftest::RunCommand("mutool draw -q -r 72 -c rgb -o '" + png + "' '" + pdf.string() + "' 1 2>/dev/null");
  return pageimages::ReadPng(png, image);
}

std::string OurProbe() { return std::string(FOLVANE_BINARY_DIR) + "/tools/probe"; }

// Ink of an image: the sum over its pixels of how far the red channel
// fell from white (text and fills here are black or blue).
double Ink(const pageimages::RgbImage& image) {
  double ink = 0;
  for (size_t i = 0; i < image.pixels.size(); i += 3) ink += (255 - image.pixels[i]) / 255.0;
  return ink;
}

class TextRoadsRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (pdftest::kSanitizerBuild) GTEST_SKIP() << "reference comparison: normal build only";
    if (!HaveTool("mutool")) {
      if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
      GTEST_SKIP() << "no mutool";
    }
    ASSERT_FALSE(folder_.Path().empty());
  }

  // Our rendering of `ours` against mutool's of `reference`: the PSNR
  // after the blur, and the ink of both (a page that lost its text keeps
  // a high PSNR on white paper, but not its ink).
  void ExpectLikeMutool(const std::string& name, const std::string& ours, const std::string& reference,
                        const std::string& probe = OurProbe()) {
    SCOPED_TRACE(name);
    const std::filesystem::path oursPdf = folder_.Path() / (name + ".pdf");
    const std::filesystem::path referencePdf = folder_.Path() / (name + "-reference.pdf");
    std::ofstream(oursPdf, std::ios::binary) << ours;
    std::ofstream(referencePdf, std::ios::binary) << reference;
    pageimages::RgbImage got, want;
    std::string output;
    ASSERT_TRUE(RenderOurs(probe, oursPdf, got, output)) << output;
    ASSERT_TRUE(RenderMutool(referencePdf, want));
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_GT(Ink(want), 200.0) << "the reference shows the text";
    EXPECT_NEAR(Ink(got), Ink(want), Ink(want) * 0.15) << output;
    EXPECT_GT(pageimages::Psnr(got, want), 24.0) << output;
  }

  ScratchFolder folder_;
};

std::string NimbusSansPath() { return std::string(fonttest::kUrwOpenTypeDir) + "/NimbusSans-Regular.otf"; }

// A Type 0 font over an OpenType (CFF) descendant, by CID, with encoding
// `encoding` (object 9 when a stream) and, when `embedded`, the program in
// the descriptor.
std::vector<std::string> CidFontObjects(const std::string& baseFont, const std::string& encoding, bool embedded) {
  return {"<< /Type /Font /Subtype /Type0 /BaseFont /" + baseFont + " /Encoding " + encoding +
              " /DescendantFonts [6 0 R] >>",
          "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + baseFont +
              " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600"
              " /FontDescriptor 7 0 R >>",
          "<< /Type /FontDescriptor /FontName /" + baseFont +
              " /Flags 32 /FontBBox [-200 -300 1100 1000] /ItalicAngle 0 /Ascent 900 /Descent -250"
              " /CapHeight 700 /StemV 80" +
              (embedded ? " /FontFile3 8 0 R" : "") + " >>",
          embedded ? StreamBody("/Subtype /OpenType", FileBytes(NimbusSansPath())) : "null"};
}

// Encoding CMaps that give their CIDs as bf destinations (one hex string
// per code, or a string advanced along a range) draw those CIDs.
TEST_F(TextRoadsRenderTest, EncodingCMapsWithBfDestinationsDrawTheirCids) {
  ASSERT_TRUE(std::filesystem::exists(NimbusSansPath()));
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
      "/CMapName /Test-Bf-H def /CMapType 1 def\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "3 beginbfchar <41> <0022> <42> <0023> <43> <0024> endbfchar\n"
      "2 beginbfrange <61> <66> <0042> <30> <39> <0011> endbfrange\n"
      "1 begincidrange <20> <20> 1 endcidrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  std::vector<std::string> objects = CidFontObjects("NimbusSans-Regular", "9 0 R", true);
  objects.push_back(StreamBody("/Type /CMap /CMapName /Test-Bf-H", cmap));
  const std::string page = TextPage(300, 60, "BT /F1 24 Tf 10 20 Td (ABC abcdef 0123) Tj ET", objects);
  ExpectLikeMutool("bf-cmap", page, page);
}

// A TrueType font under MacExpertEncoding whose only character map is by
// Unicode finds its codes through the expert set's characters: code 72 is
// the fraction one half, not the letter H.
TEST_F(TextRoadsRenderTest, MacExpertCodesFindTheirExpertCharacters) {
  const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(path)) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "fonts-dejavu-core is missing";
    GTEST_SKIP() << "no DejaVu Sans";
  }
  std::string program = FileBytes(path);
  // Turn its Macintosh Roman map (platform 1, encoding 0) into Macintosh
  // Japanese, which neither renderer reads: the Windows Unicode map is
  // the one left to use.
  const auto u16 = [&](size_t at) { return size_t{uint8_t(program[at])} << 8 | uint8_t(program[at + 1]); };
  const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  size_t cmap = 0;
  for (size_t i = 0; i < u16(4); ++i) {
    if (program.compare(12 + 16 * i, 4, "cmap") == 0) cmap = u32(12 + 16 * i + 8);
  }
  ASSERT_NE(cmap, 0u);
  bool turned = false;
  for (size_t i = 0; i < u16(cmap + 2); ++i) {
    const size_t record = cmap + 4 + 8 * i;
    if (u16(record) == 1 && u16(record + 2) == 0) {
      program[record + 3] = 1;
      turned = true;
    }
  }
  ASSERT_TRUE(turned);
  std::string widths;
  for (int code = 32; code <= 126; ++code) widths += " 700";
  const std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /MacExpertEncoding /FirstChar 32"
      " /LastChar 126 /Widths [" + widths + "] /FontDescriptor 6 0 R >>",
      "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0"
      " /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
      StreamBody("/Length1 " + std::to_string(program.size()), program)};
  // One quarter to two thirds, then the ff to ffl ligatures.
  const std::string page = TextPage(300, 60, "BT /F1 20 Tf 10 20 Td (GHIJKLMNO VWXYZ) Tj ET", objects);
  ExpectLikeMutool("mac-expert", page, page);
}

// The decoded length a font file states ("Length1") is only a hint for
// reading the program: right, wrong, of another type, or a reference to an
// object that cannot be read, the program draws the same.
TEST_F(TextRoadsRenderTest, EmbeddedProgramsDrawWhateverLengthTheyState) {
  const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(path)) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "fonts-dejavu-core is missing";
    GTEST_SKIP() << "no DejaVu Sans";
  }
  const std::string program = FileBytes(path);
  const struct {
    const char* name;
    std::string entry;
  } cases[] = {
      {"too small", "/Length1 100"},
      {"too large", "/Length1 2000000"},
      {"a real", "/Length1 1.5"},
      {"a reference past the cross-reference table", "/Length1 99 0 R"},
  };
  std::string widths;
  for (int code = 32; code <= 126; ++code) widths += " 600";
  for (const auto& c : cases) {
    const std::vector<std::string> objects = {
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding /FirstChar 32"
        " /LastChar 126 /Widths [" + widths + "] /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] /ItalicAngle 0"
        " /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
        StreamBody(c.entry, program)};
    const std::string page = TextPage(300, 60, "BT /F1 24 Tf 10 20 Td (Length hints) Tj ET", objects);
    SCOPED_TRACE(c.name);
    ExpectLikeMutool("length1-" + std::to_string(&c - cases), page, page);
  }
}

// A CID font file packed (deflated in a zlib wrapper) as "otf.zz" in the
// Resources\CIDFont folder beside the program stands in for the program
// the document leaves out, as the embedded program draws for mutool.
TEST_F(TextRoadsRenderTest, PackedCidFontFileBesideTheProgramDraws) {
  ASSERT_TRUE(std::filesystem::exists(NimbusSansPath()));
  // The probe as the program, in a folder of its own with the font beside it.
  const std::filesystem::path programFolder = folder_.Path() / "program";
  const std::filesystem::path fontFolder = programFolder / "Resources" / "CIDFont";
  std::filesystem::create_directories(fontFolder);
  const std::filesystem::path probe = programFolder / "probe";
  std::error_code linkFailure;
  std::filesystem::create_hard_link(OurProbe(), probe, linkFailure);
  if (linkFailure) std::filesystem::copy_file(OurProbe(), probe);
  const std::string plain = FileBytes(NimbusSansPath());
  std::string packed(compressBound(plain.size()), '\0');
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(plain.data()), plain.size(), 9),
            Z_OK);
  packed.resize(packedSize);
  std::ofstream(fontFolder / "Packed-Sans.otf.zz", std::ios::binary) << packed;

  const std::string content = "BT /F1 24 Tf 10 20 Td <0022002300240011001200130014> Tj ET";
  ExpectLikeMutool("packed-cid-font", TextPage(300, 60, content, CidFontObjects("Packed-Sans", "/Identity-H", false)),
                   TextPage(300, 60, content, CidFontObjects("Packed-Sans", "/Identity-H", true)), probe.string());
}

// Text in a device font shown with a clipping render mode clips what
// follows to its glyphs: a blue fill over the whole page after it paints
// the glyph's ink as FreeType draws the device's font, and nothing beside it.
TEST_F(TextRoadsRenderTest, DeviceFontTextClips) {
  constexpr int kSize = 60, kOriginX = 20, kBaseline = 80;  // device pixels at 72 dpi
  platform::LOGFONTW request{};
  request.lfHeight = -kSize;
  request.lfCharSet = 128;  // the Japanese character set
  const std::u16string face = u"MS Gothic";
  std::copy(face.begin(), face.end(), request.lfFaceName);
  const auto matched = platform::FontEngine::Get().Open(request, 96);
  if (matched == nullptr || !matched->HasGlyph(U'\u3042')) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "no Japanese font installed (fonts-noto-cjk)";
    GTEST_SKIP() << "no Japanese font installed";
  }
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face ftFace = fonttest::OpenJapaneseFace(library, matched->file());
  ASSERT_NE(ftFace, nullptr);
  FT_Set_Pixel_Sizes(ftFace, 0, kSize);
  ASSERT_EQ(FT_Load_Char(ftFace, 0x3042, FT_LOAD_RENDER), 0);
  const FT_Bitmap& bitmap = ftFace->glyph->bitmap;
  double reference = 0;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    for (unsigned column = 0; column < bitmap.width; ++column) reference += bitmap.buffer[row * bitmap.pitch + column] / 255.0;
  }
  // FreeType's ink box on the page, a pixel wider on every side.
  const int left = kOriginX + ftFace->glyph->bitmap_left - 1, top = kBaseline - ftFace->glyph->bitmap_top - 1;
  const int right = left + static_cast<int>(bitmap.width) + 2, bottom = top + static_cast<int>(bitmap.rows) + 2;
  FT_Done_Face(ftFace);
  FT_Done_FreeType(library);

  // Hiragana a is CID 843 of the Japan1 collection.
  const std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light /CIDSystemInfo << /Registry (Adobe)"
      " /Ordering (Japan1) /Supplement 2 >> /FontDescriptor << /Type /FontDescriptor /FontName /Ryumin-Light"
      " /Flags 4 >> >>"};
  const std::string content = "BT /F1 " + std::to_string(kSize) + " Tf 7 Tr " + std::to_string(kOriginX) + " " +
                              std::to_string(100 - kBaseline) + " Td <034B> Tj ET 0 0 1 rg 0 0 100 100 re f";
  const std::filesystem::path pdf = folder_.Path() / "device-clip.pdf";
  std::ofstream(pdf, std::ios::binary) << TextPage(100, 100, content, objects);
  pageimages::RgbImage got;
  std::string output;
  ASSERT_TRUE(RenderOurs(OurProbe(), pdf, got, output)) << output;
  double inside = 0, outside = 0;
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const double ink = (255 - got.pixels[(size_t(y) * got.width + x) * 3]) / 255.0;
      (x >= left && x < right && y >= top && y < bottom ? inside : outside) += ink;
    }
  }
  EXPECT_EQ(outside, 0.0) << output;
  EXPECT_NEAR(inside, reference, reference * 0.05) << output;
}


// Ink of the rows [top, bottom) of an image.
double InkOfRows(const pageimages::RgbImage& image, int top, int bottom) {
  pageimages::RgbImage rows;
  rows.width = image.width;
  rows.height = bottom - top;
  rows.pixels.assign(image.pixels.begin() + size_t(top) * image.width * 3,
                     image.pixels.begin() + size_t(bottom) * image.width * 3);
  return Ink(rows);
}

// Encoding CMaps that need megabytes of tree: a four-byte code space and
// one range over 23 x 65,536 codes (5,912 nodes, about 6.1 MB). The
// character maps of a document hold together at most their share of the
// 10 MiB budget: a second such map while the first is in use is refused
// (code 0) and the page goes on without its font; a map of a font no page
// uses any more is purged to make room. Before, the second map took the
// context to its hard limit.
TEST_F(TextRoadsRenderTest, HostileEncodingCMapsKeepToTheirShareOfTheBudget) {
  ASSERT_TRUE(std::filesystem::exists(NimbusSansPath()));
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
      "1 begincidrange <00000000> <0016FFFF> 0 endcidrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  // Objects: 1 catalog, 2 pages, 3-4 and 5-6 two pages and their contents,
  // 7 Helvetica, then per hostile font (at 8 + 3i) the Type 0 font, its
  // CMap and its descendant, sharing one descriptor and program at 14-15.
  struct Case {
    const char* name;
    std::vector<std::string> pages;  // content of each page
    bool refused;                    // a map is refused with code 0
  } cases[] = {
      {"one map", {"BT /H 20 Tf 10 10 Td (Text goes on) Tj /F0 30 Tf 10 50 Td <0000002400000025> Tj ET"}, false},
      {"two maps in use at once",
       {"BT /H 20 Tf 10 10 Td (Text goes on) Tj /F0 30 Tf 10 50 Td <0000002400000025> Tj"
        " /F1 30 Tf 80 0 Td <0000002600000027> Tj ET"},
       true},
      {"a map per page",
       {"BT /H 20 Tf 10 10 Td (Text goes on) Tj /F0 30 Tf 10 50 Td <0000002400000025> Tj ET",
        "BT /H 20 Tf 10 10 Td (Text goes on) Tj /F1 30 Tf 10 50 Td <0000002600000027> Tj ET"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fonts = "/H 7 0 R /F0 8 0 R /F1 11 0 R";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (size_t p = 0; p < 2; ++p) {
      const std::string& content = c.pages[std::min(p, c.pages.size() - 1)];
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                        std::to_string(4 + 2 * p) + " 0 R /Resources << /Font << " + fonts + " >> >> >>");
      objects.push_back(StreamBody("", content));
      if (p < c.pages.size()) kids += std::to_string(3 + 2 * p) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(c.pages.size()) + " >>";
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < 2; ++i) {
      const std::string base = std::to_string(8 + 3 * i);
      objects.push_back("<< /Type /Font /Subtype /Type0 /BaseFont /NimbusSans-Regular /Encoding " +
                        std::to_string(9 + 3 * i) + " 0 R /DescendantFonts [" + std::to_string(10 + 3 * i) +
                        " 0 R] >>");
      objects.push_back(StreamBody("/Type /CMap", cmap));
      objects.push_back("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /NimbusSans-Regular"
                        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600"
                        " /FontDescriptor 14 0 R >>");
    }
    objects.push_back(
        "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-200 -300 1100 1000]"
        " /ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /FontFile3 15 0 R >>");
    objects.push_back(StreamBody("/Subtype /OpenType", FileBytes(NimbusSansPath())));
    const std::filesystem::path pdf = folder_.Path() / "hostile-cmaps.pdf";
    std::ofstream(pdf, std::ios::binary) << testsupport::SmallPdfFile(objects);

    const pdftest::ProbeResult result = pdftest::RunCommand("'" + OurProbe() + "' render '" + pdf.string() +
                                                            "' all --dpi 72 --stats -o '" +
                                                            folder_.Path().string() + "' 2>&1");
    // A refused map leaves its text undrawn for want of memory: the probe
    // says the page is incomplete and ends non-zero.
    ASSERT_EQ(result.status != 0, c.refused) << result.out;
    const size_t at = result.out.find("peak memory: ");
    ASSERT_NE(at, std::string::npos) << result.out;
    const uint64_t peak = std::strtoull(result.out.c_str() + at + 13, nullptr, 10);
    // What the maps may hold (three fifths of 10 MiB) and a page's own
    // needs, well under the hard limit that the second map reached before.
    EXPECT_LT(peak, uint64_t{8} << 20) << result.out;
    EXPECT_EQ(result.out.find("runtime 0") != std::string::npos, c.refused) << result.out;

    // Each page against mutool's: the text in the standard font is always
    // drawn; the hostile fonts' glyphs too unless one was refused.
    const std::string png = (folder_.Path() / "mutool-%d.png").string();
    pdftest::RunCommand("mutool draw -q -r 72 -c rgb -o '" + png + "' '" + pdf.string() + "' 2>/dev/null");
    for (size_t p = 1; p <= c.pages.size(); ++p) {
      pageimages::RgbImage got, want;
      ASSERT_TRUE(pageimages::ReadPng((folder_.Path() / ("hostile-cmaps-" + std::to_string(p) + ".png")).string(), got));
      ASSERT_TRUE(pageimages::ReadPng((folder_.Path() / ("mutool-" + std::to_string(p) + ".png")).string(), want));
      ASSERT_EQ(got.height, want.height);
      const double wantText = InkOfRows(want, 60, 100), gotText = InkOfRows(got, 60, 100);
      EXPECT_GT(wantText, 50.0);
      EXPECT_NEAR(gotText, wantText, wantText * 0.15) << "page " << p;
      const double wantGlyphs = InkOfRows(want, 0, 60), gotGlyphs = InkOfRows(got, 0, 60);
      EXPECT_GT(wantGlyphs, 50.0);
      if (c.refused) {
        EXPECT_LT(gotGlyphs, wantGlyphs * 0.75) << "page " << p;
      } else {
        EXPECT_NEAR(gotGlyphs, wantGlyphs, wantGlyphs * 0.15) << "page " << p;
      }
    }
  }
}


// A form whose Resources dictionary is empty (form field appearances are
// written so) selecting a font by a standard name draws with that standard
// face: like mutool's drawing of the same form with the font declared
// (mutool itself draws the missing name with one fallback face whatever
// the name). Any other missing name still draws nothing and is reported.
TEST_F(TextRoadsRenderTest, AStandardFontNameMissingFromTheResourcesDrawsWithItsFace) {
  const auto formPage = [](const std::string& fontName, const std::string& resources) {
    return testsupport::SmallPdfFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 60] /Contents 4 0 R"
        " /Resources << /XObject << /Fm 5 0 R >> >> >>",
        StreamBody("", "q /Fm Do Q"),
        StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 300 60] /Resources << " + resources + " >>",
                   "BT /" + fontName + " 24 Tf 10 20 Td (Several Jobs) Tj ET"),
    });
  };
  for (const char* name : {"Helvetica", "Times-Bold", "Helvetica-Oblique", "Arial"}) {
    const std::string declared =
        std::string("/Font << /") + name + " << /Type /Font /Subtype /Type1 /BaseFont /" + name + " >> >>";
    ExpectLikeMutool(std::string("missing-") + name, formPage(name, ""), formPage(name, declared));
  }

  const std::filesystem::path pdf = folder_.Path() / "missing-other.pdf";
  std::ofstream(pdf, std::ios::binary) << formPage("F9", "");
  pageimages::RgbImage got;
  std::string output;
  ASSERT_TRUE(RenderOurs(OurProbe(), pdf, got, output)) << output;
  EXPECT_NE(output.find("text in a font that cannot be drawn (0, 2, 1)"), std::string::npos) << output;
  EXPECT_LT(Ink(got), 1.0);
}

// Simple fonts with no program that say nothing of their face (no
// descriptor, or one without Flags) draw with the standard face their
// name suggests, by default the serif one, as mutool draws them: they drew
// nothing before.
TEST_F(TextRoadsRenderTest, FontsWithoutADescriptorDrawWithAStandardFace) {
  std::string widths;
  for (int code = 32; code <= 126; ++code) widths += code == 32 ? "250 " : "520 ";
  const struct {
    const char* name;
    std::string font;
  } cases[] = {
      {"type 1, no widths", "<< /Type /Font /Subtype /Type1 /BaseFont /Monaco >>"},
      {"truetype, no widths", "<< /Type /Font /Subtype /TrueType /BaseFont /Tahoma /FirstChar 32 /LastChar 255 >>"},
      {"truetype with widths",
       "<< /Type /Font /Subtype /TrueType /BaseFont /AGVOXM+GoNotoCurrent-Regular /Encoding /WinAnsiEncoding"
       " /FirstChar 32 /LastChar 126 /Widths [" + widths + "] >>"},
      {"standard name, descriptor without flags",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /Type /FontDescriptor >> >>"},
  };
  for (const auto& c : cases) {
    const std::string page = TextPage(300, 60, "BT /F1 24 Tf 10 20 Td (Hello world!) Tj ET", {c.font});
    ExpectLikeMutool(c.name, page, page);
  }
}

// Slips of producers that left a font's text undrawn, each from a corpus
// file: a BaseFont written as a string of UTF-16 text over an embedded
// program, and a composite font whose embedded program cannot be read
// (its compressed data is broken) but whose ToUnicode map says what each
// code shows, which the descriptor's substitute face then draws.
TEST_F(TextRoadsRenderTest, FontsWithProducerSlipsStillDraw) {
  ASSERT_TRUE(std::filesystem::exists(NimbusSansPath()));
  const std::string utf16Name = "<feff004e0069006d00620075007300530061006e0073>";
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "1 beginbfrange <0041> <005A> <0041> endbfrange\n"
      "1 beginbfrange <0061> <007A> <0061> endbfrange\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  std::string widths;
  for (int code = 32; code <= 126; ++code) widths += "600 ";
  std::string brokenFlate = "\x78\x01";
  for (int i = 0; i < 64; ++i) brokenFlate += static_cast<char>(0xED - i);
  // The reference of the composite case is the same text in Helvetica,
  // whose widths its W array gives: mutool's own fallback for an
  // unreadable program draws other letter shapes, while the descriptor
  // here asks for a plain sans face.
  const std::vector<std::string> helvetica = {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  const struct {
    const char* name;
    std::vector<std::string> font;
    std::string text;
    bool helveticaReference;
  } cases[] = {
      {"BaseFont as a string",
       {"<< /Type /Font /Subtype /Type1 /BaseFont " + utf16Name + " /FontDescriptor 6 0 R"
        " /FirstChar 32 /LastChar 126 /Widths [" + widths + "] >>",
        "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-200 -300 1100 1000]"
        " /ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 /StemV 80 /FontFile3 7 0 R >>",
        StreamBody("/Subtype /OpenType", FileBytes(NimbusSansPath()))},
       "(Hello world)", false},
      {"unreadable composite program with ToUnicode",
       {"<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H"
        " /DescendantFonts [6 0 R] /ToUnicode 9 0 R >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /CIDSystemInfo"
        " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 /FontDescriptor 7 0 R"
        " /W [32 [278] 72 [722] 100 [556 556] 108 [222] 111 [556] 114 [333] 119 [722]] >>",
        "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-600 -400 2800 1100]"
        " /ItalicAngle 0 /Ascent 1069 /Descent -293 /CapHeight 714 /StemV 80 /FontFile2 8 0 R >>",
        StreamBody("/Filter /FlateDecode", brokenFlate), StreamBody("", toUnicode)},
       "<00480065006C006C006F00200077006F0072006C0064>", true},
  };
  for (const auto& c : cases) {
    const std::string page = TextPage(300, 60, "BT /F1 24 Tf 10 20 Td " + c.text + " Tj ET", c.font);
    const std::string reference =
        c.helveticaReference ? TextPage(300, 60, "BT /F1 24 Tf 10 20 Td (Hello world) Tj ET", helvetica) : page;
    ExpectLikeMutool(c.name, page, reference);
  }
}

}  // namespace
