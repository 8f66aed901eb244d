// libFuzzer entry: a text-showing operator on hostile numbers. The first
// bytes give the matrices, font size, spacings and render mode; the rest
// are the shown string, painted (or clipped) into a small page device.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/ConstantSources.h"
#include "raster/TextRenderer.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/raster/StubFont.h"
#include "tests/raster/TestColorSpace.h"

namespace {

// A 16.16 value from four input bytes, any bit pattern allowed.
runtime::Fixed FuzzFixed(const uint8_t* p) {
  // Copying through memcpy avoids an unaligned read; the bits are then taken as a signed 16.16
  // value unchanged.
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<runtime::Fixed>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sixteen 4-byte words and one flag byte at offset 64, so a 65-byte input shows an empty string.
  constexpr size_t kHeader = 4 * 16 + 1;
  if (size < kHeader) return 0;
  // Font and context outlive each call; the font's flags are set again on every input, overwriting
  // the previous run's values.
  static rastertest::StubFont font;
  static runtime::LibraryContext context;
  // A new arena is made on every call, outside the trap, so it is not left to the error path.
  runtime::ArenaAllocator arena(&context, 65536, 4096);
  runtime::TryCatch(&context, [&] {
        raster::TextState text;
        text.font = &font;
        text.fontSize = FuzzFixed(data);
        text.charSpacing = FuzzFixed(data + 4);
        text.wordSpacing = FuzzFixed(data + 8);
        text.horizontalScale = FuzzFixed(data + 12);
        text.rise = FuzzFixed(data + 16);
        // Byte 64: bits 0-2 give render modes 0-7, bit 3 vertical writing, bit 4 boxes instead of
        // glyphs, and bit 5 no bitmaps.
        text.renderMode = data[64] & 7;
        font.vertical = (data[64] & 8) != 0;
        const runtime::Matrix textMatrix{FuzzFixed(data + 16), FuzzFixed(data + 20), FuzzFixed(data + 24),
                                         FuzzFixed(data + 28), FuzzFixed(data + 32), FuzzFixed(data + 36)};
        const runtime::Matrix device{FuzzFixed(data + 40), FuzzFixed(data + 44), FuzzFixed(data + 48),
                                     FuzzFixed(data + 52), FuzzFixed(data + 56), FuzzFixed(data + 60)};
        raster::RasterDevice* page = raster::RasterDevice::CreateForTarget(
            &context, arena, {0, 0, 64, 64}, &rastertest::TestColorSpace::Rgb());
        raster::TextRenderer renderer(&context, arena, *page);
        renderer.SetFillSource(raster::SolidColorSource::FromRgbFixed(arena, 0, 0, 0));
        renderer.glyphDrawing = (data[64] & 16) != 0 ? raster::GlyphDrawing::kBoxes : raster::GlyphDrawing::kGlyphs;
        font.noBitmaps = (data[64] & 32) != 0;
        raster::GlyphRun run(&context, arena, text, textMatrix, device);
        run.ShowString(data + kHeader, static_cast<uint32_t>(size - kHeader));
        renderer.ShowGlyphs(run);
        renderer.EndText();
        // Filling the whole 64 by 64 page through the renderer's clip node reaches whatever clip
        // the run built, so clipping modes are drawn as well.
        raster::RasterDevice::FillRegion(*page, {0, 0, 64, 64}, renderer.ClipNode(), 0, 0, 0);
      }, runtime::TakeAnyError);
  return 0;
}
