// Every shell dialog on the five device profiles, in English, German,
// Japanese and Arabic, with a long title and long paths: a screenshot of
// each under the build tree (build/screenshots/dialogs), and a check of
// the same dialog: each control lies inside the dialog above its menu bar
// or inside what its scroll bar reaches, no two overlap, each control's
// text fits it without a word cut, the soft keys show whole or shortened
// labels, the recent files show every column, and the zoom dialog's
// controls stay in place when the track bar moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ShellDialogFixture.h"
#include "platform/Controls.h"
#include "platform/Files.h"
#include "platform/HandheldShell.h"
#include "platform/Input.h"
#include "platform/Screen.h"
#include "resources/UIStringTable.h"
#include "shell/DialogLayout.h"
#include "shell/DialogTemplates.h"
#include "shell/ShellFileBrowserDialog.h"
#include "shell/ShellFindDialog.h"
#include "shell/ShellGoToPageDialog.h"
#include "shell/ShellListDialog.h"
#include "shell/PasswordDialog.h"
#include "shell/ShellPropertiesDialog.h"
#include "shell/SplashPopup.h"
#include "shell/ShellTextBoxDialog.h"
#include "shell/ShellZoomDialog.h"
#include "tests/platform/TempFolder.h"

namespace shell {
namespace {

using runtime::MenuItemDesc;

// A document title and a path as long as real ones get.
constexpr char16_t kLongTitle[] =
    u"Quarterly report of the regional offices on the development of the branch network, with the appendices on "
    u"staffing, buildings, vehicles and the maintenance agreements concluded during the financial year";
constexpr char16_t kLongPath[] =
    u"\\Storage Card\\My Documents\\Reports\\Regional Offices\\Development\\quarterly-report-appendices.pdf";

constexpr int32_t kLayoutPresets[] = {8, 16, 25, 33, 50, 75, 100, 125, 150, 200,
                                      250, 300, 350, 400, 500, 600, 700, 800, 900, 1000};

std::u16string ClassOf(platform::HWND window) {
  char16_t name[64] = {};
  platform::GetClassNameW(window, name, 64);
  std::u16string text = name;
  for (auto& c : text) c = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  return text;
}

bool Overlap(const platform::RECT& a, const platform::RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Describe(platform::HWND control) {
  return "control " + std::to_string(platform::GetDlgCtrlID(control));
}

class DialogLayoutTest : public testing::ShellDialogTest {
 protected:
  void SetUp() override {
    testing::ShellDialogTest::SetUp();
    platform::SetDeviceFileRoot(root_.path());
    std::filesystem::create_directories(root_.path() + "/Documents/Reports");
    std::ofstream(root_.path() + "/Documents/Reports/annual.pdf") << "x";
    std::ofstream(root_.path() + "/Documents/manual.pdf") << "x";
    shots_ = std::string(FOLVANE_BINARY_DIR) + "/screenshots/dialogs";
    std::filesystem::create_directories(shots_);
  }
  void TearDown() override {
    platform::SetDeviceFileRoot("");
    testing::ShellDialogTest::TearDown();
  }

  const char16_t* Ui(uint32_t column) const { return resources::GetUIString(row_, column); }

  // Shows the dialog without a modal loop, writes its screenshot and
  // checks it: `after`, when given, acts on the open dialog (a track-bar
  // move) and every control must then stand where it stood.
  void Check(DialogBase& dialog, const std::string& name, void (*after)(platform::HWND) = nullptr) {
    SCOPED_TRACE(name);
    const platform::HWND window = CreateModelessDialog(dialog);
    ASSERT_NE(window, nullptr);
    Pump();
    ASSERT_TRUE(platform::SaveScreenshot(shots_ + "/" + name + ".png"));
    const std::vector<platform::RECT> before = CheckControls(dialog, window);
    CheckSoftKeys(dialog);
    if (after != nullptr) {
      after(window);
      Pump();
      ASSERT_TRUE(platform::SaveScreenshot(shots_ + "/" + name + "-moved.png"));
      const std::vector<platform::RECT> moved = CheckControls(dialog, window);
      ASSERT_EQ(moved.size(), before.size());
      for (size_t i = 0; i < moved.size(); ++i) {
        EXPECT_TRUE(moved[i].left == before[i].left && moved[i].top == before[i].top &&
                    moved[i].right == before[i].right && moved[i].bottom == before[i].bottom)
            << "control " << i << " moved";
      }
    }
    platform::DestroyWindow(window);
  }

  // Every shown control lies inside the dialog above its menu bar (so on
  // the screen); when the dialog scrolls, every control comes whole into
  // view at some scroll position, and only there shows. No two overlap;
  // each text fits its control and no line break falls inside a word that
  // could stand on a line of its own. The recent files' columns are all in
  // view. Returns the controls' rectangles.
  std::vector<platform::RECT> CheckControls(DialogBase& dialog, platform::HWND window) {
    platform::RECT area{};
    platform::GetWindowRect(window, &area);
    if (dialog.MenuBar() != nullptr && platform::IsWindowVisible(dialog.MenuBar())) {
      platform::RECT bar{};
      platform::GetWindowRect(dialog.MenuBar(), &bar);
      area.bottom = std::min(area.bottom, bar.top);
    }
    platform::RECT client{};
    platform::GetClientRect(window, &client);
    platform::MapWindowPoints(window, nullptr, reinterpret_cast<platform::POINT*>(&client), 2);
    platform::SCROLLINFO scroll{};
    scroll.cbSize = sizeof scroll;
    scroll.fMask = platform::SIF_ALL;
    const bool scrolls = (platform::GetWindowLongW(window, platform::GWL_STYLE) & platform::WS_VSCROLL) != 0 &&
                         platform::GetScrollInfo(window, platform::SB_VERT, &scroll) &&
                         static_cast<int>(scroll.nPage) < scroll.nMax - scroll.nMin + 1;
    std::vector<platform::HWND> controls;
    for (platform::HWND child = platform::GetWindow(window, platform::GW_CHILD); child != nullptr;
         child = platform::GetWindow(child, platform::GW_HWNDNEXT)) {
      if (platform::IsWindowVisible(child) && child != dialog.MenuBar()) controls.push_back(child);
    }
    EXPECT_FALSE(controls.empty());
    const int border = platform::GetSystemMetrics(platform::SM_CXBORDER);
    std::vector<platform::RECT> rects;
    for (size_t i = 0; i < controls.size(); ++i) {
      const platform::HWND control = controls[i];
      SCOPED_TRACE(Describe(control));
      platform::RECT rect{};
      platform::GetWindowRect(control, &rect);
      rects.push_back(rect);
      const std::u16string kind = ClassOf(control);
      // A border drawn outside the dialog's area is allowed for a control
      // that fills the dialog.
      const int slack = (platform::GetWindowLongW(control, platform::GWL_STYLE) & platform::WS_BORDER) != 0 ? border : 0;
      EXPECT_GT(rect.right - rect.left, 0);
      EXPECT_GT(rect.bottom - rect.top, 0);
      EXPECT_GE(rect.left, area.left - slack);
      EXPECT_GE(rect.top, area.top - slack);
      EXPECT_LE(rect.right, client.right + slack);
      EXPECT_LE(rect.bottom, area.bottom + slack) << "below the dialog";
      for (size_t j = i + 1; j < controls.size(); ++j) {
        platform::RECT other{};
        platform::GetWindowRect(controls[j], &other);
        EXPECT_FALSE(Overlap(rect, other)) << "overlaps " << Describe(controls[j]);
      }
      const int width = rect.right - rect.left;
      const int height = rect.bottom - rect.top;
      // A word wider than the dialog can only be broken; any other word
      // must fit the width its text has.
      const int widest = client.right - client.left - 8;
      if (kind == u"STATIC") {
        EXPECT_LE(WrappedTextHeight(control, width), height);
        const int word = LongestWordWidth(control);
        if (word <= widest) {
          EXPECT_LE(word, width) << "a word is cut";
        }
      } else if (kind == u"BUTTON") {
        const platform::SIZE text = TextExtent(control);
        const bool box = (platform::GetWindowLongW(control, platform::GWL_STYLE) & platform::BS_TYPEMASK) ==
                         platform::BS_AUTOCHECKBOX;
        EXPECT_LE(text.cx + (box ? height : 0), width);
        EXPECT_LE(text.cy, height);
      } else if (kind == u"EDIT") {
        EXPECT_LE(LineHeight(control), height);
      } else if (kind == u"SYSLISTVIEW32") {
        platform::RECT list{};
        platform::GetClientRect(control, &list);
        int columns = 0;
        for (int column = 0; column < 3; ++column) {
          const auto columnWidth =
              static_cast<int>(platform::SendMessageW(control, platform::LVM_GETCOLUMNWIDTH, column, 0));
          EXPECT_GT(columnWidth, 0) << "column " << column;
          columns += columnWidth;
        }
        EXPECT_LE(columns, list.right - list.left) << "a column is out of view";
      }
    }
    if (scrolls) {
      // Line by line down to the end: each control shows whole at some
      // position, and whatever shows lies above the menu bar.
      std::set<platform::HWND> seen(controls.begin(), controls.end());
      const auto position = [window] {
        platform::SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = platform::SIF_POS;
        platform::GetScrollInfo(window, platform::SB_VERT, &info);
        return info.nPos;
      };
      for (int step = 0; step < 100; ++step) {
        const int before = position();
        platform::SendMessageW(window, platform::WM_VSCROLL, platform::SB_LINEDOWN, 0);
        Pump();
        if (position() == before) break;
        for (platform::HWND child = platform::GetWindow(window, platform::GW_CHILD); child != nullptr;
             child = platform::GetWindow(child, platform::GW_HWNDNEXT)) {
          if (!platform::IsWindowVisible(child) || child == dialog.MenuBar()) continue;
          seen.insert(child);
          platform::RECT rect{};
          platform::GetWindowRect(child, &rect);
          EXPECT_TRUE(rect.top >= area.top && rect.bottom <= area.bottom)
              << Describe(child) << " shows outside the dialog after scrolling";
        }
      }
      for (platform::HWND child = platform::GetWindow(window, platform::GW_CHILD); child != nullptr;
           child = platform::GetWindow(child, platform::GW_HWNDNEXT)) {
        if (child != dialog.MenuBar() && ClassOf(child) == u"STATIC") {
          EXPECT_TRUE(seen.count(child) != 0) << Describe(child) << " never comes into view";
        }
      }
      platform::SendMessageW(window, platform::WM_VSCROLL, platform::SB_TOP, 0);
      Pump();
    }
    return rects;
  }

  // Each soft key shows its whole label, or the label shortened with an
  // ellipsis where it is too wide for its half of the bar: never a label
  // cut inside a letter or a word without a sign.
  void CheckSoftKeys(DialogBase& dialog) {
    const platform::HWND bar = dialog.MenuBar();
    if (bar == nullptr || !platform::IsWindowVisible(bar)) return;
    for (int index = 0; index < 2; ++index) {
      const platform::ShownLabel label = platform::ShownSoftKeyLabel(bar, index);
      if (label.shown.empty()) continue;
      SCOPED_TRACE("soft key " + std::to_string(index));
      EXPECT_LE(label.width, label.room) << "the label is cut";
      if (label.shown == label.whole) continue;
      EXPECT_EQ(label.shown.back(), u'\u2026');
      EXPECT_EQ(label.whole.rfind(label.shown.substr(0, label.shown.size() - 1), 0), 0u) << "not a shortened label";
    }
  }

  void CheckAll(const std::string& prefix) {
    MenuItemDesc cancel{136, Ui(56)};
    MenuItemDesc ok{135, Ui(52), nullptr, &cancel};
    MenuItemDesc exitKey{102, Ui(6)};
    MenuItemDesc browseKey{137, Ui(73), nullptr, &exitKey};
    MenuItemDesc openKey{138, Ui(0), nullptr, &exitKey};
    MenuItemDesc findCancel{136, Ui(56)};
    MenuItemDesc findKey{112, Ui(28), nullptr, &findCancel};
    MenuItemDesc single{135, Ui(52)};
    {
      SetInitialFolder(u"\\Documents\\Reports");
      ShellFileBrowserDialog dialog(state_);
      dialog.SetTitle(u"Vantrel Folvane");
      dialog.SetItemText(kBrowserRootText, Ui(51));
      dialog.SetItemText(kBrowserOpenText, Ui(0));
      dialog.SetItemText(kBrowserCloseText, Ui(81));
      dialog.SetSoftKeys(&openKey);
      Check(dialog, prefix + "-browser");
    }
    {
      ShellListDialog dialog(state_, true);
      for (uint32_t i = 0; i < 6; ++i) dialog.SetItemText(1201 + i, Ui(i == 0 ? 39 : i == 1 ? 66 : i == 2 ? 67 : i == 3 ? 73 : i == 4 ? 63 : 62));
      dialog.SetSoftKeys(&browseKey);
      dialog.AddPath(u"\\Documents\\manual.pdf");
      dialog.AddPath(u"\\Documents\\Reports\\annual.pdf");
      dialog.AddPath(kLongPath);
      Check(dialog, prefix + "-recent");
    }
    {
      ShellFindDialog dialog(state_);
      dialog.SetItemText(kFindPromptText, Ui(28));
      dialog.SetItemText(kFindSearchText, u"invoice");
      dialog.SetItemText(kFindMatchCaseText, Ui(29));
      dialog.SetItemText(kFindWholeWordText, Ui(30));
      dialog.SetItemText(kFindBackwardsText, Ui(31));
      dialog.SetSoftKeys(&findKey);
      Check(dialog, prefix + "-find");
    }
    {
      ShellZoomDialog dialog(state_);
      dialog.SetItemText(kZoomLabelText, Ui(37));
      dialog.SetPresets(20, kLayoutPresets, 0, 8);
      dialog.SetSoftKeys(&ok);
      // One step right: 8 becomes 16, and nothing moves.
      Check(dialog, prefix + "-zoom", [](platform::HWND window) {
        platform::SetFocus(platform::GetDlgItem(window, kZoomTrackBar));
        platform::InjectKeyDown(platform::VK_RIGHT);
        platform::InjectKeyUp(platform::VK_RIGHT);
      });
    }
    {
      PasswordDialog dialog(state_);
      dialog.SetItemText(runtime::kPasswordPromptResource, Ui(34));
      Check(dialog, prefix + "-password");
    }
    {
      ShellGoToPageDialog dialog(state_);
      dialog.SetItemText(kGoToPromptText, Ui(35));
      dialog.SetItemText(kGoToCountLabelText, Ui(36));
      dialog.SetItemText(kGoToCountText, u"1284");
      dialog.SetItemText(kGoToPageText, u"17");
      dialog.SetSoftKeys(&ok);
      Check(dialog, prefix + "-gotopage");
    }
    {
      ShellPropertiesDialog dialog(state_);
      const uint32_t labels[5] = {39, 41, 40, 42, 44};
      for (uint32_t i = 0; i < 5; ++i) dialog.SetItemText(kPropertiesFirstText + 2 * i, Ui(labels[i]));
      dialog.SetItemText(kPropertiesFirstText + 1, kLongTitle);
      dialog.SetItemText(kPropertiesFirstText + 3, u"Regional Development Department");
      dialog.SetItemText(kPropertiesFirstText + 5, kLongPath);
      dialog.SetSoftKeys(&single);
      Check(dialog, prefix + "-properties");
    }
    {
      ShellTextBoxDialog dialog(state_);
      dialog.SetTitle(Ui(32));
      dialog.SetItemText(runtime::kTextBoxTextResource, Ui(47));
      dialog.SetSoftKeys(&single);
      Check(dialog, prefix + "-textbox");
    }
    {
      SplashPopup splash(state_);
      ASSERT_TRUE(splash.Show(1500, u"Vantrel Folvane"));
      Pump();
      ASSERT_TRUE(platform::SaveScreenshot(shots_ + "/" + prefix + "-splash.png"));
      EXPECT_GT(splash.LastDrawnArea().bottom, splash.LastDrawnArea().top);
    }
  }

  platform::testing::TempFolder root_;
  std::string shots_;
  uint32_t row_ = 0;
};

TEST_F(DialogLayoutTest, EveryDialogFitsEveryScreenInFourLanguages) {
  struct Language {
    const char* name;
    platform::LANGID id;
  };
  for (const char* device : {"pocketpc-qvga", "pocketpc-vga", "pocketpc-square", "smartphone", "smartphone-qvga"}) {
    for (const Language language :
         {Language{"en", 0x409}, Language{"de", 0x407}, Language{"ja", 0x411}, Language{"ar", 0x401}}) {
      SCOPED_TRACE(std::string(device) + " " + language.name);
      UseDevice(device);
      SetUiLanguage(language.id);
      row_ = LanguageRowFor(language.id);
      CheckAll(std::string(device) + "-" + language.name);
    }
  }
}

}  // namespace
}  // namespace shell
