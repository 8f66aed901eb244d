#include "paint/Type3Painting.h"

#include <algorithm>
#include <cstring>

#include "color/ColorContext.h"
#include "content/ContentStream.h"
#include "paint/Renderer.h"
#include "content/DocumentFontSource.h"
#include "content/GlyphProcedurePainter.h"
#include "content/Type3Font.h"
#include "raster/GlyphRun.h"
#include "raster/PixelTriple.h"
#include "raster/RasterDevice.h"
#include "raster/ScopedRestore.h"
#include "raster/TextRenderer.h"
#include "runtime/errors/ScopeGuards.h"
#include "runtime/threads/FreshThreadCall.h"

namespace paint {

using raster::IntersectRects;
using runtime::Matrix;

namespace {

// Plays a glyph procedure for its shape alone: colour operators are passed
// over, so everything paints in the initial black and the layer's alpha
// is the glyph's coverage.
class GlyphShapeRenderer final : public Renderer {
 public:
  using Renderer::Renderer;
  void SetColorSpace(content::ColorSpaceKind, content::ColorTarget, std::string_view) override {}
  void SetColor(content::ColorTarget, std::span<const runtime::Fixed>, std::string_view) override {}
};

class Type3CoveragePainter final : public content::GlyphProcedurePainter {
 public:
  void PaintCoverage(content::Type3Font& font, uint32_t glyph, const runtime::Matrix& placement,
                     const runtime::IntRect& box, uint8_t* coverage) override {
    runtime::LibraryContext* context = font.Context();
    pdf::Document& document = font.Document();
    content::FormCache::Ref held;
    content::ContentMachine* machine = font.Procedure(held, glyph, nullptr);
    if (machine == nullptr || box.IsEmpty()) return;
    runtime::ArenaAllocator arena(context, 16384, 4096);
    color::ColorContext colors(context, &document);
    const color::ColorSpaceRef gray = colors.DeviceGray();
    content::DocumentFontSource fontSource(document, this);
    PaintContext paint;
    paint.owner = context;
    paint.layer = raster::RasterDevice::CreateForTarget(context, arena, box, gray.Get());
    paint.colors = &colors;
    paint.arena = &arena;
    paint.page.document = &document;
    paint.page.matrix = placement;
    paint.page.fonts = &fontSource;
    {
      GlyphShapeRenderer renderer(paint, 0, &machine->Program().Resources(), nullptr);
      content::ContentStream::Run(*machine, renderer);
    }
    CopyCoverage(*paint.layer, box, coverage);
  }

 private:
  // The layer's alpha, row by row; 255 minus the gray where it keeps none.
  static void CopyCoverage(const raster::RasterDevice& layer, const runtime::IntRect& box, uint8_t* coverage) {
    const raster::PixelTriple& planes = layer.Target();
    const bool hasAlpha = planes.alpha != nullptr && !planes.alpha->IsSharedConstant();
    const raster::PixelPlane& plane = hasAlpha ? *planes.alpha : *planes.colour;
    const int32_t width = box.x1 - box.x0;
    for (int32_t y = box.y0; y < box.y1; ++y) {
      const uint8_t* row = plane.base + (static_cast<int64_t>(y) - plane.rect.y0) * plane.format.rowStep +
                           plane.format.firstOffset;
      uint8_t* out = coverage + static_cast<size_t>(y - box.y0) * static_cast<size_t>(width);
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t v = row[static_cast<int64_t>(box.x0 + x - plane.rect.x0) * plane.format.columnStep];
        out[x] = hasAlpha ? v : static_cast<uint8_t>(255 - v);
      }
    }
  }
};

}  // namespace

content::GlyphProcedurePainter& Type3GlyphPainter() {
  static Type3CoveragePainter painter;
  return painter;
}

bool Renderer::ShowType3Procedures(const raster::GlyphRun& run, uint8_t mode) {
  auto& font = static_cast<content::Type3Font&>(run.Font());
  // Clipping alone takes the glyphs' coverage; fonts drawn as coverage go
  // the way of every other font's glyphs.
  if (mode == 3 || mode == 7) return false;
  // Whether the font draws as coverage is known for the glyphs tried so
  // far: a glyph shown for the first time is tried now.
  for (const raster::GlyphRecord& record : run.Records()) font.TryGlyph(record.glyph);
  if (!font.DrawsByProcedure()) return false;
  if (mode >= 4) TextSide().AddTextToClip(run);
  for (const raster::GlyphRecord& record : run.Records()) {
    if (record.glyph == 0) continue;
    Matrix placed = run.GlyphMatrix();
    placed.e = record.origin.x;
    placed.f = record.origin.y;
    const Matrix glyphMatrix = font.GlyphToSpace(placed);
    // Every glyph is run, wherever it stands: a procedure may paint far
    // past any box (text of another font, a shape of its own), so a test
    // against the area drawn would leave out ink that the page drawn whole
    // shows. Its painting keeps to the clip.
    // An error in a glyph ends that glyph; the text and the page go on.
    PlayConfined([&] {
      content::FormCache::Ref held;
      content::ContentMachine* machine = font.Procedure(held, record.glyph, State().resources);
      if (machine == nullptr) return;
      content::Type3Font::Drawing drawing(font);
      // The procedure may move the text and line matrices and end a text
      // object: the glyph's own run goes on from where it was, also when
      // the procedure fails part way.
      const raster::ScopedRestore24 text(Owner(), TextMatrixPlace(), TextMatrix());
      const raster::ScopedRestore24 line(Owner(), LineMatrixPlace(), LineMatrix());
      const runtime::RestoreGuard<bool> inText(Owner(), &inText_);
      auto play = [&] {
        runtime::CheckStackSpace(Owner()->scheduler);
        content::StateCopy copy(*this);
        State().ctm = glyphMatrix;
        State().patternBase = glyphMatrix;
        State().resources = &machine->Program().Resources();
        // The procedure's own text objects start and end inside it; its
        // paint objects are freed when it ends.
        inText_ = false;
        RunContent(*machine);
      };
      runtime::RunWithStack(Owner(), play);
    });
    FlushAndYield();
  }
  return true;
}

}  // namespace paint
