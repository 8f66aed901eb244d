#pragma once
// The body of the document render fuzz entries: whole hostile documents
// opened and painted the way the viewer does it:
// on a cooperative thread, the document opened and its security set up with
// the empty password, then the first page (and the second, when the input
// asks) rendered with its annotations through the page renderer into a
// host bitmap, and the page's text collected once. The context has
// the host's memory budget, or a half, a quarter or an eighth of it as the
// input's length chooses, so that pages run out of memory in fonts, images
// and groups as well as in whole bands; once the job is gone the account
// must be back where it was. The thread is cancelled once it has spent
// kMaxTurns work budgets, so every input ends quickly; a loop that never
// charges the budget shows as a timeout. Errors must end as error records.
//
// The input's last byte, mixed with the low byte of its size (so that
// files that end alike are shown differently), chooses how:
//   bits 0-1  the zoom: the whole page at 96 dpi (at most kLargestSide
//             pixels a side), where a page is painted in bands and, under
//             the device budget, a band that runs out of memory is painted
//             again in shorter ones; a window at a large zoom (far clips,
//             big transforms); a window at a middling zoom; the whole page
//             at a tiny size
//   bits 2-3  the view's turn, in quarter turns
//   bit 4     RGB565 (clear) or 32-bit pixels (set)
//   bit 5     the second page too
//   bits 6-7  where the window lies on the page (for the zoomed windows)
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "color/ColorContext.h"
#include "fuzz/MemoryAccount.h"
#include "paint/PagePaintSetup.h"
#include "paint/PageRenderer.h"
#include "text/PageText.h"
#include "paint/Renderer.h"
#include "content/DocumentFontSource.h"
#include "paint/Type3Painting.h"
#include "text/DocumentTextFontSource.h"
#include "pdf/Document.h"
#include "pdf/PageTree.h"
#include "raster/HostRowWriter.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/threads/CoThread.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostServices.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/ThreadHandle.h"
#include "streams/MemoryDataSource.h"
#include "tests/raster/MemoryHostBitmap.h"

namespace fuzzrender {

// The side in pixels of the bitmap of a window.
constexpr int32_t kSide = 200;
// The whole page at 96 dpi is drawn smaller where a side would pass this.
constexpr int32_t kLargestSide = 1600;
// Work budgets (each runtime::kWorkBudget units) one input may spend.
constexpr int kMaxTurns = 400;

struct Choice {
  int zoom = 0;
  int viewRotation = 0;
  int32_t kind = runtime::kHostRgb565;
  bool secondPage = false;
  int place = 0;
};

inline Choice ChoiceFrom(uint8_t byte) {
  Choice choice;
  choice.zoom = byte & 3;
  choice.viewRotation = ((byte >> 2) & 3) * 90;
  choice.kind = (byte & 0x10) != 0 ? runtime::kHostBgrx32 : runtime::kHostRgb565;
  choice.secondPage = (byte & 0x20) != 0;
  choice.place = byte >> 6;
  return choice;
}

// Rows of one area into the bitmap, written live as the viewer's sink
// does, then handed over band by band.
class BitmapSink final : public paint::PageRowSink {
 public:
  BitmapSink(const raster::HostRowWriter& writer, runtime::HostBitmap& bitmap, const runtime::IntRect& area)
      : live_(writer, bitmap, -area.x0, -area.y0, 0, 0) {}
  raster::DeviceRowOutput* LiveRows() override { return &live_; }
  void Rows(int32_t y0, int32_t count, int32_t width, const uint8_t* first, int64_t rowStep) override {
    // Every pixel of the band is read, as a sink that shows them would.
    uint32_t sum = 0;
    for (int32_t k = 0; k < count; ++k)
      for (int32_t x = 0; x < width * 4; ++x) sum += first[k * rowStep + x];
    checksum += sum + static_cast<uint32_t>(y0);
  }
  uint32_t checksum = 0;

 private:
  raster::HostBitmapRowOutput live_;
};

class QuietTarget final : public paint::PaintTarget {
 public:
  void Notify(paint::PaintNotice) override {}
};

// Renders page `index` as `choice` says into a fresh bitmap.
inline void RenderPage(pdf::Document& document, paint::PageRenderer& renderer, int32_t index, const Choice& choice) {
  runtime::LibraryContext* context = document.Context();
  const paint::PagePaintSetup setup(document, index);
  int32_t width = 0, height = 0;
  (void)setup.DeviceMatrix(setup.Boxes().rotation, 72.0, width, height);
  const double longest = std::max(1, std::max(width, height));
  double dpi = 72.0;
  switch (choice.zoom) {
    case 0: dpi = std::min(96.0, 72.0 * kLargestSide / longest); break;
    case 1: dpi = 72.0 * (paint::PageRenderer::kMaxPixels - 1) / longest; break;
    case 2: dpi = 72.0 * 4 * kSide / longest; break;
    default: dpi = 72.0 * 7 / longest; break;
  }
  dpi = std::clamp(dpi, 0.01, 2400.0 * 16);
  paint::PageRenderer::Area area;
  area.viewRotation = choice.viewRotation;
  // The device size of the turned page at this resolution.
  const int32_t turned = ((setup.Boxes().rotation + choice.viewRotation) % 360 + 360) % 360;
  (void)setup.DeviceMatrix(turned, dpi, width, height);
  int32_t x0 = 0, y0 = 0;
  if (choice.zoom == 1 || choice.zoom == 2) {
    // A corner, the middle or the far corner of the page.
    const int32_t spanX = std::max(0, width - kSide), spanY = std::max(0, height - kSide);
    static constexpr int kNumerators[4][2] = {{0, 0}, {1, 1}, {2, 0}, {2, 2}};
    x0 = static_cast<int32_t>(int64_t{spanX} * kNumerators[choice.place][0] / 2);
    y0 = static_cast<int32_t>(int64_t{spanY} * kNumerators[choice.place][1] / 2);
  }
  // The window, or the whole page.
  const int32_t areaWidth = choice.zoom == 0 ? std::clamp(width, 1, kLargestSide) : kSide;
  const int32_t areaHeight = choice.zoom == 0 ? std::clamp(height, 1, kLargestSide) : kSide;
  area.pixels = {x0, y0, x0 + areaWidth, y0 + areaHeight};

  runtime::ArenaAllocator arena(context, 4096, 1024);
  const raster::HostRowWriter writer(arena, choice.kind);
  testsupport::MemoryHostBitmap bitmap(choice.kind, areaWidth, areaHeight, 0xFF);
  BitmapSink sink(writer, bitmap, area.pixels);
  QuietTarget target;
  const paint::PageRenderer::Result result = renderer.Render(setup, dpi, sink, &target, &area);
  if (result.failed && result.error.IsRuntime(runtime::kCancelled)) runtime::ThrowError(context, result.error);
}

// Collects the text of page `index` by a selection over all of it.
inline void CollectText(pdf::Document& document, content::DocumentFontSource& fonts, int32_t index) {
  text::DocumentTextFontSource textFonts(document);
  text::SelectionQuery query;
  query.startPage = index;
  query.endPage = index;
  const runtime::Rect everywhere{-0x7FFF0000, -0x7FFF0000, 0x7FFF0000, 0x7FFF0000};
  query.startRect = everywhere;
  query.endRect = everywhere;
  (void)text::PageText::CollectPages(document.Context(), document, &fonts, &textFonts, query, 0);
}

// Runs `body`; an error other than cancellation ends it quietly.
template <class Body>
void Guarded(runtime::LibraryContext* context, Body&& body) {
  runtime::TryCatch(context, body, [](const runtime::ErrorRecord& error) {
    return runtime::PassOnIf(error.IsRuntime(runtime::kCancelled));
  });
}

// What one input covers: the first page or two as the input's last byte
// chooses, or every page of the document whole at 96 dpi with the text of
// each.
enum class Scope { kChosenPages, kEveryPage };

class RenderJob final : public runtime::CoThread {
 public:
  RenderJob(runtime::LibraryContext* context, const uint8_t* data, size_t size, Scope scope)
      : CoThread(context, runtime::kJobArenaBlockBytes, runtime::kJobArenaThreshold, runtime::kJobStackBytes),
        data_(data),
        size_(size),
        scope_(scope) {}

  void Run(runtime::LibraryContext* context) override {
    struct Holder {
      runtime::LibraryContext* context;
      pdf::Document* document = nullptr;
      ~Holder() { runtime::DestroyAndFree(context, document); }
    };
    Guarded(context, [&] {
      Holder holder{context};
      auto source = streams::MakeRef<streams::MemoryDataSource>(context, data_, static_cast<uint32_t>(size_));
      holder.document = pdf::Document::Open(context, std::move(source));
      pdf::Document& document = *holder.document;
      if (!document.SetupSecurity("Standard")) return;
      Choice choice = ChoiceFrom(static_cast<uint8_t>(data_[size_ - 1] ^ size_));
      if (scope_ == Scope::kEveryPage) choice.zoom = 0;
      const int32_t pages = pdf::PageTree::CountPages(document);
      color::ColorContext colors(context, &document);
      content::DocumentFontSource fonts(document, &paint::Type3GlyphPainter());
      paint::PageRenderer renderer(document, colors, &fonts);
      if (scope_ == Scope::kEveryPage) {
        // The work budget, not a page count, bounds a long document.
        for (int32_t index = 0; index < pages; ++index) {
          Guarded(context, [&] { RenderPage(document, renderer, index, choice); });
          Guarded(context, [&] { CollectText(document, fonts, index); });
        }
        return;
      }
      const int32_t last = std::min(pages, choice.secondPage ? 2 : 1);
      for (int32_t index = 0; index < last; ++index) {
        Guarded(context, [&] { RenderPage(document, renderer, index, choice); });
      }
      if (pages > 0) Guarded(context, [&] { CollectText(document, fonts, 0); });
    });
    done = true;
  }

  bool done = false;

 private:
  const uint8_t* data_;
  size_t size_;
  Scope scope_;
};

// One input through a render job on a cooperative thread, within the
// host's memory budget and kMaxTurns work budgets.
inline void FuzzDocumentRender(const uint8_t* data, size_t size, Scope scope) {
  if (size < 1 || size > (1u << 24)) return;
  static runtime::LibraryContext context;
  static runtime::Scheduler scheduler(&context);
  context.memory.SetBudget(runtime::kHostMemoryBudget >> (size % 4));
  context.threadingEnabled = true;
  const uint64_t before = context.memory.bytesInUse;
  const size_t allocatedBefore = fuzzing::AllocatedBytes();
  runtime::CatchAllExceptCancel(&context, [&] {
    auto* job = runtime::NewObject<RenderJob>(&context, &context, data, size, scope);
    runtime::ThreadHandle handle(&context, job);
    scheduler.StartThread(job);
    int turns = 0;
    scheduler.RunUntil([&] { return job->done || ++turns > kMaxTurns; });
    if (!job->done) scheduler.Kill(job);
  });
  fuzzing::AbortUnlessAccountAt(context, before, "the job");
  fuzzing::AbortUnlessHeapHeldAt(allocatedBefore, "the job");
}

}  // namespace fuzzrender
