#pragma once
// A viewer application over the recording host, with a page-view window
// of a given size, as the shell makes them; torn down in the reverse order.
#include <cstdint>

#include "runtime/host/HostWindow.h"
#include "viewer/Viewer.h"
#include "tools/viewer-sim/RecordingHost.h"
#include "viewer/ViewerApp.h"

namespace viewertest {

struct ViewerWithWindow {
  // `options`: the kOption flags the shell starts the viewer with.
  ViewerWithWindow(int32_t width, int32_t height, uint32_t options = 0) {
    app = new viewer::ViewerApp(&host, options);
    host.scheduler = &app->scheduler;
    window = host.CreateViewWindow(nullptr, true);
    window->SetRect({0, 0, width, height});
    app->viewer.Chrome().Adopt(viewer::ChromeControl::kPageView, window);
  }
  ~ViewerWithWindow() {
    app->viewer.Chrome().Adopt(viewer::ChromeControl::kPageView, nullptr);
    delete app;
    host.scheduler = nullptr;  // went with the application
    host.DestroyWindow(window);
  }
  ViewerWithWindow(const ViewerWithWindow&) = delete;
  ViewerWithWindow& operator=(const ViewerWithWindow&) = delete;

  viewersim::RecordingHost host;
  viewer::ViewerApp* app = nullptr;
  runtime::HostWindow* window = nullptr;
};

}  // namespace viewertest
