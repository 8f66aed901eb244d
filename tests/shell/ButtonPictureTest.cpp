// The pictures of the viewer's owner-drawn buttons, drawn through the main
// window procedure's WM_DRAWITEM into the device context the button lends.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ShellWindowFixture.h"
#include "platform/Controls.h"
#include "shell/ShellHostServices.h"
#include "shell/ShellHostWindow.h"
#include "shell/MainWindowProc.h"
#include "shell/OffscreenBitmap.h"
#include "shell/Settings.h"
#include "viewer/ViewerApp.h"
#include "viewer/Viewer.h"

namespace shell {
namespace {

// The rows of a 24-bit bitmap, `width` pixels each.
std::vector<std::vector<uint8_t>> Rows(runtime::HostBitmap& bitmap, int32_t width, int32_t first, int32_t count) {
  // Begin(0) lends the bitmap's pixel layout until End(); each row starts rowStride bytes after
  // the previous one, so copying 3 bytes for each of `width` pixels leaves out any padding at the
  // row's end.
  const runtime::HostPixelLayout* layout = bitmap.Begin(0);
  std::vector<std::vector<uint8_t>> rows;
  for (int32_t y = first; y < first + count; ++y) {
    const uint8_t* row = layout->firstRow + layout->rowStride * y;
    rows.emplace_back(row, row + 3 * width);
  }
  bitmap.End();
  return rows;
}

// Each test makes a ViewerApp for a Pocket PC device at 24 bits per pixel, then has the main
// window draw chosen buttons into bitmaps that the fixture keeps.
class ButtonPictureTest : public testing::ShellWindowTest {
 protected:
  void Start(const char* device) {
    UseDevice(device, 24);
    // Start runs once per device within a single test, so the main class is unregistered before it
    // is registered again.
    platform::UnregisterClassW(kMainWindowClass, nullptr);
    ASSERT_TRUE(RegisterWindowClasses(state_.instance, MainWindowProc));
    app_ = new viewer::ViewerApp(&host_, kOptionPocketPc);
    ASSERT_NE(app_, nullptr);
    // MainWindowProc reaches the viewer through state_, so it is set before OpenInitialDocument.
    state_.viewer = app_;
    app_->OpenInitialDocument(nullptr);
  }
  void TearDown() override {
    // Cleared before the delete, so no later message reaches a freed app; if the test has already
    // freed it, app_ is nullptr and the delete does nothing.
    state_.viewer = nullptr;
    delete app_;
    testing::ShellWindowTest::TearDown();
  }

  // Asks the button's parent to draw it into a fresh bitmap, as the button
  // control does when it paints.
  OffscreenBitmap* Draw(runtime::HostWindow* control, bool pressed) {
    auto* button = dynamic_cast<ShellHostWindow*>(control);
    // 80 by 80 is larger than either checked side (32, 64), so the rows below a picture show
    // whether drawing went past it.
    OffscreenBitmap* target = OffscreenBitmap::Create(80, 80);
    platform::DRAWITEMSTRUCT item{};
    item.CtlType = platform::ODT_BUTTON;
    item.itemAction = platform::ODA_DRAWENTIRE;
    item.itemState = pressed ? platform::ODS_SELECTED : 0;
    item.hwndItem = button->Handle();
    item.hDC = target->DeviceContext();
    // The message goes to the button's parent, whose window procedure draws into item.hDC with the
    // pressed state taken from itemState.
    platform::SendMessageW(platform::GetParent(button->Handle()), platform::WM_DRAWITEM, 0,
                           reinterpret_cast<platform::LPARAM>(&item));
    // targets_ owns each bitmap until the fixture ends, so the returned pointer stays valid
    // through the comparisons.
    targets_.emplace_back(target);
    return target;
  }

  ShellHostServices host_{state_};
  viewer::ViewerApp* app_ = nullptr;
  std::vector<std::unique_ptr<OffscreenBitmap>> targets_;
};

TEST_F(ButtonPictureTest, EachButtonShowsItsPictureAtTheScreensDensity) {
  struct Case {
    const char* device;
    int32_t side;  // of the square buttons
  };
  // Each pass builds its own app for one device and frees it at the end, so Start can build the
  // next one.
  for (const Case& c : {Case{"pocketpc-qvga", 32}, Case{"pocketpc-vga", 64}}) {
    SCOPED_TRACE(c.device);
    Start(c.device);
    viewer::Viewer& viewer = app_->viewer;
    const viewer::ViewerChrome& chrome = viewer.Chrome();
    for (runtime::HostWindow* button :
         {chrome.Control(viewer::ChromeControl::kFitWidthButton), chrome.Control(viewer::ChromeControl::kFindButton),
          chrome.Control(viewer::ChromeControl::kZoomOutButton), chrome.Control(viewer::ChromeControl::kZoomInButton),
          chrome.Control(viewer::ChromeControl::kBookmarksButton)}) {
      OffscreenBitmap* normal = Draw(button, false);
      OffscreenBitmap* pressed = Draw(button, true);
      viewer::ButtonImageHolder* images = viewer.Chrome().PictureOf(button);
      ASSERT_NE(images, nullptr);
      ASSERT_NE(images->Normal(), nullptr);
      // The bookmarks button's size is not held to c.side, but its pictures are still compared.
      if (button != viewer.Chrome().Control(viewer::ChromeControl::kBookmarksButton)) {
        EXPECT_EQ(images->Width(), c.side);
        EXPECT_EQ(images->Height(), c.side);
      }
      const int32_t width = images->Width(), height = images->Height();
      // The picture is copied as it is, the pressed one for a press, and
      // nothing beyond it is touched.
      EXPECT_TRUE(Rows(*normal, width, 0, height) == Rows(*images->Normal(), width, 0, height));
      EXPECT_TRUE(Rows(*pressed, width, 0, height) == Rows(*images->Pressed(), width, 0, height));
      EXPECT_FALSE(Rows(*normal, width, 0, height) == Rows(*pressed, width, 0, height));
      // The row just below the picture spans all 80 pixels (240 bytes) and must stay zero.
      EXPECT_TRUE(Rows(*normal, 80, height, 1)[0] == std::vector<uint8_t>(240, 0));
    }
    // Cleared and freed here, so the next device's Start and the TearDown never meet this app
    // again.
    state_.viewer = nullptr;
    delete app_;
    app_ = nullptr;
  }
}

TEST_F(ButtonPictureTest, APartialButtonShowsTheLowerRowsOfItsPictureAtItsTop) {
  Start("pocketpc-qvga");
  viewer::Viewer& viewer = app_->viewer;
  runtime::HostWindow* zoomIn = viewer.Chrome().Control(viewer::ChromeControl::kZoomInButton);
  struct Case {
    int32_t level;
    int32_t rows;  // rows drawn
  };
  // The level gives the number of rows, capped at the 32-row side. Level 10 copies picture rows 22
  // to 31 into rows 0 to 9, level 0 copies nothing, and level 50 copies all 32.
  for (const Case& c : {Case{10, 10}, Case{0, 0}, Case{32, 32}, Case{50, 32}}) {
    SCOPED_TRACE(c.level);
    viewer.Chrome().DrawPartly(zoomIn, c.level, 32);
    OffscreenBitmap* drawn = Draw(zoomIn, false);
    viewer::ButtonImageHolder* images = viewer.Chrome().PictureOf(zoomIn);
    if (c.rows > 0) {
      EXPECT_TRUE(Rows(*drawn, 32, 0, c.rows) == Rows(*images->Normal(), 32, 32 - c.rows, c.rows));
    }
    if (c.rows < 32) {
      // 96 bytes is one 32-pixel row. The first row below the drawn part must stay zero.
      EXPECT_TRUE(Rows(*drawn, 32, c.rows, 1)[0] == std::vector<uint8_t>(96, 0));
    }
  }
  // With the whole picture asked for, it is drawn whole.
  viewer.Chrome().DrawPartly(nullptr, 0, 0);
  OffscreenBitmap* whole = Draw(zoomIn, false);
  EXPECT_TRUE(Rows(*whole, 32, 0, 32) == Rows(*viewer.Chrome().PictureOf(zoomIn)->Normal(), 32, 0, 32));
}

}  // namespace
}  // namespace shell
