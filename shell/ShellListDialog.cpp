/*
 * Implements a dialog listing up to kMaxPaths file paths in three columns (name, folder and date),
 * with optional Browse text and button. Paths are added before the dialog opens. OnInitDialog
 * fills the list, lays out the controls and selects the first row. Layout runs again on each
 * resize, and FitColumns then fits the column widths into the list. When the dialog is destroyed,
 * the selected row's folder and name are joined into chosen_, while the code passed to End is the
 * dialog's result.
 */
#include "shell/ShellListDialog.h"

#include <algorithm>
#include <cstdio>

#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Files.h"
#include "platform/Gdi.h"
#include "platform/Window.h"
#include "shell/AppState.h"
#include "shell/DialogCommands.h"
#include "shell/DialogTemplates.h"
#include "shell/Localization.h"

namespace shell {

namespace {

// Text slots for ShellDialog, whose count 7 is passed in the constructor. Slots whose control is 0
// name no control; the column titles among them are read through Text.
constexpr DialogTexts::Slot kListTexts[] = {{kListNameTitleText, 0},       {kListFolderTitleText, 0},
                                            {kListDateTitleText, 0},       {kListBrowseText, kRecentBrowseButton},
                                            {kListBrowseNoteText, kRecentBrowseText}, {kListPromptText, kRecentPrompt},
                                            {kListTitleText, 0}};
constexpr int kListFontControls[] = {kRecentPrompt, kRecentList, kRecentBrowseText, kRecentBrowseButton};
// Widths used when the columns are inserted, before FillList measures the real text.
constexpr int kInitialColumnWidths[3] = {75, 90, 75};
// Spare pixels added to each column's widest measured text.
constexpr int kColumnRoom[3] = {20, 30, 25};
// Padding added to the Browse button's text width when sizing the button.
constexpr int kButtonTextRoom = 12;

platform::HWND List(platform::HWND window) { return platform::GetDlgItem(window, kRecentList); }

// Reads a list cell, growing the buffer until the text fits.
void ReadCell(platform::HWND list, int row, int column, WString& out) {
  // The buffer grows 256, 512 and so on, up to 65536 characters. length + 1 < capacity means the
  // cell did not fill the buffer and is complete. For example, a 300-character cell fills 256 with
  // 255 characters, then fits in 512.
  for (uint32_t capacity = 256; capacity <= 0x10000; capacity *= 2) {
    char16_t* buffer = out.Resize(capacity);
    if (buffer == nullptr) return;
    platform::LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = static_cast<int>(capacity);
    const auto length = static_cast<uint32_t>(platform::SendMessageW(
        list, platform::LVM_GETITEMTEXTW, static_cast<platform::WPARAM>(row), reinterpret_cast<platform::LPARAM>(&item)));
    if (length + 1 < capacity) break;
  }
  out.TrimToTerminator();
}

int StringWidth(platform::HWND list, const char16_t* text) {
  return static_cast<int>(platform::SendMessageW(list, platform::LVM_GETSTRINGWIDTHW, 0,
                                                 reinterpret_cast<platform::LPARAM>(text)));
}

// Searching from -1 starts at the top, so this is the first selected row, or -1 when none is
// selected.
int SelectedRow(platform::HWND list) {
  return static_cast<int>(
      platform::SendMessageW(list, platform::LVM_GETNEXTITEM, static_cast<platform::WPARAM>(-1), platform::LVNI_SELECTED));
}

}  // namespace

// Writes the file's last-access time as day/month/year, widening the narrow text one char at a
// time and cutting it at capacity - 1. For a positive capacity, out is always terminated. If the
// file's attributes or time cannot be read, out stays empty.
void FormatFileDate(const char16_t* path, char16_t* out, int capacity) {
  if (capacity <= 0) return;
  out[0] = 0;
  platform::WIN32_FILE_ATTRIBUTE_DATA data{};
  platform::SYSTEMTIME time{};
  if (!platform::GetFileAttributesExW(path, platform::GetFileExInfoStandard, &data) ||
      !platform::FileTimeToSystemTime(&data.ftLastAccessTime, &time)) {
    return;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", time.wDay, time.wMonth, time.wYear);
  int at = 0;
  for (const char* c = text; *c != 0 && at < capacity - 1; ++c) out[at++] = static_cast<char16_t>(*c);
  out[at] = 0;
}

ShellListDialog::ShellListDialog(AppState& app, bool showBrowse) : ShellDialog(app, kListTexts, 7), showBrowse_(showBrowse) {}

void ShellListDialog::AddPath(const char16_t* path) {
  // Null paths, paths beyond kMaxPaths and paths that fail to copy are dropped; the count grows
  // only on a successful copy.
  if (pathCount_ >= kMaxPaths || path == nullptr) return;
  if (paths_[pathCount_].AssignCString(path)) ++pathCount_;
}

uint32_t ShellListDialog::GetTemplateId() { return kRecentFilesTemplate; }

// Browse controls are hidden rather than removed, and Layout places them only when showBrowse_ is
// set. The fonts and FillList come before Layout, because Layout measures text in the controls'
// fonts and FitColumns needs FillList's widths. With rows present, row 0 gets focus and selection
// so that Enter opens it at once. Returning 0 keeps the focus set here.
intptr_t ShellListDialog::OnInitDialog(platform::HWND window) {
  DialogBase::OnInitDialog(window);
  Texts().ShowAll(window);
  const int shown = showBrowse_ ? platform::SW_SHOW : platform::SW_HIDE;
  platform::ShowWindow(platform::GetDlgItem(window, kRecentBrowseButton), shown);
  platform::ShowWindow(platform::GetDlgItem(window, kRecentBrowseText), shown);
  font_.Apply(window, kListFontControls, 4);
  FillList();
  const platform::SIZE client = ClientSize(window);
  Layout(client.cx, client.cy);
  const platform::HWND list = List(window);
  if (platform::SendMessageW(list, platform::LVM_GETITEMCOUNT, 0, 0) > 0) {
    platform::SetFocus(list);
    platform::LVITEMW state{};
    state.state = platform::LVIS_FOCUSED | platform::LVIS_SELECTED;
    state.stateMask = state.state;
    platform::SendMessageW(list, platform::LVM_SETITEMSTATE, 0, reinterpret_cast<platform::LPARAM>(&state));
  } else if (showBrowse_) {
    platform::SetFocus(platform::GetDlgItem(window, kRecentBrowseButton));
  }
  return 0;
}

// The three title ids must be consecutive from kListNameTitleText. Each column's final width is
// the widest of its title and its cells plus kColumnRoom. For example, a title 40 wide and a
// widest name 120 wide give the name column 140.
void ShellListDialog::FillList() {
  const platform::HWND list = List(Window());
  if (list == nullptr) return;
  int widths[3] = {};
  for (int column = 0; column < 3; ++column) {
    const WString& title = Text(kListNameTitleText + column);
    platform::LVCOLUMNW info{};
    info.mask = platform::LVCF_TEXT | platform::LVCF_WIDTH | platform::LVCF_SUBITEM;
    info.cx = kInitialColumnWidths[column];
    info.pszText = const_cast<char16_t*>(title.Chars());
    info.iSubItem = column;
    platform::SendMessageW(list, platform::LVM_INSERTCOLUMNW, static_cast<platform::WPARAM>(column),
                           reinterpret_cast<platform::LPARAM>(&info));
    widths[column] = StringWidth(list, title.Chars());
  }
  int row = 0;
  for (uint32_t i = 0; i < pathCount_; ++i) {
    const WString& path = paths_[i];
    // Empty paths are skipped without taking a row number, so rows stay contiguous.
    if (path.IsEmpty()) continue;
    // The name after the last separator; the folder up to and with it.
    const int32_t split = path.LastIndexOf(u'\\');
    WString name, folder;
    // With no separator, split is -1: the name is the whole path and the folder is empty. For
    // C:\Docs\a.pdf, split is 7, the name is a.pdf and the folder is C:\Docs\.
    path.Substring(split + 1, static_cast<int32_t>(path.Length()) - split - 1, name);
    path.Substring(0, split + 1, folder);
    char16_t date[32];
    FormatFileDate(path.Chars(), date, 32);
    const char16_t* cells[3] = {name.Chars(), folder.Chars(), date};
    platform::LVITEMW item{};
    item.mask = platform::LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<char16_t*>(cells[0]);
    // Sub-item texts go to the index the list returns. A failed insert skips the path and does not
    // use up a row number.
    const auto at = static_cast<int>(
        platform::SendMessageW(list, platform::LVM_INSERTITEMW, 0, reinterpret_cast<platform::LPARAM>(&item)));
    if (at < 0) continue;
    for (int column = 1; column < 3; ++column) {
      platform::LVITEMW cell{};
      cell.iSubItem = column;
      cell.pszText = const_cast<char16_t*>(cells[column]);
      platform::SendMessageW(list, platform::LVM_SETITEMTEXTW, static_cast<platform::WPARAM>(at),
                             reinterpret_cast<platform::LPARAM>(&cell));
    }
    for (int column = 0; column < 3; ++column) widths[column] = std::max(widths[column], StringWidth(list, cells[column]));
    ++row;
  }
  for (int column = 0; column < 3; ++column) columnWidths_[column] = widths[column] + kColumnRoom[column];
  FitColumns();
}

void ShellListDialog::FitColumns() {
  const platform::HWND list = platform::GetDlgItem(Window(), kRecentList);
  if (list == nullptr) return;
  // The list does not scroll sideways: the date keeps its width, and the
  // folder, then the name, give up what the list cannot show, so that every
  // column stays in view (each keeps at least a quarter of the list).
  const int available = ClientSize(list).cx;
  int widths[3] = {columnWidths_[0], columnWidths_[1], columnWidths_[2]};
  const int least = available / 4;
  // Example: available 200, widths 95, 120, 75, so the excess is 90. The folder drops to
  // max(min(120,50), 120-90) = 50, leaving an excess of 20. The name drops to max(min(95,50),
  // 95-20) = 75, leaving none. The date keeps 75.
  const auto excess = [&] { return widths[0] + widths[1] + widths[2] - available; };
  if (excess() > 0) widths[1] = std::max(std::min(widths[1], least), widths[1] - excess());
  if (excess() > 0) widths[0] = std::max(std::min(widths[0], least), widths[0] - excess());
  // The date shrinks only when the folder and name are already at their quarter floors and the
  // columns still overflow.
  if (excess() > 0) widths[2] = std::max(0, widths[2] - excess());
  for (int column = 0; column < 3; ++column) {
    platform::SendMessageW(list, platform::LVM_SETCOLUMNWIDTH, static_cast<platform::WPARAM>(column), widths[column]);
  }
}

// The line unit is the prompt font's height plus 2 pixels, or 12 when the font cannot be read,
// with 3 more for one UI language. Controls keep 5-pixel margins, and the list takes the height
// left between the prompt and the Browse area.
void ShellListDialog::Layout(int width, int height) {
  const platform::HWND window = Window();
  const platform::HWND prompt = platform::GetDlgItem(window, kRecentPrompt);
  if (prompt == nullptr) return;
  int unit = 12;
  platform::LOGFONTW logical{};
  const auto font = reinterpret_cast<platform::HFONT>(platform::SendMessageW(prompt, platform::WM_GETFONT, 0, 0));
  if (font != nullptr && platform::GetObjectW(font, sizeof logical, &logical) != 0) {
    unit = std::abs(static_cast<int>(logical.lfHeight)) + 2;
  }
  const platform::LANGID language = GetUILanguage();
  if (language == 0x411) unit += 3;
  // For example, a 240-pixel width with a unit of 14 is 17 units across, so the prompt and the
  // bottom area get two-line heights.
  const bool twoLines = width / unit < 22 || IsCompactLayout();
  int promptHeight = twoLines || (language == 0x408 && width < 400) ? 2 * unit : unit;
  // A prompt whose text needs more lines than that gets them.
  promptHeight = std::max(promptHeight, WrappedTextHeight(prompt, width - 10) - 3);
  PlaceControl(window, kRecentPrompt, 5, 5, width - 10, promptHeight + 3);
  // The 15 covers the top margin, the prompt's extra 3, the 2 between the prompt and the list, and
  // the bottom margin, so the list ends 5 above the bottom.
  int listHeight = height - promptHeight - 15;
  if (showBrowse_) {
    const platform::HWND button = platform::GetDlgItem(window, kRecentBrowseButton);
    const platform::RECT buttonRect = ControlRect(window, kRecentBrowseButton);
    // The button keeps its template size unless its text plus kButtonTextRoom, or one line plus 6,
    // needs more.
    const int buttonWidth =
        std::max<int>(buttonRect.right - buttonRect.left, TextExtent(button).cx + kButtonTextRoom);
    const int buttonHeight = std::max<int>(buttonRect.bottom - buttonRect.top, LineHeight(button) + 6);
    const platform::HWND text = platform::GetDlgItem(window, kRecentBrowseText);
    // 13 leaves 5 at each edge and 3 between the text and the button.
    const int besideWidth = width - buttonWidth - 13;
    // The text stands beside the button, or above it when one of its words
    // would not fit beside it.
    if (LongestWordWidth(text) <= besideWidth) {
      // The bottom area is at least the button's height and 2 units (4 in two-line mode), and tall
      // enough for the wrapped text. The text and the button share its top.
      int bottom = std::max(buttonHeight, twoLines ? 4 * unit : 2 * unit);
      bottom = std::max(bottom, WrappedTextHeight(text, besideWidth));
      PlaceControl(window, kRecentBrowseText, 5, height - bottom - 5, besideWidth, bottom);
      PlaceControl(window, kRecentBrowseButton, width - buttonWidth - 5, height - bottom - 5, buttonWidth,
                   buttonHeight);
      listHeight -= bottom + 5;
    } else {
      // Stacked: the text spans the full width, 5 above the button, and the button sits
      // right-aligned 5 above the bottom edge.
      const int textHeight = std::max(LineHeight(text), WrappedTextHeight(text, width - 10));
      const int bottom = textHeight + 5 + buttonHeight;
      PlaceControl(window, kRecentBrowseText, 5, height - bottom - 5, width - 10, textHeight);
      PlaceControl(window, kRecentBrowseButton, width - buttonWidth - 5, height - buttonHeight - 5, buttonWidth,
                   buttonHeight);
      listHeight -= bottom + 5;
    }
  }
  PlaceControl(window, kRecentList, 5, promptHeight + 10, width - 10, listHeight);
  FitColumns();
}

intptr_t ShellListDialog::OnSize(platform::WPARAM, int width, int height) {
  Layout(width, height);
  return 0;
}

// The selection is read here, while the list still exists, so the caller can use chosen_ after the
// dialog is gone. Folder followed by name rebuilds the added path, since the folder kept its
// trailing separator. chosen_ stays empty when there is no selection or a copy or append fails.
void ShellListDialog::OnDestroy() {
  chosen_.Clear();
  const platform::HWND list = List(Window());
  if (list == nullptr) return;
  const int row = SelectedRow(list);
  if (row < 0) return;
  WString name, folder;
  ReadCell(list, row, 0, name);
  ReadCell(list, row, 1, folder);
  if (chosen_.Copy(folder) && !chosen_.Append(name)) chosen_.Clear();
}

void ShellListDialog::End(intptr_t code) { EndDialogWithPanel(Window(), code); }

// A tap or Enter in the list closes with IDOK only when a row is selected. Notifications from
// other controls, and all other codes, return 0 without acting.
intptr_t ShellListDialog::OnNotify(platform::WPARAM, platform::LPARAM lParam) {
  const auto* header = reinterpret_cast<const platform::NMHDR*>(lParam);
  if (header == nullptr || header->idFrom != static_cast<platform::UINT_PTR>(kRecentList)) return 0;
  if ((header->code == platform::NM_CLICK || header->code == platform::NM_RETURN) && SelectedRow(List(Window())) >= 0) {
    End(platform::IDOK);
  }
  return 0;
}

// While the splash shows, returning true swallows every command. Otherwise only notification codes
// 0 and 0x1000 are acted on, and any other code returns false. The Browse command and the Browse
// button both end with kResultOpenSelected, while Exit ends with kResultCloseApplication.
bool ShellListDialog::OnCommand(platform::WPARAM wParam, platform::LPARAM) {
  // Nothing is chosen while the splash still covers the screen.
  if (State().splashShowing != 0) return true;
  const uint32_t id = platform::LOWORD(static_cast<platform::DWORD>(wParam));
  const uint32_t code = platform::HIWORD(static_cast<platform::DWORD>(wParam));
  if (code != 0 && code != 0x1000) return false;
  switch (id) {
    case kCommandExit: End(kResultCloseApplication); return true;
    case kCommandOk:
    case kCommandOpen: End(platform::IDOK); return true;
    case kCommandCancel: End(platform::IDCANCEL); return true;
    case kCommandBrowse:
    case kRecentBrowseButton: End(kResultOpenSelected); return true;
    case platform::IDOK:
      // Enter: on the Browse button it browses, anywhere else it opens.
      if (showBrowse_ && platform::GetFocus() == platform::GetDlgItem(Window(), kRecentBrowseButton)) {
        End(kResultOpenSelected);
      } else {
        End(platform::IDOK);
      }
      return true;
    default: return false;
  }
}

}  // namespace shell
