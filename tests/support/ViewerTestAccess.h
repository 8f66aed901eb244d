#pragma once
// The tests' door into the viewer's private state: a test sets up what no
// command reaches without a real host (a window, the divider's place, a
// half-made open) and reads what a command left behind. Only tests include
// it; the shell and the tools use the viewer's public interface.
#include "viewer/Viewer.h"

namespace viewer {

struct ViewerTestAccess {
#define FOLVANE_VIEWER_FIELD(name)                                   \
  static auto& name(Viewer& viewer) { return viewer.name; }        \
  static const auto& name(const Viewer& viewer) { return viewer.name; }
  FOLVANE_VIEWER_FIELD(barOffset)
  FOLVANE_VIEWER_FIELD(barThickness)
  FOLVANE_VIEWER_FIELD(bookmarks)
  FOLVANE_VIEWER_FIELD(bookmarksButton)
  FOLVANE_VIEWER_FIELD(bookmarksShown)
  FOLVANE_VIEWER_FIELD(buttonBar)
  FOLVANE_VIEWER_FIELD(buttonFullHeight)
  FOLVANE_VIEWER_FIELD(buttonLevel)
  FOLVANE_VIEWER_FIELD(buttonSize)
  FOLVANE_VIEWER_FIELD(caption)
  FOLVANE_VIEWER_FIELD(currentZoom)
  FOLVANE_VIEWER_FIELD(documentOpen)
  FOLVANE_VIEWER_FIELD(findButton)
  FOLVANE_VIEWER_FIELD(fitWidthButton)
  FOLVANE_VIEWER_FIELD(fullScreen)
  FOLVANE_VIEWER_FIELD(hasOutline)
  FOLVANE_VIEWER_FIELD(infoJob)
  FOLVANE_VIEWER_FIELD(initialPath)
  FOLVANE_VIEWER_FIELD(keepToolbarInFullScreen)
  FOLVANE_VIEWER_FIELD(keptPath)
  FOLVANE_VIEWER_FIELD(languageIndex)
  FOLVANE_VIEWER_FIELD(listeners)
  FOLVANE_VIEWER_FIELD(listenersPending)
  FOLVANE_VIEWER_FIELD(longOperation)
  FOLVANE_VIEWER_FIELD(openSucceeded)
  FOLVANE_VIEWER_FIELD(openingDocument)
  FOLVANE_VIEWER_FIELD(pageCount)
  FOLVANE_VIEWER_FIELD(pageNumberEdit)
  FOLVANE_VIEWER_FIELD(pageNumberFlags)
  FOLVANE_VIEWER_FIELD(pageViewWindow)
  FOLVANE_VIEWER_FIELD(partialButton)
  FOLVANE_VIEWER_FIELD(penTarget)
  FOLVANE_VIEWER_FIELD(searchFailed)
  FOLVANE_VIEWER_FIELD(searchString)
  FOLVANE_VIEWER_FIELD(splitMaximum)
  FOLVANE_VIEWER_FIELD(splitMinimum)
  FOLVANE_VIEWER_FIELD(splitPosition)
  FOLVANE_VIEWER_FIELD(startTimer)
  FOLVANE_VIEWER_FIELD(toolbarHeight)
  FOLVANE_VIEWER_FIELD(wholeButtonImage)
  FOLVANE_VIEWER_FIELD(workTimer)
  FOLVANE_VIEWER_FIELD(zoomInButton)
  FOLVANE_VIEWER_FIELD(zoomOutButton)
#undef FOLVANE_VIEWER_FIELD
};

}  // namespace viewer

using viewer::ViewerTestAccess;
