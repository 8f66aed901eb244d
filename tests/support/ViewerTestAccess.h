#pragma once
// The tests' door into the viewer's private state: a test sets up what no
// command reaches without a real host (a window, the divider's place, a
// half-made open) and reads what a command left behind. Only tests include
// it; the shell and the tools use the viewer's public interface.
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
