#include "raster/PlaneSource.h"

namespace raster {

PlaneSource::PlaneSource(runtime::ArenaAllocator& arena, const PixelTriple& planes)
    : PlaneSource(Adopt{}, PixelTriple::CopyOf(arena, planes)) {}

PlaneSource::PlaneSource(Adopt, const PixelTriple& planes) : planes_(planes) {
  InitHeader(1, &planes_, kUnboundedPixels, kSingleVariant | kNotRowClient);
}

}  // namespace raster
