// Pattern colours: tiling and shading patterns as paint sources.
#include "paint/PatternPainter.h"
#include "paint/Renderer.h"

namespace paint {

raster::PipelineNode* Renderer::PatternSource(content::ColorTarget target, const raster::IntRect& area) {
  return PatternPainter::Source(*this, target, area);
}

}  // namespace paint
