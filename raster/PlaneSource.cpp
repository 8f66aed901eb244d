/*
 * A one-variant source node whose rows are served from its own plane copies.
 */
#include "raster/PlaneSource.h"

namespace raster {

PlaneSource::PlaneSource(const PixelTriple& planes) : planes_(planes) {
  InitHeader(1, &planes_.Triple(), kUnboundedPixels, kSingleVariant | kNotRowClient);
}

}  // namespace raster
