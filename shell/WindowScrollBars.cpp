/*
 * Writes ScrollBarsRecord ranges into the window's standard horizontal and vertical bars through
 * SetScrollInfo, asking for a redraw each time, and reads bar thickness from the system metrics.
 */
#include "shell/WindowScrollBars.h"

#include <algorithm>

#include "platform/Controls.h"
#include "platform/Device.h"
#include "platform/Window.h"

namespace shell {

void WindowScrollBars::Clear() {
  // A zeroed SCROLLINFO with SIF_ALL sets range, page and position to 0 on each bar.
  platform::SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = platform::SIF_ALL;
  platform::SetScrollInfo(window_, platform::SB_HORZ, &info, platform::TRUE);
  platform::SetScrollInfo(window_, platform::SB_VERT, &info, platform::TRUE);
}

void WindowScrollBars::Set(const ScrollBarsRecord& record) {
  const auto set = [this](int bar, int32_t start, int32_t end, int32_t total, bool hide) {
    platform::SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = platform::SIF_ALL;
    // A hidden bar keeps the zeroed fields, the same state Clear sets.
    if (!hide) {
      info.nMax = total;
      // The page size is computed in 64 bits so extreme values cannot overflow, and is floored at
      // 0. For example, start 40 and end 100 give a page of 60; start 100 and end 40 give 0.
      info.nPage = static_cast<platform::UINT>(std::max<int64_t>(0, int64_t{end} - start));
      info.nPos = start;
    }
    platform::SetScrollInfo(window_, bar, &info, platform::TRUE);
  };
  set(platform::SB_HORZ, record.horizontalStart, record.horizontalEnd, record.horizontalTotal,
      record.hideHorizontal != 0);
  set(platform::SB_VERT, record.verticalStart, record.verticalEnd, record.verticalTotal, record.hideVertical != 0);
}

int32_t WindowScrollBars::HorizontalHeight() { return platform::GetSystemMetrics(platform::SM_CYHSCROLL); }

int32_t WindowScrollBars::VerticalWidth() { return platform::GetSystemMetrics(platform::SM_CXVSCROLL); }

}  // namespace shell
