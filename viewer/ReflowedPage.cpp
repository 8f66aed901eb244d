// Where a reflowed page's own space lies in its cell: the view places the
// cell as a page of the column's width and reflowed length, and the pen,
// the links and the marks of a reflowed page go through this mapping.
#include "text/ReflowModel.h"
#include "paint/ReflowPainter.h"
#include "runtime/geometry/Fixed.h"
#include "viewer/PageOverlay.h"
#include "viewer/PageView.h"
#include "viewer/ReflowPages.h"
#include "viewer/RenderRegion.h"

namespace viewer {

const text::ReflowModel* PageView::ReflowedPage(int32_t page, runtime::Matrix& toPage) {
  if (!IsReflowMode(settings_.layoutMode) || render_ == nullptr) return nullptr;
  ReflowPages* reflowed = render_->Reflow();
  // A page the reflow found nothing on is shown as drawn: its links and
  // marks stay in page space.
  if (reflowed == nullptr || reflowed->PageFlag(page, true) == 0) return nullptr;
  // The length first: it may reflow the page, which the model then finds
  // kept.
  const runtime::Fixed length = reflowed->Length(page);
  const text::ReflowModel* model = reflowed->Model(page);
  if (model == nullptr) return nullptr;
  // Reflow space is in the page's units with its top at 0 and y upwards;
  // the cell is in points with its top at the reflowed length.
  const runtime::Fixed unit = model->Unit();
  toPage = runtime::Matrix{unit, 0, 0, unit, 0, length};
  return model;
}

runtime::Matrix PageOverlay::ReflowToPixels(const text::ReflowModel& model, double dpi, int32_t viewRotation) {
  // As the reflow painter draws the column: rows down from its top,
  // turned with the view.
  return paint::ReflowPainter::ReflowToPixels(model, dpi, runtime::FixedToDouble(model.Unit()), viewRotation);
}

const text::ReflowModel* RenderRegion::ReflowBitmapMatrix(int32_t page, runtime::Matrix& toPixels) {
  runtime::Matrix drawn;
  if (layout_ == nullptr || !IsReflowMode(layout_->params.layoutMode) || !BitmapMatrix(page, drawn)) return nullptr;
  if (reflowed_.PageFlag(page, true) == 0) return nullptr;
  const text::ReflowModel* model = reflowed_.Model(page);
  if (model == nullptr) return nullptr;
  toPixels = PageOverlay::ReflowToPixels(*model, DotsPerInch(), layout_->viewRotation);
  return model;
}

}  // namespace viewer
