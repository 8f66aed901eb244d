#include "paint/ReflowPainter.h"

#include <algorithm>
#include <cmath>

#include "color/ColorContext.h"
#include "content/AnnotationAppearances.h"
#include "content/ContentStream.h"
#include "text/ReflowCommand.h"
#include "paint/PagePaintSetup.h"
#include "text/ReflowModel.h"
#include "pdf/Document.h"
#include "raster/GlyphRun.h"
#include "raster/RasterDevice.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/containers/ArenaVector.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/errors/ErrorTrap.h"

namespace paint {

namespace {

using runtime::Fixed;
using runtime::FixedPoint;

// Far outside any column: where glyphs the reflow did not place go.
constexpr Fixed kNowhere = -(1 << 30);

struct DoubleMatrix {
  double a, b, c, d, e, f;
};

DoubleMatrix ToDouble(const runtime::Matrix& m) {
  using runtime::FixedToDouble;
  return {FixedToDouble(m.a), FixedToDouble(m.b), FixedToDouble(m.c),
          FixedToDouble(m.d), FixedToDouble(m.e), FixedToDouble(m.f)};
}

// m, then n.
DoubleMatrix Concat(const DoubleMatrix& m, const DoubleMatrix& n) {
  return {m.a * n.a + m.b * n.c,        m.a * n.b + m.b * n.d,        m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d,        m.e * n.a + m.f * n.c + n.e,  m.e * n.b + m.f * n.d + n.f};
}

// The column's pixels (upright: the view's width by the reflowed height)
// at `scale` pixels a reflow unit.
void ColumnPixels(const text::ReflowModel& model, double scale, double& width, double& height) {
  width = std::ceil(runtime::FixedToDouble(model.ViewWidth()) * scale - 0.01);
  height = std::ceil(runtime::FixedToDouble(model.Height()) * scale - 0.01);
}

// Reflow space to the column's pixels: rows run down from the column's
// top, turned clockwise by `turn` within the turned size so that the
// column's top-left corner goes where a turned page's does.
DoubleMatrix ReflowToDevice(double scale, int32_t turn, double width, double height) {
  const DoubleMatrix upright{scale, 0, 0, -scale, 0, 0};
  const int32_t w = std::max(1, static_cast<int32_t>(width));
  const int32_t h = std::max(1, static_cast<int32_t>(height));
  switch (turn) {
    case 90:
      return Concat(upright, {0, 1, -1, 0, static_cast<double>(h), 0});
    case 180:
      return Concat(upright, {-1, 0, 0, -1, static_cast<double>(w), static_cast<double>(h)});
    case 270:
      return Concat(upright, {0, -1, 1, 0, 0, static_cast<double>(w)});
    default:
      return upright;
  }
}

// The operations of the picture runs, each moved from the page's device
// space to where the reflow placed it, with the stretches between them
// (text, painted where its glyphs went) unmoved. Key order, none
// overlapping: a picture that starts inside the one before is left out.
class PictureSegments {
 public:
  PictureSegments(runtime::LibraryContext* context, const text::ReflowModel& model, const runtime::Matrix& pageToDevice,
                  const DoubleMatrix& reflowToDevice)
      : arena_(context, 4096, 4096), items_(arena_, 1), pictures_(arena_, 1) {
    const DoubleMatrix page = ToDouble(pageToDevice);
    const double det = page.a * page.d - page.b * page.c;
    // A page matrix that cannot be inverted places no picture (below).
    const double inverse = det != 0.0 ? 1.0 / det : 0.0;
    const DoubleMatrix deviceToPage{page.d * inverse,
                                    -page.b * inverse,
                                    -page.c * inverse,
                                    page.a * inverse,
                                    (page.c * page.f - page.d * page.e) * inverse,
                                    (page.b * page.e - page.a * page.f) * inverse};
    content::ContentKey next{};
    // A picture's run is the one its shift command moves; the commands
    // stand in the order their runs were made, which is content order.
    for (text::ReflowCommand* command : model.Commands()) {
      runtime::ChargeWork(context, 1);
      auto* shift = dynamic_cast<text::RunShiftCommand*>(command);
      if (shift == nullptr || det == 0.0) continue;
      const text::RunRecord& run = shift->Run();
      if (!run.placed || run.end.operation < run.start.operation) continue;
      const content::ContentKey first{0, run.start.operation, {0, 0}};
      if (first < next) continue;
      const DoubleMatrix m = Concat(Concat(deviceToPage, ToDouble(run.placement)), reflowToDevice);
      if (first.operation > next.operation)
        Add(next, {0, first.operation - 1, {0xFFFFFFFFu, 0xFFFFFFFFu}}, runtime::kIdentityMatrix, false);
      const content::ContentKey last{0, run.end.operation, {0xFFFFFFFFu, 0xFFFFFFFFu}};
      using runtime::FixedFromFloatRounded;
      Add(first, last,
          {FixedFromFloatRounded(m.a), FixedFromFloatRounded(m.b), FixedFromFloatRounded(m.c),
           FixedFromFloatRounded(m.d), FixedFromFloatRounded(m.e), FixedFromFloatRounded(m.f)},
          true);
      if (last.operation == 0xFFFFFFFFu) {
        Finish();
        return;
      }
      next = {0, last.operation + 1, {0, 0}};
    }
    Add(next, {0, 0xFFFFFFFFu, {0xFFFFFFFFu, 0xFFFFFFFFu}}, runtime::kIdentityMatrix, false);
    Finish();
  }

  const content::ContentSegmentList& List() const { return list_; }
  bool IsPicture(uint32_t segment) const { return segment < pictures_.Size() && pictures_[segment] != 0; }

 private:
  void Finish() { list_ = {items_.begin(), items_.Size()}; }

  void Add(const content::ContentKey& first, const content::ContentKey& last, const runtime::Matrix& matrix, bool picture) {
    if (last < first) return;
    items_.PushBack(content::ContentSegment{first, last, matrix});
    pictures_.PushBack(picture ? 1 : 0);
  }

  runtime::ArenaAllocator arena_;
  runtime::ArenaVector<content::ContentSegment> items_;
  runtime::ArenaVector<uint8_t> pictures_;
  content::ContentSegmentList list_;
};

// Strings drawn again over an earlier one (a fake bold): the reflow
// placed only the first, and the repeat is drawn moved as it was, so the
// two stay as far apart as on the page. Keeps how the glyphs of the last
// reflowed operation were moved.
class RepeatedStrings {
 public:
  struct Shift {
    FixedPoint delta;
    bool placed;
  };

  RepeatedStrings(runtime::LibraryContext* context, const text::ReflowModel& model)
      : arena_(context, 4096, 4096), pairs_(arena_, 1), shifts_(arena_, 16) {
    for (text::ReflowCommand* command : model.Commands()) {
      auto* repeat = dynamic_cast<text::RepeatCommand*>(command);
      if (repeat == nullptr || repeat->Repeated() == nullptr) continue;
      const Pair pair{repeat->RepeatOperation(), repeat->Repeated()->start.operation};
      // Content order: a pair out of order (a hostile page cannot make
      // one, but the search needs the order) is left out.
      if (!pairs_.IsEmpty() && pairs_[pairs_.Size() - 1].repeat >= pair.repeat) continue;
      pairs_.PushBack(pair);
    }
  }

  // The operation that `operation` repeats; false when it repeats none.
  bool Repeats(uint32_t operation, uint32_t& repeated) const {
    uint32_t low = 0, high = pairs_.Size();
    while (low < high) {
      const uint32_t mid = low + (high - low) / 2;
      if (pairs_[mid].repeat < operation) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    if (low == pairs_.Size() || pairs_[low].repeat != operation) return false;
    repeated = pairs_[low].repeated;
    return true;
  }

  // The moves of the last operation drawn through the reflow.
  void StartOperation(uint32_t operation) {
    operation_ = operation;
    shifts_.Clear();
  }
  void Add(const Shift& shift) { shifts_.PushBack(shift); }
  bool Holds(uint32_t operation) const { return operation_ == operation; }
  const runtime::ArenaVector<Shift>& Shifts() const { return shifts_; }

 private:
  struct Pair {
    uint32_t repeat;
    uint32_t repeated;
  };
  runtime::ArenaAllocator arena_;
  runtime::ArenaVector<Pair> pairs_;
  runtime::ArenaVector<Shift> shifts_;
  uint32_t operation_ = 0xFFFFFFFFu;
};

// The painter with glyphs and pictures moved: each glyph of the played
// operation is looked up in the model and shifted from its page position
// to its reflowed one; the operations of a picture are painted through
// the picture's placement; paths, images and shadings among the text are
// left out.
class ReflowGlyphRenderer final : public Renderer {
 public:
  ReflowGlyphRenderer(PaintContext& paint, const runtime::ObjectHandle* resources, PaintTarget* target,
                      const text::ReflowModel& model, const PictureSegments& pictures, RepeatedStrings& repeats,
                      const DoubleMatrix& reflowToDevice)
      : Renderer(paint, 0, resources, target, &pictures.List()),
        model_(model),
        pictures_(pictures),
        repeats_(repeats),
        toDevice_(reflowToDevice) {}

  void PaintPath(content::ContentStream& player, bool pathPresent, const content::PathPaint& paint,
                 const content::PathSegments& segments) override {
    if (InPicture()) Renderer::PaintPath(player, pathPresent, paint, segments);
  }
  void DoXObject(std::string_view name) override {
    if (InPicture()) Renderer::DoXObject(name);
  }
  void PaintImage(const content::InlineImage& image, uint32_t options) override {
    if (InPicture()) Renderer::PaintImage(image, options);
  }
  void DoShading(std::string_view name) override {
    if (InPicture()) Renderer::DoShading(name);
  }
  // A form among the text (an annotation's appearance, a form on the page)
  // plays for its glyphs alone, which the reflow moves out of the form's
  // box: the box must not cut them, and no group is composed for them.
  void RunContent(content::ContentMachine& machine, const content::FormFrame* form) override {
    if (form == nullptr || InPicture()) {
      Renderer::RunContent(machine, form);
      return;
    }
    if (Hidden() || !ShowsOptional(form->optional)) return;
    Renderer::RunContent(machine, nullptr);
  }

 protected:
  bool MovesGlyphs() const override { return true; }
  bool ArrangeGlyphs(raster::GlyphRun& run) override {
    // Text inside a picture moves with it.
    if (InPicture()) return true;
    const uint32_t operation = OperationCount();
    uint32_t repeated = 0;
    const bool repeat = repeats_.Repeats(operation, repeated);
    // A repeat moves as the string it repeats was moved.
    const bool asRepeated = repeat && repeats_.Holds(repeated);
    if (!repeat) repeats_.StartOperation(operation);
    bool any = false;
    uint32_t index = 0;
    for (raster::GlyphRecord& record : run.Records()) {
      FixedPoint to;
      FixedPoint delta;
      bool placed = false;
      if (asRepeated) {
        if (index < repeats_.Shifts().Size() && repeats_.Shifts()[index].placed) {
          delta = repeats_.Shifts()[index].delta;
          placed = true;
        }
      } else if (model_.FindGlyph(repeat ? repeated : operation, index, to)) {
        const double tx = runtime::FixedToDouble(to.x), ty = runtime::FixedToDouble(to.y);
        const Fixed x = runtime::FixedFromFloat(toDevice_.a * tx + toDevice_.c * ty + toDevice_.e);
        const Fixed y = runtime::FixedFromFloat(toDevice_.b * tx + toDevice_.d * ty + toDevice_.f);
        delta = {runtime::FixedSubSat(x, record.origin.x), runtime::FixedSubSat(y, record.origin.y)};
        placed = true;
      }
      if (!repeat) repeats_.Add({delta, placed});
      ++index;
      if (placed) {
        any = true;
      } else {
        delta = {runtime::FixedSubSat(kNowhere, record.origin.x), runtime::FixedSubSat(kNowhere, record.origin.y)};
      }
      for (FixedPoint* p : {&record.origin, &record.end, &record.boxLow, &record.boxHigh}) {
        p->x = runtime::FixedAddSat(p->x, delta.x);
        p->y = runtime::FixedAddSat(p->y, delta.y);
      }
    }
    return any;
  }

 private:
  bool InPicture() const {
    uint32_t operation = 0;
    uint32_t segment = 0;
    GetPlayPosition(operation, segment);
    return SegmentMatrix() != nullptr && pictures_.IsPicture(segment);
  }

  const text::ReflowModel& model_;
  const PictureSegments& pictures_;
  RepeatedStrings& repeats_;
  DoubleMatrix toDevice_;
};

}  // namespace

ReflowPainter::ReflowPainter(pdf::Document& document, color::ColorContext& colors, content::FontSource* fonts)
    : document_(document), colors_(colors), fonts_(fonts), forms_(document.Context()), images_(document.Context()) {}

runtime::Matrix ReflowPainter::ReflowToPixels(const text::ReflowModel& model, double dpi, double unit, int32_t turn) {
  const double scale = dpi * unit / 72.0;
  double width = 0, height = 0;
  ColumnPixels(model, scale, width, height);
  // A column too large to draw is refused by Render; its marks go nowhere.
  if (!(width <= PageRenderer::kMaxPixels) || !(height <= PageRenderer::kMaxPixels)) width = height = 1;
  const DoubleMatrix m = ReflowToDevice(scale, turn, width, height);
  using runtime::FixedFromFloatRounded;
  return {FixedFromFloatRounded(m.a), FixedFromFloatRounded(m.b), FixedFromFloatRounded(m.c),
          FixedFromFloatRounded(m.d), FixedFromFloatRounded(m.e), FixedFromFloatRounded(m.f)};
}

PageRenderer::Result ReflowPainter::Render(int32_t index, const text::ReflowModel& model, double dpi, PageRowSink& sink,
                                           PaintTarget* target, const runtime::IntRect* wantedPixels, int32_t turn) {
  PagePaintSetup setup(document_, index);
  PageRenderer::Result result;
  // What the painting's fall-backs swallow while it runs is the render's.
  runtime::SkipRecordScope skips(&result.skipped);
  // Reflow space is in the page's units, as the glyphs are: both are
  // scaled by the page's unit, so the glyphs keep the size they have on
  // the page and the column the view's width.
  const double scale = dpi * setup.Unit() / 72.0;
  double width = 0, height = 0;
  ColumnPixels(model, scale, width, height);
  if (!(width <= PageRenderer::kMaxPixels) || !(height <= PageRenderer::kMaxPixels)) {
    runtime::ThrowRuntime(runtime::kOverflow);
  }
  if (turn != 90 && turn != 180 && turn != 270) turn = 0;
  const bool quarter = turn == 90 || turn == 270;
  result.width = std::max(1, static_cast<int32_t>(quarter ? height : width));
  result.height = std::max(1, static_cast<int32_t>(quarter ? width : height));
  runtime::IntRect wanted{0, 0, result.width, result.height};
  if (wantedPixels != nullptr) {
    wanted = {std::max(0, wantedPixels->x0), std::max(0, wantedPixels->y0), std::min(result.width, wantedPixels->x1),
              std::min(result.height, wantedPixels->y1)};
    if (wanted.IsEmpty()) return result;
  }
  // Glyphs keep the page's size and orientation: the page's own device
  // matrix at this resolution, unrotated but for the view's turn.
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  const runtime::Matrix matrix = setup.DeviceMatrix(turn, dpi, pageWidth, pageHeight);
  const content::PlaySetup info = setup.Info(matrix, fonts_, &forms_, &images_);
  const DoubleMatrix reflowToDevice = ReflowToDevice(scale, turn, width, height);

  const PictureSegments pictures(document_.Context(), model, matrix, reflowToDevice);
  RepeatedStrings repeats(document_.Context(), model);

  // The page's content, then the annotations whose text the reflow holds,
  // each from the page's fresh state, their operations numbered on from
  // the content's as the text model numbered them.
  struct GlyphPainter final : PageRenderer::BandPainter {
    content::ContentMachine& machine;
    const runtime::ObjectHandle& resources;
    const runtime::ObjectHandle& page;
    const runtime::Matrix& matrix;
    PaintTarget* target;
    const text::ReflowModel& model;
    const PictureSegments& pictures;
    RepeatedStrings& repeats;
    DoubleMatrix toDevice;
    GlyphPainter(content::ContentMachine& m, const runtime::ObjectHandle& r, const runtime::ObjectHandle& pg,
                 const runtime::Matrix& x, PaintTarget* t, const text::ReflowModel& md, const PictureSegments& p,
                 RepeatedStrings& rs, const DoubleMatrix& d)
        : machine(m), resources(r), page(pg), matrix(x), target(t), model(md), pictures(p), repeats(rs), toDevice(d) {}
    void PaintBand(PaintContext& paint, PageRenderer::Result& result) override {
      uint32_t operation = 0;
      uint32_t segment = 0;
      {
        ReflowGlyphRenderer renderer(paint, &resources, target, model, pictures, repeats, toDevice);
        PageRenderer::PlayKeepingError(renderer, result, [&] { content::ContentStream::Run(machine, renderer); });
        renderer.GetPlayPosition(operation, segment);
      }
      if (paint.outOfMemoryEndsPlay && result.failed && result.error.IsRuntime(runtime::kOutOfMemory)) return;
      ReflowGlyphRenderer renderer(paint, &resources, target, model, pictures, repeats, toDevice);
      renderer.SetPlayPosition(operation, segment);
      PageRenderer::PlayKeepingError(renderer, result,
                                     [&] { content::AnnotationAppearances::PaintAllButLinks(renderer, page, matrix); });
    }
  };
  GlyphPainter painter(setup.Machine(), setup.Resources(), setup.Page(), matrix, target, model, pictures, repeats,
                       reflowToDevice);
  PageRenderer::PaintInBands(document_.Context(), colors_, info, result, sink, painter, &wanted);
  return result;
}

}  // namespace paint
