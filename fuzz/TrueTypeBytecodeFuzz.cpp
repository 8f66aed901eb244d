// libFuzzer entry: the TrueType bytecode interpreter on its own, fed
// programs straight from the bytes rather than through a font's tables, so
// that every input reaches the instructions. The first bytes choose the
// size in pixels and where the font program and the control value program
// end; the rest is the glyph program, run over a small two-contour glyph.
// The interpreter's budgets (instructions, taken jumps, nested calls) are
// set low, so that a loop the fuzzer writes ends quickly; a run must end
// with a code, never with a throw or a report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "fonts/GlyphZone.h"
#include "fonts/TtInterpreter.h"
#include "fonts/TtScaler.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"

namespace {

// Room the programs get; small, so that out-of-range indices are common.
constexpr uint32_t kCvtEntries = 64;
constexpr uint32_t kStorageEntries = 32;
constexpr uint32_t kFunctions = 64;
constexpr uint32_t kInstructionDefs = 16;
constexpr uint32_t kStackEntries = 256;
constexpr uint32_t kTwilightPoints = 16;
// The glyph: two contours of four points each.
constexpr uint32_t kGlyphPoints = 8;
constexpr uint32_t kGlyphContours = 2;
constexpr int32_t kUnitsPerEm = 2048;
// Budgets far below a font's, so that a fuzzed loop costs little.
constexpr uint32_t kInstructionBudget = 20000;
constexpr uint32_t kJumpBudget = 1000;
constexpr uint32_t kCallBudget = 32;
// Bytes read before the programs: pixels per em, fpgm and prep lengths.
constexpr size_t kHeaderBytes = 3;

template <class T>
T* ArrayOf(runtime::ArenaAllocator& arena, uint32_t count) {
  auto* items = static_cast<T*>(arena.Alloc(sizeof(T) * count));
  for (uint32_t i = 0; i < count; ++i) new (&items[i]) T();
  return items;
}

void SetUpGlyph(fonts::GlyphZone& zone, runtime::ArenaAllocator& arena, const fonts::AxisScale& scale) {
  zone.Reserve(arena, kGlyphPoints, kGlyphContours);
  zone.pointCount = kGlyphPoints;
  zone.contourCount = kGlyphContours;
  zone.contourEnds[0] = 3;
  zone.contourEnds[1] = 7;
  static constexpr int32_t kCorners[kGlyphPoints][2] = {{100, 0},   {100, 1400}, {900, 1400}, {900, 0},
                                                        {300, 200}, {700, 200},  {700, 1200}, {300, 1200}};
  for (uint32_t i = 0; i < zone.Limit(); ++i) {
    const int32_t x = i < kGlyphPoints ? kCorners[i][0] : (i == kGlyphPoints + 1 ? 1000 : 0);
    const int32_t y = i < kGlyphPoints ? kCorners[i][1] : 0;
    zone.unscaledX[i] = x;
    zone.unscaledY[i] = y;
    zone.curX[i] = zone.refX[i] = scale.Apply(x);
    zone.curY[i] = zone.refY[i] = scale.Apply(y);
    zone.onCurve[i] = 1;
    zone.touch[i] = 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static runtime::LibraryContext context;
  if (size < kHeaderBytes) return 0;
  context.memory.SetBudget(16u << 20);
  const int32_t pixels = 1 + data[0] % 96;
  const size_t programBytes = size - kHeaderBytes;
  const size_t fpgmLength = std::min<size_t>(data[1] * 4u, programBytes);
  const size_t prepLength = std::min<size_t>(data[2] * 4u, programBytes - fpgmLength);
  const uint8_t* programs = data + kHeaderBytes;

  runtime::ErrorRecord caught{};
  const bool ran = runtime::TryCatch(&context, [&] {
    runtime::ArenaAllocator arena(&context, 16384, 4096);
    fonts::TtInstanceState s;
    s.fpgm = programs;
    s.fpgmLength = static_cast<uint32_t>(fpgmLength);
    s.prep = programs + fpgmLength;
    s.prepLength = static_cast<uint32_t>(prepLength);
    s.cvtCount = kCvtEntries;
    s.cvt = ArrayOf<int32_t>(arena, kCvtEntries);
    s.storageCount = kStorageEntries;
    s.storage = ArrayOf<int32_t>(arena, kStorageEntries);
    s.functionCount = kFunctions;
    s.functions = ArrayOf<fonts::TtFunctionDef>(arena, kFunctions);
    s.instructionDefCapacity = kInstructionDefs;
    s.instructionDefs = ArrayOf<fonts::TtInstructionDef>(arena, kInstructionDefs);
    s.stackCapacity = kStackEntries;
    s.stack = ArrayOf<int32_t>(arena, kStackEntries);
    s.twilightCount = kTwilightPoints;
    s.twilight.Reserve(arena, kTwilightPoints, 1);
    s.twilight.pointCount = kTwilightPoints;
    s.twilight.contourCount = 1;
    s.twilight.contourEnds[0] = kTwilightPoints - 1;
    s.twilight.unscaledUsable = false;
    s.instructionBudget = kInstructionBudget;
    s.jumpBudget = kJumpBudget;
    s.callBudget = kCallBudget;
    fonts::TTScaler::ComputeScale(s.xScale, pixels << 16, kUnitsPerEm << 16);
    fonts::TTScaler::ComputeScale(s.yScale, pixels << 16, kUnitsPerEm << 16);
    s.ppem = pixels;
    for (uint32_t i = 0; i < kCvtEntries; ++i) s.cvt[i] = s.xScale.Apply(static_cast<int32_t>(i * 37));

    // The glyph program runs whatever the setup programs answered, as a
    // font whose "prep" fails still has its glyphs drawn.
    fonts::TTInterp::RunFontProgram(s);
    fonts::TTInterp::RunControlValueProgram(s);
    fonts::GlyphZone zone;
    SetUpGlyph(zone, arena, s.xScale);
    const size_t glyphOffset = fpgmLength + prepLength;
    fonts::TTInterp::RunGlyphProgram(s, zone, programs + glyphOffset, static_cast<uint32_t>(programBytes - glyphOffset),
                                     true);
  }, [&](const runtime::ErrorRecord& error) {
        caught = error;
        return runtime::kHandled;
      });
  if (!ran) {
    // Only the arena's memory may run out; the interpreter answers codes.
    if (!caught.IsRuntime(runtime::kOutOfMemory)) std::abort();
  }
  return 0;
}
