#include "shell/PropertiesDialog.h"

#include <algorithm>

#include "platform/Controls.h"
#include "platform/Dialog.h"
#include "platform/Window.h"
#include "shell/DialogCommands.h"
#include "shell/DialogTemplates.h"
#include "shell/Localization.h"

namespace shell {

namespace {

constexpr DialogTexts::Slot kPropertiesTexts[] = {
    {1401, kPropertiesFirstLabel},     {1402, kPropertiesFirstValue},     {1403, kPropertiesFirstLabel + 1},
    {1404, kPropertiesFirstValue + 1}, {1405, kPropertiesFirstLabel + 2}, {1406, kPropertiesFirstValue + 2},
    {1407, kPropertiesFirstLabel + 3}, {1408, kPropertiesFirstValue + 3}, {1409, kPropertiesFirstLabel + 4},
    {1410, kPropertiesFirstValue + 4}};
constexpr int kPropertiesFontControls[] = {1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1069};
constexpr int kPropertiesRightMargin = 10;
constexpr int kPropertiesGap = 4;

}  // namespace

PropertiesDialog::PropertiesDialog() : ShellDialog(kPropertiesTexts, 10) {
  // Until the viewer has read a value, it shows as pending.
  for (int row = 0; row < kPropertiesRows; ++row) Texts().Set(1402 + 2 * row, u"...", nullptr);
}

uint32_t PropertiesDialog::GetTemplateId() {
  return IsCompactLayout() ? kPropertiesCompactTemplate : kPropertiesTemplate;
}

intptr_t PropertiesDialog::OnInitDialog(platform::HWND window) {
  DialogBase::OnInitDialog(window);
  Texts().ShowAll(window);
  font_.Apply(window, kPropertiesFontControls, 10);
  top_ = ControlRect(window, kPropertiesFirstLabel).top;
  left_ = ControlRect(window, kPropertiesFirstLabel).left;
  valueLeft_ = ControlRect(window, kPropertiesFirstValue).left;
  scroll_ = 0;
  // The bar shows only while the rows are taller than the dialog.
  const auto style = static_cast<platform::DWORD>(platform::GetWindowLongW(window, platform::GWL_STYLE));
  platform::SetWindowLongW(window, platform::GWL_STYLE, static_cast<platform::LONG_PTR>(style | platform::WS_VSCROLL));
  Layout(ClientSize(window).cx);
  return 0;
}

void PropertiesDialog::Layout(int width) {
  const platform::HWND window = Window();
  const int left = left_;
  // The values keep their left edge unless a label needs more room, and
  // reach to a fixed margin from the right edge. No text is cut inside a
  // word: when a label's or a value's longest word does not fit side by
  // side, each label goes above its value, both across the dialog.
  const int fullWidth = std::max(1, width - kPropertiesRightMargin - left);
  int labelWidth = 0;
  int longestLabelWord = 0;
  int longestValueWord = 0;
  for (int row = 0; row < kPropertiesRows; ++row) {
    const platform::HWND label = platform::GetDlgItem(window, kPropertiesFirstLabel + row);
    const platform::HWND value = platform::GetDlgItem(window, kPropertiesFirstValue + row);
    if (label != nullptr) {
      labelWidth = std::max<int>(labelWidth, TextExtent(label).cx);
      longestLabelWord = std::max(longestLabelWord, LongestWordWidth(label));
    }
    // A word no line of the dialog can hold is broken anyway.
    if (const int word = value != nullptr ? LongestWordWidth(value) : 0; word <= fullWidth) {
      longestValueWord = std::max(longestValueWord, word);
    }
  }
  labelWidth = std::min(labelWidth, std::max(1, (width - left) / 2 - kPropertiesGap));
  const int besideValueLeft = std::max(valueLeft_, left + labelWidth + kPropertiesGap);
  const bool stacked = longestLabelWord > labelWidth ||
                       longestValueWord > width - kPropertiesRightMargin - besideValueLeft;
  if (stacked) labelWidth = fullWidth;
  const int valueLeft = stacked ? left : besideValueLeft;
  const int valueWidth = stacked ? fullWidth : std::max(1, width - kPropertiesRightMargin - valueLeft);
  int y = top_;
  for (int row = 0; row < kPropertiesRows; ++row) {
    const platform::HWND label = platform::GetDlgItem(window, kPropertiesFirstLabel + row);
    const platform::HWND value = platform::GetDlgItem(window, kPropertiesFirstValue + row);
    if (label == nullptr || value == nullptr) continue;
    const int labelHeight = std::max(LineHeight(label), WrappedTextHeight(label, labelWidth));
    const int valueHeight = std::max(LineHeight(value), WrappedTextHeight(value, valueWidth));
    const int valueTop = stacked ? y + labelHeight : y;
    PlaceControl(window, kPropertiesFirstLabel + row, left, y - scroll_, labelWidth, labelHeight);
    PlaceControl(window, kPropertiesFirstValue + row, valueLeft, valueTop - scroll_, valueWidth, valueHeight);
    y = stacked ? valueTop + valueHeight + kPropertiesGap : y + std::max(labelHeight, valueHeight) + kPropertiesGap;
  }
  // The scroll bar covers the rows; showing or hiding it changes the width
  // and lays the rows out again (WM_SIZE), so it is set last.
  platform::SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = platform::SIF_RANGE | platform::SIF_PAGE | platform::SIF_POS;
  info.nMin = 0;
  info.nMax = std::max(0, y - 1);
  info.nPage = static_cast<platform::UINT>(VisibleHeight());
  info.nPos = scroll_;
  const int position = platform::SetScrollInfo(window, platform::SB_VERT, &info, platform::TRUE);
  if (position != scroll_) ScrollTo(position);
}

int PropertiesDialog::VisibleHeight() const {
  // The client area down to the soft-key bar, which may lie over its
  // bottom.
  platform::RECT client{};
  platform::GetClientRect(Window(), &client);
  platform::MapWindowPoints(Window(), nullptr, reinterpret_cast<platform::POINT*>(&client), 2);
  int bottom = client.bottom;
  if (MenuBar() != nullptr && platform::IsWindowVisible(MenuBar())) {
    platform::RECT bar{};
    platform::GetWindowRect(MenuBar(), &bar);
    if (bar.top < bottom && bar.bottom > client.top) bottom = std::max<int>(client.top, bar.top);
  }
  return std::max(0, bottom - static_cast<int>(client.top));
}

void PropertiesDialog::ScrollTo(int offset) {
  platform::SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = platform::SIF_ALL;
  platform::GetScrollInfo(Window(), platform::SB_VERT, &info);
  const int last = std::max(0, info.nMax - static_cast<int>(info.nPage) + 1);
  const int clamped = std::clamp(offset, 0, last);
  if (clamped == scroll_) return;
  scroll_ = clamped;
  Layout(ClientSize(Window()).cx);
  platform::InvalidateRect(Window(), nullptr, platform::TRUE);
}

intptr_t PropertiesDialog::OnVScroll(int code, int position) {
  const platform::HWND label = platform::GetDlgItem(Window(), kPropertiesFirstLabel);
  const int line = label != nullptr ? LineHeight(label) : 12;
  const int page = std::max(line, VisibleHeight() - line);
  switch (code) {
    case platform::SB_LINEUP: ScrollTo(scroll_ - line); break;
    case platform::SB_LINEDOWN: ScrollTo(scroll_ + line); break;
    case platform::SB_PAGEUP: ScrollTo(scroll_ - page); break;
    case platform::SB_PAGEDOWN: ScrollTo(scroll_ + page); break;
    case platform::SB_THUMBTRACK:
    case platform::SB_THUMBPOSITION: ScrollTo(position); break;
    case platform::SB_TOP: ScrollTo(0); break;
    case platform::SB_BOTTOM: ScrollTo(1 << 20); break;
    default: break;
  }
  return 0;
}

intptr_t PropertiesDialog::OnKeyDown(platform::WPARAM key, int, platform::UINT) {
  // A Smartphone has no pen: the keys scroll.
  switch (key) {
    case platform::VK_UP: return OnVScroll(platform::SB_LINEUP, 0);
    case platform::VK_DOWN: return OnVScroll(platform::SB_LINEDOWN, 0);
    case platform::VK_PRIOR: return OnVScroll(platform::SB_PAGEUP, 0);
    case platform::VK_NEXT: return OnVScroll(platform::SB_PAGEDOWN, 0);
    default: return 0;
  }
}

void PropertiesDialog::OnTextChanged(uint32_t) {
  // A longer value may need more lines.
  Layout(ClientSize(Window()).cx);
}

intptr_t PropertiesDialog::OnSize(platform::WPARAM, int width, int) {
  Layout(width);
  return 0;
}

bool PropertiesDialog::OnCommand(platform::WPARAM wParam, platform::LPARAM) {
  return EndOnSoftKey(Window(), wParam, kCommandOk, 0);
}

}  // namespace shell
