/*
 * Finds a page's link annotations and orders them for stepping from one visible link to the next.
 * On a page that is not reflowed, a point is tested against every link in the page's Annots array,
 * and the last hit wins. On a reflowed page, the reflow model's link rectangles name entries of
 * that same array by index. Bounds reach view coordinates through the PageView's page-to-view
 * matrix, and on a reflowed page through the reflow-to-page matrix first. FindNext refreshes the
 * layout, then keeps the earliest link in reading order that follows the focused one among the
 * links of the visible pages that touch the window.
 */
#include "viewer/PageLink.h"

#include <algorithm>
#include <string_view>

#include "text/ReflowModel.h"
#include "pdf/Annotation.h"
#include "pdf/ArrayReaders.h"
#include "pdf/Document.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/objects/ObjectValue.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/PageView.h"

namespace viewer {

using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

ObjectHandle PageAnnots(pdf::Document& document, int32_t page) {
  // An out-of-range page, a page dictionary that could not be read, a missing Annots entry and one
  // that is not an array each give a null handle.
  if (page < 0 || page >= document.GetPageCount()) return {};
  // A page the page tree cannot give (its branch loops, say) is shown as a
  // page that failed, without links; the links of the pages around it
  // still count.
  ObjectHandle dict;
  // Every error except a cancel is caught here, and dict is then left as it was.
  runtime::CatchAllExceptCancel(document.Context(), [&] { dict = document.GetPageDict(page); });
  if (dict.Tag() != ObjectTag::kDictionary) return {};
  const ObjectHandle annots = runtime::Dictionary::Get(dict, "Annots");
  return annots.Tag() == ObjectTag::kArray ? annots : ObjectHandle();
}

// Where a candidate of FindNext stands in reading order.
struct LinkOrderKey {
  int32_t page = 0;
  int32_t index = 0;
  // The link's bounds in view coordinates, widened from Fixed values.
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  // True when the window holds the bounds whole.
  bool inside = false;
};

// This is a strict order: page, then top edge, then either left, bottom and right (tieBreak) or
// bottom with a wholly visible link first. The annotation index settles the rest, so two different
// links of one page never compare equal. Example: on the same page with the same top and tieBreak
// false, bottoms of 20 and 30 put the one at 20 first.
bool LinkOrderPrecedes(const LinkOrderKey& a, const LinkOrderKey& b, bool tieBreak) {
  if (a.page != b.page) return a.page < b.page;
  if (a.top != b.top) return a.top < b.top;
  if (tieBreak) {
    if (a.left != b.left) return a.left < b.left;
    if (a.bottom != b.bottom) return a.bottom < b.bottom;
    if (a.right != b.right) return a.right < b.right;
  } else {
    if (a.bottom != b.bottom) return a.bottom < b.bottom;
    if (a.inside != b.inside) return a.inside;
  }
  return a.index < b.index;
}

}  // namespace

PageLink PageLink::FindAt(pdf::Document& document, int32_t page, runtime::Fixed x, runtime::Fixed y) {
  PageLink found;
  const ObjectHandle annots = PageAnnots(document, page);
  if (annots.IsNull()) return found;
  const uint32_t count = runtime::Array::Count(annots);
  // The walk goes on after a hit: a link drawn later lies on top.
  for (uint32_t i = 0; i < count; ++i) {
    // The file sets the count, and every entry may be an object to read.
    runtime::ChargeWork(document.Context(), runtime::kWorkCostLight);
    const ObjectHandle annotation = runtime::Array::Get(annots, i);
    // Entries that are not link dictionaries are skipped without ending the walk.
    if (annotation.Tag() != ObjectTag::kDictionary || !pdf::Annot::IsLink(annotation)) continue;
    if (!pdf::Annot::HitTest(x, y, nullptr, annotation)) continue;
    found.page = page;
    found.index = static_cast<int32_t>(i);
    found.annotation = annotation;
  }
  return found;
}

bool PageLink::HitTest(const PageLink& link, int32_t page, runtime::Fixed x, runtime::Fixed y) {
  return link.Exists() && link.page == page && pdf::Annot::HitTest(x, y, nullptr, link.annotation);
}

PageLink PageLink::FindAtReflowed(pdf::Document& document, const text::ReflowModel& model, int32_t page,
                                  runtime::Fixed x, runtime::Fixed y) {
  PageLink found;
  int64_t best = -1;
  for (const text::LinkRect& part : model.LinkRects()) {
    // The highest index whose rectangle holds the point wins, matching the last-drawn link lying
    // on top.
    if (static_cast<int64_t>(part.link) > best && part.rect.ContainsPoint(x, y)) best = part.link;
  }
  if (best < 0) return found;
  const ObjectHandle annots = PageAnnots(document, page);
  // An index beyond the current Annots array gives no link.
  if (annots.IsNull() || best >= static_cast<int64_t>(runtime::Array::Count(annots))) return found;
  const ObjectHandle annotation = runtime::Array::Get(annots, static_cast<uint32_t>(best));
  // The reflow read the same "Annots": a link there is a link here.
  if (annotation.Tag() != ObjectTag::kDictionary || !pdf::Annot::IsLink(annotation)) return found;
  found.page = page;
  found.index = static_cast<int32_t>(best);
  found.annotation = annotation;
  return found;
}

bool PageLink::HitTestReflowed(const text::ReflowModel& model, const PageLink& link, int32_t page,
                               runtime::Fixed x, runtime::Fixed y) {
  if (!link.Exists() || link.page != page) return false;
  for (const text::LinkRect& part : model.LinkRects()) {
    if (static_cast<int64_t>(part.link) == link.index && part.rect.ContainsPoint(x, y)) return true;
  }
  return false;
}

bool PageLink::ReflowedBounds(const text::ReflowModel& model, const PageLink& link, runtime::Rect& out) {
  // out is written only once a part is found; when none is, it is left as passed and false is
  // returned.
  bool any = false;
  for (const text::LinkRect& part : model.LinkRects()) {
    // Parts are matched by index alone; link.page is not consulted.
    if (static_cast<int64_t>(part.link) != link.index) continue;
    out = any ? runtime::Rect{std::min(out.x0, part.rect.x0), std::min(out.y0, part.rect.y0),
                              std::max(out.x1, part.rect.x1), std::max(out.y1, part.rect.y1)}
              : part.rect;
    any = true;
  }
  return any;
}

runtime::Rect PageLink::Bounds(const PageLink& link) {
  // The annotation's own Rect, in page space.
  return pdf::ReadRectArray(runtime::Dictionary::GetArray(link.annotation, "Rect"));
}

bool PageLink::BoundsInView(PageView& view, const PageLink& link, runtime::Rect& out) {
  runtime::Matrix m;
  // A page without a page-to-view matrix gives no bounds.
  if (!view.PageToViewMatrix(link.page, m)) return false;
  runtime::Matrix toPage;
  if (const text::ReflowModel* model = view.ReflowedPage(link.page, toPage)) {
    runtime::Rect r;
    if (!ReflowedBounds(*model, link, r)) return false;
    int32_t overflow = 0;
    // Reflow space goes to page space and then to view space; an overflow in the product rejects
    // the bounds.
    const runtime::Matrix toView = runtime::Matrix::ConcatChecked(toPage, m, overflow);
    if (overflow != 0 || !runtime::Matrix::CanTransformRect(toView, r)) return false;
    out = runtime::Matrix::TransformRectBounds(r, toView);
    return true;
  }
  const runtime::Rect r = Bounds(link);
  if (!runtime::Matrix::CanTransformRect(m, r)) return false;
  out = runtime::Matrix::TransformRectBounds(r, m);
  return true;
}

PageLink PageLink::FindNext(PageView& view, pdf::Document& document, const PageLink* focused, bool tieBreak) {
  // The layout is refreshed first, so the window and the visible pages match the current view.
  view.RefreshLayout();
  const PageLayout& layout = view.Layout();
  auto toFixed = [](int64_t pixels) {
    // Clamped to 0..32767 pixels so that the size fits a Fixed.
    return runtime::FixedFromIntSat(static_cast<int32_t>(std::clamp<int64_t>(pixels, 0, 32767)));
  };
  const runtime::Rect window{0, 0, toFixed(layout.window.x1 - layout.window.x0),
                             toFixed(layout.window.y1 - layout.window.y0)};
  PageLink best;
  LinkOrderKey bestKey;
  bool haveFocused = false;
  LinkOrderKey focusedKey;
  auto keyOf = [&](const PageLink& link, LinkOrderKey& key) {
    runtime::Rect r;
    if (!BoundsInView(view, link, r) || !runtime::Rect::Intersects(r, window)) return false;
    key = {link.page, link.index, r.x0, r.y0, r.x1, r.y1, runtime::Rect::Contains(window, r)};
    return true;
  };
  // A focused link that does not touch the window gets no key, and the search then starts from the
  // beginning of the order.
  if (focused != nullptr && focused->Exists()) haveFocused = keyOf(*focused, focusedKey);
  // Data that has not arrived yet ends the search with what it found.
  runtime::TryCatch(
      document.Context(),
      [&] {
        if (layout.visible.first < 0) return;
        for (int32_t page = layout.visible.first; page <= layout.visible.last; ++page) {
          const ObjectHandle annots = PageAnnots(document, page);
          if (annots.IsNull()) continue;
          const uint32_t count = runtime::Array::Count(annots);
          for (uint32_t i = 0; i < count; ++i) {
            runtime::ChargeWork(document.Context(), runtime::kWorkCostLight);
            PageLink link;
            link.page = page;
            link.index = static_cast<int32_t>(i);
            link.annotation = runtime::Array::Get(annots, i);
            if (link.annotation.Tag() != ObjectTag::kDictionary || !pdf::Annot::IsLink(link.annotation)) continue;
            LinkOrderKey key;
            if (!keyOf(link, key)) continue;
            // A candidate must come strictly after the focused link and, once one is kept,
            // strictly before the best so far, so the focused link itself never qualifies.
            if (haveFocused && !LinkOrderPrecedes(focusedKey, key, tieBreak)) continue;
            if (best.Exists() && !LinkOrderPrecedes(key, bestKey, tieBreak)) continue;
            best = link;
            bestKey = key;
          }
        }
      },
      [](const runtime::ErrorRecord& error) {
        // Only errors of the data-I/O domain are handled here, and the best link found before one
        // is returned.
        return runtime::HandledIf(std::string_view(error.domain) == runtime::kDataIoDomain);
      });
  return best;
}

}  // namespace viewer
