// The viewer's layout: the chrome places its controls, and the page view
// gets the page area it laid out.
#include "viewer/Viewer.h"

namespace viewer {

void Viewer::RelayoutToContainer() {
  int32_t width = 0, height = 0;
  if (chrome_.ClientSize(&width, &height)) Relayout(width, height);
}

void Viewer::OnSize(int32_t width, int32_t height, const runtime::HostWindow* source, InputReply& reply) {
  if (source == nullptr || source != chrome_.MainContainer()) return;
  reply.value = 1;
  Relayout(width, height);
}

void Viewer::Relayout(int32_t w, int32_t h) {
  const PageArea area = chrome_.Layout(w, h);
  if (area.placed && pageView_ != nullptr) {
    const int32_t width = area.width, height = area.height;
    RunPageViewRequest([&] { pageView_->ResizeView(width, height); }, false);
  }
}

}  // namespace viewer
