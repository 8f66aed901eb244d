#pragma once
// Opaque text of one colour painted from its glyph bitmaps straight into a
// device's 4-byte pixels (blue, green, red, alpha), the paint of nearly all
// text on a page. Through a pipeline such a paint made the run's combined
// coverage row by row over the run's whole box and sent every span of it
// through the compositing stages, so its cost followed the box; here each
// row of each glyph is read from the glyph's own bitmap and blended in
// place, and only where glyph boxes overlap is their coverage combined
// first (bitwise OR, as the glyph mask source combines it). The pixels are
// the pipeline's: the same interpolation towards the colour by the
// coverage, with alpha going towards 255.
#include <cstdint>

#include "raster/DeviceRowOutput.h"
#include "raster/GlyphMaskSource.h"
#include "raster/PixelRegion.h"
#include "raster/PixelTriple.h"

namespace raster {

struct GlyphCompositor {
  // Paints the glyphs of `mask` in the opaque colour `bgr` (blue, green,
  // red) into `pixels`, the alpha plane of an interleaved 4-byte target
  // (its pixel starts at the plane's rows), over `area` (within the
  // target's pixels). Every row part written goes to `output` when there is
  // one. Charges the mask's row work as its pipeline would.
  static void Paint(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const GlyphMaskSource& mask,
                    const PixelRegion& area, const PixelPlane& pixels, const uint8_t (&bgr)[3],
                    DeviceRowOutput* output);
};

}  // namespace raster
