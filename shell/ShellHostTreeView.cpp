/*
 * Implements the bookmark tree on a tree-view control. Each row stores its runtime item pointer,
 * and each item stores its row handle, so Insert, Update and GetSelected move between the two.
 * Create makes the window, loads a two-image list sized for the screen and subclasses the window.
 * The subclass turns Enter into a bookmark command for the parent and Left and Right into collapse
 * and expand. It counts pen moves, so a drag does not select a bookmark.
 */
#include "shell/ShellHostTreeView.h"

#include <new>

#include "platform/Device.h"
#include "platform/Resources.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/Help.h"
#include "shell/TreeBitmaps.h"

namespace shell {

namespace {

// Images of the tree: a row with children, a row without.
constexpr int kImageWithChildren = 0;
constexpr int kImageLeaf = 1;
// A pen that moved this often while down was dragging, not tapping.
constexpr int32_t kDragMoves = 2;
// Screens up to this width get the small images.
constexpr int kSmallScreenWidth = 320;

// Pixel size of each tree image and the resource ids for a row with children and a leaf row.
struct TreeImageSet {
  int width, height;
  uint32_t withChildren, leaf;
};

TreeImageSet ImagesForScreen() {
  // Screens up to 320 pixels wide get 13 by 16 images; wider ones get 26 by 32.
  if (platform::GetSystemMetrics(platform::SM_CXSCREEN) <= kSmallScreenWidth) {
    return {13, 16, kTreeBookSmall, kTreePageSmall};
  }
  return {26, 32, kTreeBookLarge, kTreePageLarge};
}

platform::HTREEITEM RowOf(runtime::TreeItem* item) {
  // Null for a null item, and for an item that has not been inserted and so has no handle yet.
  return item != nullptr ? static_cast<platform::HTREEITEM>(item->TreeHandle()) : nullptr;
}

platform::TVITEMW RowRecord(runtime::TreeItem* item, bool expanded) {
  platform::TVITEMW row{};
  row.mask = platform::TVIF_TEXT | platform::TVIF_STATE | platform::TVIF_IMAGE | platform::TVIF_SELECTEDIMAGE |
             platform::TVIF_PARAM;
  row.state = expanded ? platform::TVIS_EXPANDED : 0;
  row.stateMask = platform::TVIS_EXPANDED;
  const char16_t* text = item->TreeText();
  // A null text shows as an empty row.
  row.pszText = const_cast<char16_t*>(text != nullptr ? text : u"");
  row.iImage = item->HasTreeChildren() ? kImageWithChildren : kImageLeaf;
  row.iSelectedImage = row.iImage;
  // The item pointer rides in the row, and GetSelected reads it back.
  row.lParam = reinterpret_cast<platform::LPARAM>(item);
  return row;
}

}  // namespace

ShellHostTreeView* ShellHostTreeView::Create(shell::ShellHostWindow* parent) {
  if (parent == nullptr) return nullptr;
  auto* tree = new (std::nothrow) ShellHostTreeView(parent->State());
  if (tree == nullptr) return nullptr;
  if (!tree->Make(platform::WC_TREEVIEW, u"", kTreeStyle, parent->Handle())) {
    delete tree;
    return nullptr;
  }
  const TreeImageSet set = ImagesForScreen();
  // 24-bit colour, room for two images, and no growth.
  tree->images_ = platform::ImageList_Create(set.width, set.height, platform::ILC_COLOR24, 2, 0);
  if (tree->images_ == nullptr) {
    delete tree;
    return nullptr;
  }
  for (const uint32_t id : {set.withChildren, set.leaf}) {
    const platform::HBITMAP bitmap = platform::LoadBitmapW(tree->State().instance, platform::MAKEINTRESOURCEW(id));
    // A bitmap that fails to load is skipped rather than ending creation.
    if (bitmap == nullptr) continue;
    platform::ImageList_Add(tree->images_, bitmap, nullptr);
    platform::DeleteObject(bitmap);
  }
  // The image list is attached before subclassing, and the destructor detaches it before
  // destroying it.
  platform::SendMessageW(tree->Handle(), platform::TVM_SETIMAGELIST, 0,
                         reinterpret_cast<platform::LPARAM>(tree->images_));
  tree->original_ = reinterpret_cast<platform::WNDPROC>(platform::SetWindowLongW(
      tree->Handle(), platform::GWL_WNDPROC, reinterpret_cast<platform::LONG_PTR>(&ShellHostTreeView::SubclassProc)));
  return tree;
}

ShellHostTreeView::~ShellHostTreeView() {
  if (Handle() != nullptr) {
    if (original_ != nullptr) {
      platform::SetWindowLongW(Handle(), platform::GWL_WNDPROC, reinterpret_cast<platform::LONG_PTR>(original_));
    }
    platform::SendMessageW(Handle(), platform::TVM_SETIMAGELIST, 0, 0);
  }
  if (images_ != nullptr) platform::ImageList_Destroy(images_);
  images_ = nullptr;
}

void ShellHostTreeView::DeleteAll() {
  // Deleting the root removes every row.
  platform::SendMessageW(Handle(), platform::TVM_DELETEITEM, 0, reinterpret_cast<platform::LPARAM>(platform::TVI_ROOT));
}

void ShellHostTreeView::Insert(runtime::TreeItem* item, runtime::TreeItem* parent, bool expanded) {
  if (item == nullptr) return;
  platform::TVINSERTSTRUCTW insert{};
  const platform::HTREEITEM parentRow = RowOf(parent);
  // A null parent, or one with no row yet, puts the item at the top level.
  insert.hParent = parentRow != nullptr ? parentRow : platform::TVI_ROOT;
  insert.hInsertAfter = platform::TVI_LAST;
  insert.item = RowRecord(item, expanded);
  const auto row = reinterpret_cast<platform::HTREEITEM>(platform::SendMessageW(
      Handle(), platform::TVM_INSERTITEMW, 0, reinterpret_cast<platform::LPARAM>(&insert)));
  // The returned handle is stored even when it is null, so a failed insert leaves the item without
  // a row.
  item->SetTreeHandle(row);
}

void ShellHostTreeView::Update(runtime::TreeItem* item, bool expanded) {
  const platform::HTREEITEM row = RowOf(item);
  // Items never inserted are left alone.
  if (row == nullptr) return;
  platform::TVITEMW record = RowRecord(item, expanded);
  // The handle flag makes the control update the existing row rather than look for one.
  record.mask |= platform::TVIF_HANDLE;
  record.hItem = row;
  platform::SendMessageW(Handle(), platform::TVM_SETITEMW, 0, reinterpret_cast<platform::LPARAM>(&record));
}

runtime::TreeItem* ShellHostTreeView::GetSelected() {
  const auto row = reinterpret_cast<platform::HTREEITEM>(
      platform::SendMessageW(Handle(), platform::TVM_GETNEXTITEM, platform::TVGN_CARET, 0));
  if (row == nullptr) return nullptr;
  platform::TVITEMW record{};
  record.mask = platform::TVIF_HANDLE | platform::TVIF_PARAM;
  record.hItem = row;
  if (!platform::SendMessageW(Handle(), platform::TVM_GETITEMW, 0, reinterpret_cast<platform::LPARAM>(&record))) {
    return nullptr;
  }
  // The pointer Insert stored in the row.
  return reinterpret_cast<runtime::TreeItem*>(record.lParam);
}

platform::LRESULT ShellHostTreeView::SubclassProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                             platform::LPARAM lParam) {
  auto* tree = dynamic_cast<ShellHostTreeView*>(shell::ShellHostWindow::FromHandle(window));
  if (tree == nullptr || tree->original_ == nullptr) return platform::DefWindowProcW(window, message, wParam, lParam);
  AppState& app = tree->State();
  const auto pass = [&] { return platform::CallWindowProcW(tree->original_, window, message, wParam, lParam); };
  switch (message) {
    // Help shows the program's help, and the control never sees the message.
    case platform::WM_HELP: ShowHelp(); return 0;
    case platform::WM_KEYDOWN: {
      if (wParam == platform::VK_RETURN) {
        // Enter selects the bookmark through the parent's command handler.
        platform::SendMessageW(platform::GetParent(window), platform::WM_COMMAND, kCommandSelectBookmark, 0);
        return 0;
      }
      if (wParam != platform::VK_LEFT && wParam != platform::VK_RIGHT) return pass();
      const auto row = reinterpret_cast<platform::HTREEITEM>(
          platform::SendMessageW(window, platform::TVM_GETNEXTITEM, platform::TVGN_CARET, 0));
      if (row == nullptr) return pass();
      platform::TVITEMW record{};
      record.mask = platform::TVIF_HANDLE | platform::TVIF_STATE;
      record.hItem = row;
      record.stateMask = platform::TVIS_EXPANDED;
      platform::SendMessageW(window, platform::TVM_GETITEMW, 0, reinterpret_cast<platform::LPARAM>(&record));
      const bool expanded = (record.state & platform::TVIS_EXPANDED) != 0;
      const bool hasChildren =
          platform::SendMessageW(window, platform::TVM_GETNEXTITEM, platform::TVGN_CHILD,
                                 reinterpret_cast<platform::LPARAM>(row)) != 0;
      // Left on an expanded row collapses it. Left on a collapsed row goes on to the control.
      if (wParam == platform::VK_LEFT && expanded) {
        platform::SendMessageW(window, platform::TVM_EXPAND, platform::TVE_COLLAPSE,
                               reinterpret_cast<platform::LPARAM>(row));
        return 0;
      }
      // Right expands only a collapsed row that has child rows; other cases go on to the control.
      if (wParam == platform::VK_RIGHT && !expanded && hasChildren) {
        platform::SendMessageW(window, platform::TVM_EXPAND, platform::TVE_EXPAND,
                               reinterpret_cast<platform::LPARAM>(row));
        return 0;
      }
      return pass();
    }
    case platform::WM_LBUTTONDOWN:
      // A new press starts counting moves from zero.
      app.treePenDown = 1;
      app.treePenMoves = 0;
      return pass();
    case platform::WM_MOUSEMOVE:
      // Moves are counted only while the pen is down, and the count stops at INT32_MAX so it
      // cannot overflow.
      if (app.treePenDown != 0 && app.treePenMoves < INT32_MAX) ++app.treePenMoves;
      return pass();
    case platform::WM_LBUTTONUP:
      app.treePenDown = 0;
      // A release after two or more moves is swallowed, so the control does not act on the drag.
      if (app.treePenMoves >= kDragMoves) return 0;
      return pass();
    // Double taps are swallowed, so they do not toggle rows.
    case platform::WM_LBUTTONDBLCLK: return 0;
    default: break;
  }
  if (message == kTreeNotifyMessage) {
    const auto* header = reinterpret_cast<const platform::NMHDR*>(lParam);
    // A selection change becomes a bookmark input unless the pen was dragging. Every notification
    // code is then answered with 0.
    if (header != nullptr && header->code == platform::TVN_SELCHANGEDW && app.treePenMoves < kDragMoves) {
      Post(app, {.kind = viewer::InputKind::kBookmarkSelected});
    }
    return 0;
  }
  return pass();
}

}  // namespace shell
