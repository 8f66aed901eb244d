#include "raster/BlendStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "raster/BlendFunction.h"
#include "raster/CompositorNode.h"
#include "raster/ConstantSources.h"
#include "raster/PlaneSource.h"
#include "runtime/memory/ArenaAllocator.h"
#include "tests/raster/TestColorSpace.h"

namespace raster {
namespace {

using C = BlendStageClass;

// The separable blend functions of the PDF imaging model on colour values
// in [0, 1], as the format defines them.
double HardLight(double b, double s) { return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1); }
double SoftLight(double b, double s) {
  if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
  const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
  return b + (2 * s - 1) * (d - b);
}
// A full source colour dodges to 1 and a zero one burns to 0 whatever the
// backdrop: the order in which the format's first edition takes the limits.
double Dodge(double b, double s) { return s >= 1 ? 1 : std::min(1.0, b / (1 - s)); }
double Burn(double b, double s) { return s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s); }

using BlendFormula = std::function<double(double, double)>;
BlendFormula Complemented(BlendFormula f) {
  return [f](double b, double s) { return 1 - f(1 - b, 1 - s); };
}

struct StageClassCase {
  C stageClass;
  const char* name;
  BlendFormula blend;
  int tolerance;  // bytes
};

std::vector<StageClassCase> AllClasses() {
  BlendFormula multiply = [](double b, double s) { return b * s; };
  BlendFormula screen = [](double b, double s) { return b + s - b * s; };
  BlendFormula overlay = [](double b, double s) { return HardLight(s, b); };
  BlendFormula darken = [](double b, double s) { return std::min(b, s); };
  BlendFormula lighten = [](double b, double s) { return std::max(b, s); };
  BlendFormula difference = [](double b, double s) { return std::fabs(b - s); };
  BlendFormula exclusion = [](double b, double s) { return b + s - 2 * b * s; };
  return {
      {C::kMultiply, "Multiply", multiply, 1},
      {C::kScreen, "Screen", screen, 1},
      {C::kOverlay, "Overlay", overlay, 2},
      {C::kDarken, "Darken", darken, 2},
      {C::kLighten, "Lighten", lighten, 2},
      {C::kColorDodge, "ColorDodge", Dodge, 2},
      {C::kColorBurn, "ColorBurn", Burn, 2},
      {C::kHardLight, "HardLight", HardLight, 2},
      {C::kSoftLight, "SoftLight", SoftLight, 3},
      {C::kDifference, "Difference", difference, 2},
      {C::kExclusion, "Exclusion", exclusion, 2},
      {C::kOverlayComplement, "OverlayComplement", Complemented(overlay), 2},
      {C::kHardLightComplement, "HardLightComplement", Complemented(HardLight), 2},
      {C::kSoftLightComplement, "SoftLightComplement", Complemented(SoftLight), 3},
      {C::kDifferenceComplement, "DifferenceComplement", Complemented(difference), 2},
      {C::kExclusionComplement, "ExclusionComplement", Complemented(exclusion), 2},
  };
}

// The stored colour a blend stage must produce: the source colour blended
// with the backdrop, (1 - ab)·Cs + ab·B(Cb, Cs), premultiplied by the source
// alpha.
double Expected(const BlendFormula& blend, double ab, double cb, double as, double cs) {
  const double alphaB = ab / 255.0, alphaS = as / 255.0;
  const double colourB = ab != 0 ? cb / ab : 0, colourS = as != 0 ? cs / as : 0;
  return 255 * alphaS * ((1 - alphaB) * colourS + alphaB * blend(colourB, colourS));
}

class BlendStageTest : public ::testing::Test {
 protected:
  runtime::LibraryContext context;
  runtime::ArenaAllocator arena{&context, 16384, 4096};

  PipelineNode* Constant(int alpha, int colour) {
    return PlaneSource::Create(arena, {nullptr, PixelPlane::MakeConstant(arena, uint8_t(alpha)),
                                       PixelPlane::MakeConstant(arena, uint8_t(colour))});
  }

  // One pixel of one gray channel through the stage of `stageClass`:
  // {alpha, colour} written.
  std::pair<int, int> Run(C stageClass, int ab, int cb, int as, int cs) {
    runtime::ArenaScope scope(arena);
    const PixelTriple destination =
        PixelTriple::CreateScratch(&context, arena, PixelLayout::ForPlanes(1, 0, 3, true), {0, 0, 1, 1});
    PipelineNode* node = CompositorNode::CreateBlend(arena, stageClass, destination, Constant(ab, cb), Constant(as, cs));
    EXPECT_EQ(node->RunSpan(0, 1), 1);
    const PixelTriple& out = node->Current();
    return {*CursorAt(out.alpha, 0).Channel(0), *CursorAt(out.colour, 0).Channel(0)};
  }

  // The Normal composite of `source` over `backdrop` into `destination`,
  // pixels 0 to `width`: the planes written.
  const PixelTriple& CompositeNormal(const PixelTriple& destination, const PixelTriple& backdrop,
                                     const PixelTriple& source, int32_t width) {
    PipelineNode* node = CompositorNode::CreateNormal(arena, destination, PlaneSource::Create(arena, backdrop),
                                                      PlaneSource::Create(arena, source));
    EXPECT_EQ(node->RunSpan(0, width), width);
    return node->Current();
  }
};

TEST_F(BlendStageTest, EveryStageClassMatchesTheBlendFormulas) {
  struct Pixel {
    const char* name;
    int ab, cb, as, cs;
  } pixels[] = {
      {"both opaque, mid tones", 255, 128, 255, 128},
      {"opaque backdrop, dark source", 255, 200, 255, 40},
      {"opaque backdrop, light source", 255, 30, 255, 220},
      {"half backdrop", 128, 64, 255, 100},
      {"half source", 255, 100, 128, 90},
      {"both partial", 180, 150, 90, 20},
      {"transparent backdrop", 0, 0, 200, 120},
      {"black backdrop, white source", 255, 0, 255, 255},
      {"white backdrop, black source", 255, 255, 255, 0},
      {"dark backdrop quarter", 255, 50, 255, 200},
      {"light backdrop", 240, 230, 255, 180},
  };
  for (const StageClassCase& stage : AllClasses()) {
    for (const Pixel& p : pixels) {
      SCOPED_TRACE(std::string(stage.name) + ": " + p.name);
      const auto [alpha, colour] = Run(stage.stageClass, p.ab, p.cb, p.as, p.cs);
      EXPECT_EQ(alpha, p.as);
      EXPECT_NEAR(colour, Expected(stage.blend, p.ab, p.cb, p.as, p.cs), stage.tolerance);
    }
  }
}

// The formula's range when the stored colours may each be a byte off, as the
// stages' byte-rounded intermediate products allow: where a blend is steep
// (a dodge by a source close to its alpha, a burn of a backdrop close to its
// alpha) the byte result can only be that exact.
std::pair<double, double> ExpectedRange(const BlendFormula& blend, int ab, int cb, int as, int cs) {
  double low = 1e9, high = -1e9;
  for (double db : {-1.0, 0.0, 1.0})
    for (double ds : {-1.0, 0.0, 1.0}) {
      const double b = std::clamp(cb + db, 0.0, double(ab)), s = std::clamp(cs + ds, 0.0, double(as));
      const double e = Expected(blend, ab, b, as, s);
      low = std::min(low, e), high = std::max(high, e);
    }
  return {low, high};
}

// Every premultiplied combination on a coarse grid, against the formulas:
// catches a term that wraps round or loses a factor somewhere off the
// hand-picked rows.
TEST_F(BlendStageTest, StageClassesStayNearTheFormulasOverAGrid) {
  const int steps[] = {0, 1, 37, 64, 127, 128, 191, 254, 255};
  for (const StageClassCase& stage : AllClasses()) {
    for (int ab : steps)
      for (int cb : steps)
        for (int as : steps)
          for (int cs : steps) {
            if (cb > ab || cs > as) continue;
            const int colour = Run(stage.stageClass, ab, cb, as, cs).second;
            const auto [low, high] = ExpectedRange(stage.blend, ab, cb, as, cs);
            ASSERT_TRUE(colour >= low - stage.tolerance && colour <= high + stage.tolerance)
                << stage.name << " ab " << ab << " cb " << cb << " as " << as << " cs " << cs << " gave " << colour
                << ", expected " << low << ".." << high;
          }
  }
}

// 4-byte pixels take a loop with fixed channel addressing; it must agree
// with the general loop byte for byte, for every class.
TEST_F(BlendStageTest, InterleavedPixelsMatchTheGeneralLoop) {
  const int values[][4] = {{255, 128, 255, 128}, {180, 150, 90, 20}, {0, 0, 200, 120}, {128, 64, 255, 100},
                           {255, 0, 255, 255}, {254, 1, 128, 0}, {37, 37, 64, 1}};
  for (const StageClassCase& stage : AllClasses()) {
    for (const auto& v : values) {
      runtime::ArenaScope scope(arena);
      auto constant = [&](int alpha, int colour) {
        const uint8_t bytes[3] = {uint8_t(colour), uint8_t(colour), uint8_t(colour)};
        return PlaneSource::Create(arena, {nullptr, PixelPlane::MakeConstant(arena, uint8_t(alpha)),
                                           SolidColorSource::MakePlane(arena, bytes)});
      };
      const PixelTriple destination =
          PixelTriple::CreateScratch(&context, arena, PixelLayout::ForPlanes(3, 0, 3, true), {0, 0, 1, 1});
      PipelineNode* node =
          CompositorNode::CreateBlend(arena, stage.stageClass, destination, constant(v[0], v[1]), constant(v[2], v[3]));
      node->RunSpan(0, 1);
      const auto [alpha, colour] = Run(stage.stageClass, v[0], v[1], v[2], v[3]);
      EXPECT_EQ(*CursorAt(node->Current().alpha, 0).Channel(0), alpha) << stage.name;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(*CursorAt(node->Current().colour, 0).Channel(c), colour) << stage.name;
    }
  }
}

TEST_F(BlendStageTest, ExactCases) {
  struct Case {
    const char* name;
    C stageClass;
    int ab, cb, as, cs, expected;
  } cases[] = {
      // At full alpha Multiply is the rounded product.
      {"multiply opaque", C::kMultiply, 255, 200, 255, 100, Mul255(200, 100)},
      {"multiply opaque by white", C::kMultiply, 255, 77, 255, 255, 77},
      {"multiply transparent source", C::kMultiply, 200, 100, 0, 0, 0},
      {"screen transparent source", C::kScreen, 200, 100, 0, 0, 0},
      {"soft light transparent source", C::kSoftLight, 200, 100, 0, 0, 0},
      {"color burn transparent source", C::kColorBurn, 200, 100, 0, 0, 0},
      {"darken equal products", C::kDarken, 255, 90, 255, 90, 90},
      {"lighten equal products", C::kLighten, 255, 90, 255, 90, 90},
      // Dodging with black changes nothing, whatever the backdrop alpha.
      {"dodge opaque black, opaque backdrop", C::kColorDodge, 255, 120, 255, 0, 120},
      {"dodge opaque black, half backdrop", C::kColorDodge, 128, 100, 255, 0, 100},
      {"dodge black at half alpha", C::kColorDodge, 128, 100, 128, 0, Mul255(100, 128)},
      {"dodge as = cs keeps the source", C::kColorDodge, 255, 10, 200, 200, 200},
      // A large quotient is capped at the backdrop alpha, never wrapped.
      {"dodge saturates", C::kColorDodge, 255, 200, 255, 100, 255},
      {"dodge saturates under partial backdrop", C::kColorDodge, 100, 90, 255, 200, Div255(100 * 255 + 155 * 200)},
      {"burn with no source colour", C::kColorBurn, 255, 100, 255, 0, 0},
      {"soft light over a transparent backdrop", C::kSoftLight, 0, 0, 255, 200, 200},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(Run(test.stageClass, test.ab, test.cb, test.as, test.cs).second, test.expected);
  }
}

TEST_F(BlendStageTest, ModesPickTheirStageClassBySpaceKind) {
  struct Case {
    int32_t mode;
    C additive, subtractive;
  } cases[] = {
      {kBlendMultiply, C::kMultiply, C::kScreen},       {kBlendScreen, C::kScreen, C::kMultiply},
      {kBlendOverlay, C::kOverlay, C::kOverlayComplement}, {kBlendDarken, C::kDarken, C::kLighten},
      {kBlendLighten, C::kLighten, C::kDarken},         {kBlendColorDodge, C::kColorDodge, C::kColorBurn},
      {kBlendColorBurn, C::kColorBurn, C::kColorDodge}, {kBlendHardLight, C::kHardLight, C::kHardLightComplement},
      {kBlendSoftLight, C::kSoftLight, C::kSoftLightComplement},
      {kBlendDifference, C::kDifference, C::kDifferenceComplement},
      {kBlendExclusion, C::kExclusion, C::kExclusionComplement},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(BlendCompositor::StageClassFor(test.mode, false), test.additive) << test.mode;
    EXPECT_EQ(BlendCompositor::StageClassFor(test.mode, true), test.subtractive) << test.mode;
    EXPECT_NE(BlendFunction::Create(arena, test.mode), nullptr);
  }
  for (int32_t mode : {int32_t{kBlendNormal}, 12, -1, 1000}) EXPECT_EQ(BlendFunction::Create(arena, mode), nullptr) << mode;
}

// In a subtractive space Multiply runs the Screen arithmetic on the stored
// bytes (ink adds up), and ColorDodge the ColorBurn arithmetic.
TEST_F(BlendStageTest, SubtractiveCompositorUsesTheExchangedStages) {
  auto run = [&](int32_t mode, const RasterColorSpace& space) {
    runtime::ArenaScope scope(arena);
    const PixelTriple destination =
        PixelTriple::CreateScratch(&context, arena, PixelLayout::ForPlanes(1, 0, 3, true), {0, 0, 1, 1});
    PipelineNode* node =
        BlendCompositor::Create(arena, mode, space, destination, Constant(255, 100), Constant(255, 60));
    node->RunSpan(0, 1);
    return int(*CursorAt(node->Current().colour, 0).Channel(0));
  };
  rastertest::TestColorSpace cmyk(4, true), rgb(3, false);
  EXPECT_EQ(run(kBlendMultiply, cmyk), Run(C::kScreen, 255, 100, 255, 60).second);
  EXPECT_EQ(run(kBlendMultiply, rgb), Run(C::kMultiply, 255, 100, 255, 60).second);
  EXPECT_EQ(run(kBlendColorDodge, cmyk), Run(C::kColorBurn, 255, 100, 255, 60).second);
  EXPECT_NE(Run(C::kScreen, 255, 100, 255, 60).second, Run(C::kMultiply, 255, 100, 255, 60).second);
}

// One pixel of a Normal composite: backdrop shape, alpha and colour, then
// the source's.
struct NormalPixel {
  int b0, ab, cb[3];
  int s0, as, cs[3];
};

// The planes of a row buffer laid out one byte plane per channel (a
// pattern's cells drawn over their area): alpha, then three colour planes.
PixelTriple PlanarRow(runtime::LibraryContext& context, runtime::ArenaAllocator& arena, int32_t width) {
  PixelLayout layout;
  layout.channels = 3;
  layout.bytesPerPixel = 4;
  layout.storageKind = 2;
  layout.alphaKind = 3;
  layout.hasColour = true;
  auto* buffer =
      runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena, IntRect{0, 0, width, 1}, layout, true);
  return PixelTriple::OfBuffer(arena, *buffer);
}

// Pixel x's shape, alpha and colour written into a triple's planes (those
// it has).
void Put(const PixelTriple& planes, int32_t x, int shape, int alpha, const int (&colour)[3]) {
  auto writable = [](const PixelPlane* plane) { return plane != nullptr && !plane->IsSharedConstant(); };
  if (writable(planes.shape)) *CursorAt(planes.shape, x).Channel(0) = uint8_t(shape);
  if (writable(planes.alpha)) *CursorAt(planes.alpha, x).Channel(0) = uint8_t(alpha);
  if (writable(planes.colour)) {
    for (int c = 0; c < 3; ++c) *CursorAt(planes.colour, x).Channel(c) = uint8_t(colour[c]);
  }
}

// The Normal composite of every source layout the stages specialise on
// (planes of one byte per channel, opaque and clear constants), into 4-byte
// pixels and into a group's pixels with a shape, in place and into another
// buffer: each pixel must be what the byte arithmetic of source over
// backdrop gives, whichever loop runs it. The rows mix opaque, clear and
// partial source pixels, so that a loop taking a shortcut for a whole span
// or for one pixel on the wrong grounds shows.
TEST_F(BlendStageTest, NormalCompositeOfEverySourceLayoutFollowsTheArithmetic) {
  enum class Source { kPlanar, kOpaque, kClear };
  struct Case {
    const char* name;
    Source source;
    bool groupWithShape;  // the destination a group's pixels (shape, alpha, colour)
    bool inPlace;         // the destination is the backdrop
    bool planarBackdrop;
  } cases[] = {
      {"planar source over 4-byte pixels in place", Source::kPlanar, false, true, false},
      {"planar source over 4-byte pixels into another buffer", Source::kPlanar, false, false, false},
      {"opaque source over 4-byte pixels in place", Source::kOpaque, false, true, false},
      {"opaque source over a group with shape in place", Source::kOpaque, true, true, false},
      {"opaque source over planar backdrop into 4-byte pixels", Source::kOpaque, false, false, true},
      {"clear source over a group with shape in place", Source::kClear, true, true, false},
      {"clear source over 4-byte pixels into another buffer", Source::kClear, false, false, false},
      {"clear source over planar backdrop into 4-byte pixels", Source::kClear, false, false, true},
  };
  const NormalPixel row[] = {
      {255, 255, {10, 20, 30}, 255, 255, {200, 150, 100}},  // opaque source
      {255, 255, {10, 20, 30}, 0, 0, {0, 0, 0}},            // clear source
      {128, 128, {60, 70, 80}, 0, 0, {5, 0, 9}},            // clear alpha, colour left (not premultiplied)
      {255, 200, {90, 100, 110}, 128, 128, {64, 32, 16}},   // partial over partial
      {0, 0, {0, 0, 0}, 77, 77, {70, 60, 50}},              // partial over nothing
      {255, 255, {250, 0, 125}, 255, 254, {1, 254, 128}},   // nearly opaque
      {255, 255, {250, 0, 125}, 255, 255, {1, 254, 128}},   // opaque again after a partial one
  };
  constexpr int32_t kWidth = static_cast<int32_t>(sizeof row / sizeof row[0]);
  const int opaqueColour[3] = {33, 66, 99};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    runtime::ArenaScope scope(arena);
    const PixelLayout layout = PixelLayout::ForPlanes(3, test.groupWithShape ? 2 : 0, 3, true);
    auto* backdropBuffer =
        runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena, IntRect{0, 0, kWidth, 1}, layout, true);
    const PixelTriple backdrop =
        test.planarBackdrop ? PlanarRow(context, arena, kWidth) : PixelTriple::OfBuffer(arena, *backdropBuffer);
    const PixelTriple source = PlanarRow(context, arena, kWidth);
    auto* opaqueColours = runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena, IntRect{0, 0, kWidth, 1},
                                                                    PixelLayout::ForPlanes(3, 0, 0, true), true);
    const PixelTriple opaque{nullptr, PixelPlane::Opaque(), PixelTriple::OfBuffer(arena, *opaqueColours).colour};
    for (int32_t x = 0; x < kWidth; ++x) {
      const NormalPixel& p = row[x];
      Put(backdrop, x, p.b0, p.ab, p.cb);
      Put(source, x, p.s0, p.as, p.cs);
      Put(opaque, x, 255, 255, opaqueColour);
    }
    const PixelTriple destination =
        test.inPlace ? PixelTriple::OfBuffer(arena, *backdropBuffer)
                     : PixelTriple::CreateScratch(&context, arena, layout, {0, 0, kWidth, 1});
    const PixelTriple zero{PixelPlane::Zero(), PixelPlane::Zero(), PixelPlane::Zero()};
    const PixelTriple& sourcePlanes =
        test.source == Source::kPlanar ? source : test.source == Source::kOpaque ? opaque : zero;
    const PixelTriple& out = CompositeNormal(destination, backdrop, sourcePlanes, kWidth);
    for (int32_t x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(x);
      const NormalPixel& p = row[x];
      const int b0 = test.planarBackdrop || !test.groupWithShape ? 255 : p.b0;
      const int s0 = test.source == Source::kClear ? 0 : 255;
      const int as = test.source == Source::kPlanar ? p.as : test.source == Source::kOpaque ? 255 : 0;
      EXPECT_EQ(*CursorAt(out.alpha, x).Channel(0), Union255(p.ab, as));
      if (test.groupWithShape) {
        EXPECT_EQ(*CursorAt(out.shape, x).Channel(0), Union255(b0, s0));
      }
      for (int c = 0; c < 3; ++c) {
        const int cs = test.source == Source::kPlanar ? p.cs[c] : test.source == Source::kOpaque ? opaqueColour[c] : 0;
        EXPECT_EQ(*CursorAt(out.colour, x).Channel(c), Div255(cs * 255 + (255 - as) * p.cb[c])) << "channel " << c;
      }
    }
  }
}


// An opaque source's colours copied into 4-byte pixels, with an alpha
// byte beside them (which the copy makes opaque) and without, over rows as
// long as the copy's wide steps, shorter, and with tails: every pixel's
// every channel must be the source's, in its place, and opaque.
TEST_F(BlendStageTest, OpaqueSourceOverFourBytePixelsCopiesEveryPixel) {
  for (const uint8_t alphaKind : {uint8_t{3}, uint8_t{0}}) {
    for (const int32_t width : {1, 7, 8, 9, 16, 29}) {
      SCOPED_TRACE(std::to_string(width) + (alphaKind != 0 ? " pixels with alpha" : " pixels of colour alone"));
      runtime::ArenaScope scope(arena);
      const PixelLayout layout = PixelLayout::ForPlanes(3, 0, alphaKind, true);
      auto* backdropBuffer =
          runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena, IntRect{0, 0, width, 1}, layout, true);
      const PixelTriple backdrop = PixelTriple::OfBuffer(arena, *backdropBuffer);
      auto* colours = runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena, IntRect{0, 0, width, 1},
                                                                PixelLayout::ForPlanes(3, 0, 0, true), true);
      const PixelTriple opaque{nullptr, PixelPlane::Opaque(), PixelTriple::OfBuffer(arena, *colours).colour};
      // Each pixel and channel its own value, so that a byte read from the
      // wrong pixel or channel shows.
      auto colourOf = [](int32_t x, int c) { return (x * 3 + c) * 7 % 251 + 1; };
      for (int32_t x = 0; x < width; ++x) {
        const int backdropColour[3] = {200, 201, 202};
        const int sourceColour[3] = {colourOf(x, 0), colourOf(x, 1), colourOf(x, 2)};
        Put(backdrop, x, 255, 40, backdropColour);
        Put(opaque, x, 255, 255, sourceColour);
      }
      const PixelTriple& out = CompositeNormal(backdrop, backdrop, opaque, width);
      for (int32_t x = 0; x < width; ++x) {
        SCOPED_TRACE(x);
        if (alphaKind != 0) {
          EXPECT_EQ(*CursorAt(out.alpha, x).Channel(0), 255);
        }
        for (int c = 0; c < 3; ++c) {
          EXPECT_EQ(*CursorAt(out.colour, x).Channel(c), colourOf(x, c)) << "channel " << c;
        }
      }
    }
  }
}

// A pattern's cell keeps one byte plane per channel; a paint through a
// mask into it interpolates plane by plane over the whole span at once,
// from 4-byte pixels, from planes like its own or from a constant. Every
// byte must be what the interpolation gives, at masks of 0 and 255 too, in
// place and into another buffer, over a row long enough for the loop's
// wide steps and a tail.
TEST_F(BlendStageTest, LerpIntoPlanarPixelsFollowsTheArithmetic) {
  enum class Source { kFourBytePixels, kPlanar, kConstant };
  constexpr int32_t kWidth = 37;
  const int constantColour[3] = {9, 99, 199};
  for (const Source source : {Source::kFourBytePixels, Source::kPlanar, Source::kConstant}) {
    for (const bool inPlace : {true, false}) {
      SCOPED_TRACE(std::to_string(int(source)) + (inPlace ? " in place" : " into another buffer"));
      runtime::ArenaScope scope(arena);
      const PixelTriple from = PlanarRow(context, arena, kWidth);
      auto* pixels = runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena, IntRect{0, 0, kWidth, 1},
                                                               PixelLayout::ForPlanes(3, 0, 3, true), true);
      const PixelTriple fourByte = PixelTriple::OfBuffer(arena, *pixels);
      const PixelTriple planar = PlanarRow(context, arena, kWidth);
      const uint8_t constantBytes[3] = {uint8_t(constantColour[0]), uint8_t(constantColour[1]),
                                        uint8_t(constantColour[2])};
      const PixelTriple constant{nullptr, PixelPlane::MakeConstant(arena, 170),
                                 SolidColorSource::MakePlane(arena, constantBytes)};
      const PixelTriple& to =
          source == Source::kFourBytePixels ? fourByte : source == Source::kPlanar ? planar : constant;
      PixelPlane* mask = PixelPlane::MakeMask(arena, {0, 0, kWidth, 1});
      for (int32_t x = 0; x < kWidth; ++x) {
        const int colourFrom[3] = {(x * 37) & 255, (x * 11 + 5) & 255, 255 - x};
        const int colourTo[3] = {(x * 53 + 3) & 255, 250 - x, (x * 29) & 255};
        Put(from, x, 255, (x * 19) & 255, colourFrom);
        if (source != Source::kConstant) Put(to, x, 255, 255 - x * 3, colourTo);
        // Whole, empty and partial weights, in runs and alone.
        mask->base[x] = uint8_t(x % 5 == 0 ? 255 : x % 7 == 0 ? 0 : (x * 71) & 255);
      }
      // The expected bytes, read before the stage writes over them.
      std::vector<std::array<int, 4>> expected;
      for (int32_t x = 0; x < kWidth; ++x) {
        const int m = mask->base[x];
        std::array<int, 4> e{};
        e[0] = Lerp255(*CursorAt(from.alpha, x).Channel(0), *CursorAt(to.alpha, x).Channel(0), m);
        for (int c = 0; c < 3; ++c)
          e[1 + c] = Lerp255(*CursorAt(from.colour, x).Channel(c), *CursorAt(to.colour, x).Channel(c), m);
        expected.push_back(e);
      }
      const PixelTriple destination = inPlace ? from : PlanarRow(context, arena, kWidth);
      PipelineNode* node =
          CompositorNode::CreateClipLerp(arena, destination, PlaneSource::Create(arena, {mask, nullptr, nullptr}),
                                         PlaneSource::Create(arena, from), PlaneSource::Create(arena, to));
      ASSERT_EQ(node->RunSpan(0, kWidth), kWidth);
      const PixelTriple& out = node->Current();
      for (int32_t x = 0; x < kWidth; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(*CursorAt(out.alpha, x).Channel(0), expected[size_t(x)][0]);
        for (int c = 0; c < 3; ++c)
          EXPECT_EQ(*CursorAt(out.colour, x).Channel(c), expected[size_t(x)][1 + size_t(c)]) << "channel " << c;
      }
    }
  }
}

// One op of a two-input stage as a table row: how the compositor builds its
// node, and the op's byte arithmetic for the expected pixel.
struct GroupOpCase {
  const char* name;
  PipelineNode* (*create)(runtime::ArenaAllocator&, const PixelTriple&, PipelineNode*, PipelineNode*);
  int (*shape)(int b0, int s0);
  int (*alpha)(int b0, int ab, int as);
  int (*colour)(int b0, int ab, int cb, int as, int cs);
};

template <class Op>
GroupOpCase GroupOp(const char* name,
                    PipelineNode* (*create)(runtime::ArenaAllocator&, const PixelTriple&, PipelineNode*, PipelineNode*)) {
  return {name, create, [](int b0, int s0) { return int(Op::Shape(b0, s0)); },
          [](int b0, int ab, int as) { return int(Op::Alpha(b0, ab, as)); },
          [](int b0, int ab, int cb, int as, int cs) { return int(Op::Colour(b0, ab, cb, as, cs)); }};
}

// A group's pixels (shape, alpha and colour in one 5-byte pixel) take a
// loop with fixed channel addressing, which skips the arithmetic of opaque
// source pixels for the ops whose result there is the source. Every pixel
// must still be what the op's byte arithmetic gives, shape included, over
// a group backdrop and over the constant clear backdrop a knockout group
// starts from, in place and into another buffer. The row mixes opaque,
// clear and partial source pixels, an opaque alpha under a partial shape
// and colour bytes above their alpha, so that a shortcut taken on the
// wrong grounds shows.
TEST_F(BlendStageTest, GroupPixelsWithShapeFollowTheOpArithmetic) {
  auto multiply = [](runtime::ArenaAllocator& a, const PixelTriple& d, PipelineNode* b, PipelineNode* s) {
    return CompositorNode::CreateBlend(a, C::kMultiply, d, b, s);
  };
  auto screen = [](runtime::ArenaAllocator& a, const PixelTriple& d, PipelineNode* b, PipelineNode* s) {
    return CompositorNode::CreateBlend(a, C::kScreen, d, b, s);
  };
  const GroupOpCase ops[] = {
      GroupOp<NormalOp>("normal", &CompositorNode::CreateNormal),
      GroupOp<BackdropRemovalOp>("backdrop removal", &CompositorNode::CreateBackdropRemoval),
      GroupOp<ColourOverOp>("colour over", &CompositorNode::CreateColourOver),
      GroupOp<ShapeAlphaUnionOp>("shape and alpha union", &CompositorNode::CreateShapeAlphaUnion),
      GroupOp<AlphaUnionOp>("alpha union", &CompositorNode::CreateAlphaUnion),
      GroupOp<BlendOp<MultiplyTerm>>("multiply", multiply),
      GroupOp<BlendOp<ScreenTerm>>("screen", screen),
  };
  const NormalPixel row[] = {
      {255, 255, {10, 20, 30}, 255, 255, {200, 150, 100}},  // opaque source
      {255, 255, {10, 20, 30}, 0, 0, {0, 0, 0}},            // clear source
      {128, 128, {60, 70, 80}, 0, 0, {5, 0, 9}},            // clear alpha, colour left
      {255, 200, {90, 100, 110}, 128, 128, {64, 32, 16}},   // partial over partial
      {0, 0, {0, 0, 0}, 77, 77, {70, 60, 50}},              // partial over nothing
      {90, 40, {30, 20, 10}, 100, 255, {1, 254, 128}},      // opaque alpha, partial shape
      {200, 120, {250, 0, 125}, 255, 254, {1, 254, 128}},   // nearly opaque
      {255, 30, {200, 10, 70}, 255, 90, {120, 3, 200}},     // colour above its alpha
      {17, 0, {0, 0, 0}, 255, 255, {0, 255, 7}},            // opaque over a clear backdrop
  };
  constexpr int32_t kWidth = static_cast<int32_t>(sizeof row / sizeof row[0]);
  const uint8_t clearColour[3] = {255, 128, 3};  // the colour a clear backdrop carries
  const PixelLayout layout = PixelLayout::ForPlanes(3, 2, 3, true);
  for (const GroupOpCase& op : ops) {
    for (const bool constantBackdrop : {false, true}) {
      for (const bool inPlace : {false, true}) {
        if (constantBackdrop && inPlace) continue;  // a constant is never written
        SCOPED_TRACE(std::string(op.name) + (constantBackdrop ? ", clear constant backdrop" : ", group backdrop") +
                     (inPlace ? ", in place" : ", into another buffer"));
        runtime::ArenaScope scope(arena);
        auto* backdropBuffer =
            runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena, IntRect{0, 0, kWidth, 1}, layout, true);
        auto* sourceBuffer =
            runtime::NewInArena<runtime::PixelBuffer>(arena, &context, &arena, IntRect{0, 0, kWidth, 1}, layout, true);
        const PixelTriple backdrop = PixelTriple::OfBuffer(arena, *backdropBuffer);
        const PixelTriple source = PixelTriple::OfBuffer(arena, *sourceBuffer);
        for (int32_t x = 0; x < kWidth; ++x) {
          Put(backdrop, x, row[x].b0, row[x].ab, row[x].cb);
          Put(source, x, row[x].s0, row[x].as, row[x].cs);
        }
        const PixelTriple clear{PixelPlane::Zero(), PixelPlane::Zero(), SolidColorSource::MakePlane(arena, clearColour)};
        const PixelTriple destination = inPlace ? PixelTriple::OfBuffer(arena, *backdropBuffer)
                                                : PixelTriple::CreateScratch(&context, arena, layout, {0, 0, kWidth, 1});
        PipelineNode* node = op.create(arena, destination, PlaneSource::Create(arena, constantBackdrop ? clear : backdrop),
                                       PlaneSource::Create(arena, source));
        ASSERT_EQ(node->RunSpan(0, kWidth), kWidth);
        const PixelTriple& out = node->Current();
        for (int32_t x = 0; x < kWidth; ++x) {
          SCOPED_TRACE(x);
          const NormalPixel& p = row[x];
          const int b0 = constantBackdrop ? 0 : p.b0, ab = constantBackdrop ? 0 : p.ab;
          EXPECT_EQ(*CursorAt(out.shape, x).Channel(0), op.shape(b0, p.s0));
          EXPECT_EQ(*CursorAt(out.alpha, x).Channel(0), op.alpha(b0, ab, p.as));
          for (int c = 0; c < 3; ++c) {
            const int cb = constantBackdrop ? *CursorAt(clear.colour, x).Channel(c) : p.cb[c];
            EXPECT_EQ(*CursorAt(out.colour, x).Channel(c), op.colour(b0, ab, cb, p.as, p.cs[c])) << "channel " << c;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace raster
