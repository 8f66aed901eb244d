/*
 * Builds a multiple-master substitute font from a descriptor record and a table of target advance
 * widths, on top of the built-in sans or serif CFF program. The constructor fixes the fitted stem,
 * cap height, x-height and italic slant, derives one scale for capitals and one for lowercase, and
 * widens the text box for the widest target and the slant. For each glyph, Solve picks the drawn
 * glyph (its capital under AllCap or SmallCap) and asks SolveDesignVector for master weights.
 * Glyph then stretches or centers the result to the target width and draws it through BlendedGlyph
 * with a sheared glyph matrix.
 */
#include "fonts/MultipleMasterFont.h"

#include <algorithm>
#include <cstring>

#include "resources/MultipleMasterFaces.h"

namespace fonts {

namespace {

// tan(d) for whole degrees d = 0..45, in 16.16 (45 degrees exactly 1.0).
constexpr Fixed kTangents[46] = {
    0,     1143,  2287,  3434,  4582,  5733,  6888,  8047,  9210,  10380, 11556, 12739,
    13930, 15130, 16340, 17560, 18792, 20036, 21294, 22566, 23853, 25157, 26478, 27818,
    29179, 30560, 31964, 33392, 34846, 36327, 37837, 39378, 40951, 42560, 44205, 45889,
    47615, 49385, 51202, 53070, 54991, 56970, 59009, 61113, 63287, 65536,
};

std::span<const uint8_t> FaceData(bool serif) {
  return serif ? std::span<const uint8_t>(resources::kMultipleMasterSerifProgram,
                                          resources::kMultipleMasterSerifProgramSize)
               : std::span<const uint8_t>(resources::kMultipleMasterSansProgram,
                                          resources::kMultipleMasterSansProgramSize);
}

// value / master as 16.16, truncated toward zero, at most 1.0.
Fixed ScaleOf(int32_t value, int32_t master) {
  // A zero or negative master gives 1.0 rather than dividing by zero. For example, ScaleOf(480,
  // 500) gives 480 * 65536 / 500 = 62914.
  if (master <= 0) return runtime::kFixedOne;
  const int64_t q = (int64_t{value} * runtime::kFixedOne) / master;
  return static_cast<Fixed>(std::min<int64_t>(q, runtime::kFixedOne));
}

// Lowercase standard glyphs and their capitals, by standard glyph index:
// a-z, then ae, lslash, oslash, oe, thorn, eth and the accented lowercase
// letters.
struct CasePair {
  uint16_t lower;
  uint16_t upper;
};

const char* const kCasePairs[][2] = {
    {"ae", "AE"}, {"lslash", "Lslash"}, {"oslash", "Oslash"}, {"oe", "OE"}, {"thorn", "Thorn"},
    {"eth", "Eth"}, {"aacute", "Aacute"}, {"acircumflex", "Acircumflex"},
    {"adieresis", "Adieresis"}, {"agrave", "Agrave"}, {"aring", "Aring"}, {"atilde", "Atilde"},
    {"ccedilla", "Ccedilla"}, {"eacute", "Eacute"}, {"ecircumflex", "Ecircumflex"},
    {"edieresis", "Edieresis"}, {"egrave", "Egrave"}, {"iacute", "Iacute"},
    {"icircumflex", "Icircumflex"}, {"idieresis", "Idieresis"}, {"igrave", "Igrave"},
    {"ntilde", "Ntilde"}, {"oacute", "Oacute"}, {"ocircumflex", "Ocircumflex"},
    {"odieresis", "Odieresis"}, {"ograve", "Ograve"}, {"otilde", "Otilde"}, {"scaron", "Scaron"},
    {"uacute", "Uacute"}, {"ucircumflex", "Ucircumflex"}, {"udieresis", "Udieresis"},
    {"ugrave", "Ugrave"}, {"yacute", "Yacute"}, {"ydieresis", "Ydieresis"}, {"zcaron", "Zcaron"},
};

int StandardIndexOf(const char* name) {
  for (uint32_t g = 0; g < resources::kStandardGlyphCount; ++g) {
    if (std::strcmp(resources::kStandardGlyphNames[g], name) == 0) return static_cast<int>(g);
  }
  return -1;
}

// The 230-entry case table, built once from the names above.
struct CaseTable {
  uint16_t capital[resources::kStandardGlyphCount];
  CaseTable() {
    for (uint32_t g = 0; g < resources::kStandardGlyphCount; ++g) capital[g] = static_cast<uint16_t>(g);
    const int a = StandardIndexOf("a");
    const int upperA = StandardIndexOf("A");
    // The 26 lowercase letters map to the 26 capitals by the same offset from "a" and "A".
    for (int i = 0; i < 26; ++i) capital[a + i] = static_cast<uint16_t>(upperA + i);
    for (const auto& pair : kCasePairs) {
      const int lower = StandardIndexOf(pair[0]);
      const int upper = StandardIndexOf(pair[1]);
      // A pair is used only when both names are found among the standard glyphs.
      if (lower >= 0 && upper >= 0) capital[lower] = static_cast<uint16_t>(upper);
    }
  }
};

const CaseTable& Cases() {
  // The table is a function-local static, so it is built on first use.
  static const CaseTable table;
  return table;
}

}  // namespace

uint32_t MultipleMasterFont::CapitalOf(uint32_t glyph) {
  return glyph < resources::kStandardGlyphCount ? Cases().capital[glyph] : glyph;
}

MultipleMasterFont::MultipleMasterFont(runtime::LibraryContext* context,
                                       const DescriptorRecord& record, const TargetWidths& widths)
    : CffFont(context, FaceData((record.flags & kFlagSerif) != 0), true),
      record_(record),
      metrics_((record.flags & kFlagSerif) != 0 ? resources::kMultipleMasterSerifMetrics
                                                : resources::kMultipleMasterSansMetrics),
      regions_((record.flags & kFlagSerif) != 0 ? resources::kMultipleMasterSerifRegions : nullptr),
      serif_((record.flags & kFlagSerif) != 0) {
  std::memcpy(widths_, widths, sizeof(widths_));
  // A stem of 0 takes the face's own value; any other stem is clamped to 20..300.
  record_.stemV = record_.stemV == 0 ? static_cast<uint16_t>(metrics_[20])
                                     : std::clamp<uint16_t>(record_.stemV, 20, 300);
  record_.capHeight = serif_ ? 662 : 718;
  const uint16_t xMax = serif_ ? 480 : 532;
  // An x-height of 0 takes the largest allowed value (480 serif, 532 sans); any other is clamped
  // to 300..that value.
  record_.xHeight = record_.xHeight == 0 ? xMax : std::clamp<uint16_t>(record_.xHeight, 300, xMax);
  record_.italicAngle = std::clamp<int16_t>(record_.italicAngle, -45, 45);
  const int angle = record_.italicAngle;
  // The sign flips, so a negative angle gives a positive shear. For example, -12 degrees gives
  // kTangents[12] = 12739.
  slant_ = angle < 0 ? kTangents[-angle] : -kTangents[angle];

  capScale_ = ScaleOf(record_.capHeight, metrics_[16]);
  if ((record_.flags & kFlagSmallCap) != 0) {
    xScale_ = ScaleOf(record_.xHeight, metrics_[16]);
  } else if ((record_.flags & kFlagAllCap) != 0) {
    xScale_ = capScale_;
  } else {
    xScale_ = ScaleOf(record_.xHeight, metrics_[17]);
  }
  for (int m = 0; m < 4; ++m) {
    // Dividing the 16.16 scale by 65536.0 gives a double factor, so master stems are kept scaled
    // to each case's height.
    xStems_[m] = metrics_[8 + m] * (xScale_ / 65536.0);
    capStems_[m] = metrics_[8 + m] * (capScale_ / 65536.0);
  }

  // The box must hold the widest target advance and the slant.
  const uint16_t widest = *std::max_element(widths_, widths_ + resources::kStandardGlyphCount);
  // This turns 1/1000 em into 16.16 em (256 * 16777 / 65536 is about 65.5). For example, a widest
  // advance of 1000 gives 65535.
  const Fixed m = static_cast<Fixed>((int64_t{widest} * 256 * 16777) >> 16);
  runtime::Rect& box = textBox_;
  if (m > box.x1 && box.x1 > 0) {
    // x0 is scaled by the same ratio as x1, so the box keeps its proportions when it widens.
    box.x0 = static_cast<Fixed>(int64_t{box.x0} * m / box.x1);
    box.x1 = m;
  }
  if (slant_ > 0) {
    // A positive slant leans glyph tops right, so the top edge (y1) moves x1 and the bottom edge
    // (y0) moves x0.
    box.x1 += runtime::FixedMul(slant_, box.y1);
    box.x0 += runtime::FixedMul(slant_, box.y0);
  } else if (slant_ < 0) {
    box.x1 += runtime::FixedMul(slant_, box.y0);
    box.x0 += runtime::FixedMul(slant_, box.y1);
  }
}

uint32_t MultipleMasterFont::ByteSize() const {
  // The program's size plus the widths array plus a fixed 64.
  return CffFont::ByteSize() + sizeof(widths_) + 64;
}

uint32_t MultipleMasterFont::DrawnGlyph(uint32_t glyph) const {
  return (record_.flags & (kFlagAllCap | kFlagSmallCap)) != 0 ? CapitalOf(glyph) : glyph;
}

DesignSolution MultipleMasterFont::Solve(uint32_t glyph, Fixed* scale) const {
  const uint32_t drawn = DrawnGlyph(glyph);
  // Case is judged on the requested glyph, so a lowercase glyph under SmallCap draws its capital
  // at the x-height scale.
  const bool lowercase = CapitalOf(glyph) != glyph;
  *scale = lowercase ? xScale_ : capScale_;
  const double* stems = lowercase ? xStems_ : capStems_;
  const double factor = *scale / 65536.0;
  double masterWidths[4];
  double masterStems[4];
  for (int m = 0; m < 4; ++m) {
    masterWidths[m] = metrics_[26 + 4 * drawn + m] * factor;
    masterStems[m] = stems[m];
  }
  // Each glyph has eight region values, so a glyph's values start at 8 * drawn.
  const int16_t* region = regions_ != nullptr ? regions_ + 8 * drawn : nullptr;
  return SolveDesignVector(record_.stemV, masterStems, TargetWidth(glyph), masterWidths, region);
}

void MultipleMasterFont::Glyph(uint32_t glyph, const Matrix& matrix,
                               runtime::ArenaVector<FixedPoint>& points,
                               runtime::ArenaAllocator& work, Matrix& orientation) {
  // Orientation is set to identity before the early return, so a glyph with no target still leaves
  // a defined matrix.
  orientation = Matrix{runtime::kFixedOne, 0, 0, runtime::kFixedOne, 0, 0};
  const uint16_t target = TargetWidth(glyph);
  if (target == 0) return;
  Fixed scale = 0;
  const DesignSolution solution = Solve(glyph, &scale);
  Fixed a = scale;
  // The glyph's blend lives in this call: the program is shared by every
  // drawing of the font, and a drawing may yield to another one.
  CharstringInterpreter::MasterBlend blend{solution.weights, 0};
  if (solution.status == 1 && solution.blendedWidth > 0) {
    // Status 1 stretches x so the blended width meets the target. For example, scale 65536, target
    // 500 and width 480 give a = 68266.
    a = static_cast<Fixed>(scale * (target / solution.blendedWidth));
  } else if (solution.status == 2) {
    // The offset is added before the glyph matrix scales x.
    const double factor = scale / 65536.0;
    if (factor > 0) {
      // Status 2 centers the glyph by half the width difference, divided by the factor because the
      // glyph matrix scales x later. For example, target 500, width 480 and factor 1 give an
      // offset of 10 in 16.16.
      blend.offset = static_cast<Fixed>((target - solution.blendedWidth) / 2 / factor * runtime::kFixedOne);
    }
  }
  // The c term shears x by y using the same slant the text box was widened for.
  const Matrix glyphMatrix{a, 0, runtime::FixedMul(slant_, scale), scale, 0, 0};
  BlendedGlyph(DrawnGlyph(glyph), Matrix::Concat(glyphMatrix, matrix), points, work, orientation, blend);
}

}  // namespace fonts
