#pragma once
// The viewer's window chrome: the host controls (the main container, the
// bookmark tree, the button bar that divides it from the page view, the
// page-view window and the bottom toolbar with its buttons and page-number
// box), their geometry by the screen's class, the layout to the work area,
// full screen, the divider's drag and the bars' and buttons' pictures.
//
// It knows no document: the viewer tells it whether there is an outline
// and whether the tree is asked for, and hands the page area it lays out
// to the page view.
#include <cstdint>

#include "runtime/memory/LibraryContext.h"
#include "viewer/ButtonImages.h"

namespace runtime {
struct MenuItemDesc;
class HostEdit;
class HostServices;
class HostTreeView;
class HostWindow;
}  // namespace runtime

namespace viewer {

// The controls that are plain windows and buttons.
enum class ChromeControl : uint8_t {
  kNone,
  kPageView,
  kToolbar,
  kButtonBar,
  kBookmarksButton,
  kFitWidthButton,
  kFindButton,
  kZoomOutButton,
  kZoomInButton,
};

// The control geometry of the screen's class (normal below 162 dpi, double
// from there), and the divider's limits of the last layout.
struct ChromeMetrics {
  int32_t toolbarHeight = 38;
  int32_t barThickness = 23;
  int32_t barOffset = 26;
  int32_t buttonSize = 32;
  int32_t bookmarksButtonWidth = 21;
  int32_t splitMinimum = 0;
  int32_t splitMaximum = 0;
};

// The page view's area of a layout, when the page-view window was placed.
struct PageArea {
  bool placed = false;
  int32_t width = 0;
  int32_t height = 0;
};

// The phases of a pen on the button bar.
enum class DividerPen : uint8_t { kDown, kMove, kUp };

class ViewerChrome {
 public:
  // Reads the host's screen class and full-screen setting; makes no
  // control yet.
  ViewerChrome(runtime::LibraryContext* context, runtime::HostServices* host, uint32_t options);
  ~ViewerChrome();
  ViewerChrome(const ViewerChrome&) = delete;
  ViewerChrome& operator=(const ViewerChrome&) = delete;

  // Makes the controls the options ask for, titled `caption`; a control
  // the host cannot make raises kOverflow.
  void CreateControls(const char16_t* caption);
  // Destroys every host control there is, newest first; each handle is
  // cleared.
  void DestroyControls();

  // The host controls (null when absent).
  runtime::HostWindow* MainContainer() const { return mainContainer_; }
  runtime::HostWindow* PageViewWindow() const { return pageViewWindow_; }
  runtime::HostWindow* FocusTarget() const { return focusTarget_; }
  runtime::HostEdit* PageNumberEdit() const { return pageNumberEdit_; }
  runtime::HostTreeView* BookmarkTreeControl() const { return bookmarkTree_; }
  runtime::HostWindow* Control(ChromeControl which) const;
  // Which of the plain controls `window` is (kNone for another window).
  ChromeControl WhichControl(const runtime::HostWindow* window) const;
  // Takes `window` (or `edit`) as a control the chrome did not make (a
  // harness's window); destroyed with the others.
  void Adopt(ChromeControl which, runtime::HostWindow* window);
  // Test seam: tests give the chrome an edit of their own harness.
  void AdoptPageNumberEdit(runtime::HostEdit* edit);

  // Places the controls for a main container of `width` x `height`: the
  // bookmark tree and the button bar that divides it from the page view,
  // the page-view window and the bottom toolbar with its five controls.
  PageArea Layout(int32_t width, int32_t height);
  // The main container's client size; false without one.
  bool ClientSize(int32_t* width, int32_t* height) const;
  // Moves the main container onto the host's work area. True, with its
  // size, when it was there already (no size message will come).
  bool MoveToWorkArea(int32_t* width, int32_t* height);
  const ChromeMetrics& Metrics() const { return metrics_; }

  // The divider between the bookmark tree and the page: the tree's height
  // (negative until first laid out). Layout keeps it within its limits.
  // Test seam: tests set and check the bookmark pane's divider.
  int32_t SplitPosition() const { return splitPosition_; }
  void SetSplitPosition(int32_t position) { splitPosition_ = position; }
  // A pen on the button bar drags the divider; true when a drag ended
  // (the layout then takes the new place).
  bool OnDividerPen(DividerPen phase, int32_t y);

  // The bookmark pane: whether the document has an outline and whether
  // the tree is shown; the next layout follows.
  void SetPane(bool hasOutline, bool bookmarksShown);
  // On the main stack, after SetPane: shows and hides the controls to
  // match. Without the button bar the tree takes the page view's place,
  // the soft keys become `treeKeys` (or `pageKeys` back) and the control
  // shown takes the focus.
  void ShowPane(const runtime::MenuItemDesc* treeKeys, const runtime::MenuItemDesc* pageKeys);
  bool HasOutline() const { return hasOutline_; }
  bool BookmarksShown() const { return bookmarksShown_; }

  // Full screen on or off; the host is told when the effective state (full
  // screen, unless the bookmark tree shows without the button bar)
  // changes. Errors are dropped; the flag keeps its new value.
  void SetFullScreen(bool on);
  bool FullScreen() const { return fullScreen_; }
  bool IsEffectiveFullScreen() const;
  // The toolbar stays in full screen (a setting of the host).
  // Test seam: tests keep the toolbar in full screen; no setting of the shell does yet.
  void SetKeepToolbarInFullScreen(bool keep) { keepToolbarInFullScreen_ = keep; }

  // The holder of a bar's or button's picture, made when first asked for
  // (so only the pictures that are shown cost memory); null for other
  // windows. Releasing gives every picture back to the host.
  ButtonImageHolder* PictureOf(const runtime::HostWindow* control);
  void ReleasePictures();
  // Draws a toolbar button's picture (pressed or not), in part while the
  // button bar is dragged.
  void DrawButton(runtime::HostWindow* button, bool pressed);
  // `button` is drawn in part from now: its lower `level` picture rows at
  // its top, of `fullHeight` in all (null: every button whole again).
  void DrawPartly(runtime::HostWindow* button, int32_t level, int32_t fullHeight);

 private:
  // Shows or hides a control when its state changes (-1: not yet known).
  static void ShowControl(runtime::HostWindow* control, bool on, int8_t& state);

  runtime::LibraryContext* context_;
  runtime::HostServices* host_;
  bool optionToolbar_ = false;
  bool optionPocketPc_ = false;
  bool keepToolbarInFullScreen_ = false;

  runtime::HostWindow* mainContainer_ = nullptr;
  runtime::HostWindow* toolbar_ = nullptr;
  runtime::HostTreeView* bookmarkTree_ = nullptr;
  runtime::HostWindow* pageViewWindow_ = nullptr;
  runtime::HostWindow* buttonBar_ = nullptr;
  runtime::HostWindow* bookmarksButton_ = nullptr;
  runtime::HostWindow* fitWidthButton_ = nullptr;
  runtime::HostEdit* pageNumberEdit_ = nullptr;
  runtime::HostWindow* findButton_ = nullptr;
  runtime::HostWindow* zoomOutButton_ = nullptr;
  runtime::HostWindow* zoomInButton_ = nullptr;
  runtime::HostWindow* focusTarget_ = nullptr;

  // The pictures of the bars and buttons, one holder per picture.
  ButtonImageHolder buttonImages_[kButtonPictureCount];
  // The button drawn in part (its lower picture rows at its top,
  // `buttonLevel_` rows of `buttonFullHeight_`), unless none.
  runtime::HostWindow* partialButton_ = nullptr;
  int32_t buttonLevel_ = 0;
  int32_t buttonFullHeight_ = 0;

  ChromeMetrics metrics_;
  int32_t splitPosition_ = -1;
  // Slots of the bookmarks button in the button bar.
  int32_t bookmarkSlots_ = 1;
  // The divider drag: its flag and the pen's last y.
  bool dividerDrag_ = false;
  int32_t dividerY_ = 0;

  bool hasOutline_ = false;
  bool bookmarksShown_ = false;
  // The page-view window shows (not while a Smartphone shows the tree).
  bool pageViewShown_ = true;
  bool fullScreen_ = false;
  int8_t treeVisible_ = -1;
  int8_t pageViewVisible_ = -1;
  int8_t toolbarVisible_ = -1;
};

}  // namespace viewer
