// The viewer's bookmark tree: filled from the document's outline, emptied
// when another document comes, and followed when the user picks an entry.
#include <utility>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostControls.h"
#include "runtime/host/HostTreeItems.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"
#include "viewer/BookmarkTree.h"
#include "viewer/DocumentInteraction.h"
#include "viewer/OpenDocument.h"
#include "viewer/OutlineJob.h"
#include "viewer/PageView.h"
#include "viewer/Viewer.h"

namespace viewer {
namespace {

// The rows of the host's tree, when its tree control offers them.
runtime::TreeItems* TreeRowsOf(runtime::HostTreeView* tree) {
  return tree != nullptr ? dynamic_cast<runtime::TreeItems*>(tree) : nullptr;
}

}  // namespace

void Viewer::ReleaseBookmarks() {
  // The job first: it is still adding entries and rows.
  session_.OutlineJob().Destroy();
  if (runtime::HostTreeView* tree = chrome_.BookmarkTreeControl()) {
    // Selection changes the clearing causes are not the user's.
    fillingBookmarks_ = true;
    runtime::CatchAllExceptCancel(context_, [&] {
      runtime::RunOnMainStack(context_, [&] { tree->Clear(); });
    });
    fillingBookmarks_ = false;
  }
  session_.ReplaceBookmarks(nullptr);
}

void Viewer::FillBookmarks() {
  session_.OutlineJob().Destroy();
  viewer::OpenDocument* shown = session_.Shown();
  if (shown == nullptr || shown->Document() == nullptr) return;
  session_.ReplaceBookmarks(nullptr);
  session_.ReplaceBookmarks(runtime::NewObject<BookmarkTree>(context_, context_, *shown->Document(),
                                                             TreeRowsOf(chrome_.BookmarkTreeControl())));
  auto* job = runtime::NewObject<OutlineJob>(context_, context_, session_.Bookmarks());
  session_.OutlineJob().Reset(job);
  // The first items show at once; the work timer reads the rest.
  if (context_->scheduler != nullptr) context_->scheduler->StartThread(job);
}

void Viewer::OpenSelectedBookmark(bool fromCommand) {
  runtime::TreeItems* rows = TreeRowsOf(chrome_.BookmarkTreeControl());
  if (rows == nullptr || session_.Bookmarks() == nullptr) return;
  runtime::TreeItem* selected = nullptr;
  runtime::RunOnMainStack(context_, [&] { selected = rows->GetSelected(); });
  // Only the viewer's own entries are rows of this tree.
  if (selected == nullptr) return;
  GoToBookmark(static_cast<BookmarkEntry*>(selected), fromCommand);
}

void Viewer::GoToBookmark(BookmarkEntry* entry, bool fromCommand) {
  if (entry == nullptr || session_.Bookmarks() == nullptr || session_.Shown() == nullptr) return;
  runtime::ObjectHandle item;
  runtime::CatchAllExceptCancel(context_, [&] { item = session_.Bookmarks()->TargetItemOf(entry); });
  if (item.IsNull()) return;
  if (OwnPageView() != nullptr && documentInteraction_ != nullptr) {
    RunPageViewRequest([this, entry] {
      if (session_.Bookmarks() == nullptr || documentInteraction_ == nullptr) return;
      pump_.BeginBusy(kBusyLongOperation);
      // A target that cannot be followed leaves the view where it is.
      runtime::CatchAllExceptCancel(context_, [&] {
        const runtime::ObjectHandle target = session_.Bookmarks()->TargetItemOf(entry);
        documentInteraction_->actions.FollowOutlineItem(target);
      });
      pump_.EndBusy(kBusyLongOperation);
    });
  }
  // Without the button bar the tree stands in the page view's place: the
  // page view comes back to show where the bookmark led.
  if (fromCommand && !optionPocketPc_) ToggleBookmarks();
}

}  // namespace viewer
