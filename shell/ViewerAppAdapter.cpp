/*
 * Implements ShellViewer by forwarding each call to the ViewerApp it holds. Painting, toolbar
 * drawing, background mode and popup menus run through Guarded, which hands the body to
 * runtime::TryCatch on the app's error context with TakeAnyError. Their result variables start at
 * 0 or null, and that is what the caller gets if the body does not finish. Windows arrive as
 * runtime::HostWindow and are matched against the viewer's windows by dynamic_cast to the shell's
 * HostWindow. Zoom factors cross into the app as a float's bit pattern held in a uint32_t.
 */
#include "shell/ViewerAppAdapter.h"

#include <bit>
#include <utility>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostControls.h"
#include "shell/HostWindow.h"
#include "viewer/ViewerApp.h"

namespace shell {

namespace {

// dynamic_cast gives null for a window that is not the shell's HostWindow, and null for a null
// window.
HostWindow* OwnWindow(runtime::HostWindow* window) { return dynamic_cast<HostWindow*>(window); }

}  // namespace

// The body is forwarded into the trap unchanged, so captures by reference write straight into the
// caller's locals.
template <class Body>
void ViewerAppAdapter::Guarded(Body&& body) {
  runtime::TryCatch(&app_->context, std::forward<Body>(body), runtime::TakeAnyError);
}

HostWindow* ViewerAppAdapter::ActiveViewWindow() { return OwnWindow(app_->viewer.MainContainer()); }

void ViewerAppAdapter::BeginModalUi() { app_->BeginModalUi(); }
void ViewerAppAdapter::EndModalUi() { app_->EndModalUi(); }
void ViewerAppAdapter::OnBookmarkSelected() { app_->OnBookmarkSelected(); }

int32_t ViewerAppAdapter::OnSize(HostWindow* window, int32_t width, int32_t height) {
  return app_->OnSize(window, width, height);
}

// Returns true only when the window was painted here: always for the page view, and for a toolbar
// or button bar it is DrawBitmap's result. False means nothing was drawn here.
bool ViewerAppAdapter::OnPaint(HostWindow* window) {
  viewer::Viewer& viewer = app_->viewer;
  // The page view paints its rendered cells (grey where none are ready);
  // the viewer opens and closes the window's surface, which validates it.
  if (window != nullptr && window == OwnWindow(viewer.PageViewWindow())) {
    Guarded([&] { viewer.PaintWindow(viewer.PageViewWindow()); });
    // Called after Guarded returns, so the window's paint is finished even when the paint body
    // stopped on an error.
    window->FinishPaint();
    return true;
  }
  // The bars show their picture across their whole width.
  if (window == nullptr || (window != OwnWindow(viewer.Toolbar()) && window != OwnWindow(viewer.ButtonBar()))) {
    return false;
  }
  const viewer::ButtonImageHolder* images = viewer.PictureOf(window);
  // A bar without a picture, or without a normal image, is not painted here.
  if (images == nullptr || images->Normal() == nullptr) return false;
  runtime::HostRect bounds{};
  window->GetBounds(&bounds);
  // The whole picture is stretched over the bar. For example, a 200×20 picture on a bar with left
  // 10, right 250, top 0 and bottom 30 is drawn into 0,0 to 240,30.
  const runtime::HostRect source{0, 0, images->Width(), images->Height()};
  const runtime::HostRect destination{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
  return window->DrawBitmap(*images->Normal(), source, destination);
}

void ViewerAppAdapter::OnCommand(uint32_t id) { app_->OnCommand(id); }

int32_t ViewerAppAdapter::DrawToolbarButton(HostWindow* button, bool pressed) {
  // Stays 0 if the guarded body does not finish.
  int32_t result = 0;
  Guarded([&] { result = app_->DrawToolbarButton(button, pressed); });
  return result;
}

void ViewerAppAdapter::OnCopyData(const char16_t* path) { app_->OnCopyData(path); }

void ViewerAppAdapter::RestoreFocus() {
  // Nothing happens when the viewer has no focus target.
  if (app_->viewer.FocusTarget() != nullptr) app_->viewer.FocusTarget()->Focus();
}

void ViewerAppAdapter::SetBackgroundMode(bool background) {
  Guarded([&] { app_->viewer.SetBackgroundMode(background); });
}

void ViewerAppAdapter::ReleaseCachedMemory() { app_->ReleaseCachedMemory(); }

void ViewerAppAdapter::OnToolbarButton(HostWindow* button) { app_->OnToolbarButton(button); }

int32_t ViewerAppAdapter::OnKeyCommand(char16_t code) { return app_->OnKeyCommand(code); }

void ViewerAppAdapter::GoToTypedPage() { app_->GoToTypedPage(app_->viewer.PageNumberBox()); }

void ViewerAppAdapter::OnControlFocus(HostWindow* control) {
  // The viewer knows its page box by the box's own interface.
  runtime::HostEdit* box = app_->viewer.PageNumberBox();
  // The control is cast to the edit interface because the viewer knows its page box only as
  // runtime::HostEdit. When there is no box, every focus change is ignored.
  if (box != nullptr && dynamic_cast<runtime::HostEdit*>(control) == box) app_->OnControlFocus(box);
}

void ViewerAppAdapter::OnKeyLeft(HostWindow* window) { app_->OnKeyLeft(window); }
void ViewerAppAdapter::OnKeyRight(HostWindow* window) { app_->OnKeyRight(window); }
void ViewerAppAdapter::OnKeyUp(HostWindow* window) { app_->OnKeyUp(window); }
void ViewerAppAdapter::OnKeyDown(HostWindow* window) { app_->OnKeyDown(window); }
void ViewerAppAdapter::OnKeyHome(HostWindow* window) { app_->OnKeyHome(window); }
void ViewerAppAdapter::OnKeyNextLink(HostWindow* window) { app_->OnKeyNextLink(window); }
void ViewerAppAdapter::OnKeyAction(HostWindow* window) { app_->OnKeyAction(window); }
void ViewerAppAdapter::OnKeyEnd(HostWindow* window) { app_->OnKeyEnd(window); }

void ViewerAppAdapter::OnMouseMove(int32_t x, int32_t y, HostWindow* window) { app_->OnMouseMove(x, y, window); }
void ViewerAppAdapter::OnMouseDown(int32_t x, int32_t y, HostWindow* window) { app_->OnMouseDown(x, y, window); }
void ViewerAppAdapter::OnMouseDownAlt(int32_t x, int32_t y, HostWindow* window) {
  app_->OnMouseDownAlt(x, y, window);
}
void ViewerAppAdapter::OnMouseUp(int32_t x, int32_t y, HostWindow* window) { app_->OnMouseUp(x, y, window); }
void ViewerAppAdapter::OnCaptureLost() { app_->OnCaptureLost(); }

void ViewerAppAdapter::OnLineLeft(HostWindow* window) { app_->OnLineLeft(window); }
void ViewerAppAdapter::OnLineRight(HostWindow* window) { app_->OnLineRight(window); }
void ViewerAppAdapter::OnPageLeft(HostWindow* window) { app_->OnPageLeft(window); }
void ViewerAppAdapter::OnPageRight(HostWindow* window) { app_->OnPageRight(window); }
void ViewerAppAdapter::OnLineUp(HostWindow* window) { app_->OnLineUp(window); }
void ViewerAppAdapter::OnLineDown(HostWindow* window) { app_->OnLineDown(window); }
void ViewerAppAdapter::OnPageUp(HostWindow* window) { app_->OnPageUp(window); }
void ViewerAppAdapter::OnPageDown(HostWindow* window) { app_->OnPageDown(window); }

const runtime::MenuItemDesc* ViewerAppAdapter::GetMenuForPopup(uint32_t id) {
  // Stays null if the guarded body does not finish, as well as when the viewer returns none.
  const runtime::MenuItemDesc* items = nullptr;
  Guarded([&] { items = app_->viewer.GetMenuForPopup(id); });
  return items;
}

float ViewerAppAdapter::GetZoomFactor() {
  // Before any page view the answer is 0, not the viewer's "none yet".
  if (!app_->viewer.HasPageView()) return 0.0f;
  // The app keeps the factor as a float's bits in a uint32_t. bit_cast reinterprets those bits
  // without any numeric conversion, so 1.0f comes back as exactly 1.0f.
  return std::bit_cast<float>(app_->GetZoomFactor());
}

// The reverse reinterpretation: the float's bits are passed on unchanged as a uint32_t.
void ViewerAppAdapter::SetZoomFactor(float factor) { app_->SetZoomFactor(std::bit_cast<uint32_t>(factor)); }

}  // namespace shell
