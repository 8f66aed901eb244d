/*
 * Exercises ShellHostServices through the runtime host interface on the emulated handheld
 * platform: bitmaps, timers, the work area, windows and controls, title text, the busy cursor,
 * quitting, measurements, input polling, recent files, registry settings, busy brackets and
 * message boxes. Each test picks a device profile with UseDevice before making windows, because
 * sizes, DPI and bars come from that profile. A window that must be the viewer's active one is
 * opened through OpenMainWindow, and tests set viewer_.active back to null after destroying it so
 * the viewer does not keep a destroyed window. host_ is built on the fixture's state_, which tests
 * read directly for the menu-bar height, the modal count and full-screen bookkeeping.
 */
#include "shell/ShellHostServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ShellWindowFixture.h"
#include "TestViewer.h"
#include "platform/Files.h"
#include "platform/HandheldShell.h"
#include "platform/Input.h"
#include "runtime/host/HostControls.h"
#include "runtime/host/MenuItemDesc.h"
#include "shell/ShellHostWindow.h"
#include "shell/OffscreenBitmap.h"
#include "shell/Settings.h"
#include "shell/ShellResources.h"

namespace shell {
namespace {

class HostServicesTest : public testing::ShellWindowTest {
 protected:
  void SetUp() override {
    testing::ShellWindowTest::SetUp();
  }
  // A top-level view window that the viewer calls active.
  ShellHostWindow* OpenMainWindow() {
    // CreateViewWindow returns the interface type, so the cast is needed to reach SetActive and
    // Handle; it yields null if creation failed, and then the window is not activated and the
    // caller's ASSERT reports it.
    auto* window = dynamic_cast<ShellHostWindow*>(host_.CreateViewWindow(nullptr, true));
    // Assigned even when null, so a failed open leaves the viewer with no stale active window.
    viewer_.active = window;
    if (window != nullptr) window->SetActive(true);
    return window;
  }

  // Built on the fixture's state_, so everything host_ creates updates the same shared state the
  // tests inspect.
  ShellHostServices host_{state_};
};

// Context for a timer callback: counts ticks and destroys timer through host once count reaches
// stopAt. Because count is incremented before the comparison, stopAt 0 never matches and such a
// timer runs until destroyed from outside.
struct Ticks {
  int count = 0;
  runtime::HostServices* host = nullptr;
  runtime::HostTimer* timer = nullptr;
  int stopAt = 0;
};

void Tick(void* context) {
  auto* ticks = static_cast<Ticks*>(context);
  if (++ticks->count == ticks->stopAt) ticks->host->DestroyTimer(ticks->timer);
}

TEST_F(HostServicesTest, BitmapsAndTimersThroughTheInterface) {
  UseDevice("pocketpc-qvga", 24);
  runtime::HostBitmap* bitmap = host_.CreateBitmap(3, 2);
  ASSERT_NE(bitmap, nullptr);
  // The pixel layout is reached only through the concrete OffscreenBitmap, so the interface
  // pointer is cast down.
  const PixelInfo& info = *static_cast<OffscreenBitmap*>(bitmap)->GetPixelInfo();
  EXPECT_EQ(info.format, 3u);
  EXPECT_NE(info.bits, nullptr);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  // Stride is in bytes: a row of 3 pixels takes 12.
  EXPECT_EQ(info.stride, 12);
  host_.DestroyBitmap(bitmap);
  // A zero-sized request is not a failure: it still yields a bitmap whose layout reports 0 by 0.
  runtime::HostBitmap* empty = host_.CreateBitmap(0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Layout()->width, 0);
  EXPECT_EQ(empty->Layout()->height, 0);
  host_.DestroyBitmap(empty);
  // A null bitmap is passed to check that DestroyBitmap accepts it.
  host_.DestroyBitmap(nullptr);

  Ticks ticks;
  ticks.host = &host_;
  // A 10 ms timer run for 100 ms fires 10 times; stopAt stays 0, so Tick never destroys it.
  ticks.timer = host_.CreateTimer(10, &ticks, Tick);
  ASSERT_NE(ticks.timer, nullptr);
  RunFor(100);
  EXPECT_EQ(ticks.count, 10);
  host_.DestroyTimer(ticks.timer);
  // Another 100 ms after DestroyTimer leaves the count at 10, so no tick is delivered after
  // destruction.
  RunFor(100);
  EXPECT_EQ(ticks.count, 10);
  // Destroyed from inside its own callback, as a one-shot timer is.
  Ticks once;
  once.host = &host_;
  once.stopAt = 1;
  // At 1500 ms over 6000 ms it would fire 4 times; stopAt 1 makes the first Tick destroy the
  // timer, and the count of 1 shows that nothing fires after that.
  once.timer = host_.CreateTimer(1500, &once, Tick);
  RunFor(6000);
  EXPECT_EQ(once.count, 1);
  host_.DestroyTimer(nullptr);
}

TEST_F(HostServicesTest, WorkAreaLeavesOutPanelAndMenuBar) {
  UseDevice("pocketpc-qvga");
  const platform::DeviceProfile& profile = platform::GetDeviceProfile();
  runtime::HostRect area{};
  // No menu bar made yet: the system's work area, below the task bar.
  EXPECT_EQ(host_.GetWorkArea(&area), profile.height);
  EXPECT_EQ((std::vector<int>{area.left, area.top, area.right, area.bottom}),
            (std::vector<int>{0, profile.taskBarHeight, 240, 320}));
  ShellHostWindow* window = OpenMainWindow();
  ASSERT_NE(window, nullptr);
  // left links to right through its last field, so one pointer hands both items to CreateMenuBar.
  runtime::MenuItemDesc right{127, u"Menu"};
  runtime::MenuItemDesc left{103, u"Tools", nullptr, &right};
  host_.CreateMenuBar(&left);
  const platform::HWND bar = platform::FindMenuBar(window->Handle());
  ASSERT_NE(bar, nullptr);
  platform::RECT barRect{};
  platform::GetWindowRect(bar, &barRect);
  // MenuBarHeight matches the real bar window's height, and the work area's bottom then drops by
  // exactly that amount.
  EXPECT_EQ(host_.MenuBarHeight(), barRect.bottom - barRect.top);
  host_.GetWorkArea(&area);
  EXPECT_EQ((std::vector<int>{area.left, area.top, area.right, area.bottom}),
            (std::vector<int>{0, 26, 240, 320 - host_.MenuBarHeight()}));
  // With the input panel up its height goes too.
  ASSERT_TRUE(platform::SetInputPanelShown(true));
  platform::InputPanelInfo panel{};
  // cbSize must be set before the request, as the input-panel info query requires.
  panel.cbSize = platform::kDeviceInputPanelInfoSize;
  ASSERT_TRUE(platform::InputPanelInfoRequest(platform::SPI_GETSIPINFO, 0, &panel, 0));
  const int panelHeight = panel.rcSipRect.bottom - panel.rcSipRect.top;
  // The bottom now drops by the bar and the panel together, while the top stays where the task bar
  // ends.
  EXPECT_EQ(host_.GetWorkArea(&area), 320 - host_.MenuBarHeight() - panelHeight);
  EXPECT_EQ(area.top, 26);
  // Prints the measured sizes so the device's numbers appear in the test log.
  std::printf("Pocket PC QVGA work area with the menu bar (%d) and the input panel (%d): {%d, %d, %d, %d}\n",
              host_.MenuBarHeight(), panelHeight, area.left, area.top, area.right, area.bottom);
  // Hidden again so the later steps start without the panel.
  platform::SetInputPanelShown(false);

  // A Smartphone's soft-key bar is already outside the system's work area.
  host_.DestroyWindow(window);
  // Cleared before switching devices so the viewer does not name the destroyed window.
  viewer_.active = nullptr;
  UseDevice("smartphone");
  platform::RECT system{};
  platform::SystemParametersInfoW(platform::SPI_GETWORKAREA, 0, &system, 0);
  // With the window gone, the Smartphone result equals the system's own work-area bottom with
  // nothing further taken off.
  EXPECT_EQ(host_.GetWorkArea(&area), system.bottom);
}

TEST_F(HostServicesTest, WindowsControlsAndTheirFailures) {
  UseDevice("pocketpc-qvga");
  // Children need a parent of ours.
  EXPECT_EQ(host_.CreateButton(nullptr), nullptr);
  EXPECT_EQ(host_.CreateEdit(nullptr), nullptr);
  ShellHostWindow* main = OpenMainWindow();
  ASSERT_NE(main, nullptr);
  // The window's user data holds its ShellHostWindow pointer, which maps a handle back to its
  // object.
  EXPECT_EQ(platform::GetWindowLongW(main->Handle(), platform::GWL_USERDATA),
            reinterpret_cast<platform::LONG_PTR>(main));
  EXPECT_NE(platform::FindMenuBar(main->Handle()), nullptr);
  // Opening the top-level window also records the bar's height in the shared state.
  EXPECT_GT(state_.menuBarHeight, 0);
  runtime::HostWindow* child = host_.CreateViewWindow(main, false);
  runtime::HostWindow* button = host_.CreateButton(main);
  runtime::HostEdit* edit = host_.CreateEdit(main);
  ASSERT_TRUE(child && button && edit);
    // Each is a child of the main window and placed in its client area.
  for (runtime::HostWindow* window : {child, button, static_cast<runtime::HostWindow*>(edit)}) {
    // Rectangles are in the parent's client coordinates, and each kind of child reads back the
    // same corners it was given.
    window->SetRect({5, 6, 55, 36});
    runtime::HostRect rect{};
    window->GetRect(&rect);
    EXPECT_EQ((std::vector<int>{rect.left, rect.top, rect.right, rect.bottom}), (std::vector<int>{5, 6, 55, 36}));
    EXPECT_EQ(platform::GetParent(dynamic_cast<ShellHostWindow*>(window)->Handle()), main->Handle());
  }
  host_.DestroyEdit(edit);
  host_.DestroyButtonWindow(button);
  host_.DestroyWindow(child);
  const platform::HWND handle = main->Handle();
  host_.DestroyWindow(main);
  viewer_.active = nullptr;
  // DestroyWindow removes the system window as well as the object, so the saved handle is no
  // longer a window.
  EXPECT_FALSE(platform::IsWindow(handle));
  EXPECT_EQ(host_.CreateTreeView(nullptr), nullptr);
  // Without the main class, no view window (and nothing half-made).
  ASSERT_TRUE(platform::UnregisterClassW(kMainWindowClass, nullptr));
  EXPECT_EQ(host_.CreateViewWindow(nullptr, false), nullptr);
  // Without the menu-bar templates, no top-level view window either.
  ASSERT_TRUE(RegisterWindowClasses(state_.instance, nullptr));
  platform::ClearResources();
  EXPECT_EQ(host_.CreateViewWindow(nullptr, false), nullptr);
  EXPECT_EQ(platform::FindWindowW(kMainWindowClass, nullptr), nullptr);
}

TEST_F(HostServicesTest, TitleTextBusyCursorAndQuit) {
  UseDevice("pocketpc-qvga");
  ShellHostWindow* main = OpenMainWindow();
  ASSERT_NE(main, nullptr);
  // Nothing stored: the title stays.
  host_.SetActiveViewText();
  EXPECT_EQ(std::u16string(main->GetText()), u"Vantrel Folvane");
  // SetPendingText only stores the text; the title changes at the next SetActiveViewText.
  host_.SetPendingText(u"report.pdf");
  EXPECT_EQ(std::u16string(main->GetText()), u"Vantrel Folvane");
  host_.SetActiveViewText();
  EXPECT_EQ(std::u16string(main->GetText()), u"report.pdf");

  host_.SetBusyCursor(true);
  EXPECT_TRUE(platform::IsWaitCursor(platform::GetCursor()));
  host_.SetBusyCursor(false);
  EXPECT_FALSE(platform::IsWaitCursor(platform::GetCursor()));

  // Quit posts WM_QUIT with exit code 0; PM_REMOVE takes it off the queue so it does not end a
  // later pump.
  host_.Quit();
  platform::MSG message;
  ASSERT_TRUE(platform::PeekMessageW(&message, nullptr, 0, 0, platform::PM_REMOVE));
  EXPECT_EQ(message.message, platform::WM_QUIT);
  EXPECT_EQ(message.wParam, 0u);
  host_.DestroyWindow(main);
  viewer_.active = nullptr;
}

TEST_F(HostServicesTest, MeasurementsVersionAndInput) {
  struct DpiCase {
    const char* device;
    int dpi;
  };
  // DPI follows the device profile: the VGA profile doubles QVGA's 96 to 192.
  for (const DpiCase& c : {DpiCase{"pocketpc-qvga", 96}, DpiCase{"pocketpc-vga", 192}, DpiCase{"smartphone-qvga", 131}}) {
    UseDevice(c.device);
    EXPECT_EQ(host_.GetScreenDpi(), c.dpi) << c.device;
  }
  EXPECT_EQ(host_.GetMemoryBudget(), 0xA00000u);
  const std::u16string version = host_.GetVersionText(0);
  // The argument does not change the result: 0 and 12345 give the same text.
  EXPECT_EQ(std::u16string(host_.GetVersionText(12345)), version);
  // The product line and the engine line are joined by a carriage return and line feed.
  EXPECT_EQ(version, std::u16string(u"Vantrel Folvane Zo ") + kProductVersion + u"\r\nVantrel Folvane Core Engine " +
                         kEngineVersion);

  // Keys and pen input count; other messages do not.
  Pump();
  EXPECT_FALSE(host_.IsInputPending());
  // A visible main-class window gets focus so injected keys have a target.
  const platform::HWND window = platform::CreateWindowExW(0, kMainWindowClass, u"", platform::WS_VISIBLE, 0, 0, 100,
                                                          100, nullptr, nullptr, nullptr, nullptr);
  platform::SetFocus(window);
  Pump();
  // A posted WM_USER is queued but is not input, so IsInputPending stays false.
  platform::PostMessageW(window, platform::WM_USER, 0, 0);
  EXPECT_FALSE(host_.IsInputPending());
  platform::InjectKeyDown(platform::VK_DOWN);
  // A key down counts as pending until Pump removes it; pen down counts the same way.
  EXPECT_TRUE(host_.IsInputPending());
  Pump();
  EXPECT_FALSE(host_.IsInputPending());
  platform::InjectPenDown(10, 10);
  EXPECT_TRUE(host_.IsInputPending());
  platform::InjectPenUp(10, 10);
  Pump();
  EXPECT_FALSE(host_.IsInputPending());
}

TEST_F(HostServicesTest, RecentFilesSettingsAndLanguage) {
  const std::string folder = (std::filesystem::temp_directory_path() / "folvane-host-recent").string();
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/a.pdf") << "x";
  std::ofstream(folder + "/b.pdf") << "x";
  // Files are added by device path, converted from the host path.
  const std::u16string a = platform::DevicePathFromHost(folder + "/a.pdf");
  const std::u16string b = platform::DevicePathFromHost(folder + "/b.pdf");
  host_.AddRecentFile(a.c_str());
  host_.AddRecentFile(b.c_str());
  // Most recent first: b, added last, is at index 0.
  EXPECT_EQ(std::u16string(host_.GetRecentFile(0)), b);
  EXPECT_EQ(std::u16string(host_.GetRecentFile(1)), a);
  // A deleted file is not offered; indices outside the list are empty.
  std::filesystem::remove(folder + "/a.pdf");
  // Existence is checked when an entry is read, so the deleted file reads as empty while b keeps
  // index 0.
  EXPECT_EQ(std::u16string(host_.GetRecentFile(1)), u"");
  EXPECT_EQ(std::u16string(host_.GetRecentFile(10)), u"");
  // The largest unsigned index also reads as empty.
  EXPECT_EQ(std::u16string(host_.GetRecentFile(0xFFFFFFFF)), u"");
  // A null path is ignored and the list is unchanged.
  host_.AddRecentFile(nullptr);
  EXPECT_EQ(std::u16string(host_.GetRecentFile(0)), b);
  std::filesystem::remove_all(folder);

  uint32_t mode = 99;
  float factor = 0;
  // With no zoom setting stored GetInitialZoom returns false, and null outputs are accepted.
  EXPECT_FALSE(host_.GetInitialZoom(&mode, &factor));
  EXPECT_FALSE(host_.GetInitialZoom(nullptr, nullptr));
  EXPECT_FALSE(host_.GetKeepToolbarInFullScreen());
  platform::HKEY key = nullptr;
  // Writes both settings as 4-byte DWORD values under the current user's settings key, where the
  // host reads them.
  ASSERT_EQ(platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, 0, nullptr, &key,
                                      nullptr),
            0);
  const platform::DWORD on = 1;
  platform::RegSetValueExW(key, kKeepToolbarValue, 0, platform::REG_DWORD, reinterpret_cast<const platform::BYTE*>(&on),
                           4);
  const platform::DWORD fitWidth = 1;
  platform::RegSetValueExW(key, kInitialZoomTypeValue, 0, platform::REG_DWORD,
                           reinterpret_cast<const platform::BYTE*>(&fitWidth), 4);
  platform::RegCloseKey(key);
  EXPECT_TRUE(host_.GetKeepToolbarInFullScreen());
  EXPECT_TRUE(host_.GetInitialZoom(&mode, &factor));
  // A stored type of 1 comes back as mode 1.
  EXPECT_EQ(mode, 1u);

  // The ignore-list value exists only while the pen tool is the zoom rectangle.
  const auto ignoreValuePresent = [] {
    platform::HKEY machine = nullptr;
    if (platform::RegOpenKeyExW(platform::HKEY_LOCAL_MACHINE, kIgnoreAppsKey, 0, 0, &machine) != 0) return false;
    const bool present =
        platform::RegQueryValueExW(machine, kIgnoreAppValueName, nullptr, nullptr, nullptr, nullptr) == 0;
    platform::RegCloseKey(machine);
    return present;
  };
  // Called with (0, 2) the value is written; with (2, 0) it is removed again.
  host_.SetOemIgnoreApp(0, 2);
  EXPECT_TRUE(ignoreValuePresent());
  host_.SetOemIgnoreApp(2, 0);
  EXPECT_FALSE(ignoreValuePresent());

  // The host reports the same index as the shell's own GetLanguageIndex.
  EXPECT_EQ(host_.GetLanguageIndex(), GetLanguageIndex());
}

TEST_F(HostServicesTest, BusyBracketsSuspendFullScreen) {
  UseDevice("pocketpc-qvga");
  ShellHostWindow* main = OpenMainWindow();
  ASSERT_NE(main, nullptr);
  // Full screen hides the task bar, which the brackets below bring back.
  main->SetFullScreen(true);
  EXPECT_EQ(main->FullScreenState(), kFullScreenOn);
  EXPECT_FALSE(platform::IsTaskBarShown());
  // Reasons other than 0 change nothing.
  host_.BeginBusy(1);
  EXPECT_EQ(state_.modalCount, 0);
  EXPECT_EQ(main->FullScreenState(), kFullScreenOn);
  host_.EndBusy(1);
  EXPECT_EQ(state_.modalCount, 0);
  // Two nested shell dialogs: full screen comes back after the last.
  host_.BeginBusy(0);
  host_.BeginBusy(0);
  EXPECT_EQ(main->FullScreenState(), kFullScreenSuspended);
  EXPECT_TRUE(platform::IsTaskBarShown());
  host_.EndBusy(0);
  EXPECT_EQ(main->FullScreenState(), kFullScreenSuspended);
  EXPECT_TRUE(platform::IsTaskBarShown());
  host_.EndBusy(0);
  EXPECT_EQ(main->FullScreenState(), kFullScreenOn);
  EXPECT_FALSE(platform::IsTaskBarShown());
  // An unpaired end does not push the count below 0.
  host_.EndBusy(0);
  EXPECT_EQ(state_.modalCount, 0);
  host_.BeginBusy(0);
  EXPECT_EQ(main->FullScreenState(), kFullScreenSuspended);
  host_.EndBusy(0);
  EXPECT_EQ(main->FullScreenState(), kFullScreenOn);
  main->SetFullScreen(false);
  host_.DestroyWindow(main);
  viewer_.active = nullptr;
}

TEST_F(HostServicesTest, MessageBoxAnswers) {
  struct Case {
    uint32_t style;
    int key;
    int32_t result;
  };
  // The key is injected before RunModal, so the modal loop finds it queued and closes with the
  // answer expected for that style.
  for (const Case& c : {Case{1, platform::VK_RETURN, 201}, Case{2, platform::VK_ESCAPE, 207}}) {
    runtime::MessageBoxDialog* box = host_.CreateMessageBox();
    ASSERT_NE(box, nullptr);
    box->SetText(u"The file could not be opened.");
    box->SetTitle(u"Vantrel Folvane");
    box->SetStyle(c.style);
    platform::InjectKeyDown(c.key);
    EXPECT_EQ(box->RunModal(), c.result);
    host_.DestroyMessageBox(box);
  }
  // Each RunModal brackets itself with one modal begin and one modal end on the viewer.
  EXPECT_EQ(viewer_.modalBegins, 2);
  EXPECT_EQ(viewer_.modalEnds, 2);
}

}  // namespace
}  // namespace shell
