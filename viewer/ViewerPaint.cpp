// Painting the viewer's windows: the page cells of the page-view window
// and the bars' pictures.
#include "viewer/Viewer.h"

#include <cstdint>

#include "runtime/host/HostWindow.h"
#include "runtime/host/ViewSurface.h"
#include "viewer/PageView.h"
#include "viewer/RenderRegion.h"

namespace viewer {

void Viewer::Paint(runtime::HostWindow* window, InputReply& reply) {
  if (window == nullptr) return;
  // The page view paints its rendered cells (grey where none are ready);
  // the viewer opens and closes the window's surface, and the shell
  // validates the window even when the paint failed.
  if (window == chrome_.PageViewWindow()) {
    reply.value = 2;
    // A size the page view's thread applied after the request that asked
    // for it had reported (the button bar's room made while a document
    // opens) changed the fit zoom: the zoom shown and told to others is
    // the one drawn from this paint on.
    if (OwnPageView() != nullptr) OwnPageView()->AfterViewChange(*this, PageView::Report::kIfUnreported);
    PaintWindow(window);
    return;
  }
  // The bars show their picture across their whole width.
  const ChromeControl bar = chrome_.WhichControl(window);
  if (bar != ChromeControl::kToolbar && bar != ChromeControl::kButtonBar) return;
  const ButtonImageHolder* images = chrome_.PictureOf(window);
  if (images == nullptr || images->Normal() == nullptr) return;
  runtime::HostRect bounds{};
  window->GetRect(&bounds);
  const runtime::HostRect sourceRect{0, 0, images->Width(), images->Height()};
  const runtime::HostRect destination{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
  reply.value = window->DrawBitmap(*images->Normal(), sourceRect, destination) ? 1 : 0;
}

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
