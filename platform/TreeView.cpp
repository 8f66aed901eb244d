// Tree views: items with text, images and data in a hierarchy that the
// user opens and closes; selection by pen and keys, notifications to the
// parent.
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/ControlSupport.h"
#include "platform/Dialog.h"
#include "platform/WideText.h"

namespace platform {

namespace {

// What the items of every tree view hold now and at most: a document's
// bookmarks fill one with an item each (over a thousand in a large manual),
// beside what the heap's budget bounds.
uint64_t g_treeItemBytes = 0;
// Only Count raises this, and nothing lowers it, so it keeps the highest total even after items
// are deleted or their texts shrink.
uint64_t g_treeItemBytesPeak = 0;

// The C heap's block for `bytes`: a size word before it, rounded up to 16
// bytes, 32 at least.
constexpr uint64_t HeapBlockBytes(size_t bytes) { return std::max<uint64_t>(32, (bytes + 8 + 15) & ~uint64_t{15}); }

}  // namespace

// Each item is owned by its parent's children vector through a unique_ptr. Copying is deleted
// because a copy would carry the same countedBytes and subtract it from the total a second time
// when destroyed.
struct TreeItem {
  TreeItem() = default;
  TreeItem(const TreeItem&) = delete;
  TreeItem& operator=(const TreeItem&) = delete;
  // The tree's root sentinel is never counted, so its countedBytes stays 0 and its destruction
  // leaves the total unchanged.
  ~TreeItem() { g_treeItemBytes -= countedBytes; }

  // Counts the item, its text and its entries in its tree's lists as the
  // C heap's blocks that hold them, again whenever its text changes.
  void Count() {
    // The set's node: three links, a colour word and the item's address.
    constexpr size_t kSetNodeBytes = 5 * sizeof(void*);
    // Taking out the old amount first makes a repeated call replace the item's share rather than
    // add to it.
    g_treeItemBytes -= countedBytes;
    // The unique_ptr slot lives inside the children vector's buffer, so it is counted at its bare
    // size with no block of its own. With 8-byte pointers the set node is 40 bytes, and
    // HeapBlockBytes(40) is (40 + 8 + 15) & ~15 = 48.
    countedBytes = HeapBlockBytes(sizeof(TreeItem)) + HeapBlockBytes(kSetNodeBytes) + sizeof(std::unique_ptr<TreeItem>);
    // A string no longer than an empty string's capacity holds its characters inside the object
    // and needs no heap block. For a capacity of 40 the block is HeapBlockBytes(82) = (82 + 8 +
    // 15) & ~15 = 96 bytes, the +1 being the terminator.
    if (text.capacity() > std::u16string().capacity()) {
      countedBytes += HeapBlockBytes((text.capacity() + 1) * sizeof(char16_t));
    }
    g_treeItemBytes += countedBytes;
    g_treeItemBytesPeak = std::max(g_treeItemBytesPeak, g_treeItemBytes);
  }

  // Top-level items point at the state's root, whose own parent is null; Depth and Next rely on
  // this to stop at the root.
  TreeItem* parent = nullptr;
  std::vector<std::unique_ptr<TreeItem>> children;
  std::u16string text;
  int image = 0;
  int selectedImage = 0;
  int childrenFlag = 0;  // cChildren: 1 shows a button without children yet
  LPARAM data = 0;
  bool expanded = false;
  // Insert sets this only when it appends; other insertions and sorting leave it stale, and Next's
  // sibling lookup renumbers the siblings when it finds a mismatch.
  size_t index = 0;  // among its siblings, when the siblings were last counted
  uint64_t countedBytes = 0;
};

uint64_t TreeItemBytesPeak() { return g_treeItemBytesPeak; }

namespace {

// Per-window state. The root is a sentinel that is never in live, never shown and never returned
// to the caller.
struct TreeState {
  HFONT font = nullptr;
  TreeItem root;
  // Every item handle passed in is checked against this set before use, so a deleted or foreign
  // handle is rejected instead of being dereferenced.
  std::set<TreeItem*> live;
  TreeItem* selected = nullptr;
  HIMAGELIST images = nullptr;
  // Index into Rows() of the first row drawn at the top of the client area.
  size_t topRow = 0;
  // Inserting thousands of items (the bookmarks of a large document) sets
  // the scroll bar once, when anything but another insertion comes.
  bool scrollBarPending = false;
};

ControlStates<TreeState> g_trees;

// Item handles are TreeItem pointers here, so a handle is valid exactly when it is in the live
// set; the root is never valid.
TreeItem* Valid(TreeState& state, HTREEITEM item) {
  return state.live.count(item) != 0 ? item : nullptr;
}

// Pre-order walk: an item is followed by its subtree only while it is expanded, which gives the
// rows in screen order. The list is rebuilt on every call.
void Visible(TreeItem& parent, std::vector<TreeItem*>& rows) {
  for (auto& child : parent.children) {
    rows.push_back(child.get());
    if (child->expanded) Visible(*child, rows);
  }
}

std::vector<TreeItem*> Rows(TreeState& state) {
  std::vector<TreeItem*> rows;
  Visible(state.root, rows);
  return rows;
}

// Counts ancestors below the root: a top-level item has depth 0, its child 1 and a grandchild 2,
// because the loop stops at the root, whose parent is null.
int Depth(const TreeItem* item) {
  int depth = 0;
  for (const TreeItem* at = item->parent; at != nullptr && at->parent != nullptr; at = at->parent) ++depth;
  return depth;
}

// A childrenFlag of 1 lets an item show a button before its children have been inserted.
bool HasButton(const TreeItem* item) { return !item->children.empty() || item->childrenFlag == 1; }

// Measured on each call through a screen DC with the control's font, so font and image list
// changes take effect at once; the row is as tall as the font or the image, whichever is larger,
// plus padding.
int RowHeight(HWND window, TreeState& state) {
  const HDC dc = GetDC(window);
  if (state.font != nullptr) SelectObject(dc, state.font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  ReleaseDC(window, dc);
  int imageHeight = 0;
  if (state.images != nullptr) ImageList_GetIconSize(state.images, nullptr, &imageHeight);
  return std::max<int>(metrics.tmHeight, imageHeight) + Scaled(4);
}

int Indent() { return Scaled(16); }

// Where the parts of a row begin: the button, the image and the label.
struct RowLayout {
  // All three are x offsets from the left edge of the client area.
  int button;
  int image;
  int label;
};

// Each depth level shifts the row one indent to the right. Only with TVS_LINESATROOT does the
// image move one indent past the button; otherwise image equals button and no button is drawn or
// hit. Where Scaled returns its argument, a depth-1 item with 16-pixel images has button 18, image
// 34 and label 34 + 16 + 3 = 53.
RowLayout LayoutOf(TreeState& state, const TreeItem* item, DWORD style) {
  const int rootIndent = (style & TVS_LINESATROOT) ? Indent() : 0;
  const int button = Depth(item) * Indent() + Scaled(2);
  const int image = button + rootIndent;
  int imageWidth = 0;
  if (state.images != nullptr) ImageList_GetIconSize(state.images, &imageWidth, nullptr);
  return RowLayout{button, image, image + imageWidth + (imageWidth > 0 ? Scaled(3) : 0)};
}

// The range covers every visible row, and the page is the number of whole rows that fit, at least
// 1. With no rows nMax would be -1, so it is clamped to 0.
void UpdateScrollBar(HWND window, TreeState& state) {
  RECT client{};
  GetClientRect(window, &client);
  const int rowHeight = RowHeight(window, state);
  SCROLLINFO info{sizeof info, SIF_ALL, 0, static_cast<int>(Rows(state).size()) - 1,
                  static_cast<UINT>(std::max(1, static_cast<int>(client.bottom) / rowHeight)),
                  static_cast<int>(state.topRow), 0};
  if (info.nMax < 0) info.nMax = 0;
  SetScrollInfo(window, SB_VERT, &info, TRUE);
}

// Opens every collapsed ancestor directly, with no notification, then scrolls as little as
// possible. With 10 rows visible, topRow 0 and the item at row 14, topRow becomes 5 and the item
// is the last row shown.
void EnsureVisible(HWND window, TreeState& state, TreeItem* item) {
  for (TreeItem* at = item->parent; at != nullptr && at != &state.root; at = at->parent) at->expanded = true;
  const auto rows = Rows(state);
  const auto it = std::find(rows.begin(), rows.end(), item);
  if (it == rows.end()) return;
  const auto row = static_cast<size_t>(it - rows.begin());
  RECT client{};
  GetClientRect(window, &client);
  const size_t visible = std::max<size_t>(1, static_cast<size_t>(client.bottom / RowHeight(window, state)));
  if (row < state.topRow) state.topRow = row;
  if (row >= state.topRow + visible) state.topRow = row - visible + 1;
  UpdateScrollBar(window, state);
  InvalidateRect(window, nullptr, TRUE);
}

// A null item leaves only hItem set; the other fields keep the zeros of the caller's
// value-initialised struct.
void FillItem(const TreeItem* item, TVITEMW& out) {
  out.hItem = const_cast<TreeItem*>(item);
  if (item == nullptr) return;
  out.lParam = item->data;
  out.iImage = item->image;
  out.iSelectedImage = item->selectedImage;
  out.state = item->expanded ? TVIS_EXPANDED : 0;
}

// The message is sent synchronously, so the parent's handler runs before this returns. Without a
// parent window nothing is sent and the result is 0.
LRESULT Notify(HWND window, UINT code, NMHDR* header) {
  header->hwndFrom = window;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(window));
  header->code = code;
  const HWND parent = GetParent(window);
  return parent == nullptr ? 0 : SendMessageW(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// The selection is stored before the notification goes out, so a parent that asks for TVGN_CARET
// while handling it gets the new item. Passing null clears the selection and still notifies.
void Select(HWND window, TreeState& state, TreeItem* item, UINT action) {
  if (state.selected == item) return;
  NMTREEVIEWW change{};
  change.action = action;
  FillItem(state.selected, change.itemOld);
  FillItem(item, change.itemNew);
  // The mask is set after FillItem, which does not touch it.
  change.itemNew.mask = change.itemOld.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
  state.selected = item;
  if (item != nullptr) EnsureVisible(window, state, item);
  InvalidateRect(window, nullptr, TRUE);
  Notify(window, TVN_SELCHANGEDW, &change.hdr);
}

// Any value other than TVE_EXPAND, or TVE_TOGGLE on a closed item, closes the item. Expand sends
// no notification of its own; one is sent only through Select.
void Expand(HWND window, TreeState& state, TreeItem* item, WPARAM how) {
  const bool open = how == TVE_EXPAND || (how == TVE_TOGGLE && !item->expanded);
  if (open == item->expanded) return;
  item->expanded = open;
  // A selection inside a closed item moves up to it.
  UpdateScrollBar(window, state);
  InvalidateRect(window, nullptr, TRUE);
  // Walks up from the selected item; if the collapsed item is one of its ancestors, the selection
  // is no longer on screen and moves to that ancestor.
  if (!open && state.selected != nullptr) {
    for (TreeItem* at = state.selected->parent; at != nullptr; at = at->parent) {
      if (at == item) {
        // Last: the parent hears of it and may do anything, even destroy us.
        Select(window, state, item, TVC_UNKNOWN);
        break;
      }
    }
  }
}

// Removes the whole subtree from live before its unique_ptrs destroy it, so its handles fail Valid
// afterwards. A selection inside the subtree is cleared without a notification.
void Forget(TreeState& state, TreeItem* item) {
  for (auto& child : item->children) Forget(state, child.get());
  state.live.erase(item);
  if (state.selected == item) state.selected = nullptr;
}

// A null handle or the root empties the whole tree. Otherwise the item must be live and not the
// root, which the message handler checks. Erasing the unique_ptr destroys the subtree, and each
// destructor takes its bytes out of the total.
void Delete(HWND window, TreeState& state, TreeItem* item) {
  if (item == nullptr || item == &state.root) {
    for (auto& child : state.root.children) Forget(state, child.get());
    state.root.children.clear();
    state.topRow = 0;
  } else {
    Forget(state, item);
    auto& siblings = item->parent->children;
    siblings.erase(std::find_if(siblings.begin(), siblings.end(), [&](const auto& each) { return each.get() == item; }));
  }
  const size_t rows = Rows(state).size();
  // Keeps topRow on an existing row, though the last page may then be partly empty.
  if (state.topRow >= rows) state.topRow = rows == 0 ? 0 : rows - 1;
  UpdateScrollBar(window, state);
  InvalidateRect(window, nullptr, TRUE);
}

// A parent handle that is neither null, TVI_ROOT nor live makes the insertion fail with null. An
// hInsertAfter handle that is not among the parent's children appends, like TVI_LAST.
TreeItem* Insert(HWND window, TreeState& state, const TVINSERTSTRUCTW& insert) {
  TreeItem* parent = insert.hParent == nullptr || insert.hParent == TVI_ROOT ? &state.root : Valid(state, insert.hParent);
  if (parent == nullptr) return nullptr;
  auto item = std::make_unique<TreeItem>();
  item->parent = parent;
  const TVITEMW& fields = insert.item;
  if ((fields.mask & TVIF_TEXT) && fields.pszText != nullptr) item->text = WideView(fields.pszText);
  if (fields.mask & TVIF_IMAGE) item->image = fields.iImage;
  if (fields.mask & TVIF_SELECTEDIMAGE) item->selectedImage = fields.iSelectedImage;
  if (fields.mask & TVIF_PARAM) item->data = fields.lParam;
  if (fields.mask & TVIF_CHILDREN) item->childrenFlag = fields.cChildren;
  if (fields.mask & TVIF_STATE) item->expanded = (fields.state & fields.stateMask & TVIS_EXPANDED) != 0;
  item->Count();
  auto& siblings = parent->children;
  auto at = siblings.end();
  if (insert.hInsertAfter == TVI_FIRST) {
    at = siblings.begin();
  } else if (insert.hInsertAfter == TVI_SORT) {
    // Sorting compares UTF-16 code units with no case folding, and the new item goes before the
    // first sibling with a greater text. Into "Apple", "Cherry" a "Banana" goes before "Cherry",
    // while an equal text goes after those already there.
    at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& each) { return each->text > item->text; });
  } else if (insert.hInsertAfter != TVI_LAST && insert.hInsertAfter != nullptr) {
    const auto after = std::find_if(siblings.begin(), siblings.end(),
                                    [&](const auto& each) { return each.get() == insert.hInsertAfter; });
    if (after != siblings.end()) at = after + 1;
  }
  TreeItem* result = item.get();
  const bool last = at == siblings.end();
  siblings.insert(at, std::move(item));
  // Only appends can know their index without renumbering; an insertion in the middle shifts later
  // siblings and leaves their stored index stale.
  if (last) result->index = siblings.size() - 1;
  state.live.insert(result);
  // The scroll bar update walks every row, so it is put off until a message other than the reads
  // listed in TreeViewProc arrives; filling n items then costs one walk instead of n.
  state.scrollBarPending = true;
  InvalidateRect(window, nullptr, TRUE);
  return result;
}

TreeItem* Next(TreeState& state, TreeItem* item, WPARAM relation) {
  const auto siblingAt = [](TreeItem* of, int step) -> TreeItem* {
    auto& siblings = of->parent->children;
    // A stored index out of range or pointing at another item means the siblings changed, so all
    // of them are renumbered once. Later steps through the same siblings then cost nothing.
    if (of->index >= siblings.size() || siblings[of->index].get() != of) {
      for (size_t i = 0; i < siblings.size(); ++i) siblings[i]->index = i;
    }
    const auto index = static_cast<std::ptrdiff_t>(of->index) + step;
    return index < 0 || index >= static_cast<std::ptrdiff_t>(siblings.size()) ? nullptr
                                                                               : siblings[static_cast<size_t>(index)].get();
  };
  switch (relation) {
    case TVGN_ROOT: return state.root.children.empty() ? nullptr : state.root.children.front().get();
    case TVGN_CARET: return state.selected;
    case TVGN_FIRSTVISIBLE: {
      const auto rows = Rows(state);
      return state.topRow < rows.size() ? rows[state.topRow] : nullptr;
    }
    default: break;
  }
  item = Valid(state, item);
  if (item == nullptr) return nullptr;
  switch (relation) {
    case TVGN_NEXT: return siblingAt(item, 1);
    case TVGN_PREVIOUS: return siblingAt(item, -1);
    // Top-level items report no parent, so the sentinel root is never handed out.
    case TVGN_PARENT: return item->parent == &state.root ? nullptr : item->parent;
    case TVGN_CHILD: return item->children.empty() ? nullptr : item->children.front().get();
    // Goes through the visible rows, so an item hidden inside a collapsed parent gives null.
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const auto rows = Rows(state);
      const auto it = std::find(rows.begin(), rows.end(), item);
      if (it == rows.end()) return nullptr;
      if (relation == TVGN_NEXTVISIBLE) return it + 1 == rows.end() ? nullptr : *(it + 1);
      return it == rows.begin() ? nullptr : *(it - 1);
    }
    default: return nullptr;
  }
}

// The row comes from the y position and topRow: with rows 20 pixels high and topRow 3, y = 45 hits
// row 5. The x position then picks a zone in the order button, indent, icon, label, right.
TreeItem* HitTest(HWND window, TreeState& state, POINT point, UINT& flags) {
  flags = TVHT_NOWHERE;
  RECT client{};
  GetClientRect(window, &client);
  if (point.x < 0 || point.y < 0 || point.x >= client.right || point.y >= client.bottom) return nullptr;
  const auto rows = Rows(state);
  const size_t row = state.topRow + static_cast<size_t>(point.y / RowHeight(window, state));
  if (row >= rows.size()) return nullptr;
  TreeItem* item = rows[row];
  const RowLayout layout = LayoutOf(state, item, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)));
  const HDC dc = GetDC(window);
  if (state.font != nullptr) SelectObject(dc, state.font);
  SIZE text{};
  GetTextExtentPoint32W(dc, item->text.c_str(), static_cast<int>(item->text.size()), &text);
  ReleaseDC(window, dc);
  const int buttonLeft = layout.button;
  const int buttonRight = layout.button + Indent();
  if (HasButton(item) && point.x >= buttonLeft && point.x < buttonRight && layout.image > layout.button) {
    flags = TVHT_ONITEMBUTTON;
  } else if (point.x < layout.image) {
    flags = TVHT_ONITEMINDENT;
  } else if (point.x < layout.label) {
    flags = TVHT_ONITEMICON;
  } else if (point.x < layout.label + text.cx + Scaled(4)) {
    flags = TVHT_ONITEMLABEL;
  } else {
    flags = TVHT_ONITEMRIGHT;
  }
  return item;
}

// Clears the client area, then draws rows from topRow down until one starts below the bottom edge.
void Paint(HWND window, TreeState& state) {
  ControlPainter painter(window, state.font);
  const RECT client = painter.client();
  painter.Fill(client, GetSysColor(COLOR_WINDOW));
  const auto rows = Rows(state);
  const int rowHeight = RowHeight(window, state);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const bool focused = GetFocus() == window;
  int y = 0;
  for (size_t row = state.topRow; row < rows.size() && y < client.bottom; ++row, y += rowHeight) {
    TreeItem* item = rows[row];
    const RowLayout layout = LayoutOf(state, item, style);
    if (HasButton(item) && layout.image > layout.button) {
      // A small box with a minus (open) or a plus (closed).
      const int size = Scaled(9);
      // The box is centred horizontally in the indent column that starts at the button offset.
      const int left = layout.button + (Indent() - size) / 2;
      const int top = y + (rowHeight - size) / 2;
      painter.Fill(RECT{left, top, left + size, top + size}, GetSysColor(COLOR_WINDOW));
      painter.Frame(RECT{left, top, left + size, top + size}, kFrameColor);
      const int middle = top + size / 2;
      // The horizontal bar is always drawn; the vertical one below is added only for a closed
      // item, turning the minus into a plus.
      painter.Fill(RECT{left + 2, middle, left + size - 2, middle + std::max(1, Scaled(1))}, kTextColor);
      if (!item->expanded) {
        const int centre = left + size / 2;
        painter.Fill(RECT{centre, top + 2, centre + std::max(1, Scaled(1)), top + size - 2}, kTextColor);
      }
    }
    if (state.images != nullptr) {
      int imageHeight = 0;
      ImageList_GetIconSize(state.images, nullptr, &imageHeight);
      // The selected image is used whenever the item is selected, with or without focus.
      ImageList_Draw(state.images, item == state.selected ? item->selectedImage : item->image, painter.dc(),
                     layout.image, y + (rowHeight - imageHeight) / 2, ILD_NORMAL);
    }
    // Without focus the selection is highlighted in grey, and only under TVS_SHOWSELALWAYS.
    const bool selected = item == state.selected && (focused || (style & TVS_SHOWSELALWAYS));
    SIZE text{};
    GetTextExtentPoint32W(painter.dc(), item->text.c_str(), static_cast<int>(item->text.size()), &text);
    const RECT label{layout.label, y, layout.label + text.cx + Scaled(4), y + rowHeight};
    if (selected) painter.Fill(label, focused ? kSelectionColor : RGB(200, 200, 200));
    // The text rectangle runs to the right edge of the client area rather than ending with the
    // label rectangle.
    painter.Text(RECT{label.left + Scaled(2), y, client.right, y + rowHeight}, item->text,
                 DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, selected && focused ? RGB(255, 255, 255) : kTextColor);
  }
}

// Up and Down move through the visible rows and select the first row when nothing visible is
// selected. Left closes an open item that has children, or else moves to the parent. Right opens a
// closed item that has a button, or else moves to the first child.
void OnKey(HWND window, TreeState& state, int key) {
  TreeItem* selected = state.selected;
  switch (key) {
    case VK_UP:
    case VK_DOWN: {
      const auto rows = Rows(state);
      if (rows.empty()) return;
      auto it = std::find(rows.begin(), rows.end(), selected);
      if (it == rows.end()) {
        Select(window, state, rows.front(), TVC_BYKEYBOARD);
      } else if (key == VK_UP && it != rows.begin()) {
        Select(window, state, *(it - 1), TVC_BYKEYBOARD);
      } else if (key == VK_DOWN && it + 1 != rows.end()) {
        Select(window, state, *(it + 1), TVC_BYKEYBOARD);
      }
      return;
    }
    case VK_LEFT:
      if (selected == nullptr) return;
      // An expanded item without children falls through to the move to its parent.
      if (selected->expanded && !selected->children.empty()) {
        Expand(window, state, selected, TVE_COLLAPSE);
      } else if (selected->parent != &state.root) {
        Select(window, state, selected->parent, TVC_BYKEYBOARD);
      }
      return;
    case VK_RIGHT:
      if (selected == nullptr) return;
      if (!selected->expanded && HasButton(selected)) {
        Expand(window, state, selected, TVE_EXPAND);
      } else if (!selected->children.empty()) {
        Select(window, state, selected->children.front().get(), TVC_BYKEYBOARD);
      }
      return;
    case VK_RETURN: {
      NMHDR header{};
      Notify(window, NM_RETURN, &header);
      return;
    }
    default: return;
  }
}

}  // namespace

// The state is looked up before anything else. Insertions and the reads listed here do not flush
// the pending scroll bar, so a loop that inserts items and queries them still updates the bar only
// once at the end.
LRESULT TreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TreeState& state = g_trees.Get(window);
  const bool readsItems = message == TVM_INSERTITEMW || message == TVM_GETNEXTITEM || message == TVM_GETITEMW ||
                          message == TVM_GETCOUNT;
  if (state.scrollBarPending && !readsItems) {
    state.scrollBarPending = false;
    UpdateScrollBar(window, state);
  }
  switch (message) {
    case TVM_INSERTITEMW:
      return lParam == 0 ? 0
                         : reinterpret_cast<LRESULT>(Insert(window, state, *reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM: {
      const auto item = reinterpret_cast<HTREEITEM>(lParam);
      // A stale handle fails without changing anything, while a null handle, like TVI_ROOT,
      // empties the tree.
      if (item != nullptr && item != TVI_ROOT && Valid(state, item) == nullptr) return FALSE;
      Delete(window, state, item == TVI_ROOT ? nullptr : item);
      return TRUE;
    }
    case TVM_EXPAND: {
      TreeItem* item = Valid(state, reinterpret_cast<HTREEITEM>(lParam));
      if (item == nullptr) return FALSE;
      // The low two bits carry the action: collapse, expand or toggle.
      Expand(window, state, item, wParam & 3);
      return TRUE;
    }
    // Counts every item at every depth, not counting the root sentinel.
    case TVM_GETCOUNT: return static_cast<LRESULT>(state.live.size());
    case TVM_SETIMAGELIST: {
      // The list is only referenced. The previous one is handed back to the caller and not
      // released here.
      const HIMAGELIST previous = state.images;
      state.images = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(window, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(state.images);
    case TVM_GETNEXTITEM: return reinterpret_cast<LRESULT>(Next(state, reinterpret_cast<HTREEITEM>(lParam), wParam));
    case TVM_SELECTITEM: {
      TreeItem* item = Valid(state, reinterpret_cast<HTREEITEM>(lParam));
      // Only the caret relation is supported. A zero lParam clears the selection; any other handle
      // must be live.
      if (wParam != TVGN_CARET || (item == nullptr && lParam != 0)) return FALSE;
      Select(window, state, item, TVC_UNKNOWN);
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      TreeItem* item = Valid(state, reinterpret_cast<HTREEITEM>(lParam));
      if (item != nullptr) EnsureVisible(window, state, item);
      return item != nullptr;
    }
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
      auto* fields = reinterpret_cast<TVITEMW*>(lParam);
      TreeItem* item = fields == nullptr ? nullptr : Valid(state, fields->hItem);
      if (item == nullptr) return FALSE;
      if (message == TVM_GETITEMW) {
        if ((fields->mask & TVIF_TEXT) && fields->pszText != nullptr && fields->cchTextMax > 0) {
          WideCopy(fields->pszText, static_cast<size_t>(fields->cchTextMax), item->text);
        }
        if (fields->mask & TVIF_IMAGE) fields->iImage = item->image;
        if (fields->mask & TVIF_SELECTEDIMAGE) fields->iSelectedImage = item->selectedImage;
        if (fields->mask & TVIF_PARAM) fields->lParam = item->data;
        // An item that already has children always reports 1, whatever flag it was given.
        if (fields->mask & TVIF_CHILDREN) fields->cChildren = item->children.empty() ? item->childrenFlag : 1;
        if (fields->mask & TVIF_STATE) {
          fields->state = (item->expanded ? TVIS_EXPANDED : 0) | (item == state.selected ? TVIS_SELECTED : 0);
        }
        return TRUE;
      }
      if ((fields->mask & TVIF_TEXT) && fields->pszText != nullptr) {
        item->text = WideView(fields->pszText);
        // A new text may change the string's capacity, so the item's share of the byte count is
        // taken again.
        item->Count();
      }
      if (fields->mask & TVIF_IMAGE) item->image = fields->iImage;
      if (fields->mask & TVIF_SELECTEDIMAGE) item->selectedImage = fields->iSelectedImage;
      if (fields->mask & TVIF_PARAM) item->data = fields->lParam;
      if (fields->mask & TVIF_CHILDREN) item->childrenFlag = fields->cChildren;
      // The expanded flag is set directly, without Expand's moving of the selection out of a
      // closed item.
      if ((fields->mask & TVIF_STATE) && (fields->stateMask & TVIS_EXPANDED)) {
        item->expanded = (fields->state & TVIS_EXPANDED) != 0;
        UpdateScrollBar(window, state);
      }
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (info == nullptr) return 0;
      info->hItem = HitTest(window, state, info->pt, info->flags);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_SORTCHILDRENCB: {
      const auto* sort = reinterpret_cast<const TVSORTCB*>(lParam);
      if (sort == nullptr || sort->lpfnCompare == nullptr) return FALSE;
      TreeItem* parent = sort->hParent == nullptr || sort->hParent == TVI_ROOT ? &state.root : Valid(state, sort->hParent);
      if (parent == nullptr) return FALSE;
      // Items whose data the callback ranks equal keep their order. Moving items leaves their
      // stored indices stale until Next renumbers them.
      std::stable_sort(parent->children.begin(), parent->children.end(), [&](const auto& a, const auto& b) {
        return sort->lpfnCompare(a->data, b->data, sort->lParam) < 0;
      });
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    }
    case WM_SETFONT:
      // The font is only referenced. Row height depends on it, so the scroll bar page is
      // recomputed.
      state.font = reinterpret_cast<HFONT>(wParam);
      UpdateScrollBar(window, state);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(state.font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      OnKey(window, state, static_cast<int>(wParam));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(window);
      UINT flags = 0;
      TreeItem* item = HitTest(window, state, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, flags);
      if (item == nullptr) return 0;
      // A double-click anywhere on a row toggles it; its first click has already selected the item
      // through WM_LBUTTONDOWN.
      if (flags == TVHT_ONITEMBUTTON || message == WM_LBUTTONDBLCLK) {
        Expand(window, state, item, TVE_TOGGLE);
      } else {
        Select(window, state, item, TVC_BYMOUSE);
      }
      return 0;
    }
    // NM_CLICK goes to the parent on every button release, wherever the press landed.
    case WM_LBUTTONUP: {
      NMHDR header{};
      Notify(window, NM_CLICK, &header);
      return 0;
    }
    case WM_VSCROLL: {
      const auto rows = Rows(state).size();
      RECT client{};
      GetClientRect(window, &client);
      const size_t page = std::max<size_t>(1, static_cast<size_t>(client.bottom / RowHeight(window, state)));
      size_t top = state.topRow;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: top = top > 0 ? top - 1 : 0; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top = top > page ? top - page : 0; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = HIWORD(wParam); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = rows; break;
        default: return 0;
      }
      // The top row is clamped so that the last page is full: with 30 rows and a page of 10,
      // SB_BOTTOM asks for 30 and gets 20. Thumb positions come from HIWORD, so they are limited
      // to 16 bits.
      state.topRow = std::min(top, rows > page ? rows - page : 0);
      UpdateScrollBar(window, state);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    // The selection colour depends on focus, so the whole control is repainted.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_SIZE:
      // A new height changes how many rows a page holds.
      UpdateScrollBar(window, state);
      return 0;
    case WM_PAINT:
      Paint(window, state);
      return 0;
    case WM_DESTROY:
      g_trees.Drop(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace platform
