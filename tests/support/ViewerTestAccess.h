#pragma once
// The tests' door into the viewer's private state that no part of its own
// owns yet (the zoom shown, the long operation, the pen's target, the
// search's string and failure): a test reads what a command left behind.
// Windows, the divider, the page box and the document session are reached
// through their own classes. Only tests include it; the shell and the tools
// use the viewer's public interface.
#include "viewer/Viewer.h"

namespace viewer {

struct ViewerTestAccess {
#define FOLVANE_VIEWER_FIELD(name)                                   \
  static auto& name(Viewer& viewer) { return viewer.name##_; }      \
  static const auto& name(const Viewer& viewer) { return viewer.name##_; }
  FOLVANE_VIEWER_FIELD(currentZoom)
  FOLVANE_VIEWER_FIELD(longOperation)
  FOLVANE_VIEWER_FIELD(penTarget)
  FOLVANE_VIEWER_FIELD(searchFailed)
  FOLVANE_VIEWER_FIELD(searchString)
#undef FOLVANE_VIEWER_FIELD
};

}  // namespace viewer

using viewer::ViewerTestAccess;
