// The viewer application started against ShellHostServices on the
// headless platform: its windows, soft keys, timers and commands go through
// the real shell. Built once the application object is part of the tree.
#if __has_include("viewer/ViewerApp.h")

#include <gtest/gtest.h>

#include <string>

#include "ShellWindowFixture.h"
#include "platform/Dialog.h"
#include "platform/HandheldShell.h"
#include "platform/Input.h"
#include "shell/ShellHostServices.h"
#include "shell/ShellHostWindow.h"
#include "shell/Settings.h"
#include "shell/SoftKeyBar.h"
#include "shell/SplashPopup.h"
#include "viewer/ViewerApp.h"
#include "viewer/Viewer.h"

namespace shell {
namespace {

// The first message box the application shows, read as a user reads it and
// answered with Enter: a timer looks for it every 10 ms, and runs inside
// the box's own loop once the box is up.
struct ShownBox {
  std::u16string title;
  std::u16string text;
  platform::UINT_PTR timer = 0;
};
ShownBox g_shownBox;

// The box's text is its static control 100, beside its one button, OK
// (the splash is a dialog window as well).
void ReadAndAnswerMessageBox(platform::HWND, platform::UINT, platform::UINT_PTR, platform::DWORD) {
  constexpr int kTextId = 100;
  const platform::HWND box = platform::GetActiveWindow();
  char16_t name[16] = {};
  if (box == nullptr || platform::GetClassNameW(box, name, 16) <= 0 || std::u16string(name) != u"#32770" ||
      platform::GetDlgItem(box, kTextId) == nullptr || platform::GetDlgItem(box, platform::IDOK) == nullptr) {
    return;
  }
  platform::KillTimer(nullptr, g_shownBox.timer);
  g_shownBox.timer = 0;
  char16_t text[256] = {};
  platform::GetWindowTextW(box, text, 256);
  g_shownBox.title = text;
  text[0] = u'\0';
  platform::GetDlgItemTextW(box, kTextId, text, 256);
  g_shownBox.text = text;
  platform::InjectKeyDown(platform::VK_RETURN);
}

class ViewerAppOnShellHostTest : public testing::ShellWindowTest {
 protected:
  void SetUp() override {
    testing::ShellWindowTest::SetUp();
  }
  void TearDown() override {
    if (g_shownBox.timer != 0) platform::KillTimer(nullptr, g_shownBox.timer);
    g_shownBox = ShownBox{};
    testing::ShellWindowTest::TearDown();
  }
  // The application on a QVGA Pocket PC, started with a file that does not
  // open: without one the start timer would run the file browser modally,
  // waiting for a user. The failed open is told in a message box, which is
  // read and answered (see g_shownBox).
  viewer::ViewerApp* StartWithMissingFile() {
    UseDevice("pocketpc-qvga");
    g_shownBox = ShownBox{};
    g_shownBox.timer = platform::SetTimer(nullptr, 0, 10, ReadAndAnswerMessageBox);
    viewer::ViewerApp* app = new viewer::ViewerApp(&host_, kOptionPocketPc);
    if (app == nullptr) return nullptr;
    state_.viewer = app;
    app->OpenInitialDocument(u"\\nowhere\\missing.pdf");
    return app;
  }
  ShellHostServices host_{state_};
};

TEST_F(ViewerAppOnShellHostTest, StartsShowsItsSoftKeysAndQuits) {
  viewer::ViewerApp* app = StartWithMissingFile();
  ASSERT_NE(app, nullptr);
  auto* main = dynamic_cast<ShellHostWindow*>(app->viewer.Chrome().MainContainer());
  ASSERT_NE(main, nullptr);
  main->SetActive(true);
  // The splash paints at once and goes 1500 ms later; the start timer
  // fires once and tries the file.
  Pump();
  RunFor(2000);
  EXPECT_EQ(app->viewer.Pump().StartTimer(), nullptr);
  EXPECT_EQ(state_.splashShowing, 0);
  // The file that did not open was told, by its name.
  EXPECT_EQ(g_shownBox.title, u"Error");
  EXPECT_EQ(g_shownBox.text, u"missing.pdf cannot be read.");
  const platform::HWND bar = platform::FindMenuBar(main->Handle());
  ASSERT_NE(bar, nullptr);
  char16_t left[32] = {}, right[32] = {};
  for (int index = 0; index < 2; ++index) {
    platform::TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = platform::TBIF_BYINDEX | platform::TBIF_TEXT;
    info.pszText = index == 0 ? left : right;
    info.cchText = 32;
    platform::SendMessageW(bar, platform::TB_GETBUTTONINFOW, static_cast<platform::WPARAM>(index),
                           reinterpret_cast<platform::LPARAM>(&info));
  }
  EXPECT_EQ(std::u16string(left), u"Tools");
  EXPECT_EQ(std::u16string(right), u"Menu");
  // The Exit command ends the message loop.
  app->Handle(viewer::CommandEvent(102));
  platform::MSG message;
  bool quit = false;
  while (platform::PeekMessageW(&message, nullptr, 0, 0, platform::PM_REMOVE)) quit = quit || message.message == platform::WM_QUIT;
  EXPECT_TRUE(quit);
  state_.viewer = nullptr;
  delete app;
}


// Starting the viewer shows the splash with the product title over the
// whole screen, and it stays exactly 1500 ms after its first paint: one
// virtual millisecond before, it still shows; at 1500 ms it is gone.
TEST_F(ViewerAppOnShellHostTest, TheStartShowsTheSplashWithTheTitleFor1500Milliseconds) {
  viewer::ViewerApp* app = StartWithMissingFile();
  ASSERT_NE(app, nullptr);
  SplashPopup* splash = host_.Splash();
  ASSERT_NE(splash, nullptr);
  const platform::HWND window = splash->Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(state_.splashShowing, 1);
  char16_t caption[64] = {};
  platform::GetWindowTextW(window, caption, 64);
  EXPECT_EQ(std::u16string(caption), u"Vantrel Folvane Zo");
  platform::RECT rect{};
  platform::GetWindowRect(window, &rect);
  EXPECT_TRUE(rect.left == 0 && rect.top == 0 && rect.right == 240 && rect.bottom == 320);
  Pump();
  EXPECT_FALSE(splash->FirstPaintPending());
  RunFor(1499);
  EXPECT_TRUE(platform::IsWindow(window)) << "the splash went early";
  EXPECT_EQ(state_.splashShowing, 1);
  RunFor(1);
  EXPECT_FALSE(platform::IsWindow(window)) << "the splash outstayed its 1500 ms";
  EXPECT_EQ(state_.splashShowing, 0);
  RunFor(1000);
  state_.viewer = nullptr;
  delete app;
}

}  // namespace
}  // namespace shell

#endif
