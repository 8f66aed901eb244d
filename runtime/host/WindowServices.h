#pragma once
// The host's windows and controls as the viewer makes them: view windows
// (top-level or children), buttons, the page-number box and the bookmark
// tree, and the title of the active view window. Each Create returns a
// complete control or null; each control goes back to its matching Destroy.
namespace runtime {

class HostWindow;
class HostTreeView;
class HostEdit;

class WindowServices {
 public:
  virtual ~WindowServices() = default;

  virtual HostWindow* CreateViewWindow(HostWindow* parent, bool scrollBars) = 0;
  virtual void DestroyWindow(HostWindow* window) = 0;
  virtual HostTreeView* CreateTreeView(HostWindow* parent) = 0;
  virtual void DestroyTreeView(HostTreeView* tree) = 0;
  virtual HostWindow* CreateButton(HostWindow* parent) = 0;
  virtual void DestroyButtonWindow(HostWindow* window) = 0;
  virtual HostEdit* CreateEdit(HostWindow* parent) = 0;
  virtual void DestroyEdit(HostEdit* edit) = 0;
  // The title the active view window takes at the next SetActiveViewText.
  virtual void SetPendingText(const char16_t* text) = 0;
  virtual void SetActiveViewText() = 0;
};

}  // namespace runtime
