// Painting the viewer's windows: the page cells of the page-view window and
// the pictures of the toolbar buttons.
#include "viewer/Viewer.h"

#include <algorithm>
#include <cstdint>

#include "runtime/host/HostWindow.h"
#include "runtime/host/ViewSurface.h"
#include "viewer/ButtonImages.h"
#include "viewer/RenderRegion.h"

namespace viewer {
void Viewer::PaintWindow(runtime::HostWindow* window) {
  if (window == nullptr) return;
  runtime::ViewSurface* surface = window->OpenSurface();
  if (surface == nullptr) return;
  runtime::HostRect client{};
  window->GetRect(&client);
  const runtime::HostRect clip{0, 0, client.right - client.left, client.bottom - client.top};
  if (window != pageViewWindow || pageView_ == nullptr || !pageView_->PaintVisibleCells(*surface, clip)) {
    surface->Fill(clip, 128, 128, 128);
  }
  window->CloseSurface(surface);
}

void Viewer::DrawToolbarButton(runtime::HostWindow* button, bool pressed) {
  const ButtonImageHolder* images = PictureOf(button);
  if (images == nullptr) return;
  const bool partial = button == partialButton && !wholeButtonImage;
  if (button == bookmarksButton && !partial) {
    // The button spans the bar, which is taller than the picture while
    // the tree is hidden (room for the bar above the page): the picture
    // fills it, leaving no rows of whatever the screen held before.
    runtime::HostRect rect{};
    button->GetRect(&rect);
    if (DrawButtonPictureFilling(button, *images, pressed, rect.right - rect.left, rect.bottom - rect.top)) return;
  }
  DrawButtonPicture(button, *images, pressed, partial ? std::max(buttonLevel, 0) : -1, buttonFullHeight);
}

void Viewer::DrawShownPagesAgain() {
  if (renderRegion == nullptr) return;
  renderRegion->RedrawShownPages();
  if (renderRegion->HasPendingWork()) StartWorkTimer();
}

}  // namespace viewer
