#pragma once
// Renders one page of a document into rows of device pixels: the page's
// program is parsed once and played into the painter band by band, each
// band a raster device of at most kBandBytes, so that a page of any size
// renders within the memory budget. The rows of each band go to a sink as
// 4-byte pixels (blue, green, red, unused), top to bottom.
//
//   color::ColorContext colors(context, &document);
//   content::DocumentFontSource fonts(document, &paint::Type3GlyphPainter());
//   paint::PageRenderer renderer(document, colors, &fonts);
//   const paint::PageRenderer::Result result = renderer.Render(0, 72.0, sink, &target);
#include <cstdint>
#include <utility>

#include "content/AnnotationAppearances.h"
#include "content/ContentHandler.h"
#include "content/FormCache.h"
#include "content/PageProgramCache.h"
#include "paint/Renderer.h"
#include "raster/DeviceRowOutput.h"
#include "raster/ReducedImageCache.h"
#include "raster/SmallImageCache.h"
#include "runtime/errors/ErrorRecord.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/errors/SkipRecord.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/geometry/Rect.h"

namespace color {
class ColorContext;
}
namespace pdf {
class Document;
}

namespace paint {

class PagePaintSetup;

class PageRowSink {
 public:
  // The page's size in pixels, before its first rows.
  virtual void Begin(int32_t width, int32_t height) {
    (void)width;
    (void)height;
  }
  // Rows y0 .. y0 + count - 1 of the page; row k starts at first + k x
  // rowStep and holds `width` pixels of 4 bytes.
  virtual void Rows(int32_t y0, int32_t count, int32_t width, const uint8_t* first, int64_t rowStep) = 0;
  // Where the rows of each band may go while the band paints, every row the
  // moment it is written, in device pixels of the page (null: nowhere).
  // Rows still receives each band when it is finished; a sink that took
  // the rows this way need not convert them again.
  virtual raster::DeviceRowOutput* LiveRows() { return nullptr; }
  // True when Rows reads only pixels that LiveRows was told were written
  // (a row it was told was filled whole is taken as that colour): the
  // band's rows that nothing paints are then never written at all.
  virtual bool ReadsOnlyWrittenPixels() const { return false; }

 protected:
  ~PageRowSink() = default;
};

class PageRenderer {
 public:
  // The pixels of one band (device planes) at most; a narrower page gets
  // taller bands.
  static constexpr int64_t kBandBytes = int64_t{4} << 20;
  // A page up to this much larger than kBandBytes is still painted as one
  // band (and a larger one in bands of equal height): every band plays the
  // page's content again, and a letter or A4 page at 96 dpi is a little
  // over kBandBytes, so a second band of a few rows cost it a sixth more.
  static constexpr int64_t kBandSlackBytes = kBandBytes / 8;
  // The fewest rows a band is cut down to when a band runs out of memory.
  static constexpr int32_t kMinBandRows = 16;
  // A page wider or taller than this many pixels is refused (kOverflow).
  static constexpr int32_t kMaxPixels = 32767;

  struct [[nodiscard]] Result {
    int32_t width = 0;
    int32_t height = 0;
    // The device pixels painted (empty when nothing was).
    runtime::IntRect painted{0, 0, 0, 0};
    // The first error the page's content raised; the page was still painted
    // as far as it went.
    bool failed = false;
    runtime::ErrorRecord error{};
    // The parts of the page left out (a font, a colour space, a glyph that
    // could not be read, each drawn by its fall-back) and the first error
    // among them.
    runtime::SkipRecord skipped;
    // Values of the page read in place of damaged ones (PageBoxes::Repair).
    uint8_t repairs = 0;
  };

  // What paints one band of a page: given the band's paint context, it
  // plays content into it, keeping errors in the result.
  class BandPainter {
   public:
    virtual void PaintBand(PaintContext& paint, Result& result) = 0;

   protected:
    ~BandPainter() = default;
  };

  PageRenderer(pdf::Document& document, color::ColorContext& colors, content::FontSource* fonts);

  // Paints result.width x result.height pixels into `sink` (or only the
  // `wanted` columns and rows of them), band by band (each a device of at
  // most kBandBytes), each band's paint context set up over `page` and
  // handed to `painter`.
  // With `bandRows` set above 0, bands start at no more rows than it
  // says; it is left with the rows the last band had.
  static void PaintInBands(runtime::LibraryContext* context, color::ColorContext& colors, const content::PlaySetup& page,
                           Result& result, PageRowSink& sink, BandPainter& painter,
                           const runtime::IntRect* wanted = nullptr, int32_t* bandRows = nullptr);
  // The rows of each band PaintInBands starts with for `wanted` (before
  // any band is cut down for memory) on a page `height` rows high.
  static int32_t PlannedBandRows(const runtime::IntRect& wanted, int32_t height);
  // Runs `play`, which plays into `renderer`: an error other than
  // cancellation (or data not yet available) ends the play and is kept in
  // `result` when it is the first; the renderer's painted pixels are added
  // to the result.
  template <class Play>
  static void PlayKeepingError(Renderer& renderer, Result& result, Play&& play) {
    runtime::TryCatch(renderer.Owner(), std::forward<Play>(play),
                      [&](const runtime::ErrorRecord& error) { return KeepError(result, error); });
    AddPainted(renderer, result);
  }

  // The matrix from the user space of a page with `box` and `rotation`
  // (degrees clockwise) to device pixels at `dpi`, and the device size.
  static runtime::Matrix PageMatrix(const runtime::Rect& box, int32_t rotation, double dpi, int32_t& width,
                                    int32_t& height);

  // A part of the page to render, for a viewer that shows the page in
  // pieces: the page turned further by `viewRotation` (degrees clockwise,
  // a multiple of 90), and only the device pixels inside `pixels`. The
  // sink's rows then start at column pixels.x0.
  struct Area {
    int32_t viewRotation = 0;
    runtime::IntRect pixels;
    // When set: the page's matrix (user space to device pixels of the
    // turned page) and its device size, as the viewer laid the page out,
    // in place of the ones made from the resolution. The viewer's scales
    // may differ along x and y; the pixels then land where its layout,
    // links and marks expect them.
    const runtime::Matrix* pageMatrix = nullptr;
    int32_t width = 0, height = 0;
  };

  // Renders page `index` (from 0) at `dpi` into `sink`, the whole page or
  // `area` of it. Errors of the page tree or of the page's size are raised;
  // errors of its content are kept in the result. Cancellation is always
  // raised.
  Result Render(int32_t index, double dpi, PageRowSink& sink, PaintTarget* target, const Area* area = nullptr);
  // The same from a page already set up: a viewer drawing several areas
  // of one page loads it, its resources and its content program once.
  Result Render(const PagePaintSetup& setup, double dpi, PageRowSink& sink, PaintTarget* target,
                const Area* area = nullptr);
  // Test seam: tests check what the page's caches keep.
  content::FormCache& Forms() { return forms_; }
  // Pages' programs kept from one draw to the next; a viewer's own set-up
  // of a page takes its program from here too.
  content::PageProgramCache& Programs() { return programs_; }
  const raster::ReducedImageCache& ReducedImages() const { return reducedImages_; }
  // Offered every annotation of the pages rendered from now on, before its
  // appearance (null: none).
  void SetDecoration(content::AnnotationDecoration* decoration) { decoration_ = decoration; }

 private:
  // PlayKeepingError's two halves: whether the error is kept (the first
  // that is not a cancellation), and the pixels painted.
  static runtime::Handling KeepError(Result& result, const runtime::ErrorRecord& error);
  static void AddPainted(const Renderer& renderer, Result& result);

  pdf::Document& document_;
  color::ColorContext& colors_;
  content::FontSource* fonts_;
  // Forms parsed once for every page and band rendered.
  content::FormCache forms_;
  // Pages' programs parsed once for every band and redraw, while the
  // budget leaves them cached.
  content::PageProgramCache programs_;
  // Small images decoded once for every page and band rendered.
  raster::SmallImageCache images_;
  // Reduced images and masks decoded once for every page and band
  // rendered, while the budget leaves them cached.
  raster::ReducedImageCache reducedImages_;
  content::AnnotationDecoration* decoration_ = nullptr;
  // The bands the last render ended with: a page drawn again at the same
  // size starts with them. Its first band was cut down to leave its images
  // room, and starting again at full height took that room back, purged
  // the images and decoded them again.
  struct LastBands {
    uint32_t pageNumber = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rows = 0;
  };
  LastBands lastBands_;
};

}  // namespace paint
