#pragma once
// The document viewer controller: it builds the host controls, menus and
// soft keys through HostServices, drives the cooperative threads from its
// work timer, dispatches commands and keys to the page view, keeps the busy
// state, and shows the documents its session opens.
//
// Library work runs on cooperative threads, but host dialogs and windows
// may only be touched from the main thread's stack; every request that can
// come from a cooperative thread is carried out on the main stack.
#include <cstdint>
#include <type_traits>

#include "pdf/OpenJob.h"
#include "runtime/geometry/Fixed.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/caches/RecordCache.h"
#include "runtime/threads/Deadline.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/DocumentSession.h"
#include "viewer/InputEvent.h"
#include "viewer/MenuTree.h"
#include "viewer/MessageBoxes.h"
#include "viewer/ModalDialogs.h"
#include "viewer/PageNumberBox.h"
#include "viewer/PageViewBusy.h"
#include "viewer/PageViewCommands.h"
#include "viewer/PenTarget.h"
#include "viewer/ShownZoom.h"
#include "viewer/ViewChangeSink.h"
#include "viewer/ViewerChrome.h"
#include "viewer/ViewTask.h"
#include "viewer/ViewerSearch.h"
#include "viewer/WorkPump.h"

namespace runtime {
class CoThread;
class HostEdit;
class HostServices;
class HostTimer;
class HostTreeView;
class HostWindow;
class ListLink;
}  // namespace runtime

namespace viewer {

class DocumentInteraction;
class Viewer;
class RenderRegion;
class BookmarkEntry;
class BookmarkTree;
class OpenDocument;
class PageView;

// The legal notice of the About box.
inline constexpr uint32_t kTextLegalNotice = 47;

// How long the splash stays and the start timer waits.
inline constexpr uint32_t kSplashMilliseconds = 1500;
// A page-view request's bounds: idle or 200 ms, at least 10 ms, then 20 ms
// of painting.
inline constexpr uint32_t kRequestMilliseconds = 200;
inline constexpr uint32_t kRequestMinimumMilliseconds = 10;
inline constexpr uint32_t kRequestPaintMilliseconds = 20;

class Viewer final : public ViewChangeSink, private WorkPumpClient, private DocumentShower {
 public:
  // Reads the host's settings and memory budget (which sets the context's
  // memory limits) and splits the option word; makes no host control yet.
  // `layoutRecords` is where the pages' reflowed lengths are remembered
  // (null: only the reflowed pages kept hold them).
  Viewer(runtime::LibraryContext* context, runtime::HostServices* host, uint32_t options = 0,
         runtime::RecordCache* layoutRecords = nullptr);
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Lifecycle.
  // Makes the host controls, shows the splash, arms the start timer,
  // builds the menus and lays the controls out. `path` (or null) is the
  // document the start timer opens. A control the host cannot make raises
  // kOverflow.
  void Start(const char16_t* path);
  // Changes the UI language: the menus are rebuilt and the menu bar made
  // again.
  void SetLanguage(uint32_t language);

  // Documents (ViewerOpen.cpp); the session opens them.
  // Drops the page view and both documents (the viewer closes).
  void CloseDocuments();
  // Goes to the entry's destination when it has one; from the Select soft
  // key without the button bar, the page view then comes back.
  void GoToBookmark(BookmarkEntry* entry, bool fromCommand);

  // The user's input (ViewerInput.cpp): a command, a key, the pen, a
  // scroll bar, a toolbar button, the page box, the bookmark tree, a popup
  // about to open, a zoom another program sets, a new size of the main
  // container, a window to paint, or more bytes of the shown document;
  // `reply` takes what the shell is told (a key or size taken, a paint
  // done, the popup's first item). Other kinds of event are ignored.
  void Handle(const InputEvent& event, InputReply& reply);

  void SetLayoutMode(int32_t mode);

  // What the shell's driver, the tools and the harnesses ask of the
  // viewer.
  // Nothing of the viewer is due: no start timer armed, no cooperative
  // work to run, no page-view request or render request pending.
  bool IsIdle() const;
  // The page view has a posted or running task, a wake-up, or a render
  // request not in its final state.
  bool HasPendingRequests() const;
  // Every shown page is drawn again whole into its bitmap; the window
  // shows the new drawing once the viewer is idle again. What a page
  // shows after being drawn bit by bit (scrolled strips, exposed areas,
  // previews, redrawn overlays) must equal this drawing.
  void DrawShownPagesAgain();
  // A dialog or message box runs modally (the viewer's own, or the
  // shell's around it): the application waits for the user's answer there.
  bool DialogActive() const { return !messages_.Modals().Empty() || pump_.ShellModalOpen(); }
  // The shown page view's state (the default state without one).
  PageViewState ViewState() const;
  // The page view the viewer made for its document (null without one, or
  // while a stand-in takes its place).
  PageView* OwnPageView() const;
  // A harness's page view in place of the viewer's own (null: none), and
  // the pen its window's pen events go to (null: none); the viewer owns
  // neither. Only without a document.
  // Test seam: tests drive commands and pen events into a recording page view.
  void StandInPageView(PageViewCommands* commands, PenTarget* pen = nullptr);
  // The zoom the page view last reported.
  const ShownZoom& Zoom() const { return zoom_; }
  // The same as its float's bits; 0 before any page view, not the zoom's
  // "none yet".
  uint32_t ShownZoomBits() const { return pageView_ != nullptr ? zoom_.FloatBits() : 0; }
  // Sets an explicit zoom factor, as the zoom dialog does.
  void SetExplicitZoom(runtime::Fixed factor);

  DocumentInteraction* Interaction() const { return documentInteraction_; }
  RenderRegion* Region() const { return renderRegion_; }
  MenuTree& Menu() { return menu_; }
  ViewerSearch& Search() { return search_; }
  const ViewerSearch& Search() const { return search_; }
  // The window chrome and the page-number box.
  ViewerChrome& Chrome() { return chrome_; }
  const ViewerChrome& Chrome() const { return chrome_; }
  // Test seam: tests check the page-number box.
  PageNumberBox& PageNumbers() { return pageNumbers_; }
  // The timers, the busy state, the long operation and the soft keys.
  WorkPump& Pump() { return pump_; }
  const WorkPump& Pump() const { return pump_; }
  // The message boxes, the UI texts and the modal dialogs' stack.
  MessageBoxes& Messages() { return messages_; }
  const MessageBoxes& Messages() const { return messages_; }
  // The documents, their paths and jobs, and the listeners.
  DocumentSession& Session() { return session_; }
  const DocumentSession& Session() const { return session_; }

 private:
  // Carries out one page-view request: `post` hands it to the page view;
  // the scheduler then runs until the page view is idle or 200 ms have
  // passed, at least 10 ms, until new work, input or the 200 ms, and 20 ms
  // more with painting allowed, and the dirty rectangle is repainted. On a
  // cooperative thread `post` runs in place and nothing is pumped. The
  // page view's own request runs on the page view's thread, from a copy
  // of `post` (which therefore captures what it needs by value: the
  // request may still run after this returns); `asTask` false runs `post`
  // in place, for what only leaves an update for that thread (a window
  // size, a pen move).
  template <class Post>
  void RunPageViewRequest(Post&& post, bool asTask = true);
  // Makes the task that carries a copy of `closure` to `view`'s thread.
  using PageViewTaskMaker = ViewTask* (*)(runtime::LibraryContext* context, const void* closure, PageView* view,
                                          ViewTaskOutcome* outcome);

  // Opens `path`, or, without one, asks the user for a document; cancels a
  // long operation first. Without a path the recent files and the file
  // browser take turns until the user opens a file (whether it opens or
  // not), cancels, or quits (Exit at start).
  void ChooseAndOpenDocument(bool atStart, const char16_t* path);
  // More bytes of the shown document arrived: pages that waited for them
  // are laid out and drawn again, on the page view's thread.
  void TakeArrivedData();

  // The input's handlers.
  // A size of the main container lays the chrome out again; other
  // windows' sizes are not taken.
  void OnSize(int32_t width, int32_t height, const runtime::HostWindow* source, InputReply& reply);
  // Lays the chrome out for a main container of `width` x `height`; the
  // page area's size goes to the page view.
  void Relayout(int32_t width, int32_t height);
  // A window to paint (ViewerPaint.cpp): the page-view window from the
  // page cells (the shell then validates it), the bars with their
  // pictures; other windows are left to the shell.
  void Paint(runtime::HostWindow* window, InputReply& reply);
  // Paints the page-view window from the page cells, or all grey without
  // a document. Nothing for a null window or one the host cannot paint.
  void PaintWindow(runtime::HostWindow* window);
  void ToggleBookmarks();
  // Ids outside 102..136 are ignored; commands that need a page view do
  // nothing without one.
  void ExecuteCommand(uint32_t id);
  // The popup `id` with its items' states brought up to date.
  runtime::MenuItemDesc* GetMenuForPopup(uint32_t id);
  // A zoom another program sets, as the bit pattern of a 32-bit float;
  // ignored without a page view or when it is no usable zoom.
  void SetZoomFactor(uint32_t floatBits);
  void OnKey(uint32_t key, const runtime::HostWindow* source, InputReply& reply);
  // 1 when the keypad character was handled.
  int32_t OnKeyCommand(char16_t character);
  // Navigation (ViewerNavigation.cpp). Keys from a window other than the
  // page view, or without a page view, are ignored.
  // Scrolls half an inch of the screen in `direction`.
  void OnArrowKey(const runtime::HostWindow* source, ScrollDirection direction);
  // The first page, or the last with `end`.
  void OnHomeOrEnd(const runtime::HostWindow* source, bool end);
  // Link keys (ViewerLinkKeys.cpp): the focus moves to the next link on
  // screen, or (`follow`) the focused link is followed.
  void OnLinkKey(const runtime::HostWindow* source, bool follow);
  // Enter in the toolbar's page box: goes to the typed page, or says why
  // it cannot and shows the current page again.
  void GoToTypedPage(const runtime::HostWindow* control);
  // A control got the keyboard focus: the page box selects its whole
  // text, so that a page number typed into it replaces "12/236".
  void OnControlFocus(const runtime::HostWindow* control);
  void OnToolbarButton(const runtime::HostWindow* control);
  // The scroll-bar actions: a line is half an inch, a page the view's
  // width or height less half an inch. Ignored without a page view or for
  // another window's scroll bar.
  void OnScroll(const runtime::HostWindow* source, ScrollDirection direction, bool byPage);
  void OnBookmarkSelected();
  // Pen events of a window (client coordinates): the divider drag on the
  // button bar, the page view's pen, a double tap on the page view that
  // leaves full screen, and the focus of the page view or bookmark tree.
  // Events of other windows are ignored; an error ends its event.
  void OnMouseDown(int32_t x, int32_t y, runtime::HostWindow* window, bool doubleTap);
  void OnMouseMove(int32_t x, int32_t y, runtime::HostWindow* window);
  void OnMouseUp(int32_t x, int32_t y, runtime::HostWindow* window);
  void OnCaptureLost();

  // The session opened `opening` (on the open job's thread): it takes the
  // shown document's place.
  void ShowInstalled(viewer::OpenDocument& opening) override;
  // The page view reports a settled view: the page-number box and the
  // zoom the zoom dialog and WM_USER answer follow it.
  void SetScrollBars(const ScrollBarRecord& bars) override;
  void ShowPageAndZoom(int32_t page, runtime::Fixed effectiveZoom) override;

  friend class DocumentInteraction;
  friend class ViewerSearch;

  // The About box: the legal notice and the host's version text.
  void ShowAbout();
  // Moves the main container onto the host's work area.
  void LayoutToWorkArea();
  // Makes the page view for `document` (null: none) and puts it in place
  // of the old one; false when setting it up after that failed
  // (`unfinished` holds the error), the new view staying in place.
  bool CreatePageView(viewer::OpenDocument* document, runtime::ErrorRecord& unfinished);
  // The new page view's window, soft keys, first zoom and opening
  // destination.
  void SetUpPageView(viewer::OpenDocument* document, PageView* made, DocumentInteraction* interaction);
  // Destroys the shown document's interaction (pen, search, selection).
  void DestroyInteraction();
  // The page view told the viewer of its state after a request.
  void ReportViewChange();
  // Empties the bookmark tree and frees its entries.
  void ReleaseBookmarks();
  // Starts the outline job for the shown document.
  void FillBookmarks();
  // The zoom dialog: the presets with the nearest one to the current zoom
  // selected; OK sets the chosen percentage (1 to 1000) as the zoom.
  void ShowZoomDialog();
  // The document properties: "..." until the information job reads each
  // value.
  void ShowDetails();
  // Asks for a page number until one within the document is given or the
  // dialog is cancelled.
  void ShowGoToPageDialog();
  // Keys from a window other than the page view, or without a page view,
  // are ignored.
  bool AcceptsNavigationKey(const runtime::HostWindow* source) const;
  void BuildMenuTree();
  // Shows or hides the bookmark tree; without the button bar the page
  // view, the toolbar and the soft keys change places with it.
  void ShowBookmarks(bool show);
  void OpenSelectedBookmark(bool fromCommand);
  // Posts the task `make` makes to the page view's thread and runs the
  // scheduler until it has run or `within200` passes; an error it raised
  // in that time (other than a cancellation) is raised again here. A task
  // still waiting or running then goes on without a waiter. False, with
  // nothing posted, when the shown page view has no thread to run it.
  bool RunOnPageViewThread(PageViewTaskMaker make, const void* closure, const runtime::Deadline& within200);
  // Relayout for the container's present client size.
  void RelayoutToContainer();

  // The page view of the open document, or null, and whether the viewer
  // made it (a PageView it owns) or a harness stands it in.
  PageViewCommands* pageView_ = nullptr;
  bool ownsPageView_ = false;

  // The selection, links, pen and search of the shown document (null
  // without one).
  DocumentInteraction* documentInteraction_ = nullptr;
  // What draws the open document's pages for the page view.
  RenderRegion* renderRegion_ = nullptr;
  // The menu records.
  MenuTree menu_;

  runtime::LibraryContext* context_;
  runtime::HostServices* host_;
  // Where the pages' reflowed lengths are remembered (null: only the
  // reflowed pages kept hold them).
  runtime::RecordCache* layoutRecords_ = nullptr;

  // The host controls and their layout, and the page-number box in the
  // toolbar.
  ViewerChrome chrome_;
  PageNumberBox pageNumbers_{context_, chrome_};
  WorkPump pump_{context_, host_, menu_, *this};
  MessageBoxes messages_{context_, host_, pump_};

  // The option word, split.
  bool optionQuickZoom_ = false;
  bool optionPocketPc_ = false;
  bool optionReflow_ = false;
  bool optionFullScreen_ = false;
  bool optionNoSinglePage_ = false;
  uint32_t options_ = 0;
  bool fillingBookmarks_ = false;
  // The owned page view's busy state: busy while any of its pages draws.
  PageViewBusy pageViewBusy_{&pump_};
  ShownZoom zoom_;
  // The text of the busy pair's left soft key.
  const char16_t* busyLabel_ = u"";
  // Set when a document was installed while the user was choosing one
  // (a path sent by another instance): the choosing ends.
  bool stopChoosing_ = false;
  // The Find dialog runs (a second one is not opened).
  bool findDialogOpen_ = false;

  // Text search: the string, options and job of Find and Find Next.
  ViewerSearch search_{*this};

  // The pen: where the page view's events go (null without a document),
  // and the window the pen last focused.
  PenTarget* penTarget_ = nullptr;
  runtime::HostWindow* penFocus_ = nullptr;

  // Keeps the page view from painting while a request runs; released at
  // the pump's last step or when an error leaves it.
  struct PaintHold {
    explicit PaintHold(Viewer* owner);
    ~PaintHold() { Release(); }
    PaintHold(const PaintHold&) = delete;
    PaintHold& operator=(const PaintHold&) = delete;
    void Release();
    Viewer* viewer;
    PageViewCommands* held;
  };
  void RunRequestPump(const runtime::Deadline& within200, const runtime::Deadline& within10,
                      PaintHold* hold);
  void ZoomIn();
  void ZoomOut();
  // A quarter turn right or left, the text being read kept in place.
  void Rotate(bool right);
  void SetFitMode(int32_t mode);
  void FindNext();
  // The Find dialog (ViewerFind.cpp): its string and options, then Find
  // Next on OK.
  void OpenFindDialog();

  // The documents and what belongs to them; it goes before the parts
  // above, as the open job's handle did.
  DocumentSession session_{context_, host_, messages_, *this};
  // Ends the application: its windows go, the documents stay until the
  // viewer goes.
  void Quit();
  // The pump's questions: the shown document's drawing failures, told
  // one box at a time; the start timer opens the document given to Start,
  // or asks the user for one.
  bool HasUntoldDrawingFailure() const override;
  bool TellDrawingFailures() override;
  void StartTimerFired() override;
  bool tellingDrawingFailures_ = false;

  const char16_t* Text(uint32_t index) const { return messages_.Text(index); }
};

template <class Post>
void Viewer::RunPageViewRequest(Post&& post, bool asTask) {
  if (pageView_ == nullptr) return;
  if (context_->scheduler == nullptr || !context_->scheduler->OnMainThread()) {
    post();
    if (pageView_ != nullptr) pageView_->UpdateAfterRequest();
    ReportViewChange();
    return;
  }
  // Both bounds count from before the request is handed over.
  const runtime::Deadline within200(context_, kRequestMilliseconds);
  const runtime::Deadline within10(context_, kRequestMinimumMilliseconds);
  PaintHold hold(this);
  using Closure = std::decay_t<Post>;
  static_assert(std::is_copy_constructible_v<Closure>, "a page-view request is copied to the page view's thread");
  const PageViewTaskMaker make = [](runtime::LibraryContext* libraryContext, const void* closure, PageView* view,
                                    ViewTaskOutcome* outcome) -> ViewTask* {
    return MakeRefreshingViewTask(libraryContext, *static_cast<const Closure*>(closure), view, outcome);
  };
  if (!asTask || !RunOnPageViewThread(make, &post, within200)) post();
  if (pageView_ != nullptr) pageView_->UpdateAfterRequest();
  RunRequestPump(within200, within10, &hold);
  ReportViewChange();
}

}  // namespace viewer
