#pragma once
// Paints a reflowed page: the page's content is played into the painter
// with every glyph moved to where the reflow placed it, drawn with the
// page's fonts at the page's size; glyphs the reflow left out, paths,
// images and shadings are not painted. The column is painted top down on
// white, `dpi` pixels an inch.
#include <cstdint>

#include "paint/PageRenderer.h"

namespace color {
class ColorContext;
}
namespace pdf {
class Document;
}

namespace text {
class ReflowModel;
}

namespace paint {

class ReflowPainter {
 public:
  ReflowPainter(pdf::Document& document, color::ColorContext& colors, content::FontSource* fonts);

  // Paints page `index`, reflowed into `model`, into `sink`: the view's
  // width by the column's height, in pixels, or only the pixels of it in
  // `wanted` (the sink's rows then start at column wanted->x0). With a
  // `turn` of 90, 180 or 270 the column is drawn turned clockwise by it,
  // as a turned view shows a page: a quarter turn swaps the result's
  // width and height.
  PageRenderer::Result Render(int32_t index, const text::ReflowModel& model, double dpi, PageRowSink& sink,
                              PaintTarget* target, const runtime::IntRect* wanted = nullptr, int32_t turn = 0);

  // Where Render puts reflow space (units of `unit` points, y upwards from
  // the column's top) at `dpi`, turned by `turn`: the marks over a
  // reflowed page go through it.
  static runtime::Matrix ReflowToPixels(const text::ReflowModel& model, double dpi, double unit, int32_t turn);

 private:
  pdf::Document& document_;
  color::ColorContext& colors_;
  content::FontSource* fonts_;
  content::FormCache forms_;
  raster::SmallImageCache images_;
};

}  // namespace paint
