// The main container's controls and geometry: the bookmark tree above the
// button bar that divides it from the page view (Pocket PC), or in the page
// view's place (Smartphone), the page-view window, and the bottom toolbar
// with its fit-width and find buttons, the page-number box and the two
// zoom buttons.
#include "viewer/ViewerChrome.h"

#include <algorithm>
#include <utility>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostControls.h"
#include "runtime/host/HostServices.h"
#include "runtime/host/HostWindow.h"
#include "runtime/threads/MainStackCalls.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/MenuTree.h"

namespace viewer {

namespace {

// Screens from this resolution on get the double-size controls (halfway
// between the nominal 108 and 216 dots per inch).
constexpr int32_t kDoubleClassDpi = 162;

bool SameRect(const runtime::HostRect& a, const runtime::HostRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Places a control unless it is there already; false when it was.
bool Place(runtime::HostWindow* control, const runtime::HostRect& rect) {
  if (control == nullptr) return false;
  runtime::HostRect now{};
  control->GetRect(&now);
  if (SameRect(now, rect)) return false;
  control->SetRect(rect);
  return true;
}

// A control the host could not make ends the start.
template <class Control>
Control* Required(Control* control) {
  if (control == nullptr) runtime::ThrowRuntime(runtime::kOverflow);
  return control;
}

}  // namespace

ViewerChrome::ViewerChrome(runtime::LibraryContext* context, runtime::HostServices* host, uint32_t options)
    : context_(context), host_(host) {
  optionToolbar_ = (options & kOptionToolbar) != 0;
  optionPocketPc_ = (options & kOptionPocketPc) != 0;
  if (host_ == nullptr) return;
  keepToolbarInFullScreen_ = host_->GetKeepToolbarInFullScreen();
  const bool large = host_->GetScreenDpi() >= kDoubleClassDpi;
  metrics_.toolbarHeight = large ? 76 : 38;
  metrics_.barThickness = large ? 45 : 23;
  metrics_.barOffset = metrics_.barThickness * 7 / 6;
  metrics_.buttonSize = large ? 64 : 32;
  metrics_.bookmarksButtonWidth = large ? 42 : 21;
}

ViewerChrome::~ViewerChrome() {
  DestroyControls();
  ReleasePictures();
}

void ViewerChrome::CreateControls(const char16_t* caption) {
  // Without a host there is nothing to make the controls with.
  if (host_ == nullptr) runtime::ThrowRuntime(runtime::kOverflow);
  host_->SetPendingText(caption);
  mainContainer_ = Required(host_->CreateViewWindow(nullptr, false));
  bookmarkTree_ = Required(host_->CreateTreeView(mainContainer_));
  if (optionPocketPc_) {
    buttonBar_ = Required(host_->CreateViewWindow(mainContainer_, false));
    bookmarksButton_ = Required(host_->CreateButton(buttonBar_));
  }
  pageViewWindow_ = Required(host_->CreateViewWindow(mainContainer_, true));
  focusTarget_ = pageViewWindow_;
  pageViewWindow_->Focus();
  if (optionToolbar_) {
    toolbar_ = Required(host_->CreateViewWindow(mainContainer_, false));
    fitWidthButton_ = Required(host_->CreateButton(toolbar_));
    pageNumberEdit_ = Required(host_->CreateEdit(toolbar_));
    pageNumberEdit_->SetText(u"");
    findButton_ = Required(host_->CreateButton(toolbar_));
    zoomOutButton_ = Required(host_->CreateButton(toolbar_));
    zoomInButton_ = Required(host_->CreateButton(toolbar_));
  }
  host_->SetActiveViewText();
}

void ViewerChrome::DestroyControls() {
  if (host_ == nullptr) return;
  auto button = [&](runtime::HostWindow*& control) {
    if (control != nullptr) host_->DestroyButtonWindow(control);
    control = nullptr;
  };
  auto window = [&](runtime::HostWindow*& control) {
    if (control != nullptr) host_->DestroyWindow(control);
    control = nullptr;
  };
  button(zoomInButton_);
  button(zoomOutButton_);
  button(findButton_);
  if (pageNumberEdit_ != nullptr) host_->DestroyEdit(pageNumberEdit_);
  pageNumberEdit_ = nullptr;
  button(fitWidthButton_);
  window(toolbar_);
  window(pageViewWindow_);
  button(bookmarksButton_);
  window(buttonBar_);
  if (bookmarkTree_ != nullptr) host_->DestroyTreeView(bookmarkTree_);
  bookmarkTree_ = nullptr;
  window(mainContainer_);
  focusTarget_ = nullptr;
}

runtime::HostWindow* ViewerChrome::Control(ChromeControl which) const {
  switch (which) {
    case ChromeControl::kPageView: return pageViewWindow_;
    case ChromeControl::kToolbar: return toolbar_;
    case ChromeControl::kButtonBar: return buttonBar_;
    case ChromeControl::kBookmarksButton: return bookmarksButton_;
    case ChromeControl::kFitWidthButton: return fitWidthButton_;
    case ChromeControl::kFindButton: return findButton_;
    case ChromeControl::kZoomOutButton: return zoomOutButton_;
    case ChromeControl::kZoomInButton: return zoomInButton_;
    case ChromeControl::kNone: break;
  }
  return nullptr;
}

ChromeControl ViewerChrome::WhichControl(const runtime::HostWindow* window) const {
  if (window == nullptr) return ChromeControl::kNone;
  for (const ChromeControl which :
       {ChromeControl::kPageView, ChromeControl::kToolbar, ChromeControl::kButtonBar, ChromeControl::kBookmarksButton,
        ChromeControl::kFitWidthButton, ChromeControl::kFindButton, ChromeControl::kZoomOutButton,
        ChromeControl::kZoomInButton}) {
    if (Control(which) == window) return which;
  }
  return ChromeControl::kNone;
}

void ViewerChrome::Adopt(ChromeControl which, runtime::HostWindow* window) {
  switch (which) {
    case ChromeControl::kPageView: pageViewWindow_ = window; break;
    case ChromeControl::kToolbar: toolbar_ = window; break;
    case ChromeControl::kButtonBar: buttonBar_ = window; break;
    case ChromeControl::kBookmarksButton: bookmarksButton_ = window; break;
    case ChromeControl::kFitWidthButton: fitWidthButton_ = window; break;
    case ChromeControl::kFindButton: findButton_ = window; break;
    case ChromeControl::kZoomOutButton: zoomOutButton_ = window; break;
    case ChromeControl::kZoomInButton: zoomInButton_ = window; break;
    case ChromeControl::kNone: break;
  }
}

void ViewerChrome::AdoptPageNumberEdit(runtime::HostEdit* edit) { pageNumberEdit_ = edit; }

void ViewerChrome::ShowControl(runtime::HostWindow* control, bool on, int8_t& state) {
  if (control == nullptr || state == static_cast<int8_t>(on)) return;
  state = static_cast<int8_t>(on);
  control->Show(on);
}

bool ViewerChrome::ClientSize(int32_t* width, int32_t* height) const {
  if (mainContainer_ == nullptr) return false;
  runtime::HostRect client{};
  mainContainer_->GetRect(&client);
  *width = client.right - client.left;
  *height = client.bottom - client.top;
  return true;
}

bool ViewerChrome::MoveToWorkArea(int32_t* width, int32_t* height) {
  if (host_ == nullptr || mainContainer_ == nullptr) return false;
  runtime::HostRect area{};
  host_->GetWorkArea(&area);
  runtime::HostRect current{};
  mainContainer_->GetRect(&current);
  if (!SameRect(current, area)) {
    // The container's size message lays it out again.
    mainContainer_->SetRect(area);
    return false;
  }
  *width = current.right - current.left;
  *height = current.bottom - current.top;
  return true;
}

PageArea ViewerChrome::Layout(int32_t w, int32_t h) {
  w = std::max(w, 0);
  h = std::max(h, 0);
  const bool hasToolbar = toolbar_ != nullptr;
  const bool hasBar = optionPocketPc_;
  const ChromeMetrics& m = metrics_;
  // 1. The divider's limits and position.
  if (hasBar) {
    metrics_.splitMinimum = 3 * m.barThickness;
    metrics_.splitMaximum = h - 4 * m.barThickness - (hasToolbar ? m.toolbarHeight : 0);
    if (metrics_.splitMaximum < metrics_.splitMinimum) metrics_.splitMaximum = metrics_.splitMinimum;
    if (splitPosition_ < 0) splitPosition_ = (metrics_.splitMinimum + metrics_.splitMaximum) / 2;
    splitPosition_ = std::clamp(splitPosition_, metrics_.splitMinimum, metrics_.splitMaximum);
  }
  // 2. The tree's and the page's areas.
  runtime::HostRect tree{0, 0, w, h};
  runtime::HostRect page{0, 0, w, h};
  if (hasToolbar && (!fullScreen_ || keepToolbarInFullScreen_)) page.bottom = h - m.toolbarHeight;
  // 3. What shows.
  bool treeShown = false;
  bool pageShown = true;
  bool toolbarShown = true;
  if (hasOutline_ && bookmarksShown_) {
    if (hasBar) {
      // Asked for in full screen too: the tree shows above the divider
      // rather than waiting, unseen, for full screen to end.
      treeShown = true;
      tree.bottom = splitPosition_;
      page.top = splitPosition_ + m.barThickness;
    } else {
      treeShown = true;
      pageShown = false;
      toolbarShown = false;
    }
  } else {
    tree = {0, 0, w, 0};
    if (hasOutline_ && !fullScreen_ && hasBar) page.top += m.barOffset;
    if (!hasOutline_ && !hasBar) tree = {0, 0, w, h};
  }
  ShowControl(bookmarkTree_, treeShown, treeVisible_);
  if (!hasBar) {
    ShowControl(pageViewWindow_, pageShown, pageViewVisible_);
    ShowControl(toolbar_, toolbarShown, toolbarVisible_);
  }
  // 4. The tree.
  Place(bookmarkTree_, tree);
  // 5. The button bar and its bookmarks button, centred.
  if (buttonBar_ != nullptr && Place(buttonBar_, {0, tree.bottom, w, std::max(page.top, tree.bottom)})) {
    bookmarkSlots_ = std::max(1, (m.barThickness >= 45 ? 45 : 23) / std::max(m.barThickness, 1));
    const int32_t width = m.bookmarksButtonWidth * bookmarkSlots_;
    const int32_t left = (w - width) / 2;
    Place(bookmarksButton_, {left, 0, left + width, std::max(page.top, tree.bottom) - tree.bottom});
  }
  // 6. The toolbar and its controls. Full screen hides the bar too: left
  // showing with no height at the foot of a window that a dialog keeps
  // from going full screen, its buttons hung into the screen below it.
  if (hasToolbar) {
    const bool toolbarOn = !fullScreen_ || keepToolbarInFullScreen_;
    if (hasBar) ShowControl(toolbar_, toolbarOn, toolbarVisible_);
    const runtime::HostRect bar = toolbarOn ? runtime::HostRect{0, h - m.toolbarHeight, w, h}
                                            : runtime::HostRect{0, h, w, h};
    if (Place(toolbar_, bar)) {
      const int32_t b = m.buttonSize, H = m.toolbarHeight, W = bar.right - bar.left;
      const int32_t margin = 2 * (H - b) / 3, g = 2 * (H - b) / 5;
      Place(fitWidthButton_, {margin, margin, margin + b, margin + b});
      Place(findButton_, {margin + b + g, margin, margin + 2 * b + g, margin + b});
      // A toolbar too narrow for the buttons leaves the box no width rather
      // than a negative one.
      const int32_t boxWidth = std::max(0, std::min(3 * b, W - 4 * (g + b) - g));
      const int32_t boxLeft = W / 2 - boxWidth / 2;
      Place(pageNumberEdit_, {boxLeft, margin, boxLeft + boxWidth, margin + b});
      Place(zoomInButton_, {W - margin - b, margin, W - margin, margin + b});
      Place(zoomOutButton_, {W - margin - 2 * b - g, margin, W - margin - b - g, margin + b});
    }
  }
  // 7. The page view gets the page area.
  PageArea area;
  if (pageViewShown_ && pageViewWindow_ != nullptr) {
    Place(pageViewWindow_, page);
    area.placed = true;
    area.width = std::max(0, page.right - page.left);
    area.height = std::max(0, page.bottom - page.top);
  }
  return area;
}

bool ViewerChrome::OnDividerPen(DividerPen phase, int32_t y) {
  switch (phase) {
    case DividerPen::kDown:
      dividerY_ = y;
      dividerDrag_ = true;
      return false;
    case DividerPen::kMove:
      if (dividerDrag_ && y != dividerY_) {
        splitPosition_ += y - dividerY_;
        dividerY_ = y;
      }
      return false;
    case DividerPen::kUp:
      return std::exchange(dividerDrag_, false);
  }
  return false;
}

void ViewerChrome::SetPane(bool hasOutline, bool bookmarksShown) {
  hasOutline_ = hasOutline;
  bookmarksShown_ = bookmarksShown;
  if (buttonBar_ == nullptr) pageViewShown_ = !bookmarksShown_;
}

void ViewerChrome::ShowPane(const runtime::MenuItemDesc* treeKeys, const runtime::MenuItemDesc* pageKeys) {
  ShowControl(bookmarkTree_, bookmarksShown_, treeVisible_);
  if (buttonBar_ != nullptr) return;
  // Without the button bar the tree takes the page view's place and the
  // soft keys become Select and Cancel.
  ShowControl(pageViewWindow_, !bookmarksShown_, pageViewVisible_);
  ShowControl(toolbar_, !bookmarksShown_, toolbarVisible_);
  const runtime::MenuItemDesc* keys = bookmarksShown_ ? treeKeys : pageKeys;
  if (keys != nullptr && host_ != nullptr) host_->CreateMenuBar(keys);
  focusTarget_ = bookmarksShown_ ? static_cast<runtime::HostWindow*>(bookmarkTree_) : pageViewWindow_;
  if (focusTarget_ != nullptr) focusTarget_->Focus();
}

bool ViewerChrome::IsEffectiveFullScreen() const {
  return fullScreen_ && (optionPocketPc_ || !bookmarksShown_);
}

void ViewerChrome::SetFullScreen(bool on) {
  if (fullScreen_ == on) return;
  const bool before = IsEffectiveFullScreen();
  fullScreen_ = on;
  const bool after = IsEffectiveFullScreen();
  if (before == after || mainContainer_ == nullptr) return;
  // Full screen is a matter of looks: a host that fails it leaves the
  // windows as they were. A cancellation still goes on.
  runtime::TryCatch(
      context_,
      [&] {
        runtime::RunOnMainStack(context_, [&] {
          mainContainer_->SetFullScreen(after);
          if (after && pageViewWindow_ != nullptr) pageViewWindow_->Focus();
        });
      },
      [](const runtime::ErrorRecord& error) { return runtime::PassOnIf(error.IsRuntime(runtime::kCancelled)); });
}

void ViewerChrome::ReleasePictures() {
  for (ButtonImageHolder& images : buttonImages_) images.Release(host_);
}

ButtonImageHolder* ViewerChrome::PictureOf(const runtime::HostWindow* control) {
  if (control == nullptr) return nullptr;
  const std::pair<const runtime::HostWindow*, ButtonPicture> controls[] = {
      {toolbar_, ButtonPicture::kToolbar},      {buttonBar_, ButtonPicture::kButtonBar},
      {bookmarksButton_, ButtonPicture::kBookmarks}, {fitWidthButton_, ButtonPicture::kFitWidth},
      {findButton_, ButtonPicture::kFind},      {zoomOutButton_, ButtonPicture::kZoomOut},
      {zoomInButton_, ButtonPicture::kZoomIn},
  };
  for (const auto& [window, picture] : controls) {
    if (window != control) continue;
    ButtonImageHolder& images = buttonImages_[static_cast<int>(picture)];
    // A picture the host cannot make leaves its control blank.
    if (images.Normal() == nullptr && host_ != nullptr) images.Load(host_, picture, host_->GetScreenDpi());
    return &images;
  }
  return nullptr;
}

void ViewerChrome::DrawPartly(runtime::HostWindow* button, int32_t level, int32_t fullHeight) {
  partialButton_ = button;
  buttonLevel_ = level;
  buttonFullHeight_ = fullHeight;
}

void ViewerChrome::DrawButton(runtime::HostWindow* button, bool pressed) {
  const ButtonImageHolder* images = PictureOf(button);
  if (images == nullptr) return;
  const bool partial = button == partialButton_;
  if (button == bookmarksButton_ && !partial) {
    // The button spans the bar, which is taller than the picture while
    // the tree is hidden (room for the bar above the page): the picture
    // fills it, leaving no rows of whatever the screen held before.
    runtime::HostRect rect{};
    button->GetRect(&rect);
    if (DrawButtonPictureFilling(button, *images, pressed, rect.right - rect.left, rect.bottom - rect.top)) return;
  }
  DrawButtonPicture(button, *images, pressed, partial ? std::max(buttonLevel_, 0) : -1, buttonFullHeight_);
}

}  // namespace viewer
