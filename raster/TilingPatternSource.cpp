/*
 * Builds one fill's tiling-pattern paint source by running the PatternCell steps on an arena-held
 * TilingPainter in order: SetUp, ChannelPlan, ChooseTileSize, AllocateTileBuffer, then
 * BindTargetPlanes. When a tile is used, the caller's draw paints one cell into the tile, is
 * called again with finish set, and FinishTile gives the repeating sampler. Otherwise the grid
 * visits each cell meeting the area and the buffer's planes become a plane source. Each path ends
 * with one finish call.
 */
#include "raster/TilingPatternSource.h"

#include "raster/ConstantSources.h"
#include "raster/PlaneSource.h"
#include "raster/TilingCell.h"
#include "runtime/errors/ErrorTrap.h"

namespace raster {
namespace {

// What the cell visitor needs to draw one cell over the area.
struct CellDrawing {
  TilingCellTarget target;
  DrawTilingCell draw;
  void* user;
};

// Column and row go unused: the cell matrix already carries the translation by whole steps, and
// only the matrix differs between cells.
void DrawOneCell(void* user, int32_t, int32_t, const runtime::Matrix& cellMatrix) {
  auto* drawing = static_cast<CellDrawing*>(user);
  drawing->target.matrix = cellMatrix;
  drawing->draw(drawing->user, drawing->target);
}

// An absent plane gives null, so the PixelTriple holds only the planes the buffer has.
PixelPlane* ViewOf(runtime::ArenaAllocator& arena, const runtime::PlaneView& view) {
  if (!view.IsPresent()) return nullptr;
  PixelPlane* plane = runtime::NewInArena<PixelPlane>(arena);
  *plane = PixelPlane::FromView(view);
  return plane;
}

}  // namespace

TilingPatternPaint TilingPatternSource::Create(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                               const TilingGrid& pattern, const IntRect& area,
                                               int32_t components, DrawTilingCell draw, void* user) {
  TilingPatternPaint paint;
  // The default paint: a null source, no cells drawn, complete.
  if (area.IsEmpty() || pattern.PaintsNothing()) return paint;
  // Components are checked only for a coloured pattern; an uncoloured one uses 0.
  if (!pattern.uncoloured && (components < 1 || components > static_cast<int32_t>(kMaxComponents))) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  auto* painter = runtime::NewInArena<TilingPainter>(arena, context, arena);
  painter->xStep = pattern.xStep;
  painter->yStep = pattern.yStep;
  painter->bbox = pattern.bbox;
  painter->patternMatrix = pattern.matrix;
  painter->uncoloured = pattern.uncoloured;
  painter->colourComponents = pattern.uncoloured ? 0 : components;
  painter->destinationRect = area;
  painter->fallbackRect = area;
  PatternCell::SetUp(*painter);
  if (painter->degenerate) return paint;
  PatternCell::ChannelPlan(*painter, painter->colourComponents);
  PatternCell::ChooseTileSize(*painter);
  // ChooseTileSize can also mark the painter degenerate; nothing is painted then.
  if (painter->degenerate) return paint;
  PatternCell::AllocateTileBuffer(*painter);
  runtime::PixelBuffer& buffer = painter->tileBuffer;

  TilingCellTarget target;
  target.uncoloured = pattern.uncoloured;
  target.components = painter->colourComponents;
  if (painter->tileUsed) {
    // One cell into the tile, repeated over the area by the sampler.
    PatternCell::BindTargetPlanes(*painter);
    target.planes = painter->targetPlanes;
    target.clip = painter->tileRect;
    target.matrix = painter->tileMatrix;
    draw(user, target);
    target.finish = true;
    draw(user, target);
    paint.cellsDrawn = 1;
    paint.tiled = true;
    PatternCell::FinishTile(*painter);
    paint.source = painter->sampler;
    return paint;
  }
  // Each cell that meets the area, drawn over the area itself.
  painter->destinationPlanes.shape = ViewOf(arena, buffer.shape);
  painter->destinationPlanes.alpha = ViewOf(arena, buffer.alpha);
  painter->destinationPlanes.colour = ViewOf(arena, buffer.colour);
  PatternCell::BindTargetPlanes(*painter);
  CellDrawing drawing{};
  drawing.target = target;
  drawing.target.planes = painter->targetPlanes;
  drawing.target.clip = area;
  drawing.draw = draw;
  drawing.user = user;
  const runtime::Rect areaRect = runtime::Rect::FromIntRect(area);
  paint.cellsDrawn =
      pattern.VisitCells(areaRect, TilingGrid::kMaxCells, paint.complete, &DrawOneCell, &drawing, context);
  drawing.target.finish = true;
  draw(user, drawing.target);
  paint.source = PlaneSource::Create(arena, painter->destinationPlanes);
  paint.source->bounds = area;
  return paint;
}

}  // namespace raster
