/*
 * Fills lines through the LineBuilder and places them down the column. When an element does not
 * fit, the line is placed up to its recorded break and the element is tried again on what is left.
 * The pen (penY_) starts at 0 and only moves down, towards negative y. A line's depth waits in
 * pendingDepth_ until the next inked line or a final flush adds it. Pictures each take a line of
 * their own.
 */
#include "text/FlowColumn.h"

#include <algorithm>

#include "text/ReflowModel.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"

namespace text {

namespace {

constexpr runtime::Fixed kSpaceShare = 43909;  // about two thirds
constexpr uint32_t kMaxAddAttempts = 3;

}  // namespace

// Lines are viewWidth less two margins wide and start one margin in: a 600-unit view with 5-unit
// margins gives 590-unit lines starting at x 5.
FlowColumn::FlowColumn(runtime::ArenaAllocator& arena, ReflowModel* model, runtime::Fixed viewWidth,
                       runtime::Fixed maxPictureHeight, runtime::Fixed margin)
    : arena_(arena),
      model_(model),
      maxPictureHeight_(maxPictureHeight),
      line_(arena, runtime::FixedSubSat(viewWidth, runtime::FixedAddSat(margin, margin))),
      margin_(margin),
      left_(margin) {}

void FlowColumn::AddElement(FlowElement& element, uint32_t depth) {
  // Each attempt places at least the line before the element, so the
  // third always finds an empty line; a fourth means the line never got
  // shorter.
  if (depth >= kMaxAddAttempts) runtime::ThrowRuntime(runtime::kOverflow);
  if (element.StartsSegment()) FlushLine(line_.Size(), true);
  // An empty line takes any element, however wide, so an oversized element gets a line of its own.
  // Otherwise the line is cut at the break Fits has just recorded, and the element is tried on the
  // rest.
  if (!line_.IsEmpty() && !line_.Fits(element)) {
    FlushLine(line_.BreakPosition(), false);
    AddElement(element, depth + 1);
    return;
  }
  line_.Append(element);
}

void FlowColumn::MoveDown(runtime::Fixed d) { penY_ = runtime::FixedSubSat(penY_, d); }

void FlowColumn::FlushLine(uint32_t position, bool final) {
  if (line_.IsEmpty()) return;
  if (position > line_.Size()) position = line_.Size();
  // The line is as tall as its placed ink: a raised or lowered element
  // reaches past the others, and the lines around it keep clear of it.
  runtime::Fixed depth = 0;
  runtime::Fixed height = 0;
  const bool ink = line_.InkExtent(position, height, depth);
  if (ink) {
    // The previous line's depth is added only now, above this line's height, so a line without ink
    // leaves the pen where it is.
    MoveDown(pendingDepth_);
    pendingDepth_ = depth;
    MoveDown(height);
  }
  if (model_ != nullptr) model_->StartTextLine(penY_);
  line_.PlaceLine(left_, penY_, position);
  // A final flush adds the line's own depth and the margin below the paragraph, then clears
  // pendingDepth_ so the next line does not add the depth again.
  if (final && ink) {
    MoveDown(pendingDepth_);
    pendingDepth_ = 0;
    MoveDown(margin_);
  }
  if (model_ != nullptr) {
    model_->SetHeight(runtime::NegateSat(penY_));
    runtime::ChargeWork(model_->Context(), runtime::kWorkCostLight);
  }
}

runtime::Fixed FlowColumn::SpaceWidth() const {
  const uint32_t n = line_.Size();
  if (n == 0) return 0;
  if (n < 3) return line_.At(0).Width();
  runtime::Fixed inner = 0;
  for (uint32_t i = 1; i + 1 < n; ++i) inner = runtime::FixedAddSat(inner, line_.At(i).Width());
  return runtime::FixedDiv(runtime::FixedMul(kSpaceShare, inner), runtime::FixedFromIntSat(static_cast<int32_t>(n - 2)));
}

void FlowColumn::AddPicture(FlowPicture& picture) {
  const runtime::Rect box = picture.Box();
  const runtime::Fixed w = runtime::FixedSubSat(box.x1, box.x0);
  const runtime::Fixed h = runtime::FixedSubSat(box.y1, box.y0);
  const runtime::Fixed available = line_.AvailableWidth();
  const bool tall = maxPictureHeight_ > 0 && h >= maxPictureHeight_;
  if (tall) {
    FlushLine(line_.BreakPosition(), false);
  } else {
    FlushLine(line_.Size(), true);
  }
  runtime::Fixed scale = runtime::kFixedOne;
  bool centred = true;
  // A picture is scaled only when it is not narrower than the line, or when it is too tall. An
  // 800-wide picture in a 590-wide line scales by 590/800 and, sy being 1, sits at the left. A
  // 300-by-1000 picture with a 500 limit scales by 0.5 and is centred at offset (590-150)/2 = 220.
  if (!(w < available) || tall) {
    const runtime::Fixed sx = w > 0 ? runtime::FixedDiv(available, w) : runtime::kFixedOne;
    const runtime::Fixed sy = tall ? runtime::FixedDiv(maxPictureHeight_, h) : runtime::kFixedOne;
    scale = std::min(sx, sy);
    centred = sy < sx;
  }
  runtime::Fixed offset = 0;
  if (centred) offset = runtime::FixedSubSat(available, runtime::FixedMul(scale, w)) / 2;
  MoveDown(runtime::FixedMul(scale, h));
  picture.Place(runtime::FixedAddSat(left_, offset), penY_, scale, true);
  MoveDown(margin_);
  if (model_ != nullptr) model_->SetHeight(runtime::NegateSat(penY_));
}

}  // namespace text
