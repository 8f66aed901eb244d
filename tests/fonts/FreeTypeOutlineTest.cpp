// Outlines of every glyph of the 35 base faces, as Type 1 and as
// OpenType-CFF, against FreeType's unhinted outlines at 10, 25 and 100
// pixels per em: the same contours with the same points in the same
// order, each within 2/64 pixel, glyphs matched by name.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fonts/Type1Font.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/fonts/Type1Builder.h"

namespace {

using fonttest::OutlinePoint;

// One face file stem, and whether to read its OpenType-CFF file rather than its Type 1 file.
struct FaceCase {
  std::string stem;
  bool openType;
};

// Each installed stem gives two cases, Type 1 then OpenType. With no Type 1 directory the list is
// empty, and the GTEST_ALLOW_UNINSTANTIATED line below keeps that from failing the run.
std::vector<FaceCase> AllFaceCases() {
  std::vector<FaceCase> cases;
  for (const std::string& stem : fonttest::UrwFaces()) {
    cases.push_back({stem, false});
    cases.push_back({stem, true});
  }
  return cases;
}

std::string FacePath(const FaceCase& c) {
  return c.openType ? std::string(fonttest::kUrwOpenTypeDir) + "/" + c.stem + ".otf"
                    : std::string(fonttest::kUrwType1Dir) + "/" + c.stem + ".t1";
}

// Compares every glyph of `bytes` with FreeType; returns the mismatches.
std::vector<std::string> CompareWithFreeType(const std::vector<uint8_t>& bytes, int& compared) {
  std::vector<std::string> problems;
  runtime::LibraryContext context;
  // Our parser opens the program first; if it refuses, nothing else can be compared, so that
  // refusal is the only problem returned.
  fonttest::OpenedFont font(&context, bytes);
  if (!font) {
    problems.push_back("our parser refused the program");
    return problems;
  }
  fonttest::FreeTypeLibrary library;
  fonttest::FreeTypeFace face(library.get(), bytes);
  if (!face) {
    problems.push_back("FreeType refused the program");
    return problems;
  }
  // Glyphs are matched by name because the two readers may number them differently. emplace keeps
  // the first index when a name repeats.
  std::map<std::string, uint32_t> ours;
  const char* const* names = font->GlyphNames();
  for (uint32_t i = 0; i < font->IndexCount(); ++i) ours.emplace(names[i], i);
  // The walk goes over FreeType's glyphs, so a glyph only our parser has is never reported.
  for (uint32_t g = 0; g < static_cast<uint32_t>(face.get()->num_glyphs); ++g) {
    const std::string name = fonttest::GlyphName(face.get(), g);
    auto it = ours.find(name);
    if (it == ours.end()) {
      problems.push_back(name + ": no glyph of that name");
      continue;
    }
    for (const double px : {10.0, 25.0, 100.0}) {
      fonttest::Contours a, b;
      // A size FreeType cannot load is skipped and not counted.
      if (!fonttest::FreeTypeContours(face.get(), g, px, b)) continue;
      // Hinting is turned off to match FreeType's FT_LOAD_NO_HINTING outlines.
      font->SetHinting(false);
      if (!fonttest::OurContours(&context, *font.get(), it->second, px, a)) {
        problems.push_back(name + ": our glyph failed");
        // Only the first failure of a glyph is reported; its remaining sizes are skipped.
        break;
      }
      // This counts the glyph-and-size pairs actually compared. The test requires more than zero,
      // so a face where every comparison was skipped still fails.
      ++compared;
      // The tolerance is two of FreeType's 1/64 pixel units.
      const std::string difference = fonttest::ContourDifference(a, b, 2.0 / 64);
      if (!difference.empty()) {
        problems.push_back(name + " at " + std::to_string(static_cast<int>(px)) + " px: " + difference);
        break;
      }
    }
  }
  return problems;
}

class UrwFaceOutlines : public ::testing::TestWithParam<FaceCase> {};

TEST_P(UrwFaceOutlines, MatchFreeTypeUnhinted) {
  const std::vector<uint8_t> bytes = fonttest::ReadBytes(FacePath(GetParam()));
  ASSERT_FALSE(bytes.empty()) << FacePath(GetParam());
  int compared = 0;
  const std::vector<std::string> problems = CompareWithFreeType(bytes, compared);
  EXPECT_GT(compared, 0);
  // At most 20 problems are reported per face, to keep the output readable.
  for (size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << problems[i];
}

// The same program with its eexec part as hexadecimal text draws the same
// points as the binary one.
std::vector<uint8_t> WithHexEexec(const std::vector<uint8_t>& binary) {
  // Everything through "eexec" and the line breaks after it is kept. Each later byte is then
  // written as two lowercase hex digits; byte 0xA7, for example, becomes 'a' then '7'. No "eexec"
  // gives an empty result.
  const std::string text(binary.begin(), binary.end());
  size_t start = text.find("eexec");
  if (start == std::string::npos) return {};
  start += 5;
  while (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
  std::vector<uint8_t> out(binary.begin(), binary.begin() + static_cast<long>(start));
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = start; i < binary.size(); ++i) {
    out.push_back(static_cast<uint8_t>(kHex[binary[i] >> 4]));
    out.push_back(static_cast<uint8_t>(kHex[binary[i] & 15]));
    // After each 32 source bytes, which is 64 hex digits, a newline is added.
    if ((i - start) % 32 == 31) out.push_back('\n');
  }
  return out;
}

TEST_P(UrwFaceOutlines, HexEexecDrawsTheSame) {
  // OpenType faces have no eexec part, so only Type 1 cases run.
  if (GetParam().openType) GTEST_SKIP() << "eexec is a Type 1 matter";
  const std::vector<uint8_t> binary = fonttest::ReadBytes(FacePath(GetParam()));
  const std::vector<uint8_t> hex = WithHexEexec(binary);
  ASSERT_FALSE(hex.empty());
  runtime::LibraryContext context;
  fonttest::OpenedFont a(&context, binary);
  fonttest::OpenedFont b(&context, hex);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->IndexCount(), b->IndexCount());
  std::vector<OutlinePoint> unused;
  std::vector<runtime::FixedPoint> pa, pb;
  for (uint32_t g = 0; g < a->IndexCount(); ++g) {
    ASSERT_TRUE(fonttest::OurOutline(&context, *a.get(), g, 25, unused, &pa));
    ASSERT_TRUE(fonttest::OurOutline(&context, *b.get(), g, 25, unused, &pb));
    // The raw fixed-point outlines are compared exactly, not within a tolerance, so both readings
    // must give identical points.
    ASSERT_EQ(pa, pb) << "glyph " << g;
  }
}

// Test names may hold only letters, digits and underscores. "NimbusSans-Regular" as OpenType, for
// example, becomes "NimbusSans_Regular_otf".
std::string FaceCaseName(const ::testing::TestParamInfo<FaceCase>& info) {
  std::string name = info.param.stem + (info.param.openType ? "_otf" : "_t1");
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Urw, UrwFaceOutlines, ::testing::ValuesIn(AllFaceCases()), FaceCaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(UrwFaceOutlines);

// Rectangles and other simple shapes written with the Type 1 operators in
// the ways font makers write them (with and without moveto or closepath,
// in subroutines, with hint replacement, flex and sbw), and a few with the
// CFF ones: each draws the contours FreeType draws, point for point.
using fonttest::Bytes;
using fonttest::N;
using fonttest::Op;

// The charstring is glyph 1 of a generated program. subrs become Type 1 Subrs or CFF local
// subroutines, by type2.
struct Type1Shape {
  const char* name;
  std::vector<Bytes> subrs;
  Bytes charstring;
  bool type2 = false;  // a CFF program (local subroutines), else Type 1
};

// Charstring operator codes used below; a two-byte escape operator is written as Op(12, n).
constexpr int kHsbw = 13, kClosepath = 9, kRmoveto = 21, kRlineto = 5, kEnd = 14;
constexpr int kCallsubr = 10, kReturn = 11, kHlineto = 6, kVlineto = 7, kHstem = 1, kVstem = 3;

std::vector<Type1Shape> Type1Shapes() {
  auto cs = [](std::initializer_list<fonttest::CsItem> items) { return fonttest::Type1Charstring(items); };
  // Three relative lines from the current point: right 300, up 600, left 300. The fourth side is
  // left to closepath or to the end of the path.
  const auto box = [] {
    return std::vector<fonttest::CsItem>{N(300), N(0), Op(kRlineto), N(0), N(600), Op(kRlineto), N(-300), N(0), Op(kRlineto)};
  };
  // Each item is encoded on its own and the bytes are concatenated, so a shape can be assembled
  // from reusable lists. cs instead encodes one list in a single call.
  auto join = [](std::initializer_list<std::vector<fonttest::CsItem>> parts) {
    Bytes out;
    for (const auto& part : parts) {
      for (const fonttest::CsItem& item : part) {
        const Bytes b = fonttest::Type1Charstring({item});
        out.insert(out.end(), b.begin(), b.end());
      }
    }
    return out;
  };
  // start sets side bearing 100 and width 500. move is a zero rmoveto, so the box begins at the
  // side-bearing point.
  const std::vector<fonttest::CsItem> start = {N(100), N(500), Op(kHsbw)};
  const std::vector<fonttest::CsItem> move = {N(0), N(0), Op(kRmoveto)};
  const std::vector<fonttest::CsItem> close = {Op(kClosepath)};
  const std::vector<fonttest::CsItem> end = {Op(kEnd)};
  std::vector<Type1Shape> shapes;
  shapes.push_back({"MoveLinesClose", {}, join({start, move, box(), close, end})});
  // An explicit fourth side returns to the start before closepath, which exercises
  // ContourDifference's allowance for a closing line.
  shapes.push_back({"ClosingLineThenClose", {}, join({start, move, box(), {N(0), N(-600), Op(kRlineto)}, close, end})});
  shapes.push_back({"NoClosepath", {}, join({start, move, box(), end})});
  // The second box is drawn after a closepath with no moveto before it.
  shapes.push_back({"SecondBoxAfterClosepathWithoutMove", {},
                    join({start, move, box(), close, {N(50), N(50), Op(kRlineto)}, box(), close, end})});
  shapes.push_back({"MoveAfterOpenPath", {},
                    join({start, move, box(), {N(400), N(0), Op(kRmoveto)}, box(), close, end})});
  shapes.push_back({"ClosepathThenMove", {},
                    join({start, move, box(), close, {N(400), N(0), Op(kRmoveto)}, box(), close, end})});
  // N(0) then callsubr calls subroutine 0, which holds the box.
  shapes.push_back({"BoxInSubrWithReturn", {join({box(), {Op(kReturn)}})},
                    join({start, move, {N(0), Op(kCallsubr)}, close, end})});
  shapes.push_back({"BoxInSubrWithoutReturn", {join({box()})}, join({start, move, {N(0), Op(kCallsubr)}, close, end})});
  // Subroutines that end without return: an empty one (nothing after
  // its lead-in bytes) and a hint one, called before the drawing.
  shapes.push_back({"EmptySubrBeforeDrawing", {Bytes{}}, join({start, {N(0), Op(kCallsubr)}, move, box(), close, end})});
  // The subroutine sets a stem hint and ends without return before any drawing.
  shapes.push_back({"HintSubrWithoutReturnBeforeDrawing", {cs({N(0), N(50), Op(kHstem)})},
                    join({start, {N(0), Op(kCallsubr)}, move, box(), close, end})});
  // Subroutine 0 calls subroutine 1, and neither ends with return.
  shapes.push_back({"NestedSubrsWithoutReturn", {cs({N(1), Op(kCallsubr)}), cs({N(0), N(50), Op(kHstem)})},
                    join({start, {N(0), Op(kCallsubr)}, move, box(), close, end})});
  shapes.push_back({"HorizontalAndVerticalLines", {},
                    join({start, move, {N(300), Op(kHlineto), N(600), Op(kVlineto), N(-300), Op(kHlineto)}, close, end})});
  // Midway through the path, the escape sequence and callsubr call subroutine 0, which sets a new
  // horizontal stem between two lines.
  shapes.push_back({"HintReplacement", {cs({N(0), N(60), Op(kHstem), Op(kReturn)})},
                    join({start, {N(0), N(50), Op(kHstem), N(0), N(40), Op(kVstem)}, move,
                          {N(300), N(0), Op(kRlineto), N(0), N(1), N(3), Op(12, 16), Op(12, 17), Op(kCallsubr)},
                          {N(0), N(600), Op(kRlineto), N(-300), N(0), Op(kRlineto)}, close, end})});
  // Side bearing and width are set with separate x and y values (100, 0 and 500, 0) instead of by
  // hsbw.
  shapes.push_back({"Sbw", {}, join({{N(100), N(0), N(500), N(0), Op(12, 7)}, move, box(), close, end})});
  // A current point is set mid-path with the 12 33 escape, between the first and second lines of
  // the box.
  shapes.push_back({"SetCurrentPoint", {},
                    join({start, move, {N(300), N(0), Op(kRlineto), N(400), N(0), Op(12, 33)},
                          {N(0), N(600), Op(kRlineto), N(-300), N(0), Op(kRlineto)}, close, end})});
  shapes.push_back({"DotsectionAndStem3", {},
                    join({start, {Op(12, 0), N(0), N(40), N(100), N(40), N(200), N(40), Op(12, 1)}, move, box(),
                          {Op(12, 0)}, close, end})});
  // These lines leave the current point where it was, and their points must still match
  // FreeType's.
  shapes.push_back({"ZeroLengthLines", {},
                    join({start, move, {N(300), N(0), Op(kRlineto), N(0), N(0), Op(kRlineto), N(0), Op(kVlineto)},
                          {N(0), N(600), Op(kRlineto), N(-300), N(0), Op(kRlineto)}, close, end})});
  // A flex: the reference point and six control points as moves, then
  // the end with the current point from the results.
  shapes.push_back({"Flex", {},
                    join({start, move, {N(300), N(0), Op(kRlineto), N(0), N(1), Op(12, 16)},
                          {N(0), N(300), Op(kRmoveto), N(0), N(2), Op(12, 16)},
                          {N(10), N(-200), Op(kRmoveto), N(0), N(2), Op(12, 16)},
                          {N(0), N(100), Op(kRmoveto), N(0), N(2), Op(12, 16)},
                          {N(0), N(100), Op(kRmoveto), N(0), N(2), Op(12, 16)},
                          {N(0), N(100), Op(kRmoveto), N(0), N(2), Op(12, 16)},
                          {N(0), N(100), Op(kRmoveto), N(0), N(2), Op(12, 16)},
                          {N(-10), N(100), Op(kRmoveto), N(0), N(2), Op(12, 16)},
                          {N(50), N(300), N(600), N(3), N(0), Op(12, 16), Op(12, 17), Op(12, 17), Op(12, 33)},
                          {N(-300), N(0), Op(kRlineto)}, close, end})});
  // The same in CFF programs, where the end of the glyph closes it.
  const std::vector<fonttest::CsItem> boxEnd = {N(0), N(-600), Op(kRlineto), Op(kEnd)};
  // CFF charstrings start with rmoveto and no hsbw. The end of the glyph closes the path, so there
  // is no closepath.
  shapes.push_back({"Cff_ZeroLengthLines", {},
                    join({{N(100), N(0), Op(kRmoveto), N(300), N(0), Op(kRlineto), N(0), N(0), Op(kRlineto),
                           N(0), Op(kVlineto), N(0), N(600), Op(kRlineto), N(-300), N(0), Op(kRlineto)}, end}), true});
  // CFF local subroutine numbers are biased, and for a small subroutine list the bias is 107, so
  // -107 selects subroutine 0.
  shapes.push_back({"Cff_SubrWithoutReturn", {join({box()})},
                    join({{N(100), N(0), Op(kRmoveto), N(-107), Op(kCallsubr)}, end}), true});
  // The second rmoveto comes while the first box is still open.
  shapes.push_back({"Cff_MoveAfterOpenPath", {},
                    join({{N(100), N(0), Op(kRmoveto)}, box(), {N(400), N(0), Op(kRmoveto)}, box(), boxEnd}), true});
  return shapes;
}

class Type1ShapeOutlines : public ::testing::TestWithParam<Type1Shape> {};

// The CFF program gets a .notdef that is just an end, with the shape as glyph 1. The Type 1
// program gets an encrypted .notdef and the shape named "A".
TEST_P(Type1ShapeOutlines, MatchFreeTypePointForPoint) {
  Bytes bytes;
  if (GetParam().type2) {
    fonttest::CffBuilder program;
    program.localSubrs = GetParam().subrs;
    program.charstrings = {fonttest::Charstring({Op(kEnd)}), GetParam().charstring};
    bytes = program.Build();
  } else {
    fonttest::Type1Program program;
    program.subrs = GetParam().subrs;
    program.glyphs.push_back({".notdef", fonttest::Type1Charstring({N(0), N(500), Op(kHsbw), Op(kEnd)})});
    program.glyphs.push_back({"A", GetParam().charstring});
    bytes = program.BuildEncrypted();
  }
  runtime::LibraryContext context;
  fonttest::OpenedFont font(&context, bytes);
  ASSERT_TRUE(font);
  ASSERT_TRUE(font->IsSupported());
  fonttest::FreeTypeLibrary library;
  fonttest::FreeTypeFace face(library.get(), bytes);
  ASSERT_TRUE(face);
  // Glyph 1 in both: the CFF program has no names to look it up by.
  const FT_UInt glyph = 1;
  font->SetHinting(false);
  // FreeType's contours must not be empty, so a shape that FreeType draws as nothing fails here
  // rather than matching an empty outline of ours.
  for (const double px : {10.0, 25.0, 100.0}) {
    fonttest::Contours ours, theirs;
    ASSERT_TRUE(fonttest::FreeTypeContours(face.get(), glyph, px, theirs));
    ASSERT_FALSE(theirs.empty());
    ASSERT_TRUE(fonttest::OurContours(&context, *font.get(), 1, px, ours)) << px << " px";
    EXPECT_EQ(fonttest::ContourDifference(ours, theirs, 2.0 / 64), "") << px << " px";
  }
}

// Each case is named by its shape name, so those names must be unique and consist only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, Type1ShapeOutlines, ::testing::ValuesIn(Type1Shapes()),
                         [](const ::testing::TestParamInfo<Type1Shape>& info) { return std::string(info.param.name); });

}  // namespace
