#include "viewer/TurnReadingPosition.h"

#include <algorithm>

namespace viewer {

namespace {

int64_t WindowWidth(const PageLayout& layout) { return layout.window.x1 - layout.window.x0; }
int64_t WindowHeight(const PageLayout& layout) { return layout.window.y1 - layout.window.y0; }

}  // namespace

void TurnReadingPosition::BeforeTurn(pdf::Document* document, DocumentInteraction* interaction, PageView* view) {
  if (view != nullptr && turned_ && view == view_ && view->Place() == after_) return;
  kept_ = ReadingPosition(document, interaction, view);
  view_ = view;
  turned_ = false;
  if (view == nullptr) return;
  rotation_ = view->Settings().rotation;
  centreX_ = WindowWidth(view->Layout()) / 2;
  centreY_ = WindowHeight(view->Layout()) / 2;
}

void TurnReadingPosition::AfterTurn() {
  if (view_ == nullptr) return;
  view_->RefreshLayout();
  const PageLayout& layout = view_->Layout();
  // The character's offset from the centre, turned clockwise by the turns
  // since it was found.
  const int64_t dx = kept_.ViewX() - centreX_, dy = kept_.ViewY() - centreY_;
  int64_t tx = dx, ty = dy;
  switch ((view_->Settings().rotation - rotation_ + 360) % 360) {
    case 90: tx = -dy; ty = dx; break;
    case 180: tx = -dx; ty = -dy; break;
    case 270: tx = dy; ty = -dx; break;
    default: break;
  }
  const int64_t width = WindowWidth(layout), height = WindowHeight(layout);
  const int64_t x = std::clamp<int64_t>(width / 2 + tx, 0, std::max<int64_t>(width - 1, 0));
  const int64_t y = std::clamp<int64_t>(height / 2 + ty, 0, std::max<int64_t>(height - 1, 0));
  // Restoring uses the character up; a copy keeps it for the next turn.
  // Back at the turn it was found at, it goes back exactly where it was
  // (a scroll bar that came with a turn moves the window's centre).
  ReadingPosition place = kept_;
  if (view_->Settings().rotation == rotation_) {
    place.Restore();
  } else {
    place.RestoreAt(static_cast<int32_t>(x), static_cast<int32_t>(y));
  }
  after_ = view_->Place();
  turned_ = true;
}

}  // namespace viewer
