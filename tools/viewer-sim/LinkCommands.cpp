/*
 * Link commands: Tab and Return keys are sent to the page view window, link highlights are
 * toggled, and the focused link's page, index and pixel bounds are printed.
 */
#include "tools/viewer-sim/LinkCommands.h"

#include "runtime/errors/ErrorTrap.h"
#include "viewer/DocumentInteraction.h"
#include "viewer/PageView.h"
#include "viewer/ViewerApp.h"

namespace viewersim {

void NextLinkKey(ScriptState& s) {
  s.app->Handle(viewer::KeyEvent(viewer::keys::kTab, s.app->viewer.Chrome().PageViewWindow()));
  // Focus is printed after each Tab, so the output shows which link took focus.
  PrintFocus(s);
}

void ActionKey(ScriptState& s) {
  s.app->Handle(viewer::KeyEvent(viewer::keys::kReturn, s.app->viewer.Chrome().PageViewWindow()));
}

bool ShowLinksArgumentsValid(const std::vector<std::string>& args) {
  // Exactly one word, either "on" or "off".
  return args.size() == 1 && (args[0] == "on" || args[0] == "off");
}

void ShowLinks(ScriptState& s, const std::vector<std::string>& args) {
  viewer::DocumentInteraction* interaction = s.app->viewer.Interaction();
  // Does nothing when no document interaction exists.
  if (interaction != nullptr) interaction->linkHighlights.SetShowLinks(args[0] == "on");
}

void PrintFocus(ScriptState& s) {
  viewer::Viewer& v = s.app->viewer;
  if (v.Interaction() == nullptr || v.OwnPageView() == nullptr ||
      !v.Interaction()->pen.FocusedLink().Exists()) {
    s.output.push_back("focus none");
    return;
  }
  const viewer::PageLink link = v.Interaction()->pen.FocusedLink();
  std::string line = "focus page " + std::to_string(link.page) + " index " + std::to_string(link.index);
  runtime::Rect bounds;
  bool mapped = false;
  // Bounds are mapped under CatchAllExceptCancel; if an exception is caught, `mapped` stays false
  // and the line prints without coordinates.
  runtime::CatchAllExceptCancel(&s.app->context, [&] {
    mapped = viewer::PageLink::BoundsInView(*v.OwnPageView(), link, bounds);
  });
  if (mapped) {
    const runtime::IntRect pixels = runtime::Rect::ToPixelBounds(bounds);
    line += " " + std::to_string(pixels.x0) + " " + std::to_string(pixels.y0) + " " + std::to_string(pixels.x1) +
            " " + std::to_string(pixels.y1);
  }
  s.output.push_back(line);
}

}  // namespace viewersim
