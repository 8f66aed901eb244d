// Painting the viewer's windows: the page cells of the page-view window.
#include "viewer/Viewer.h"

#include <cstdint>

#include "runtime/host/HostWindow.h"
#include "runtime/host/ViewSurface.h"
#include "viewer/RenderRegion.h"

namespace viewer {
void Viewer::PaintWindow(runtime::HostWindow* window) {
  if (window == nullptr) return;
  runtime::ViewSurface* surface = window->OpenSurface();
  if (surface == nullptr) return;
  runtime::HostRect client{};
  window->GetRect(&client);
  const runtime::HostRect clip{0, 0, client.right - client.left, client.bottom - client.top};
  if (window != chrome_.PageViewWindow() || pageView_ == nullptr || !pageView_->PaintVisibleCells(*surface, clip)) {
    surface->Fill(clip, 128, 128, 128);
  }
  window->CloseSurface(surface);
}

void Viewer::DrawShownPagesAgain() {
  if (renderRegion_ == nullptr) return;
  renderRegion_->RedrawShownPages();
  if (renderRegion_->HasPendingWork()) pump_.StartWorkTimer();
}

}  // namespace viewer
