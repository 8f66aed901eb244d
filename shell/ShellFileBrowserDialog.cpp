/*
 * Fills the dialog with a subclassed tree-view control that shows folders and the files the
 * extension filter accepts. Each tree item has a heap Node with its find data and full path. The
 * item's lParam points to that Node, and the Node is linked into nodes_, which owns every Node.
 * Folders are listed only when opened, and each listed sub-folder is probed for one accepted entry
 * so the control can show an expand button. Keys, pen input and forwarded notifications all pass
 * through OnTreeMessage, which defers choosing through posted private messages. A chosen file (a
 * folder in folders-only mode) is copied to chosen_ and ends the dialog with IDOK.
 */
#include "shell/ShellFileBrowserDialog.h"

#include <algorithm>
#include <new>

#include "platform/Device.h"
#include "platform/Dialog.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/BrowserBitmaps.h"
#include "shell/DialogCommands.h"
#include "shell/DialogTemplates.h"
#include "shell/Help.h"
#include "shell/Localization.h"
#include "shell/Settings.h"
#include "shell/SoftKeyBar.h"

namespace shell {

namespace {

// Only text slots: their control ids are 0, so these strings are read through Text() and not shown
// in a control.
constexpr DialogTexts::Slot kBrowserTexts[] = {
    {kBrowserRootText, 0}, {kBrowserOpenText, 0}, {kBrowserCloseText, 0}};
constexpr int kBrowserFontControls[] = {kBrowserTree};
constexpr int kImageOpenFolder = 0;
constexpr int kImageClosedFolder = 1;
constexpr int kImageFile = 2;
// Pen moves at or above this count turn a tap into a drag, which chooses nothing.
constexpr int kBrowserDragMoves = 2;
// Comma-separated list of accepted extensions, matched without the dot; an empty filter accepts
// every file.
constexpr char16_t kDefaultFilter[] = u"pdf";
// Appended to a folder's path to form the FindFirstFileW pattern; for the root's empty path it
// gives "\*.*".
constexpr char16_t kAllEntries[] = u"\\*.*";

bool IsFolder(const platform::WIN32_FIND_DATAW& entry) {
  return (entry.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Folds only ASCII letters, so the comparisons below treat "PDF" and "pdf" alike but leave other
// letters as they are.
char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Whether `extension` equals one of the comma-separated entries of
// `filter`, without regard to case.
bool ExtensionListed(const char16_t* extension, uint32_t length, const WString& filter) {
  // Example: extension "PDF" (length 3) against "txt,pdf" fails on "txt" by content, then matches
  // "pdf". An entry of a different length is skipped without comparing characters.
  const char16_t* entry = filter.Chars();
  while (true) {
    const char16_t* end = entry;
    while (*end != 0 && *end != u',') ++end;
    if (static_cast<uint32_t>(end - entry) == length) {
      uint32_t i = 0;
      while (i < length && LowerAscii(entry[i]) == LowerAscii(extension[i])) ++i;
      if (i == length) return true;
    }
    // The terminator of the filter ends the scan; otherwise the search resumes just after the
    // comma.
    if (*end == 0) return false;
    entry = end + 1;
  }
}

// The last component of a path (text after its last separator).
const char16_t* NameOf(const WString& path) {
  // For "\Storage\a.pdf" this points at "a.pdf" inside the path's own buffer, so it stays valid
  // only while that WString lives.
  const int32_t split = path.LastIndexOf(u'\\');
  return path.Chars() + split + 1;
}

}  // namespace

// The filter starts as "pdf"; foldersOnly_ starts at 0.
ShellFileBrowserDialog::ShellFileBrowserDialog(AppState& app) : ShellDialog(app, kBrowserTexts, 3) { filter_.AssignCString(kDefaultFilter); }

// Frees every Node still linked in nodes_ and destroys the image list, which the tree may still
// reference, so the tree window must not outlive this.
ShellFileBrowserDialog::~ShellFileBrowserDialog() {
  FreeAllNodes();
  if (images_ != nullptr) platform::ImageList_Destroy(images_);
}

void ShellFileBrowserDialog::SetSoftKeys(const runtime::MenuItemDesc* keys) {
  DialogBase::SetSoftKeys(keys);
  keys_ = keys;
  // 0xFF means no key carries the open or close label; Relabel then does nothing for any value
  // above 1.
  labelKey_ = 0xFF;
  // The key whose label is the open or close label changes with the item.
  const auto isLabelKey = [&](const runtime::MenuItemDesc* key) {
    return key != nullptr && key->text != nullptr &&
           (Text(kBrowserOpenText).EqualsCString(key->text) || Text(kBrowserCloseText).EqualsCString(key->text));
  };
  // Only the first two keys are examined; labelKey_ records which one Relabel rewrites.
  if (keys == nullptr) return;
  if (isLabelKey(keys)) {
    labelKey_ = 0;
  } else if (isLabelKey(keys->next)) {
    labelKey_ = 1;
  }
}

uint32_t ShellFileBrowserDialog::GetTemplateId() { return kFileBrowserTemplate; }

intptr_t ShellFileBrowserDialog::OnInitDialog(platform::HWND window) {
  DialogBase::OnInitDialog(window);
  tree_ = platform::GetDlgItem(window, kBrowserTree);
  // Without the tree the dialog cannot work, so it ends at once with result -1.
  if (tree_ == nullptr) {
    platform::EndDialog(window, -1);
    return 0;
  }
  platform::INITCOMMONCONTROLSEX controls{sizeof(platform::INITCOMMONCONTROLSEX), 2};
  platform::InitCommonControlsEx(&controls);
  // The browser pointer is stored before the window procedure is replaced, so TreeProc finds it on
  // the first message it receives.
  platform::SetWindowLongW(tree_, platform::GWL_USERDATA, reinterpret_cast<platform::LONG_PTR>(this));
  treeProc_ = reinterpret_cast<platform::WNDPROC>(
      platform::SetWindowLongW(tree_, platform::GWL_WNDPROC, reinterpret_cast<platform::LONG_PTR>(&TreeProc)));

  // Images to suit the tree's font.
  int ascent = 12;
  // The tree's own font is selected so the ascent matches the text that items are drawn with; if
  // no DC is available, the ascent stays at 12.
  if (const platform::HDC dc = platform::GetDC(tree_); dc != nullptr) {
    const auto font = reinterpret_cast<platform::HFONT>(platform::SendMessageW(tree_, platform::WM_GETFONT, 0, 0));
    const platform::HGDIOBJ old = font != nullptr ? platform::SelectObject(dc, font) : nullptr;
    platform::TEXTMETRICW metrics{};
    if (platform::GetTextMetricsW(dc, &metrics)) ascent = metrics.tmAscent;
    if (old != nullptr) platform::SelectObject(dc, old);
    platform::ReleaseDC(tree_, dc);
  }
  // Example: a smartphone with ascent 14 gets the small phone strip at 18x18; another platform
  // with ascent 22 gets the large strip at 32x30; with ascent 12 it gets the 16x15 strip.
  uint32_t bitmapId = kBrowserImagesSmall;
  int width = 16, height = 15;
  if (GetPlatformType() == kPlatformSmartphone) {
    bitmapId = ascent < 17 ? kBrowserImagesPhoneSmall : kBrowserImagesPhoneLarge;
    width = height = ascent < 17 ? 18 : 22;
  } else if (ascent >= 20) {
    bitmapId = kBrowserImagesLarge;
    width = 32;
    height = 30;
  }
  // The image list is owned here and destroyed in the destructor; image indices 0 to 2 follow the
  // order in the loaded bitmap strip.
  images_ = platform::ImageList_Create(width, height, platform::ILC_COLOR16, 3, 3);
  if (images_ != nullptr) {
    const platform::HBITMAP strip = platform::LoadBitmapW(State().instance, platform::MAKEINTRESOURCEW(bitmapId));
    if (strip != nullptr) {
      platform::ImageList_Add(images_, strip, nullptr);
      platform::DeleteObject(strip);
    }
    platform::SendMessageW(tree_, platform::TVM_SETIMAGELIST, 0, reinterpret_cast<platform::LPARAM>(images_));
  }

  // The root, listed one level deep, then the way to the initial folder.
  platform::SendMessageW(tree_, platform::TVM_DELETEITEM, 0, reinterpret_cast<platform::LPARAM>(platform::TVI_ROOT));
  // Earlier items were deleted just above, so the Nodes they pointed to are released before the
  // new root is built.
  FreeAllNodes();
  // A synthetic entry with only the directory flag set, so IsFolder treats the root as a folder;
  // its empty path makes children paths like "\Windows".
  platform::WIN32_FIND_DATAW rootEntry{};
  rootEntry.dwFileAttributes = platform::FILE_ATTRIBUTE_DIRECTORY;
  WString rootPath;
  Node* root = AddNode(platform::TVI_ROOT, rootEntry, rootPath, kImageClosedFolder, platform::TVI_LAST);
  if (root != nullptr) {
    platform::SendMessageW(tree_, platform::TVM_SELECTITEM, platform::TVGN_CARET,
                           reinterpret_cast<platform::LPARAM>(root->item));
    // Depth 0 only probes the root for its first accepted entry; GoToInitialFolder then opens the
    // root, which lists it fully.
    ListFolder(root, 0);
    GoToInitialFolder();
  }
  // Applied after the tree is filled, and SizeTree then stretches the tree over the whole client
  // area.
  font_.Apply(window, kBrowserFontControls, 1);
  SizeTree();
  platform::SetFocus(tree_);
  return 0;
}

// Restores the original window procedure and clears the stored pointer, so a late message reaching
// TreeProc falls back to DefWindowProcW.
void ShellFileBrowserDialog::OnDestroy() {
  if (tree_ != nullptr && treeProc_ != nullptr) {
    platform::SetWindowLongW(tree_, platform::GWL_WNDPROC, reinterpret_cast<platform::LONG_PTR>(treeProc_));
    platform::SetWindowLongW(tree_, platform::GWL_USERDATA, 0);
  }
  tree_ = nullptr;
  treeProc_ = nullptr;
  FreeAllNodes();
}

void ShellFileBrowserDialog::SizeTree() {
  if (tree_ == nullptr) return;
  platform::RECT client{};
  platform::GetClientRect(Window(), &client);
  // The tree's border lies outside the client area.
  const int borderX = platform::GetSystemMetrics(platform::SM_CXBORDER);
  const int borderY = platform::GetSystemMetrics(platform::SM_CYBORDER);
  // Example: border 1 and a 240x268 client give a tree at (-1,-1) sized 242x270, so the border is
  // clipped away.
  platform::MoveWindow(tree_, -borderX, -borderY, client.right - client.left + 2 * borderX,
                       client.bottom - client.top + 2 * borderY, 1);
}

intptr_t ShellFileBrowserDialog::OnSize(platform::WPARAM, int, int) {
  SizeTree();
  return 0;
}

ShellFileBrowserDialog::Node* ShellFileBrowserDialog::AddNode(platform::HTREEITEM parent,
                                                    const platform::WIN32_FIND_DATAW& entry, const WString& path,
                                                    int image, platform::HTREEITEM after) {
  // Allocation failure gives null, and every caller treats a null result as the entry being
  // skipped.
  Node* node = new (std::nothrow) Node();
  if (node == nullptr) return nullptr;
  node->entry = entry;
  // Before insertion any failure deletes the Node, so a Node is linked into nodes_ only when its
  // tree item exists.
  if (!node->path.Copy(path)) {
    delete node;
    return nullptr;
  }
  const bool isRoot = parent == platform::TVI_ROOT;
  platform::TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = platform::TVIF_TEXT | platform::TVIF_IMAGE | platform::TVIF_SELECTEDIMAGE | platform::TVIF_PARAM;
  // For non-root items the label points into node->path, which is why the path is copied into the
  // Node before the item is inserted.
  insert.item.pszText = const_cast<char16_t*>(isRoot ? Text(kBrowserRootText).Chars() : NameOf(node->path));
  insert.item.iImage = image;
  insert.item.iSelectedImage = image;
  // The lParam lets NodeOf and CompareNodes map an item back to its Node.
  insert.item.lParam = reinterpret_cast<platform::LPARAM>(node);
  node->item = reinterpret_cast<platform::HTREEITEM>(
      platform::SendMessageW(tree_, platform::TVM_INSERTITEMW, 0, reinterpret_cast<platform::LPARAM>(&insert)));
  if (node->item == nullptr) {
    delete node;
    return nullptr;
  }
  // New Nodes go at the head of the singly linked list that owns them; tree order is kept by the
  // control, not by this list.
  node->next = nodes_;
  nodes_ = node;
  return node;
}

// Walks with a pointer to the link, so unlinking the head and unlinking an inner Node use the same
// code; a Node not in the list is left alone.
void ShellFileBrowserDialog::FreeNode(Node* node) {
  for (Node** at = &nodes_; *at != nullptr; at = &(*at)->next) {
    if (*at == node) {
      *at = node->next;
      delete node;
      return;
    }
  }
}

void ShellFileBrowserDialog::FreeAllNodes() {
  while (nodes_ != nullptr) {
    Node* next = nodes_->next;
    delete nodes_;
    nodes_ = next;
  }
}

// Returns null for a null item or when the control cannot report the item.
ShellFileBrowserDialog::Node* ShellFileBrowserDialog::NodeOf(platform::HTREEITEM item) const {
  if (item == nullptr) return nullptr;
  platform::TVITEMW record{};
  record.mask = platform::TVIF_HANDLE | platform::TVIF_PARAM;
  record.hItem = item;
  if (!platform::SendMessageW(tree_, platform::TVM_GETITEMW, 0, reinterpret_cast<platform::LPARAM>(&record))) {
    return nullptr;
  }
  return reinterpret_cast<Node*>(record.lParam);
}

platform::HTREEITEM ShellFileBrowserDialog::Selected() const {
  return reinterpret_cast<platform::HTREEITEM>(
      platform::SendMessageW(tree_, platform::TVM_GETNEXTITEM, platform::TVGN_CARET, 0));
}

// The send's result is not checked; the zero-initialized state makes a failed query read as
// collapsed.
bool ShellFileBrowserDialog::IsExpanded(platform::HTREEITEM item) const {
  platform::TVITEMW record{};
  record.mask = platform::TVIF_HANDLE | platform::TVIF_STATE;
  record.hItem = item;
  record.stateMask = platform::TVIS_EXPANDED;
  platform::SendMessageW(tree_, platform::TVM_GETITEMW, 0, reinterpret_cast<platform::LPARAM>(&record));
  return (record.state & platform::TVIS_EXPANDED) != 0;
}

bool ShellFileBrowserDialog::HasChildren(platform::HTREEITEM item) const {
  return platform::SendMessageW(tree_, platform::TVM_GETNEXTITEM, platform::TVGN_CHILD,
                                reinterpret_cast<platform::LPARAM>(item)) != 0;
}

// Only folders switch between the open and closed images; file items and unknown items keep their
// image.
void ShellFileBrowserDialog::SetImage(platform::HTREEITEM item, int image) {
  const Node* node = NodeOf(item);
  if (node == nullptr || !IsFolder(node->entry)) return;
  platform::TVITEMW record{};
  record.mask = platform::TVIF_HANDLE | platform::TVIF_IMAGE | platform::TVIF_SELECTEDIMAGE;
  record.hItem = item;
  record.iImage = image;
  record.iSelectedImage = image;
  platform::SendMessageW(tree_, platform::TVM_SETITEMW, 0, reinterpret_cast<platform::LPARAM>(&record));
}

// The next sibling is fetched before the child is deleted, because the child's handle is no longer
// valid afterwards.
void ShellFileBrowserDialog::RemoveChildren(platform::HTREEITEM item) {
  auto child = reinterpret_cast<platform::HTREEITEM>(
      platform::SendMessageW(tree_, platform::TVM_GETNEXTITEM, platform::TVGN_CHILD, reinterpret_cast<platform::LPARAM>(item)));
  while (child != nullptr) {
    const auto next = reinterpret_cast<platform::HTREEITEM>(platform::SendMessageW(
        tree_, platform::TVM_GETNEXTITEM, platform::TVGN_NEXT, reinterpret_cast<platform::LPARAM>(child)));
    RemoveChildren(child);
    // The Node is looked up while the item still exists and is freed only after the item is gone
    // from the tree.
    Node* node = NodeOf(child);
    platform::SendMessageW(tree_, platform::TVM_DELETEITEM, 0, reinterpret_cast<platform::LPARAM>(child));
    if (node != nullptr) FreeNode(node);
    child = next;
  }
}

// Hidden entries are always dropped, folders are always kept, and files are dropped in
// folders-only mode or when marked as system files.
bool ShellFileBrowserDialog::Accepts(const platform::WIN32_FIND_DATAW& entry) const {
  const platform::DWORD attributes = entry.dwFileAttributes;
  if ((attributes & platform::FILE_ATTRIBUTE_HIDDEN) != 0) return false;
  const bool folder = IsFolder(entry);
  if (folder) return true;
  if (foldersOnly_ != 0 || (attributes & platform::FILE_ATTRIBUTE_SYSTEM) != 0) return false;
  if (filter_.IsEmpty()) return true;
  const char16_t* name = entry.cFileName;
  const char16_t* dot = nullptr;
  uint32_t length = 0;
  // The last dot wins: "notes.v2.PDF" yields "PDF"; the scan is bounded by MAX_PATH.
  while (length < platform::MAX_PATH && name[length] != 0) {
    if (name[length] == u'.') dot = name + length;
    ++length;
  }
  if (dot == nullptr) return false;
  // A name ending in a dot, such as "readme.", yields length 0 and is rejected, as is a name with
  // no dot.
  const auto extensionLength = static_cast<uint32_t>(name + length - dot - 1);
  return extensionLength > 0 && ExtensionListed(dot + 1, extensionLength, filter_);
}

// Depth 0 adds at most one accepted entry, which is enough to give a folder an expand button.
// Depth 1 lists every entry and then probes each child folder at depth 0.
void ShellFileBrowserDialog::ListFolder(Node* node, int depth) {
  if (node == nullptr) return;
  RemoveChildren(node->item);
  WString pattern;
  // Any failure to build the pattern or open the search leaves the node with no children, but it
  // is still sorted below.
  if (pattern.Copy(node->path) && pattern.Append(kAllEntries, 4)) {
    platform::WIN32_FIND_DATAW entry{};
    const platform::HANDLE find = platform::FindFirstFileW(pattern.Chars(), &entry);
    if (find != platform::INVALID_HANDLE_VALUE && find != nullptr) {
      do {
        // Forces termination so the length scans below cannot run past the name buffer.
        entry.cFileName[platform::MAX_PATH - 1] = 0;
        // In a do-while, continue jumps to the FindNextFileW condition, so skipped entries still
        // advance the search.
        if (!Accepts(entry)) continue;
        WString path;
        uint32_t nameLength = 0;
        while (entry.cFileName[nameLength] != 0) ++nameLength;
        if (!path.Copy(node->path) || !path.Append(u"\\", 1) || !path.Append(entry.cFileName, nameLength)) continue;
        const int image = IsFolder(entry) ? kImageClosedFolder : kImageFile;
        // The loop stops after the first successful insertion only when probing; a failed
        // insertion keeps probing the next entry.
        if (AddNode(node->item, entry, path, image, platform::TVI_FIRST) != nullptr && depth == 0) break;
      } while (platform::FindNextFileW(find, &entry));
      platform::FindClose(find);
    }
  }
  // Probing runs after the search handle is closed, so only one search is open at a time.
  if (depth > 0) {
    auto child = reinterpret_cast<platform::HTREEITEM>(platform::SendMessageW(
        tree_, platform::TVM_GETNEXTITEM, platform::TVGN_CHILD, reinterpret_cast<platform::LPARAM>(node->item)));
    while (child != nullptr) {
      Node* childNode = NodeOf(child);
      if (childNode != nullptr && IsFolder(childNode->entry)) ListFolder(childNode, depth - 1);
      child = reinterpret_cast<platform::HTREEITEM>(platform::SendMessageW(
          tree_, platform::TVM_GETNEXTITEM, platform::TVGN_NEXT, reinterpret_cast<platform::LPARAM>(child)));
    }
  }
  // Items inserted at the front arrive in reverse order, and this sort puts them in their final
  // order.
  platform::TVSORTCB sort{node->item, &CompareNodes, 0};
  platform::SendMessageW(tree_, platform::TVM_SORTCHILDRENCB, 0, reinterpret_cast<platform::LPARAM>(&sort));
}

// Nodes without a Node pointer compare equal; otherwise folders come before files, then names
// compare with ASCII case folded, e.g. "Docs" < "a.pdf" < "B.pdf".
int ShellFileBrowserDialog::CompareNodes(platform::LPARAM first, platform::LPARAM second, platform::LPARAM) {
  const auto* a = reinterpret_cast<const Node*>(first);
  const auto* b = reinterpret_cast<const Node*>(second);
  if (a == nullptr || b == nullptr) return 0;
  const bool aFolder = IsFolder(a->entry);
  if (aFolder != IsFolder(b->entry)) return aFolder ? -1 : 1;
  const char16_t* x = a->entry.cFileName;
  const char16_t* y = b->entry.cFileName;
  for (;; ++x, ++y) {
    const char16_t cx = LowerAscii(*x), cy = LowerAscii(*y);
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
}

// Example: for "\Storage\Docs" the root is opened, its child named "Storage" is matched and
// opened, then "Docs" is matched and opened; the deepest match is then selected.
void ShellFileBrowserDialog::GoToInitialFolder() {
  WString path;
  ReadInitialFileBrowserPath(path);
  const char16_t* rest = path.Chars();
  auto current = reinterpret_cast<platform::HTREEITEM>(
      platform::SendMessageW(tree_, platform::TVM_GETNEXTITEM, platform::TVGN_ROOT, 0));
  while (current != nullptr) {
    OpenItem(current);
    // Skips one separator, so both the leading backslash and the ones between components are
    // accepted.
    if (*rest == u'\\') ++rest;
    const char16_t* end = rest;
    while (*end != 0 && *end != u'\\') ++end;
    const auto length = static_cast<uint32_t>(end - rest);
    // An empty component ends the walk, either at the end of the path or at a doubled backslash.
    if (length == 0) break;
    platform::HTREEITEM match = nullptr;
    auto child = reinterpret_cast<platform::HTREEITEM>(platform::SendMessageW(
        tree_, platform::TVM_GETNEXTITEM, platform::TVGN_CHILD, reinterpret_cast<platform::LPARAM>(current)));
    while (child != nullptr && match == nullptr) {
      const Node* node = NodeOf(child);
      if (node != nullptr) {
        WString name;
        // The length check comes first, so only names with the component's length are compared in
        // full.
        if (name.AssignCString(NameOf(node->path)) && name.Length() == length) {
          WString component;
          if (component.Assign(rest, length) && component.Equals(name)) match = child;
        }
      }
      child = reinterpret_cast<platform::HTREEITEM>(platform::SendMessageW(
          tree_, platform::TVM_GETNEXTITEM, platform::TVGN_NEXT, reinterpret_cast<platform::LPARAM>(child)));
    }
    // A component with no matching child stops the walk at the last matched folder, which is still
    // selected.
    if (match == nullptr) break;
    current = match;
    rest = end;
  }
  if (current != nullptr) {
    platform::SendMessageW(tree_, platform::TVM_SELECTITEM, platform::TVGN_CARET,
                           reinterpret_cast<platform::LPARAM>(current));
  }
}

// Opening lists the folder again, so children added or removed on disk since the last listing show
// up.
void ShellFileBrowserDialog::OpenItem(platform::HTREEITEM item) {
  Node* node = NodeOf(item);
  if (node == nullptr) return;
  if (IsFolder(node->entry)) ListFolder(node, 1);
  platform::SendMessageW(tree_, platform::TVM_EXPAND, platform::TVE_EXPAND, reinterpret_cast<platform::LPARAM>(item));
  // An empty folder keeps its closed image, and the soft key keeps the open label.
  const bool opened = HasChildren(item);
  if (opened) SetImage(item, kImageOpenFolder);
  Relabel(opened);
}

void ShellFileBrowserDialog::CloseItem(platform::HTREEITEM item) {
  platform::SendMessageW(tree_, platform::TVM_EXPAND, platform::TVE_COLLAPSE, reinterpret_cast<platform::LPARAM>(item));
  SetImage(item, kImageClosedFolder);
  Relabel(false);
}

// Toggles the item first. Only when isSelected is set can it end the dialog: with a file normally,
// or with a folder in folders-only mode.
void ShellFileBrowserDialog::Choose(platform::HTREEITEM item, bool isSelected) {
  if (item == nullptr) return;
  if (IsExpanded(item) && HasChildren(item)) {
    CloseItem(item);
  } else {
    OpenItem(item);
  }
  if (!isSelected) return;
  const Node* node = NodeOf(item);
  // In file mode a folder is only toggled; a null Node stops here too.
  if (node == nullptr || (IsFolder(node->entry) && foldersOnly_ == 0)) return;
  if (!chosen_.Copy(node->path)) return;
  // Posted, so OnCommand ends the dialog after the current message returns and not from inside the
  // tree's handler.
  platform::PostMessageW(Window(), platform::WM_COMMAND, platform::IDOK, 0);
}

void ShellFileBrowserDialog::Relabel(bool closeLabel) {
  // Nothing happens without keys, without a menu bar, or when SetSoftKeys found no key with the
  // label.
  if (keys_ == nullptr || labelKey_ > 1 || MenuBar() == nullptr) return;
  const runtime::MenuItemDesc* key = labelKey_ == 0 ? keys_ : keys_->next;
  if (key == nullptr) return;
  SetSoftKey(MenuBar(), Text(closeLabel ? kBrowserCloseText : kBrowserOpenText).Chars(), key->id, labelKey_);
}

// The close label is shown only for an expanded item that has children, matching the test in
// Choose.
void ShellFileBrowserDialog::RelabelForSelection() {
  const platform::HTREEITEM item = Selected();
  Relabel(item != nullptr && IsExpanded(item) && HasChildren(item));
}

// lParam holds client coordinates packed as in mouse messages, such as the lastPen_ value.
platform::HTREEITEM ShellFileBrowserDialog::ItemAt(platform::LPARAM position) const {
  platform::TVHITTESTINFO hit{};
  hit.pt = platform::POINT{platform::GET_X_LPARAM(position), platform::GET_Y_LPARAM(position)};
  return reinterpret_cast<platform::HTREEITEM>(
      platform::SendMessageW(tree_, platform::TVM_HITTEST, 0, reinterpret_cast<platform::LPARAM>(&hit)));
}

// Receives every message for the subclassed tree and forwards it to the browser stored in the
// window's user data.
platform::LRESULT ShellFileBrowserDialog::TreeProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                              platform::LPARAM lParam) {
  auto* browser = reinterpret_cast<ShellFileBrowserDialog*>(platform::GetWindowLongW(window, platform::GWL_USERDATA));
  if (browser == nullptr || browser->treeProc_ == nullptr) {
    return platform::DefWindowProcW(window, message, wParam, lParam);
  }
  return browser->OnTreeMessage(message, wParam, lParam);
}

platform::LRESULT ShellFileBrowserDialog::OnTreeMessage(platform::UINT message, platform::WPARAM wParam,
                                                   platform::LPARAM lParam) {
  const platform::HWND tree = tree_;
  const platform::WNDPROC original = treeProc_;
  // Sends the message to the tree's original window procedure, using copies taken before any
  // handling that could change the members.
  const auto pass = [&] { return platform::CallWindowProcW(original, tree, message, wParam, lParam); };
  const auto key = static_cast<int>(wParam);
  const bool arrow = key == platform::VK_LEFT || key == platform::VK_RIGHT || key == platform::VK_UP ||
                     key == platform::VK_DOWN;
  switch (message) {
    // Claims Return, Left and Right so the dialog manager passes them to the tree instead of using
    // them itself.
    case platform::WM_GETDLGCODE: {
      platform::LRESULT code = pass();
      if (key == platform::VK_RETURN || key == platform::VK_LEFT || key == platform::VK_RIGHT) {
        code |= platform::DLGC_WANTARROWS | platform::DLGC_WANTALLKEYS;
      }
      return code;
    }
    case platform::WM_KEYDOWN: {
      // Each key press clears the flag that the empty-folder branch below sets.
      noChoose_ = 0;
      const platform::HTREEITEM item = Selected();
      if (key == platform::VK_RETURN) {
        const Node* node = NodeOf(item);
        // Only on Pocket PC and only for folders in file mode: Return toggles the folder here
        // instead of posting a choose.
        if (GetPlatformType() == kPlatformPocketPc && node != nullptr && IsFolder(node->entry) && foldersOnly_ == 0) {
          if (!IsExpanded(item) || !HasChildren(item)) ListFolder(NodeOf(item), 1);
          if (!HasChildren(item)) {
            // An empty folder: its image flips, nothing is chosen.
            platform::TVITEMW record{};
            record.mask = platform::TVIF_HANDLE | platform::TVIF_IMAGE;
            record.hItem = item;
            platform::SendMessageW(tree_, platform::TVM_GETITEMW, 0, reinterpret_cast<platform::LPARAM>(&record));
            // The current image decides the direction: a folder showing the open image turns back
            // to closed.
            const bool open = record.iImage != kImageOpenFolder;
            SetImage(item, open ? kImageOpenFolder : kImageClosedFolder);
            Relabel(open);
            // Blocks a choose message for the selected item that is still queued, until the next
            // key press clears the flag.
            noChoose_ = 1;
            return 0;
          }
        }
        // Posted with wParam 1, so the selected item is chosen after this key message is fully
        // handled.
        platform::PostMessageW(tree_, kBrowserChooseMessage, 1, 0);
        return 0;
      }
      if (item != nullptr && key == platform::VK_LEFT && IsExpanded(item) && HasChildren(item)) {
        CloseItem(item);
        return 0;
      }
      // After opening, the same item is selected again, so the caret stays on the folder instead
      // of moving to a child.
      if (item != nullptr && key == platform::VK_RIGHT && !IsExpanded(item) && HasChildren(item)) {
        OpenItem(item);
        platform::SendMessageW(tree_, platform::TVM_SELECTITEM, platform::TVGN_CARET,
                               reinterpret_cast<platform::LPARAM>(item));
        return 0;
      }
      const platform::LRESULT result = pass();
      // The control moves the selection during pass(), and the posted message relabels the soft
      // key once that move has happened.
      if (arrow) platform::PostMessageW(tree_, kBrowserRelabelMessage, 0, 0);
      return result;
    }
    // The key-down handling above already acted on these keys, so their releases are swallowed.
    case platform::WM_KEYUP:
      if (key == platform::VK_RETURN || arrow) return 0;
      return pass();
    case platform::WM_CHAR:
      if (key == u'\r') return 0;
      return pass();
    // Each press resets the move count used to tell a tap from a drag.
    case platform::WM_LBUTTONDOWN: {
      penDown_ = 1;
      penMoves_ = 0;
      platform::TVHITTESTINFO hit{};
      hit.pt = platform::POINT{platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam)};
      platform::SendMessageW(tree_, platform::TVM_HITTEST, 0, reinterpret_cast<platform::LPARAM>(&hit));
      // The expand button is the browser's: its release chooses the item.
      if (hit.flags == platform::TVHT_ONITEMBUTTON) {
        // The press on the expand button is swallowed so the control does not toggle the item
        // itself; the release posts the choose instead.
        platform::SetFocus(tree_);
        return 0;
      }
      return pass();
    }
    case platform::WM_MOUSEMOVE:
      // The count saturates instead of overflowing during a long drag.
      if (penDown_ != 0 && penMoves_ < INT32_MAX) ++penMoves_;
      return pass();
    case platform::WM_LBUTTONUP: {
      penDown_ = 0;
      lastPen_ = lParam;
      // The release position is kept for NM_CLICK, which carries no point of its own; a drag ends
      // with no choose.
      if (penMoves_ >= kBrowserDragMoves) return 0;
      platform::TVHITTESTINFO hit{};
      hit.pt = platform::POINT{platform::GET_X_LPARAM(lParam), platform::GET_Y_LPARAM(lParam)};
      platform::SendMessageW(tree_, platform::TVM_HITTEST, 0, reinterpret_cast<platform::LPARAM>(&hit));
      if (hit.flags == platform::TVHT_ONITEMBUTTON) {
        // wParam 0: the item under the pen is only toggled, never taken as the result.
        platform::PostMessageW(tree_, kBrowserChooseMessage, 0, lParam);
        return 0;
      }
      return pass();
    }
    // Double taps are swallowed, so the control's own expand toggle never competes with the
    // single-tap handling.
    case platform::WM_LBUTTONDBLCLK: return 0;
    case platform::WM_HELP: ShowHelp(); return 0;
    default: break;
  }
  // Notifications forwarded by OnNotify are handled here, where the pen state lives; after a drag
  // they are ignored.
  if (message == kTreeNotifyMessage) {
    const auto* header = reinterpret_cast<const platform::NMHDR*>(lParam);
    if (header == nullptr || penMoves_ >= kBrowserDragMoves) return 0;
    if (header->code == platform::TVN_SELCHANGEDW) RelabelForSelection();
    // The click is turned into a choose at the last release point, which toggles the tapped item.
    if (header->code == platform::NM_CLICK) platform::PostMessageW(tree_, kBrowserChooseMessage, 0, lastPen_);
    return 0;
  }
  if (message == kBrowserChooseMessage) {
    // A drag cancels choose messages aimed at a pen position, but not keyboard ones.
    if (penMoves_ >= kBrowserDragMoves && wParam == 0) return 0;
    if (wParam != 0) {
      if (noChoose_ == 0) Choose(Selected(), true);
    } else {
      const platform::HTREEITEM item = ItemAt(lParam);
      Choose(item, false);
    }
    return 0;
  }
  if (message == kBrowserRelabelMessage) {
    RelabelForSelection();
    return 0;
  }
  return pass();
}

intptr_t ShellFileBrowserDialog::OnNotify(platform::WPARAM, platform::LPARAM lParam) {
  const auto* header = reinterpret_cast<const platform::NMHDR*>(lParam);
  // Only notifications from the tree are handled; the rest are ignored and return 0.
  if (header == nullptr || tree_ == nullptr || header->hwndFrom != tree_) return 0;
  if (header->code == platform::TVN_SELCHANGEDW || header->code == platform::NM_CLICK) {
    // Sent synchronously, so lParam still points at the live notification while OnTreeMessage
    // reads it.
    platform::SendMessageW(tree_, kTreeNotifyMessage, 0, lParam);
  }
  return 0;
}

bool ShellFileBrowserDialog::OnCommand(platform::WPARAM wParam, platform::LPARAM) {
  // While the splash is showing every command is reported as handled and does nothing.
  if (State().splashShowing != 0) return true;
  const uint32_t code = platform::HIWORD(static_cast<platform::DWORD>(wParam));
  // Notification codes other than 0 and 0x1000 are left for other handlers.
  if (code != 0 && code != 0x1000) return false;
  switch (platform::LOWORD(static_cast<platform::DWORD>(wParam))) {
    case kCommandExit: EndDialogWithPanel(Window(), kResultCloseApplication); return true;
    case kCommandOk: EndDialogWithPanel(Window(), kCommandOk); return true;
    case kCommandCancel: EndDialogWithPanel(Window(), kCommandCancel); return true;
    // Chooses the selected item exactly as Return does, without the Pocket PC empty-folder branch.
    case kCommandOpen: Choose(Selected(), true); return true;
    default: return false;
  }
}

}  // namespace shell
