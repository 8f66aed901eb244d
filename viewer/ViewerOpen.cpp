// The viewer's side of opening a document: choosing the file, and showing
// what the session opened: the opened document, its page view and its
// bookmarks in place of the old ones.
#include <cstdint>
#include <utility>

#include "pdf/LinearizedPages.h"
#include "pdf/OpenJob.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostControls.h"
#include "runtime/host/HostDialogs.h"
#include "runtime/host/MenuItemDesc.h"
#include "runtime/memory/OwnedBufferPtr.h"
#include "runtime/host/HostServices.h"
#include "runtime/host/HostWindow.h"
#include "runtime/threads/MainStackCalls.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/ThreadHandle.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/objects/WideString.h"
#include "streams/FileStream.h"
#include "viewer/DocumentInteraction.h"
#include "viewer/OpenDocument.h"
#include "viewer/PageView.h"
#include "viewer/RenderRegion.h"
#include "viewer/Viewer.h"

namespace viewer {
namespace {

bool IsEmptyPath(const char16_t* text) { return text == nullptr || text[0] == u'\0'; }

// True when the catalog's "Outlines" has both a "First" and a "Last"
// dictionary: only then does the document offer bookmarks.
bool CatalogHasOutline(pdf::Document& document) {
  const runtime::ObjectHandle outlines = runtime::Dictionary::Get(document.GetRoot(), "Outlines");
  if (outlines.Tag() != runtime::ObjectTag::kDictionary) return false;
  return runtime::Dictionary::Get(outlines, "First").Tag() == runtime::ObjectTag::kDictionary &&
         runtime::Dictionary::Get(outlines, "Last").Tag() == runtime::ObjectTag::kDictionary;
}

// Columns of the UI string table for the choosing dialogs.
constexpr uint32_t kTextOpen = 0;
constexpr uint32_t kTextExit = 6;
constexpr uint32_t kTextName = 39;
constexpr uint32_t kTextRecentFiles = 49;
constexpr uint32_t kTextMyDevice = 51;
constexpr uint32_t kTextCancel = 56;
constexpr uint32_t kTextChooseRecent = 62;
constexpr uint32_t kTextClickBrowse = 63;
constexpr uint32_t kTextFolder = 66;
constexpr uint32_t kTextDate = 67;
constexpr uint32_t kTextBrowse = 73;
constexpr uint32_t kTextClose = 81;
// Command ids of the choosing dialogs' soft keys.
constexpr uint32_t kCmdChooseOpen = 138;
constexpr uint32_t kCmdChooseBrowse = 137;
// Entries of the recent-files list.
constexpr uint32_t kRecentFileCount = 10;

// A copy of a dialog's chosen path that outlives the dialog; empty when
// nothing was chosen.
class ChosenPath {
 public:
  explicit ChosenPath(runtime::LibraryContext* context) : block_(context) {}
  void Take(runtime::LibraryContext* context, const char16_t* path) {
    if (IsEmptyPath(path)) return;
    const size_t units = runtime::WideStrLen(path) + 1;
    if (units > 0x7ffffffe) runtime::ThrowRuntime(runtime::kOverflow);
    auto* copy = static_cast<char16_t*>(runtime::AllocOrThrow(context, units * sizeof(char16_t)));
    for (size_t i = 0; i < units; ++i) copy[i] = path[i];
    block_.Reset(copy);
  }
  const char16_t* Get() const { return static_cast<const char16_t*>(block_.Get()); }

 private:
  runtime::OwnedBufferPtr block_;
};

}  // namespace

void Viewer::ChooseAndOpenDocument(bool atStart, const char16_t* path) {
  if (pump_.BusySoftKeysShown()) pump_.CancelLongOperation();
  if (!IsEmptyPath(path)) {
    session_.Open(path);
    return;
  }
  if (host_ == nullptr) return;
  runtime::MenuItemDesc leave{atStart ? kCmdExit : kCmdCancel, Text(atStart ? kTextExit : kTextCancel)};
  runtime::MenuItemDesc cancel{kCmdCancel, Text(kTextCancel)};
  stopChoosing_ = false;
  bool quit = false;
  for (bool done = false; !done && !stopChoosing_;) {
    ChosenPath chosen(context_);
    bool listHadEntries = false;
    if (runtime::ListDialog* list = host_->CreateListDialog(optionQuickZoom_)) {
      runtime::MenuItemDesc left{optionQuickZoom_ ? kCmdChooseOpen : kCmdChooseBrowse,
                                 Text(optionQuickZoom_ ? kTextOpen : kTextBrowse)};
      left.next = &leave;
      static constexpr uint32_t kListTexts[][2] = {{1204, kTextBrowse},     {1205, kTextClickBrowse},
                                                   {1206, kTextChooseRecent}, {1201, kTextName},
                                                   {1202, kTextFolder},     {1203, kTextDate},
                                                   {1207, kTextRecentFiles}};
      for (const auto& text : kListTexts) list->SetItemText(text[0], Text(text[1]));
      list->SetSoftKeys(&left);
      for (uint32_t i = 0; i < kRecentFileCount; ++i) {
        const char16_t* recent = host_->GetRecentFile(i);
        if (IsEmptyPath(recent)) continue;
        list->AddPath(recent);
        listHadEntries = true;
      }
      if (listHadEntries) {
        list->SetTitle(messages_.Caption());
        int32_t result = 0;
        {
          const ModalDialogs::Scope scope(messages_.Modals(), list);
          result = list->RunModal();
        }
        if (result == runtime::kDialogOk) {
          chosen.Take(context_, list->GetChosenPath());
          done = true;
        } else if (result == runtime::kDialogCancel) {
          done = true;
        } else if (result == runtime::kDialogCloseApplication) {
          done = quit = true;
        }
      }
      host_->DestroyListDialog(list);
    }
    if (!done) {
      runtime::FileBrowserDialog* browser = host_->CreateFileBrowser();
      if (browser == nullptr) {
        // Neither dialog can be shown, or the list would only lead back
        // to itself.
        done = true;
      } else {
        runtime::MenuItemDesc left{kCmdChooseOpen, Text(kTextOpen)};
        left.next = listHadEntries ? &cancel : &leave;
        browser->SetTitle(messages_.Caption());
        browser->SetItemText(1301, Text(kTextMyDevice));
        browser->SetItemText(1302, Text(kTextOpen));
        browser->SetItemText(1303, Text(kTextClose));
        browser->SetSoftKeys(&left);
        int32_t result = 0;
        {
          const ModalDialogs::Scope scope(messages_.Modals(), browser);
          result = browser->RunModal();
        }
        if (result == runtime::kDialogOk) chosen.Take(context_, browser->GetChosenPath());
        if (chosen.Get() != nullptr) {
          done = true;
        } else if (result == runtime::kDialogCloseApplication) {
          done = quit = true;
        } else {
          // Back to the recent files, when there were any.
          done = !listHadEntries;
        }
        host_->DestroyFileBrowser(browser);
      }
    }
    // One open attempt ends the choosing, whether the file opens or not.
    if (chosen.Get() != nullptr) session_.Open(chosen.Get());
  }
  if (quit) Quit();
}

void Viewer::ShowInstalled(viewer::OpenDocument& opening) {
  // Everything that can fail is done before anything shown is touched, so
  // a failed installation leaves the previous document, its page view and
  // its bookmarks as they were.
  const bool outline = CatalogHasOutline(*opening.Document());

  session_.ShowKeptPath();
  const bool outlineChanged = chrome_.HasOutline() != outline;
  chrome_.SetPane(outline, chrome_.BookmarksShown());
  runtime::ErrorRecord unfinished{};
  const bool viewSetUp = CreatePageView(&opening, unfinished);
  // The old document's jobs and bookmarks go before the document they read.
  session_.InfoJob().Destroy();
  ReleaseBookmarks();
  // The shown document goes only now that its successor is in place.
  viewer::OpenDocument* previous = session_.ShowOpening();
  if (previous != nullptr) runtime::DestroyAndFree(context_, previous);
  // The new view refers to the document: it is shown whatever its set-up
  // left undone, and only then does an error other than running out of
  // memory (the open cancelled meanwhile) go on.
  if (!viewSetUp && !unfinished.IsRuntime(runtime::kOutOfMemory)) runtime::ThrowError(context_, unfinished);

  // The document is in place: what follows only shows it. Running out of
  // memory there is told without undoing the open; the view is laid out
  // and drawn again at its next change.
  const bool shown = viewSetUp && runtime::TryCatch(
      context_,
      [&] {
        if (chrome_.HasOutline()) FillBookmarks();
        // Whether the document has an outline decides the Pocket PC's
        // button bar above the page view: its room is made now, not at the
        // next size change (leaving full screen would otherwise move the
        // page view down).
        if (outlineChanged) runtime::RunOnMainStack(context_, [&] { RelayoutToContainer(); });
        pageNumbers_.Force();
        ReportViewChange();
      },
      [](const runtime::ErrorRecord& error) { return runtime::HandledIf(error.IsRuntime(runtime::kOutOfMemory)); });
  if (!shown && !messages_.ShowLocalizedMessage(kTextOutOfMemory)) messages_.ShowLater(kTextOutOfMemory);
  session_.EndOpen(true);
  stopChoosing_ = true;
  if (host_ != nullptr) {
    uint32_t language = messages_.Language();
    runtime::RunOnMainStack(context_, [&] { language = host_->GetLanguageIndex(); });
    SetLanguage(language);
  }
}

void Viewer::TakeArrivedData() {
  if (OwnPageView() == nullptr) return;
  RunPageViewRequest([this] {
    if (PageView* view = OwnPageView()) view->TakeArrivedData();
  });
}

bool Viewer::CreatePageView(viewer::OpenDocument* document, runtime::ErrorRecord& unfinished) {
  // The search goes with its busy level. No other level is ended here:
  // each is ended by whoever began it, a killed job as it unwinds.
  pump_.CancelLongOperation();
  pageNumbers_.SetPageCount(document != nullptr ? static_cast<uint32_t>(document->PageCount()) : 0);

  PageView* made = nullptr;
  RenderRegion* region = nullptr;
  // A render region made for a page view that could not be made goes again.
  struct RegionGuard {
    runtime::LibraryContext* context;
    RenderRegion* region = nullptr;
    ~RegionGuard() {
      if (region != nullptr) runtime::DestroyAndFree(context, region);
    }
  } guard{context_};
  if (document != nullptr && document->PageSizes() != nullptr) {
    // The page view's window; until the relayout places it, the page view
    // fills the main container.
    runtime::SetRectRecord frame{chrome_.PageViewWindow(), {}};
    runtime::CallGetRectOnMain(context_, &frame);
    if (frame.rect.right <= frame.rect.left || frame.rect.bottom <= frame.rect.top) {
      frame.window = chrome_.MainContainer();
      runtime::CallGetRectOnMain(context_, &frame);
    }
    MarginPoint size;
    size.width = frame.rect.right > frame.rect.left ? frame.rect.right - frame.rect.left : 0;
    size.height = frame.rect.bottom > frame.rect.top ? frame.rect.bottom - frame.rect.top : 0;
    int32_t dpi = kDefaultDpi;
    if (host_ != nullptr) runtime::RunOnMainStack(context_, [&] { dpi = host_->GetScreenDpi(); });
    // A linearised file shows first the page its first-page section holds
    // (page 0 unless it says otherwise); a linearisation that cannot be
    // read shows page 0.
    int32_t firstPage = 0;
    runtime::CatchAllExceptCancel(context_, [&] {
      if (pdf::LinearizedPages* linearized = document->Document()->Linearization()) {
        firstPage = linearized->FirstPage();
      }
    });
    region = runtime::NewObject<RenderRegion>(context_, context_, *document->Document(), host_, chrome_.PageViewWindow());
    guard.region = region;
    region->Reflow()->SetKnownLengths(layoutRecords_);
    made = runtime::NewObject<PageView>(context_, context_, *document->PageSizes(), region, size, dpi, firstPage);
    guard.region = nullptr;
  }
  DocumentInteraction* interaction = nullptr;
  if (made != nullptr) {
    runtime::ErrorTrap trap(context_);
    if (!trap.Run([&] {
          interaction = runtime::NewObject<DocumentInteraction>(context_, context_, *document->Document(), *made, host_);
        })) {
      runtime::DestroyAndFree(context_, made);
      runtime::DestroyAndFree(context_, region);
      trap.Rethrow();
    }
  }

  // From here nothing fails: the old view goes and the new one takes its
  // place, the view before what draws for it.
  DestroyInteraction();
  PageView* old = OwnPageView();
  RenderRegion* oldRegion = std::exchange(renderRegion_, region);
  pageView_ = made;
  ownsPageView_ = made != nullptr;
  if (old != nullptr) runtime::DestroyAndFree(context_, old);
  if (made != nullptr) made->SetBusyState(&pageViewBusy_);
  documentInteraction_ = interaction;
  if (interaction != nullptr) interaction->Attach(*this);
  if (oldRegion != nullptr) runtime::DestroyAndFree(context_, oldRegion);
  pageNumbers_.SetDocumentOpen(made != nullptr);
  // The new view is in place and refers to the document: what is left
  // only sets it up, and a failure there (no memory for a call to the
  // host) is the caller's to handle once it has taken the document.
  return runtime::TryCatch(context_, [&] { SetUpPageView(document, made, interaction); },
                           [&](const runtime::ErrorRecord& error) {
                             unfinished = error;
                             return runtime::kHandled;
                           });
}

void Viewer::SetUpPageView(viewer::OpenDocument* document, PageView* made, DocumentInteraction* interaction) {
  // The window still shows the pages of the document before. A view with
  // pages paints it whole at its first layout, but one with none (a page
  // tree that holds no page) lays nothing out and would leave them there.
  if (runtime::HostWindow* window = chrome_.PageViewWindow()) {
    runtime::SetRectRecord shown{window, {}};
    runtime::CallGetRectOnMain(context_, &shown);
    const runtime::HostRect all{0, 0, shown.rect.right - shown.rect.left, shown.rect.bottom - shown.rect.top};
    runtime::RunOnMainStack(context_, [&] { window->Invalidate(all); });
  }
  chrome_.SetFullScreen(false);
  // A new document shows its pages, not the tree of the one before: where
  // the tree stood in the page view's place, the page view comes back with
  // its soft keys.
  ShowBookmarks(false);
  chrome_.SetPane(chrome_.HasOutline(), false);
  if (made == nullptr) return;
  // The user's setting to read every document in full screen.
  if (optionFullScreen_) chrome_.SetFullScreen(true);
  made->StartTaskThread();

  // The settings' first zoom, then the document's own opening
  // destination, every error of which is dropped.
  if (host_ != nullptr) {
    uint32_t mode = 0;
    float factor = 0;
    bool answered = false;
    runtime::RunOnMainStack(context_, [&] { answered = host_->GetInitialZoom(&mode, &factor); });
    if (answered && mode <= static_cast<uint32_t>(kZoomFitPage) &&
        made->SetZoomFromFloat(static_cast<int32_t>(mode), factor)) {
      made->Commands().GoToPage(made->CurrentPage(), IfCurrent::kGoAgain);
    }
  }
  // The first page view of the document uses its opening destination up.
  runtime::CatchAllExceptCancel(
      context_, [&] { interaction->actions.ApplyPendingDestination(document->OpeningDestination()); });
  document->OpeningDestination().Clear();
  if (optionNoSinglePage_ && made->Settings().layoutMode == kLayoutSinglePage) {
    made->Commands().SetLayoutMode(kLayoutContinuous);
  }
}

void Viewer::DestroyInteraction() {
  // The pen and the search of the document go before its page view.
  if (DocumentInteraction* gone = std::exchange(documentInteraction_, nullptr)) {
    runtime::DestroyAndFree(context_, gone);
  }
}

void Viewer::CloseDocuments() {
  session_.DestroyOpening();
  session_.InfoJob().Destroy();
  // An empty tree has no rows to clear.
  if (session_.Bookmarks() != nullptr) ReleaseBookmarks();
  session_.OutlineJob().Destroy();
  DestroyInteraction();
  // A stand-in page view is not the viewer's to drop.
  if (PageView* old = OwnPageView()) {
    pageView_ = nullptr;
    ownsPageView_ = false;
    runtime::DestroyAndFree(context_, old);
  }
  if (RenderRegion* region = std::exchange(renderRegion_, nullptr)) runtime::DestroyAndFree(context_, region);
  session_.DestroyDocuments();
  pageNumbers_.SetDocumentOpen(false);
  session_.ForgetPaths();
}

void Viewer::SetScrollBars(const ScrollBarRecord& bars) {
  // The host has no scroll-bar slot yet; the bars are the page view's.
  (void)bars;
}

void Viewer::ShowPageAndZoom(int32_t page, runtime::Fixed effectiveZoom) {
  zoom_.Take(effectiveZoom);
  pageNumbers_.Update(page, pageNumbers_.Flags());
}

void Viewer::ReportViewChange() {
  if (OwnPageView() != nullptr) OwnPageView()->AfterViewChange(*this);
}

}  // namespace viewer
