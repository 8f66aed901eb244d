/*
 * Builds the viewer's menu records into one fixed array and keeps their grayed and checked states
 * current. Build must run first. It restarts the array and links each record through its parent's
 * submenu pointer or the previous item's next pointer. It lays down the Tools and Menu tree before
 * the soft-key pairs, so Find, which scans records in the order they were taken, meets tree items
 * first. ForPopup then refreshes one popup's states from a MenuStateInput, through Set and Find,
 * and returns that popup's first item, with CanGoNext and CanGoPrevious deciding per layout mode
 * whether paging either way is possible.
 */
#include "viewer/MenuTree.h"

#include "resources/UIStringTable.h"
#include "runtime/errors/ErrorTrap.h"

namespace viewer {

using runtime::MenuItemDesc;

namespace {

// Columns of the UI string table the menus show.
enum MenuText : uint32_t {
  kTextOpen = 0,
  kTextBookmarks = 3,
  kTextExit = 6,
  kTextZoom = 7,
  kTextIn = 8,
  kTextOut = 9,
  kTextZoomTo = 10,
  kTextFitScreen = 11,
  kTextFitWidth = 12,
  kTextFindText = 13,
  kTextFindNext = 14,
  kTextView = 15,
  kTextFullScreen = 16,
  kTextRotateRight = 17,
  kTextRotateLeft = 18,
  kTextSinglePage = 19,
  kTextContinuous = 20,
  kTextGoTo = 21,
  kTextPageNumber = 22,
  kTextNextPage = 23,
  kTextPreviousPage = 24,
  kTextFirstPage = 25,
  kTextLastPage = 26,
  kTextDetails = 27,
  kTextFind = 28,
  kTextAbout = 32,
  kTextOk = 52,
  kTextMenu = 53,
  kTextSelect = 55,
  kTextCancel = 56,
  kTextTools = 61,
  kTextReflow = 82,
  kTextQuickZoom = 83,
};

}  // namespace

bool CanGoNext(const PageViewState& state) {
  // Pages are compared in 64 bits so that an empty document gives last = -1 and no page count
  // wraps; then no first page in view is below last, assuming it is not negative, so next is off.
  const int64_t last = static_cast<int64_t>(state.pageCount) - 1;
  switch (state.layoutMode) {
    case 0:
    case 4:
    case 6:
      // Example: pageCount 5 gives last 4; firstViewPage 3 gives true, 4 gives false.
      return state.firstViewPage < last;
    case 1:
    case 2:
      // A view starting at the page before last still allows next while the current page is not
      // the last and the last page is not wholly in view.
      return state.firstViewPage < last - 1 ||
             (state.firstViewPage == last - 1 && state.currentPage != last &&
              !state.lastPageWhollyInView);
    default:
      return state.currentPage < last;
  }
}

// Mirrors CanGoNext toward page 0; modes other than those listed go by the current page alone.
bool CanGoPrevious(const PageViewState& state) {
  switch (state.layoutMode) {
    case 0:
    case 4:
    case 6:
      return state.firstViewPage >= 1;
    case 1:
    case 2:
      return state.firstViewPage > 0 ||
             (state.firstViewPage == 0 && state.currentPage != 0 && !state.firstPageWhollyInView);
    default:
      return state.currentPage >= 1;
  }
}

// Takes the next free record, clears it and hooks it in by writing its address through `link`
// (root_, a pair's head, a parent's submenu or the previous item's next). The returned item is the
// link point for the next call, and a shortcut of 0 means none.
MenuItemDesc* MenuTree::Add(MenuItemDesc** link, uint32_t id, uint32_t column, char16_t shortcut) {
  // The capacity holds the largest tree; running out is a programming error.
  if (used_ >= kCapacity) runtime::ThrowRuntime(runtime::kOverflow);
  MenuItemDesc* item = &items_[used_++];
  *item = MenuItemDesc{};
  item->id = id;
  item->text = resources::GetUIString(language_, column);
  item->shortcut = shortcut;
  *link = item;
  return item;
}

MenuItemDesc* MenuTree::AddSeparator(MenuItemDesc** link) {
  if (used_ >= kCapacity) runtime::ThrowRuntime(runtime::kOverflow);
  // The record stays as MenuItemDesc{} apart from being linked in; it has no id or text of its
  // own.
  MenuItemDesc* item = &items_[used_++];
  *item = MenuItemDesc{};
  *link = item;
  return item;
}

void MenuTree::Build(uint32_t language, uint32_t options, int32_t pageCount,
                     const char16_t* busyLabel) {
  // Restarting at record 0 reuses the array, so every record this Build links is rewritten before
  // use.
  used_ = 0;
  language_ = language;
  const bool singlePage = (options & kOptionNoSinglePage) == 0;
  const bool reflow = (options & kOptionReflow) != 0;

  // The largest build takes 41 records: 32 for the tree with every option on and 9 for the five
  // pairs.
  MenuItemDesc* tools = Add(&root_, kCmdTools, kTextTools);
  MenuItemDesc* zoom = Add(&tools->submenu, kCmdZoom, kTextZoom);
  MenuItemDesc* find = Add(&zoom->next, kCmdFind, kTextFind);
  MenuItemDesc* view = Add(&find->next, kCmdView, kTextView);
  // Only a page count of exactly 1 drops Go To; 0, for no document, keeps it.
  MenuItemDesc* goTo = pageCount != 1 ? Add(&view->next, kCmdGoTo, kTextGoTo) : nullptr;
  MenuItemDesc* menu = Add(&tools->next, kCmdMenu, kTextMenu);

  MenuItemDesc* item = Add(&zoom->submenu, kCmdZoomIn, kTextIn, u'1');
  item = Add(&item->next, kCmdZoomOut, kTextOut, u'3');
  if ((options & kOptionQuickZoom) != 0) item = Add(&item->next, kCmdQuickZoom, kTextQuickZoom);
  item = Add(&item->next, kCmdZoomTo, kTextZoomTo);
  item = Add(&item->next, kCmdFitScreen, kTextFitScreen, u'2');
  Add(&item->next, kCmdFitWidth, kTextFitWidth);

  item = Add(&find->submenu, kCmdFindText, kTextFindText, u'7');
  Add(&item->next, kCmdFindNext, kTextFindNext, u'*');

  item = Add(&view->submenu, kCmdRotateRight, kTextRotateRight, u'9');
  item = Add(&item->next, kCmdRotateLeft, kTextRotateLeft, u'8');
  // With neither single page nor reflow the whole layout group, Continuous included, is left out;
  // Set later skips those ids quietly.
  if (singlePage || reflow) {
    item = AddSeparator(&item->next);
    if (singlePage) item = Add(&item->next, kCmdSinglePage, kTextSinglePage);
    item = Add(&item->next, kCmdContinuous, kTextContinuous);
    if (reflow) item = Add(&item->next, kCmdReflow, kTextReflow);
  }
  item = AddSeparator(&item->next);
  Add(&item->next, kCmdFullScreen, kTextFullScreen);

  if (goTo != nullptr) {
    item = Add(&goTo->submenu, kCmdPageNumber, kTextPageNumber);
    item = Add(&item->next, kCmdNextPage, kTextNextPage, u'6');
    item = Add(&item->next, kCmdPreviousPage, kTextPreviousPage, u'4');
    item = Add(&item->next, kCmdFirstPage, kTextFirstPage);
    Add(&item->next, kCmdLastPage, kTextLastPage);
  }

  item = Add(&menu->submenu, kCmdOpen, kTextOpen);
  if ((options & kOptionPocketPc) == 0) item = Add(&item->next, kCmdBookmarks, kTextBookmarks);
  item = Add(&item->next, kCmdDetails, kTextDetails);
  item = Add(&item->next, kCmdAbout, kTextAbout);
  Add(&item->next, kCmdExit, kTextExit);

  item = Add(&okCancel_, kCmdOk, kTextOk);
  Add(&item->next, kCmdCancel, kTextCancel);
  // The Find dialog ends on its own command, "Text" under Find.
  item = Add(&findCancel_, kCmdFindText, kTextFind);
  Add(&item->next, kCmdCancel, kTextCancel);
  item = Add(&bookmarkPair_, kCmdSelect, kTextSelect);
  Add(&item->next, kCmdBookmarkCancel, kTextCancel);
  item = Add(&busyPair_, kCmdBusyLabel, kTextOk);
  // The busy key shows the caller's label instead of a table string; null gives an empty label.
  item->text = busyLabel != nullptr ? busyLabel : u"";
  Add(&item->next, kCmdCancel, kTextCancel);
  Add(&okOnly_, kCmdOk, kTextOk);
}

MenuItemDesc* MenuTree::Find(uint32_t id) {
  // The tree's records come first, so its items are found before the
  // pairs' (which use ids the tree does not).
  for (uint32_t i = 0; i < used_; ++i) {
    if (items_[i].id == id) return &items_[i];
  }
  return nullptr;
}

void MenuTree::Set(uint32_t id, bool grayed, bool checked) {
  MenuItemDesc* found = Find(id);
  if (found == nullptr) return;  // not in this tree (an optional item)
  found->grayed = grayed ? 1 : 0;
  found->checked = checked ? 1 : 0;
}

void MenuTree::RefreshZoom(const MenuStateInput& input) {
  const PageViewState* view = input.pageView;
  // noPage is true whenever view is null, so the view-> reads placed after `noPage ||` are never
  // reached with a null view.
  const bool noPage = view == nullptr || !view->hasCurrentPage;
  Set(kCmdZoomIn, noPage, false);
  Set(kCmdZoomOut, noPage, false);
  Set(kCmdQuickZoom, noPage, view != nullptr && view->penTool == kPenZoomRectangle);
  Set(kCmdZoomTo, noPage, false);
  Set(kCmdFitScreen, noPage, view != nullptr && view->fitMode == kZoomFitPage);
  Set(kCmdFitWidth, noPage, view != nullptr && view->fitMode == kZoomFitWidth);
}

void MenuTree::RefreshFind(const MenuStateInput& input) {
  Set(kCmdFindText, input.pageView == nullptr, false);
  Set(kCmdFindNext, input.pageView == nullptr || !input.hasSearchString, false);
}

void MenuTree::RefreshView(const MenuStateInput& input) {
  const PageViewState* view = input.pageView;
  const bool noPage = view == nullptr || !view->hasCurrentPage;
  const int32_t mode = view != nullptr ? view->layoutMode : -1;
  // Continuous is grayed for documents under 2 pages as well as for no page or no document.
  const bool continuousGrayed = noPage || !view->hasDocument || view->pageCount < 2;
  Set(kCmdRotateRight, noPage, false);
  Set(kCmdRotateLeft, noPage, false);
  Set(kCmdSinglePage, noPage, mode == kLayoutSinglePage);
  // A grayed Continuous is never checked.
  Set(kCmdContinuous, continuousGrayed, !continuousGrayed && mode == kLayoutContinuous);
  Set(kCmdReflow, noPage, mode == kLayoutReflow);
  Set(kCmdFullScreen, noPage, input.fullScreen);
}

void MenuTree::RefreshGoTo(const MenuStateInput& input) {
  const PageViewState* view = input.pageView;
  const bool next = view != nullptr && CanGoNext(*view);
  const bool previous = view != nullptr && CanGoPrevious(*view);
  const bool notFirst = view != nullptr && view->currentPage > 0;
  // Example: currentPage 2 of pageCount 3 gives 2 < 2, false, so Last page is grayed; 64 bits keep
  // pageCount - 1 from overflowing.
  const bool notLast =
      view != nullptr && static_cast<int64_t>(view->currentPage) < int64_t{view->pageCount} - 1;
  // The page number entry stays usable while paging in either direction is possible.
  Set(kCmdPageNumber, !(next || previous), false);
  Set(kCmdNextPage, !next, false);
  Set(kCmdPreviousPage, !previous, false);
  Set(kCmdFirstPage, !notFirst, false);
  Set(kCmdLastPage, !notLast, false);
}

void MenuTree::RefreshMenu(const MenuStateInput& input) {
  Set(kCmdBookmarks, input.pageView == nullptr || !input.hasOutline, false);
  Set(kCmdDetails, input.pageView == nullptr, false);
}

MenuItemDesc* MenuTree::ForPopup(uint32_t id, const MenuStateInput& input) {
  // Before the first Build there is no tree to return.
  if (root_ == nullptr) return nullptr;
  MenuItemDesc* toolsList = root_->submenu;
  // Yields the submenu of the item with that id, or null when Build left that popup out, as with
  // Go To on a one-page document.
  auto first = [&](uint32_t popup) {
    MenuItemDesc* item = Find(popup);
    return item != nullptr ? item->submenu : nullptr;
  };
  switch (id) {
    case kCmdTools:
      return toolsList;
    case kCmdZoom:
      RefreshZoom(input);
      return first(id);
    case kCmdFind:
      RefreshFind(input);
      return first(id);
    case kCmdView:
      RefreshView(input);
      return first(id);
    case kCmdGoTo:
      RefreshGoTo(input);
      return first(id);
    case kCmdMenu:
      RefreshMenu(input);
      // Menu is the record after Tools at the root.
      return root_->next->submenu;
    default:
      RefreshZoom(input);
      RefreshFind(input);
      RefreshView(input);
      RefreshGoTo(input);
      RefreshMenu(input);
      return toolsList;
  }
}

}  // namespace viewer
