/*
 * Marks links on rendered page bitmaps by XOR-ing each pixel with the complement of a colour, so
 * over white the mark takes that colour (0xFF ^ (0xFF - v) is v). Attached to a RenderRegion as an
 * overlay, PaintOver and PaintOverReflowed mark every link while links are shown and the focused
 * link, framed or filled, and RedrawLink has the region repaint a link's pixels when the focus
 * changes. Rectangles come from the page's Annots mapped by the bitmap matrix, or from the reflow
 * model's link rectangles merged per line, and are marked in batches between the bitmap's Begin
 * and End.
 */
#include "viewer/LinkHighlights.h"

#include <algorithm>

#include "text/ReflowModel.h"
#include "pdf/Annotation.h"
#include "pdf/ArrayReaders.h"
#include "pdf/Document.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostBitmap.h"
#include "runtime/objects/ObjectValue.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/OwnedHostBitmap.h"
#include "viewer/RenderRegion.h"

namespace viewer {

// Bytes per pixel of a host layout kind; Mark draws nothing on a layout for which this is not
// positive.
int32_t HostPixelBytes(int32_t kind);

using runtime::Fixed;
using runtime::IntRect;

namespace {

// Colours of the marks: every link while links are shown, the focused
// link, and the focused link held down (filled, not framed).
constexpr Fixed kShownLinkColour[3] = {0x8000, 0x8000, 0x10000};
constexpr Fixed kFocusedLinkColour[3] = {0x10000, 0, 0};
// Black complements to all-ones bytes, so the held-down link's pixels are simply inverted.
constexpr Fixed kActiveLinkColour[3] = {0, 0, 0};

// The bytes one pixel of a host layout is turned with.
struct XorPixel {
  // Bytes XOR-ed onto each pixel in memory order; a count of 0 leaves pixels as they are.
  uint8_t bytes[4] = {};
  int32_t count = 0;
};

// 255 × (1 − component), rounded to nearest after clamping to 0..1: 0x8000 gives (32768 × 255 +
// 32768) >> 16 = 128.
uint8_t ComplementByte(Fixed component) {
  const int64_t c = runtime::kFixedOne - std::clamp<Fixed>(component, 0, runtime::kFixedOne);
  return static_cast<uint8_t>((c * 255 + 0x8000) >> 16);
}

XorPixel XorPixelFor(int32_t kind, const Fixed (&colour)[3]) {
  const uint8_t r = ComplementByte(colour[0]), g = ComplementByte(colour[1]), b = ComplementByte(colour[2]);
  // RGB565 keeps the top 5, 6 and 5 bits of red, green and blue: complemented pure red (0, 255,
  // 255) packs to 0x07FF.
  const uint16_t packed = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  XorPixel pixel;
  pixel.count = HostPixelBytes(kind);
  switch (kind) {
    case runtime::kHostRgb565:
      pixel.bytes[0] = static_cast<uint8_t>(packed & 0xFF), pixel.bytes[1] = static_cast<uint8_t>(packed >> 8);
      break;
    case runtime::kHostRgb565Swapped:
      pixel.bytes[0] = static_cast<uint8_t>(packed >> 8), pixel.bytes[1] = static_cast<uint8_t>(packed & 0xFF);
      break;
    case runtime::kHostBgr24:
    case runtime::kHostBgrx32:
      // Blue, green, red in memory; the fourth byte of a 32-bit pixel stays 0, so its padding is
      // not touched.
      pixel.bytes[0] = b, pixel.bytes[1] = g, pixel.bytes[2] = r;
      break;
    case runtime::kHostXrgb32:
      pixel.bytes[1] = r, pixel.bytes[2] = g, pixel.bytes[3] = b;
      break;
    default:
      pixel.count = 0;
      break;
  }
  return pixel;
}

// Turns the pixels of `rect` (page pixels) that lie in `clip`.
void XorRect(const runtime::HostPixelLayout& layout, int32_t originX, int32_t originY, const IntRect& rect,
             const IntRect& clip, const XorPixel& pixel) {
  const IntRect part{std::max(rect.x0, clip.x0), std::max(rect.y0, clip.y0), std::min(rect.x1, clip.x1),
                     std::min(rect.y1, clip.y1)};
  if (part.IsEmpty()) return;
  for (int32_t y = part.y0; y < part.y1; ++y) {
    // The bitmap's top-left pixel is page pixel (originX, originY); offsets are widened to 64 bits
    // before the multiply.
    uint8_t* p = layout.firstRow + static_cast<int64_t>(y - originY) * layout.rowStride +
                 static_cast<int64_t>(part.x0 - originX) * pixel.count;
    for (int32_t x = part.x0; x < part.x1; ++x) {
      // XOR-ing the same bytes a second time restores the pixel, so no pixel may be turned twice
      // by one mark.
      for (int32_t i = 0; i < pixel.count; ++i) p[i] ^= pixel.bytes[i];
      p += pixel.count;
    }
  }
}

// The link's rectangle in whole page pixels, rounded outward; empty when
// it cannot be read or mapped.
IntRect LinkPixels(runtime::LibraryContext* context, const runtime::ObjectHandle& annotation,
                   const runtime::Matrix& toPixels) {
  IntRect pixels{};
  // A failure while reading or mapping leaves the rectangle empty, so that link is skipped rather
  // than stopping the paint.
  runtime::CatchAllExceptCancel(context, [&] {
    const runtime::Rect r = pdf::ReadRectArray(runtime::Dictionary::GetArray(annotation, "Rect"));
    if (!runtime::Matrix::CanTransformRect(toPixels, r)) return;
    pixels = runtime::Rect::ToPixelBounds(runtime::Matrix::TransformRectBounds(r, toPixels));
  });
  return pixels;
}

// A rectangle of reflow space in whole page pixels, rounded outward.
IntRect ReflowPixels(const runtime::Matrix& toPixels, const runtime::Rect& r) {
  if (!runtime::Matrix::CanTransformRect(toPixels, r)) return {};
  return runtime::Rect::ToPixelBounds(runtime::Matrix::TransformRectBounds(r, toPixels));
}

// One mark: the whole rectangle, or only a band `kFrameWidth` wide inside
// its edge.
void MarkLink(const runtime::HostPixelLayout& layout, int32_t originX, int32_t originY, const IntRect& link,
              const IntRect& clip, const XorPixel& pixel, bool frame) {
  if (link.IsEmpty()) return;
  const int32_t w = LinkHighlights::kFrameWidth;
  const IntRect inner{link.x0 + w, link.y0 + w, link.x1 - w, link.y1 - w};
  // A link too small to keep an interior after the kFrameWidth inset is filled whole.
  if (!frame || inner.IsEmpty()) {
    XorRect(layout, originX, originY, link, clip, pixel);
    return;
  }
  // Top and bottom bands run the full width, the side bands only between them, so each corner
  // pixel is turned once.
  XorRect(layout, originX, originY, {link.x0, link.y0, link.x1, inner.y0}, clip, pixel);
  XorRect(layout, originX, originY, {link.x0, inner.y1, link.x1, link.y1}, clip, pixel);
  XorRect(layout, originX, originY, {link.x0, inner.y0, inner.x0, inner.y1}, clip, pixel);
  XorRect(layout, originX, originY, {inner.x1, inner.y0, link.x1, inner.y1}, clip, pixel);
}

}  // namespace

LinkHighlights::LinkHighlights(pdf::Document& document) : document_(document) {}

// Detaching clears the region's overlay slot, so the region keeps no pointer to this object.
LinkHighlights::~LinkHighlights() { Attach(nullptr); }

void LinkHighlights::Attach(RenderRegion* region) {
  if (region_ != nullptr) region_->SetOverlay(nullptr, kOverlaySlot);
  region_ = region;
  if (region_ != nullptr) region_->SetOverlay(this, kOverlaySlot);
}

void LinkHighlights::SetShowLinks(bool show) {
  if (show == showLinks_) return;
  showLinks_ = show;
  // Showing or hiding every link changes each shown page, so all of them are repainted.
  if (region_ != nullptr) region_->RedrawShownPages();
}

void LinkHighlights::FocusedLinkChanged(const PageLink& before, const PageLink& now) {
  // focused_ is updated first, so the repaint of the old link drops its mark and the new link's
  // repaint draws it.
  focused_ = now;
  RedrawLink(before);
  // The same link with the same active state was already covered by the first repaint.
  if (!PageLink::Same(before, now) || before.active != now.active) RedrawLink(now);
}

void LinkHighlights::RedrawLink(const PageLink& link) {
  runtime::Matrix toPixels;
  if (region_ == nullptr || !link.Exists()) return;
  IntRect pixels{};
  // A reflowed page takes the link's bounds from the reflow model; otherwise its Rect is read from
  // the file.
  if (const text::ReflowModel* model = region_->ReflowBitmapMatrix(link.page, toPixels)) {
    runtime::Rect bounds;
    if (!PageLink::ReflowedBounds(*model, link, bounds)) return;
    pixels = ReflowPixels(toPixels, bounds);
  } else {
    if (!region_->BitmapMatrix(link.page, toPixels)) return;
    pixels = LinkPixels(document_.Context(), link.annotation, toPixels);
  }
  if (!pixels.IsEmpty()) region_->RedrawPageArea(link.page, pixels);
}

void LinkHighlights::PaintOver(int32_t page, const runtime::Matrix& toPixels, const IntRect& area,
                               OwnedHostBitmap& bitmap, int32_t originX, int32_t originY) {
  const bool focusedHere = focused_.Exists() && focused_.page == page;
  // Nothing to mark when links are hidden and the focused link is on another page.
  if (!showLinks_ && !focusedHere) return;
  runtime::LibraryContext* context = document_.Context();
  // Rectangles are gathered first and marked in batches: reading the file
  // may let other work run, which must not find the pixels held.
  constexpr uint32_t kBatch = 32;
  IntRect batch[kBatch];
  uint32_t count = 0;
  auto mark = [&](const Fixed (&colour)[3], bool frame) {
    Mark(batch, count, colour, frame, area, bitmap, originX, originY);
    count = 0;
  };
  if (showLinks_) {
    runtime::ObjectHandle annots;
    runtime::CatchAllExceptCancel(context, [&] {
      const runtime::ObjectHandle dict = document_.GetPageDict(page);
      if (dict.Tag() == runtime::ObjectTag::kDictionary) annots = runtime::Dictionary::Get(dict, "Annots");
    });
    const uint32_t links = annots.Tag() == runtime::ObjectTag::kArray ? runtime::Array::Count(annots) : 0;
    for (uint32_t i = 0; i < links; ++i) {
      // The file sets the count.
      runtime::ChargeWork(context, runtime::kWorkCostLight);
      // The focused link is marked later in its own colour; marking it here too would turn its
      // pixels twice.
      if (focusedHere && focused_.index == static_cast<int32_t>(i)) continue;
      runtime::ObjectHandle annotation;
      runtime::CatchAllExceptCancel(context, [&] { annotation = runtime::Array::Get(annots, i); });
      if (annotation.Tag() != runtime::ObjectTag::kDictionary || !pdf::Annot::IsLink(annotation)) continue;
      const IntRect pixels = LinkPixels(context, annotation, toPixels);
      if (pixels.IsEmpty()) continue;
      batch[count++] = pixels;
      if (count == kBatch) mark(kShownLinkColour, true);
    }
    if (count > 0) mark(kShownLinkColour, true);
  }
  if (focusedHere) {
    // The shown links' batches are all marked by now, so slot 0 is free for the focused link.
    batch[0] = LinkPixels(context, focused_.annotation, toPixels);
    count = batch[0].IsEmpty() ? 0 : 1;
    const bool active = focused_.active != 0;
    // Held down, the link is filled in black (inverted); otherwise it is framed in red.
    if (count > 0) mark(active ? kActiveLinkColour : kFocusedLinkColour, !active);
  }
}

void LinkHighlights::PaintOverReflowed(int32_t page, const text::ReflowModel& model,
                                       const runtime::Matrix& toPixels, const IntRect& area, OwnedHostBitmap& bitmap,
                                       int32_t originX, int32_t originY) {
  const bool focusedHere = focused_.Exists() && focused_.page == page;
  if (!showLinks_ && !focusedHere) return;
  // The reflow keeps a rectangle per glyph of a link: those of one link on
  // one line make one frame (frames turned twice where they overlap would
  // vanish there). The reflow kept only the links of the page's "Annots",
  // so nothing of the file is read.
  constexpr uint32_t kBatch = 32;
  text::LinkRect groups[kBatch];
  uint32_t count = 0;
  auto flush = [&](const Fixed (&colour)[3], bool frame) {
    IntRect pixels[kBatch];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
      pixels[n] = ReflowPixels(toPixels, groups[i].rect);
      if (!pixels[n].IsEmpty()) ++n;
    }
    Mark(pixels, n, colour, frame, area, bitmap, originX, originY);
    count = 0;
  };
  auto add = [&](const text::LinkRect& part, const Fixed (&colour)[3], bool frame) {
    // A part of the same link on the same line widens that group's rectangle to the union of both.
    for (uint32_t i = 0; i < count; ++i) {
      text::LinkRect& g = groups[i];
      if (g.link != part.link || g.line != part.line) continue;
      g.rect = {std::min(g.rect.x0, part.rect.x0), std::min(g.rect.y0, part.rect.y0),
                std::max(g.rect.x1, part.rect.x1), std::max(g.rect.y1, part.rect.y1)};
      return;
    }
    if (count == kBatch) flush(colour, frame);
    groups[count++] = part;
  };
  if (showLinks_) {
    for (const text::LinkRect& part : model.LinkRects()) {
      // The focused link's parts are skipped here and merged and marked in its own colour below.
      if (focusedHere && static_cast<int64_t>(part.link) == focused_.index) continue;
      add(part, kShownLinkColour, true);
    }
    // The shown links are marked before the focused link's parts are added, so groups of different
    // colours never share a flush.
    flush(kShownLinkColour, true);
  }
  if (focusedHere) {
    const bool active = focused_.active != 0;
    const Fixed(&colour)[3] = active ? kActiveLinkColour : kFocusedLinkColour;
    for (const text::LinkRect& part : model.LinkRects()) {
      if (static_cast<int64_t>(part.link) == focused_.index) add(part, colour, !active);
    }
    flush(colour, !active);
  }
}

void LinkHighlights::Mark(const IntRect* rects, uint32_t count, const Fixed (&colour)[3], bool frame,
                          const IntRect& area, OwnedHostBitmap& bitmap, int32_t originX, int32_t originY) {
  if (count == 0) return;
  runtime::HostBitmap& handle = bitmap.Handle();
  // Begin exposes the pixels; a missing layout or row pointer, or an unknown pixel size, draws
  // nothing.
  const runtime::HostPixelLayout* layout = handle.Begin(0);
  if (layout != nullptr && layout->firstRow != nullptr && HostPixelBytes(layout->kind) > 0) {
    // Clip to both the repainted area and the bitmap's extent in page pixels.
    const IntRect clip{std::max(area.x0, originX), std::max(area.y0, originY),
                       std::min(area.x1, originX + layout->width), std::min(area.y1, originY + layout->height)};
    const XorPixel pixel = XorPixelFor(layout->kind, colour);
    for (uint32_t i = 0; i < count && !clip.IsEmpty(); ++i) {
      MarkLink(*layout, originX, originY, rects[i], clip, pixel, frame);
    }
  }
  // End is reached on every path once Begin has been called.
  handle.End();
}

}  // namespace viewer
