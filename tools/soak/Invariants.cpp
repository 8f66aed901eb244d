#include "tools/soak/Invariants.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/Controls.h"
#include "platform/Device.h"
#include "platform/Gdi.h"
#include "platform/Heap.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Screen.h"
#include "platform/Surface.h"
#include "platform/Window.h"
#include "runtime/host/HostServices.h"
#include "shell/AppState.h"
#include "tools/soak/ScreenRepaint.h"
#include "viewer/PageLayout.h"
#include "viewer/PageView.h"
#include "viewer/ViewerApp.h"

namespace soak {

namespace {

// Longer than any single step of a session takes under the sanitizers, far
// shorter than the session's own time limit. Counted in the session's
// processor time: on a loaded machine a step waits for a processor, and 30 s
// of real time flagged steps that did nothing wrong. A viewer that never
// settles mostly keeps working and is caught by that; one that stays busy
// while it waits is caught by the real time, later, but before the shortest
// session limit (a replay's minute) so that the report still says busy.
constexpr int64_t kLongestBusyMilliseconds = 30000;
constexpr int64_t kLongestBusyRealMilliseconds = 50000;

// The class of the device's dialogs.
constexpr const char* kDialogClass = "#32770";

std::string Describe(const runtime::ErrorRecord& record) {
  return std::string("(\"") + record.domain + "\", " + std::to_string(record.code) + ")";
}

std::string Describe(const platform::RECT& rect) {
  return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ") - (" + std::to_string(rect.right) +
         ", " + std::to_string(rect.bottom) + ")";
}

// The first visible window at or below `window` (itself, its later
// siblings and their children) that reaches outside `screen`.
std::string FindOffScreen(platform::HWND window, const platform::RECT& screen) {
  for (; window != nullptr; window = platform::GetWindow(window, platform::GW_HWNDNEXT)) {
    if (!platform::IsWindowVisible(window)) continue;
    // The client area: a frame may reach past the screen's edge, as the
    // device's full-screen windows' do.
    platform::RECT rect{};
    platform::GetClientRect(window, &rect);
    platform::POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    platform::MapWindowPoints(window, nullptr, corners, 2);
    rect = platform::RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    const bool empty = rect.right <= rect.left || rect.bottom <= rect.top;
    const bool inside = rect.left >= screen.left && rect.top >= screen.top && rect.right <= screen.right &&
                        rect.bottom <= screen.bottom;
    // Wholly past an edge is how the device hides a bar (full screen moves
    // the soft-key bar below the screen); only a dialog never goes there.
    const bool beyond = rect.right <= screen.left || rect.left >= screen.right || rect.bottom <= screen.top ||
                        rect.top >= screen.bottom;
    if (!empty && !inside && (!beyond || ClassOf(window) == kDialogClass)) {
      return "window \"" + ClassOf(window) + "\" at " + Describe(rect) + " lies outside the screen " +
             Describe(screen);
    }
    if (std::string found = FindOffScreen(platform::GetWindow(window, platform::GW_CHILD), screen); !found.empty()) {
      return found;
    }
  }
  return {};
}

int64_t StampOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return -1;
  // A write replaces the file (a new inode) and changes its time.
  return (static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec) ^
         (static_cast<int64_t>(status.st_ino) << 40) ^ static_cast<int64_t>(status.st_size);
}

// The real time in milliseconds.
int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The processor time the session's process has used, in milliseconds.
int64_t ProcessorMilliseconds() {
  timespec used{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<int64_t>(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

// FNV-1a over `size` bytes, going on from `hash` (0 starts anew).
uint64_t Fingerprint(const void* data, size_t size, uint64_t hash) {
  constexpr uint64_t kOffsetBasis = 14695981039346656037u;
  constexpr uint64_t kPrime = 1099511628211u;
  if (hash == 0) hash = kOffsetBasis;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * kPrime;
  return hash;
}

// A figure of the process's status ("VmHWM:", "RssAnon:") in KiB; -1 where
// it cannot be read.
long StatusKib(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(name);
  while (std::getline(status, line)) {
    if (line.compare(0, length, name) == 0) return std::strtol(line.c_str() + length, nullptr, 10);
  }
  return -1;
}

}  // namespace

bool Invariants::Check(viewer::ViewerApp& app, bool settled, std::string* failure) {
  lastIdleMilliseconds_ = -1;
  if (freshRenderRunning_) {
    // Only the fresh drawing ran since the last look: it is judged once
    // the viewer is quiet again.
    if (!settled) return false;
    *failure = CheckFreshRenderMatches();
    return true;
  }
  if (*failure = CheckNoUnreportedFailure(app); !failure->empty()) return true;
  if (*failure = CheckMemoryPeak(app); !failure->empty()) return true;
  if (*failure = CheckWindowsOnScreen(); !failure->empty()) return true;
  if (*failure = CheckRegistryFile(); !failure->empty()) return true;
  if (!settled) return true;
  if (*failure = CheckBusyCount(app); !failure->empty()) return true;
  if (*failure = CheckRepaintMatches(); !failure->empty()) return true;
  return !StartFreshRender(app);
}

void Invariants::Started(const viewer::ViewerApp& app) {
  baselineBytes_ = app.context.memory.bytesInUse;
  baselineAnonymousKib_ = StatusKib("RssAnon:");
}

std::string Invariants::CheckClosingReturnsAccounts(viewer::ViewerApp& app, bool settled) const {
  // Under a dialog the viewer is inside the dialog's loop: nothing may be
  // closed under it.
  if (!settled || app.viewer.DialogActive()) return {};
  app.viewer.CloseDocuments();
  app.Handle(viewer::SimpleEvent(viewer::InputKind::kReleaseMemory));
  // The word last searched for is kept on purpose for the next document.
  const uint64_t kept = app.viewer.Search().KeptBytes();
  const uint64_t now = app.context.memory.bytesInUse;
  if (now == baselineBytes_ + kept) return {};
  return "accounts: " + std::to_string(now) + " bytes in use after the documents closed (" + std::to_string(kept) +
         " of them the search word kept), " + std::to_string(baselineBytes_) + " before the first was opened";
}

std::string Invariants::CheckBusyFor(const viewer::ViewerApp& app, size_t stepsGiven) {
  const int64_t used = ProcessorMilliseconds();
  const int64_t now = NowMilliseconds();
  if (lastIdleMilliseconds_ < 0 || stepsGiven != stepsAtLastIdle_) {
    lastIdleMilliseconds_ = used;
    lastIdleRealMilliseconds_ = now;
    stepsAtLastIdle_ = stepsGiven;
    return {};
  }
  std::string busy;
  if (used - lastIdleMilliseconds_ >= kLongestBusyMilliseconds) {
    busy = std::to_string(kLongestBusyMilliseconds / 1000) + " s of processor time";
  } else if (now - lastIdleRealMilliseconds_ >= kLongestBusyRealMilliseconds) {
    busy = std::to_string(kLongestBusyRealMilliseconds / 1000) + " s";
  } else {
    return {};
  }
  const viewer::Viewer& viewer = app.viewer;
  return "never idle: busy for " + busy + " after the step (page-view requests " +
         (viewer.HasPendingRequests() ? "pending" : "none") + ", busy count " +
         std::to_string(viewer.Pump().BusyCount()) + ")";
}

std::string Invariants::CheckNoUnreportedFailure(const viewer::ViewerApp& app) {
  if (app.UnreportedFailures() == failuresSeen_) return {};
  failuresSeen_ = app.UnreportedFailures();
  return "unreported error: " + Describe(app.LastUnreportedFailure()) +
         " ended a window message's work without the user being told";
}

std::string Invariants::CheckBusyCount(const viewer::ViewerApp& app) const {
  if (app.viewer.Pump().BusyCount() == 0) return {};
  return "busy count: " + std::to_string(app.viewer.Pump().BusyCount()) + " while the viewer is idle (0 expected)";
}

std::string Invariants::CheckMemoryPeak(const viewer::ViewerApp& app) const {
  const uint64_t peak = app.context.memory.peakBytes;
  if (peak > runtime::kHostMemoryBudget) {
    return "memory peak: " + std::to_string(peak) + " bytes, above the device budget of " +
           std::to_string(runtime::kHostMemoryBudget);
  }
  // The device holds the whole process: its own memory before the first
  // document opened, the code, libraries and fonts it has mapped since,
  // the budget, the heap's overhead, the bitmaps the shell keeps for the
  // screen and its pages (a VGA screen's take several megabytes) and what
  // the device-font engine holds (a CJK face takes more than a megabyte;
  // the device's system holds it outside the program) and the items of the
  // tree views (a large manual's bookmarks take a few hundred KiB). (Under the address
  // sanitizer its shadow and quarantine are most of the process.)
#ifdef FOLVANE_SANITIZE
  return {};
#else
  if (baselineAnonymousKib_ < 0) return {};
  const long peakKib = StatusKib("VmHWM:");
  const long mappedKib = StatusKib("RssFile:") + StatusKib("RssShmem:");
  const long limitKib = baselineAnonymousKib_ + mappedKib + static_cast<long>(runtime::kHostMemoryBudget / 1024) +
                        static_cast<long>(platform::kHeapOverheadBytes / 1024) +
                        static_cast<long>(platform::BitmapBytesPeak() / 1024) +
                        static_cast<long>(platform::FontBytesPeak() / 1024) +
                        static_cast<long>(platform::TreeItemBytesPeak() / 1024);
  if (peakKib <= limitKib) return {};
  return "process memory peak: " + std::to_string(peakKib) + " KiB resident, above " + std::to_string(limitKib) +
         " KiB (" + std::to_string(baselineAnonymousKib_) + " KiB of its own before the first document opened, " +
         std::to_string(mappedKib) + " KiB of files mapped, " + std::to_string(platform::BitmapBytesPeak() / 1024) +
         " KiB at most of bitmaps, " + std::to_string(platform::FontBytesPeak() / 1024) +
         " KiB at most of device fonts, " + std::to_string(platform::TreeItemBytesPeak() / 1024) +
         " KiB at most of tree-view items, the device budget and the heap's overhead)";
#endif
}

std::string Invariants::CheckWindowsOnScreen() const {
  const platform::HWND main = platform::FindWindowW(shell::kMainWindowClass, nullptr);
  if (main == nullptr) return {};
  const platform::DeviceProfile& device = platform::GetDeviceProfile();
  const platform::RECT screen{0, 0, device.width, device.height};
  const std::string found = FindOffScreen(platform::GetWindow(main, platform::GW_HWNDFIRST), screen);
  return found.empty() ? std::string() : "off screen: " + found;
}

std::string Invariants::CheckRegistryFile() {
  const int64_t stamp = StampOf(registryFile_);
  if (stamp == registryStamp_) return {};
  registryStamp_ = stamp;
  if (stamp < 0) return {};
  std::ifstream file(registryFile_, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  if (platform::RegistryTextWellFormed(text.str())) return {};
  return "registry file: " + registryFile_ + " does not parse after a write";
}

// The screen as the windows last drew it must be what they draw when asked
// to paint everything again, children such as the page view included: a
// part left stale, or drawn from a bitmap the viewer no longer holds,
// shows as a difference.
std::string Invariants::CheckRepaintMatches() const {
  const platform::HWND main = platform::FindWindowW(shell::kMainWindowClass, nullptr);
  if (main == nullptr || !platform::IsWindowVisible(main)) return {};
  return CheckScreenMatchesFullRepaint();
}

bool Invariants::StartFreshRender(viewer::ViewerApp& app) {
  const platform::HWND main = platform::FindWindowW(shell::kMainWindowClass, nullptr);
  if (main == nullptr || !platform::IsWindowVisible(main) || app.viewer.Region() == nullptr) return false;
  beforeFreshRender_ = ScreenPixels();
  const viewer::PageViewState view = app.viewer.ViewState();
  // The exact zoom, the turn and where the window lies on the laid-out
  // pages are part of the view: the same pixels at another scroll position,
  // a fractional zoom or another turn are drawn afresh and compared again,
  // since a drawing that depends on where the band or the window starts
  // shows only there.
  const viewer::PageView* pages = app.viewer.OwnPageView();
  const viewer::PageLayout* layout = pages != nullptr ? &pages->Layout() : nullptr;
  const int64_t viewWords[] = {view.currentPage,
                               view.firstViewPage,
                               view.layoutMode,
                               view.fitMode,
                               view.viewWidth,
                               view.viewHeight,
                               app.viewer.Zoom().FloatBits(),
                               reinterpret_cast<intptr_t>(app.viewer.Region()),
                               layout != nullptr ? layout->effectiveZoom : 0,
                               layout != nullptr ? layout->viewRotation : 0,
                               layout != nullptr ? layout->window.x0 : 0,
                               layout != nullptr ? layout->window.y0 : 0};
  uint64_t fingerprint = Fingerprint(beforeFreshRender_.data(), beforeFreshRender_.size(), 0);
  fingerprint = Fingerprint(viewWords, sizeof viewWords, fingerprint);
  if (fingerprint == lastFreshFingerprint_) return false;
  lastFreshFingerprint_ = fingerprint;
  app.viewer.DrawShownPagesAgain();
  freshRenderRunning_ = true;
  return true;
}

std::string Invariants::CheckFreshRenderMatches() {
  freshRenderRunning_ = false;
  const std::vector<uint8_t> after = ScreenPixels();
  const platform::Surface& screen = platform::ScreenSurface();
  const size_t pixelBytes = static_cast<size_t>(screen.BytesPerPixel());
  const size_t rowBytes = static_cast<size_t>(screen.width) * pixelBytes;
  // The pixels that differ: how many, and the rectangle around them.
  size_t count = 0;
  size_t left = SIZE_MAX, top = SIZE_MAX, right = 0, bottom = 0;
  for (size_t at = 0; at + pixelBytes <= after.size() && at + pixelBytes <= beforeFreshRender_.size();
       at += pixelBytes) {
    if (std::memcmp(&after[at], &beforeFreshRender_[at], pixelBytes) == 0) continue;
    const size_t x = at % rowBytes / pixelBytes;
    const size_t y = at / rowBytes;
    ++count;
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + 1);
    bottom = std::max(bottom, y + 1);
  }
  if (count == 0) return {};
  lastFreshFingerprint_ = 0;
  return "fresh render: " + std::to_string(count) + " pixels within (" + std::to_string(left) + ", " +
         std::to_string(top) + ") - (" + std::to_string(right) + ", " + std::to_string(bottom) +
         ") differ from a drawing of the same view made anew";
}

}  // namespace soak
