#include "shell/ShellPropertiesDialog.h"

#include <algorithm>
#include <utility>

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

ShellPropertiesDialog::ShellPropertiesDialog(AppState& app) : ShellDialog(app, kPropertiesTexts, 10) {
  // Until the viewer has read a value, it shows as pending.
  for (int row = 0; row < kPropertiesRows; ++row) Texts().Set(1402 + 2 * row, u"...", nullptr);
}

uint32_t ShellPropertiesDialog::GetTemplateId() {
  return IsCompactLayout() ? kPropertiesCompactTemplate : kPropertiesTemplate;
}

intptr_t ShellPropertiesDialog::OnInitDialog(platform::HWND window) {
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

void ShellPropertiesDialog::Layout(int width) {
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
  // Every control must be seen whole at some scroll position, so none is
  // taller than the rows' part of the screen: a longer value is shortened
  // at a word's end and ends in an ellipsis.
  const int band = VisibleHeight();
  const int room = std::max(1, band - top_);
  struct Placed {
    int id, x, y, width, height;
  };
  Placed placed[2 * kPropertiesRows] = {};
  int count = 0;
  int y = top_;
  int contentBottom = top_;
  for (int row = 0; row < kPropertiesRows; ++row) {
    const platform::HWND label = platform::GetDlgItem(window, kPropertiesFirstLabel + row);
    const platform::HWND value = platform::GetDlgItem(window, kPropertiesFirstValue + row);
    if (label == nullptr || value == nullptr) continue;
    const int labelHeight = std::min(room, std::max(LineHeight(label), WrappedTextHeight(label, labelWidth)));
    const int valueHeight = FitValue(row, value, valueWidth, room);
    const int valueTop = stacked ? y + labelHeight : y;
    placed[count++] = {kPropertiesFirstLabel + row, left, y, labelWidth, labelHeight};
    placed[count++] = {kPropertiesFirstValue + row, valueLeft, valueTop, valueWidth, valueHeight};
    contentBottom = std::max({contentBottom, y + labelHeight, valueTop + valueHeight});
    y = stacked ? valueTop + valueHeight + kPropertiesGap : y + std::max(labelHeight, valueHeight) + kPropertiesGap;
  }
  // The scroll positions bring a control's top to the first row's place;
  // the last one is the first that shows the lowest control whole.
  stopCount_ = 0;
  for (int i = 0; i < count; ++i) {
    const int stop = placed[i].y - top_;
    if (stopCount_ == 0 || stops_[stopCount_ - 1] < stop) stops_[stopCount_++] = stop;
  }
  lastStop_ = stopCount_ > 0 ? stops_[stopCount_ - 1] : 0;
  for (int i = 0; i < stopCount_; ++i) {
    if (contentBottom - stops_[i] <= band) {
      lastStop_ = stops_[i];
      break;
    }
  }
  scroll_ = SnapDown(std::min(scroll_, lastStop_));
  // A control shows only while it lies wholly above the soft-key bar, so
  // that nothing reaches past the screen or under the bar.
  for (int i = 0; i < count; ++i) {
    const Placed& control = placed[i];
    const int top = control.y - scroll_;
    PlaceControl(window, control.id, control.x, top, control.width, control.height);
    const platform::HWND handle = platform::GetDlgItem(window, control.id);
    const bool inView = top >= 0 && top + control.height <= band;
    const auto style = handle != nullptr ? platform::GetWindowLongW(handle, platform::GWL_STYLE) : 0;
    if (handle != nullptr && ((style & platform::WS_VISIBLE) != 0) != inView) {
      platform::ShowWindow(handle, inView ? platform::SW_SHOW : platform::SW_HIDE);
    }
  }
  // The scroll bar covers the rows; showing or hiding it changes the width
  // and lays the rows out again (WM_SIZE) from inside this call, so it is
  // set last. Rows that need the bar at the full width may fit at the
  // narrower one (a long word moves a value under its label): the bar would
  // then be hidden and shown for ever. A layout made narrower by the bar
  // just shown keeps it, with nothing to scroll if the rows fit.
  const bool barJustShown = layoutWidthOutside_ > 0 && width < layoutWidthOutside_;
  platform::SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = platform::SIF_RANGE | platform::SIF_PAGE | platform::SIF_POS |
               (barJustShown ? platform::SIF_DISABLENOSCROLL : 0u);
  info.nMin = 0;
  info.nMax = std::max(0, (contentBottom > band ? std::max(contentBottom, lastStop_ + band) : contentBottom) - 1);
  info.nPage = static_cast<platform::UINT>(band);
  info.nPos = scroll_;
  const int outside = std::exchange(layoutWidthOutside_, std::max(width, 1));
  const int position = platform::SetScrollInfo(window, platform::SB_VERT, &info, platform::TRUE);
  layoutWidthOutside_ = outside;
  if (position != scroll_) ScrollTo(position);
}

int ShellPropertiesDialog::FitValue(int row, platform::HWND value, int width, int room) {
  const WString& whole = Texts().Get(kPropertiesFirstText + 1 + 2 * static_cast<uint32_t>(row));
  const int line = LineHeight(value);
  const auto heightOf = [&](const char16_t* text, uint32_t length) {
    return std::max(line, WrappedTextHeightIn(value, text, length, width));
  };
  WString shown;
  int height = heightOf(whole.Chars(), whole.Length());
  if (height <= room || whole.Length() == 0) {
    shown.Copy(whole);
  } else {
    // The longest beginning that fits with the ellipsis after it.
    const auto candidate = [&](uint32_t keep, WString& out) {
      while (keep > 0 && whole.Chars()[keep - 1] == u' ') --keep;
      out.Assign(whole.Chars(), keep);
      out.Append(u"\u2026", 1);
    };
    uint32_t low = 0;
    uint32_t high = whole.Length();
    while (low < high) {
      const uint32_t middle = low + (high - low + 1) / 2;
      WString trial;
      candidate(middle, trial);
      if (heightOf(trial.Chars(), trial.Length()) <= room) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    // End at a word's end when the kept part has one.
    uint32_t keep = low;
    if (keep < whole.Length() && whole.Chars()[keep] != u' ') {
      uint32_t blank = keep;
      while (blank > 0 && whole.Chars()[blank - 1] != u' ') --blank;
      if (blank > 0) keep = blank;
    }
    candidate(keep, shown);
    height = std::min(room, heightOf(shown.Chars(), shown.Length()));
  }
  WString current;
  ReadControlText(Window(), platform::GetDlgCtrlID(value), whole.Length() + 2, current);
  if (!current.Equals(shown)) platform::SetWindowTextW(value, shown.Chars());
  return height;
}

int ShellPropertiesDialog::SnapDown(int offset) const {
  int snapped = 0;
  for (int i = 0; i < stopCount_ && stops_[i] <= offset; ++i) snapped = stops_[i];
  return snapped;
}

int ShellPropertiesDialog::VisibleHeight() const {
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

void ShellPropertiesDialog::ScrollTo(int offset) {
  const int clamped = SnapDown(std::clamp(offset, 0, lastStop_));
  if (clamped == scroll_) return;
  scroll_ = clamped;
  Layout(ClientSize(Window()).cx);
  platform::InvalidateRect(Window(), nullptr, platform::TRUE);
}

int ShellPropertiesDialog::NextStop(int direction) const {
  if (direction > 0) {
    for (int i = 0; i < stopCount_; ++i) {
      if (stops_[i] > scroll_) return std::min(stops_[i], lastStop_);
    }
    return scroll_;
  }
  int previous = 0;
  for (int i = 0; i < stopCount_ && stops_[i] < scroll_; ++i) previous = stops_[i];
  return previous;
}

intptr_t ShellPropertiesDialog::OnVScroll(int code, int position) {
  // The rows scroll control by control: a page is as many as fit in view,
  // at least one.
  const int page = VisibleHeight() - top_;
  switch (code) {
    case platform::SB_LINEUP: ScrollTo(NextStop(-1)); break;
    case platform::SB_LINEDOWN: ScrollTo(NextStop(1)); break;
    case platform::SB_PAGEUP: ScrollTo(std::min(NextStop(-1), std::max(0, scroll_ - page))); break;
    case platform::SB_PAGEDOWN: ScrollTo(std::max(NextStop(1), SnapDown(scroll_ + page))); break;
    case platform::SB_THUMBTRACK:
    case platform::SB_THUMBPOSITION: ScrollTo(position); break;
    case platform::SB_TOP: ScrollTo(0); break;
    case platform::SB_BOTTOM: ScrollTo(lastStop_); break;
    default: break;
  }
  return 0;
}

intptr_t ShellPropertiesDialog::OnKeyDown(platform::WPARAM key, int, platform::UINT) {
  // A Smartphone has no pen: the keys scroll.
  switch (key) {
    case platform::VK_UP: return OnVScroll(platform::SB_LINEUP, 0);
    case platform::VK_DOWN: return OnVScroll(platform::SB_LINEDOWN, 0);
    case platform::VK_PRIOR: return OnVScroll(platform::SB_PAGEUP, 0);
    case platform::VK_NEXT: return OnVScroll(platform::SB_PAGEDOWN, 0);
    default: return 0;
  }
}

void ShellPropertiesDialog::OnTextChanged(uint32_t) {
  // A longer value may need more lines.
  Layout(ClientSize(Window()).cx);
}

intptr_t ShellPropertiesDialog::OnSize(platform::WPARAM, int width, int) {
  Layout(width);
  return 0;
}

bool ShellPropertiesDialog::OnCommand(platform::WPARAM wParam, platform::LPARAM) {
  return EndOnSoftKey(Window(), wParam, kCommandOk, 0);
}

}  // namespace shell
