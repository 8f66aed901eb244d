#include "paint/PageRenderer.h"

#include <algorithm>
#include <cmath>

#include "color/ColorContext.h"
#include "content/AnnotationAppearances.h"
#include "content/ContentOwner.h"
#include "content/ContentStream.h"
#include "paint/PagePaintSetup.h"
#include "pdf/Document.h"
#include "pdf/Page.h"
#include "pdf/PageBoxes.h"
#include "pdf/PageTree.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace paint {

using runtime::Fixed;

namespace {

Fixed SaturatedFixed(double value) {
  const double scaled = std::nearbyint(value * 65536.0);
  if (!(scaled > -2147483647.0)) return -runtime::kFixedMax;
  if (scaled > 2147483647.0) return runtime::kFixedMax;
  return static_cast<Fixed>(scaled);
}

}  // namespace

PageRenderer::PageRenderer(pdf::Document& document, color::ColorContext& colors, content::FontSource* fonts)
    : document_(document), colors_(colors), fonts_(fonts), forms_(document.Context()), programs_(document.Context()),
      images_(document.Context()),
      reducedImages_(document.Context()) {}

runtime::Matrix PageRenderer::PageMatrix(const runtime::Rect& box, int32_t rotation, double dpi, int32_t& width,
                                         int32_t& height) {
  const double s = dpi / 72.0;
  const double x0 = runtime::FixedToDouble(box.x0), y0 = runtime::FixedToDouble(box.y0);
  const double x1 = runtime::FixedToDouble(box.x1), y1 = runtime::FixedToDouble(box.y1);
  const double w = std::max(0.0, (x1 - x0) * s), h = std::max(0.0, (y1 - y0) * s);
  const bool quarter = rotation == 90 || rotation == 270;
  const double pixelsWide = std::ceil((quarter ? h : w) - 0.01), pixelsHigh = std::ceil((quarter ? w : h) - 0.01);
  if (pixelsWide > kMaxPixels || pixelsHigh > kMaxPixels) runtime::ThrowRuntime(runtime::kOverflow);
  width = std::max(1, static_cast<int32_t>(pixelsWide));
  height = std::max(1, static_cast<int32_t>(pixelsHigh));
  // Device y grows downwards; the rotation turns the page clockwise.
  double m[6];
  switch (rotation) {
    case 90: m[0] = 0, m[1] = s, m[2] = s, m[3] = 0, m[4] = -s * y0, m[5] = -s * x0; break;
    case 180: m[0] = -s, m[1] = 0, m[2] = 0, m[3] = s, m[4] = s * x1, m[5] = -s * y0; break;
    case 270: m[0] = 0, m[1] = -s, m[2] = -s, m[3] = 0, m[4] = s * y1, m[5] = s * x1; break;
    default: m[0] = s, m[1] = 0, m[2] = 0, m[3] = -s, m[4] = -s * x0, m[5] = s * y1; break;
  }
  return {SaturatedFixed(m[0]), SaturatedFixed(m[1]), SaturatedFixed(m[2]),
          SaturatedFixed(m[3]), SaturatedFixed(m[4]), SaturatedFixed(m[5])};
}

PageRenderer::Result PageRenderer::Render(int32_t index, double dpi, PageRowSink& sink, PaintTarget* target,
                                          const Area* area) {
  const PagePaintSetup setup(document_, index, &programs_);
  return Render(setup, dpi, sink, target, area);
}

PageRenderer::Result PageRenderer::Render(const PagePaintSetup& setup, double dpi, PageRowSink& sink,
                                          PaintTarget* target, const Area* area) {
  Result result;
  result.repairs = setup.Boxes().repairs;
  // What the page's fall-backs swallow while it renders is the render's.
  runtime::SkipRecordScope skips(&result.skipped);
  const int32_t rotation =
      area != nullptr ? ((setup.Boxes().rotation + area->viewRotation) % 360 + 360) % 360 : setup.Boxes().rotation;
  runtime::Matrix matrix;
  if (area != nullptr && area->pageMatrix != nullptr) {
    if (area->width > kMaxPixels || area->height > kMaxPixels) runtime::ThrowRuntime(runtime::kOverflow);
    matrix = *area->pageMatrix;
    result.width = std::max(1, area->width);
    result.height = std::max(1, area->height);
  } else {
    matrix = setup.DeviceMatrix(rotation, dpi, result.width, result.height);
  }
  // The columns and rows to paint.
  runtime::IntRect wanted{0, 0, result.width, result.height};
  if (area != nullptr) {
    wanted = {std::max(0, area->pixels.x0), std::max(0, area->pixels.y0), std::min(result.width, area->pixels.x1),
              std::min(result.height, area->pixels.y1)};
    if (wanted.IsEmpty()) return result;
  }
  const content::PlaySetup info = setup.Info(matrix, fonts_, &forms_, &images_, &reducedImages_);

  // The page's content, then its annotations' appearances over it, each
  // from the page's fresh state; an error of either is kept.
  struct PagePainter final : BandPainter {
    content::ContentMachine& machine;
    const runtime::ObjectHandle& resources;
    const runtime::ObjectHandle& page;
    const runtime::Matrix& matrix;
    PaintTarget* target;
    content::AnnotationDecoration* decoration;
    // Each band after the first plays the page's program again.
    bool playedAgain;
    PagePainter(content::ContentMachine& m, const runtime::ObjectHandle& r, const runtime::ObjectHandle& p,
                const runtime::Matrix& x, PaintTarget* t, content::AnnotationDecoration* d, bool again)
        : machine(m), resources(r), page(p), matrix(x), target(t), decoration(d), playedAgain(again) {}
    void PaintBand(PaintContext& paint, Result& result) override {
      {
        Renderer renderer(paint, 0, &resources, target);
        PlayKeepingError(renderer, result, [&] { renderer.RunPage(machine, page, playedAgain); });
      }
      if (paint.outOfMemoryEndsPlay && result.failed && result.error.IsRuntime(runtime::kOutOfMemory)) return;
      Renderer renderer(paint, 0, &resources, target);
      PlayKeepingError(renderer, result,
                       [&] { content::AnnotationAppearances::PaintAll(renderer, page, matrix, decoration); });
    }
  };
  const int32_t wantedWidth = wanted.x1 - wanted.x0;
  int32_t bandRows = PlannedBandRows(wanted, result.height);
  if (lastBands_.pageNumber == setup.PageNumber() && lastBands_.width == wantedWidth &&
      lastBands_.height == result.height && lastBands_.rows > 0) {
    bandRows = std::min(bandRows, lastBands_.rows);
  }
  const bool playedAgain = bandRows < wanted.y1 - wanted.y0;
  PagePainter painter(setup.Machine(), setup.Resources(), setup.Page(), matrix, target, decoration_, playedAgain);
  PaintInBands(document_.Context(), colors_, info, result, sink, painter, &wanted, &bandRows);
  lastBands_ = {setup.PageNumber(), wantedWidth, result.height, bandRows};
  return result;
}

void PageRenderer::PaintInBands(runtime::LibraryContext* context, color::ColorContext& colors, const content::PlaySetup& page,
                                Result& result, PageRowSink& sink, BandPainter& painter,
                                const runtime::IntRect* wantedRect, int32_t* startRows) {
  const runtime::IntRect wanted = wantedRect != nullptr ? *wantedRect : runtime::IntRect{0, 0, result.width, result.height};
  sink.Begin(result.width, result.height);
  runtime::ArenaAllocator arena(context, 65536, 16384);
  const color::ColorSpaceRef space = colors.DeviceRgb();
  const int32_t wantedWidth = wanted.x1 - wanted.x0;
  // A device pixel takes four colour bytes and an alpha byte.
  const int64_t rowBytes = int64_t{wantedWidth} * 5;
  int32_t bandRows = PlannedBandRows(wanted, result.height);
  if (startRows != nullptr && *startRows > 0) bandRows = std::min(bandRows, *startRows);
  context->cacheManager.BeginPaint();
  if (page.reducedImages != nullptr) {
    page.reducedImages->BeginPage(bandRows < wanted.y1 - wanted.y0);
    page.reducedImages->SetDeviceSpace(space.Get());
  }
  for (int32_t top = wanted.y0; top < wanted.y1;) {
    const int32_t bottom = std::min(wanted.y1, top + bandRows);
    runtime::ArenaScope scope(arena);
    if (page.reducedImages != nullptr) page.reducedImages->BeginBand(top);
    PaintContext paint;
    paint.owner = context;
    raster::DeviceRowOutput* const live = sink.LiveRows();
    paint.layer = raster::RasterDevice::CreateForTarget(context, arena, {wanted.x0, top, wanted.x1, bottom},
                                                        space.Get(), live,
                                                        live != nullptr && sink.ReadsOnlyWrittenPixels());
    paint.colors = &colors;
    paint.arena = &arena;
    paint.page = page;
    paint.outOfMemoryEndsPlay = bottom - top > kMinBandRows;
    // A page painted as one band decodes each image once whatever its
    // height: only the bands of a page painted in several are shortened to
    // keep the page's decodes.
    paint.shrinkableBandBytes =
        paint.outOfMemoryEndsPlay && bottom - top < wanted.y1 - wanted.y0 ? int64_t{bottom - top} * rowBytes : 0;
    Result band = result;
    band.failed = false;
    band.error = {};
    // What the band's fall-backs swallow is noted in the render's record;
    // a band painted again starts from the record as it was before it.
    const runtime::SkipRecord skippedBefore = result.skipped;
    painter.PaintBand(paint, band);
    // What a band needs on top of its device grows with it: a transparency
    // group takes a buffer the size of the band, and groups nest. A band
    // that ran out of memory is painted again as bands of half its height
    // (rounded up: a band of an odd height left a band of a row or two at
    // the page's foot, which played the whole page again), down to
    // kMinBandRows, which then serve the rest of the page.
    if (band.failed && band.error.IsRuntime(runtime::kOutOfMemory) && bottom - top > kMinBandRows) {
      bandRows = std::max(kMinBandRows, (bottom - top + 1) / 2);
      result.skipped = skippedBefore;
      continue;
    }
    result.painted = band.painted;
    if (band.failed && !result.failed) {
      result.failed = true;
      result.error = band.error;
    }
    const raster::PixelPlane& colour = *paint.layer->PaintedTarget().colour;
    sink.Rows(top, bottom - top, wantedWidth, colour.base, colour.format.rowStep);
    top = bottom;
  }
  if (startRows != nullptr) *startRows = bandRows;
}

int32_t PageRenderer::PlannedBandRows(const runtime::IntRect& wanted, int32_t height) {
  // A device pixel takes four colour bytes and an alpha byte.
  const int64_t rowBytes = int64_t{wanted.x1 - wanted.x0} * 5;
  const int64_t wantedRows = std::max<int64_t>(wanted.y1 - wanted.y0, 1);
  const int64_t bands = std::max<int64_t>((wantedRows * rowBytes + kBandBytes + kBandSlackBytes - 1) /
                                              (kBandBytes + kBandSlackBytes), 1);
  return static_cast<int32_t>(std::clamp<int64_t>((wantedRows + bands - 1) / bands, 1, std::max(height, 1)));
}

runtime::Handling PageRenderer::KeepError(Result& result, const runtime::ErrorRecord& error) {
  if (runtime::IsCancelOrNoDataError(error)) return runtime::kPassOn;
  if (!result.failed) {
    result.failed = true;
    result.error = error;
  }
  return runtime::kHandled;
}

void PageRenderer::AddPainted(const Renderer& renderer, Result& result) {
  const runtime::IntRect painted = renderer.PaintedRect();
  if (!painted.IsEmpty())
    result.painted = result.painted.IsEmpty() ? painted : raster::UnionRects(result.painted, painted);
}

}  // namespace paint
