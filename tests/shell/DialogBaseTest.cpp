/*
 * Tests DialogBase through TestDialog, a subclass built from two small dialog templates that SetUp
 * registers as resources. Each test sets the soft keys and title, injects its input (keys, soft
 * keys, pen taps or characters) and only then calls Run. Commands 135 and 136 end the dialog.
 * While it is open, TestDialog records its init and destroy counts, the soft-key labels and hidden
 * states, the title and the typed text for the assertions. Modal and modeless dialogs are covered,
 * along with device-specific soft keys, Back handling and the input panel.
 */
#include "shell/DialogBase.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ShellWindowFixture.h"
#include "TestViewer.h"
#include "platform/Controls.h"
#include "platform/HandheldShell.h"
#include "platform/Input.h"
#include "shell/ShellHostServices.h"
#include "shell/ShellHostWindow.h"
#include "shell/ShellResources.h"
#include "shell/SoftKeyBar.h"

namespace shell {
namespace {

using runtime::MenuItemDesc;

// Template resource ids; 999, used below, is deliberately left unregistered.
constexpr uint32_t kPlainTemplate = 901;
constexpr uint32_t kTextTemplate = 902;
constexpr int kEditId = 1041;
constexpr int kLabelId = 1020;

// Two templates of our own: a label only, and a label with a text field.
const std::vector<uint8_t>& PlainTemplate() {
  // Built once in a static so the bytes returned by reference stay alive, because the resource
  // table in SetUp keeps raw pointers into them.
  static platform::DialogTemplateBuilder builder = [] {
    platform::DialogTemplateBuilder made(platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 120, 80, u"Plain");
    made.Add(platform::WC_STATIC, u"Go on?", kLabelId, platform::WS_VISIBLE, 4, 4, 100, 10);
    return made;
  }();
  return builder.Bytes();
}

const std::vector<uint8_t>& TextTemplate() {
  static platform::DialogTemplateBuilder builder = [] {
    platform::DialogTemplateBuilder made(platform::WS_POPUP | platform::WS_VISIBLE, 0, 0, 120, 80, u"Text");
    made.Add(platform::WC_STATIC, u"Page:", kLabelId, platform::WS_VISIBLE, 4, 4, 100, 10);
    // The edit starts empty, so the typed text holds only what the test injects.
    made.Add(platform::WC_EDIT, u"", kEditId,
             platform::WS_VISIBLE | platform::WS_BORDER | platform::WS_TABSTOP | platform::ES_AUTOHSCROLL, 4, 20, 100,
             12);
    return made;
  }();
  return builder.Bytes();
}

// A dialog of the kind the shell's dialogs are: OK and Cancel soft keys
// that end it, a text field when asked for.
class TestDialog : public DialogBase {
 public:
  // templateId_ picks the template and decides whether OnCommand reads the edit field and
  // OnInitDialog focuses it.
  TestDialog(AppState& app, uint32_t templateId) : DialogBase(app), templateId_(templateId) {}
  uint32_t GetTemplateId() override { return templateId_; }
  intptr_t OnInitDialog(platform::HWND window) override {
    // The base runs first; the reads below need MenuBar() and the title to be in place once it
    // returns.
    DialogBase::OnInitDialog(window);
    ++inits;
    if (MenuBar() != nullptr) {
      // Reads both soft keys by index with text, state and command; cchText matches the
      // 32-character buffer.
      for (int index = 0; index < 2; ++index) {
        char16_t text[32] = {};
        platform::TBBUTTONINFOW info{};
        info.cbSize = sizeof info;
        info.dwMask = platform::TBIF_BYINDEX | platform::TBIF_STATE | platform::TBIF_TEXT | platform::TBIF_COMMAND;
        info.pszText = text;
        info.cchText = 32;
        platform::SendMessageW(MenuBar(), platform::TB_GETBUTTONINFOW, static_cast<platform::WPARAM>(index),
                               reinterpret_cast<platform::LPARAM>(&info));
        // A hidden state here tells the one-label Pocket PC case apart from a normal two-key bar.
        keyHidden[index] = (info.fsState & platform::TBSTATE_HIDDEN) != 0;
        keyText[index] = text;
      }
    }
    // Grows the string to act as a 64-character buffer.
    titleAtInit.resize(64);
    // Shrinks it to the count GetWindowTextW reports, so a failed read leaves an empty string.
    titleAtInit.resize(static_cast<size_t>(platform::GetWindowTextW(window, titleAtInit.data(), 64)));
    // Focusing the edit makes injected characters and Back land in it.
    if (templateId_ == kTextTemplate) platform::SetFocus(platform::GetDlgItem(window, kEditId));
    return 0;
  }
  bool OnCommand(platform::WPARAM wParam, platform::LPARAM) override {
    const int id = platform::LOWORD(wParam);
    // 135 and 136 are the OK and Cancel ids from the fixture's soft-key descriptions.
    if (id == 135 || id == 136) {
      if (templateId_ == kTextTemplate) {
        char16_t text[32] = {};
        // Read before ending, because Window() is null once the dialog has closed.
        platform::GetDlgItemTextW(Window(), kEditId, text, 32);
        typed = text;
      }
      // Returning true marks the command handled; any other id returns false and falls to the
      // base.
      EndDialogWithPanel(Window(), id == 135 ? platform::IDOK : platform::IDCANCEL);
      return true;
    }
    return false;
  }
  // Only the edit is a text-entry control, which is what lets Back edit text instead of
  // cancelling.
  bool IsTextEntryControl(int id) override { return id == kEditId; }
  void OnDestroy() override { ++destroys; }

  int inits = 0;
  int destroys = 0;
  bool keyHidden[2] = {};
  std::u16string keyText[2];
  std::u16string titleAtInit;
  std::u16string typed;

 private:
  uint32_t templateId_;
};

class DialogBaseTest : public testing::ShellWindowTest {
 protected:
  void SetUp() override {
    testing::ShellWindowTest::SetUp();
    // Resource type 5 for both entries; static, so the table outlives SetUp.
    static const std::array<platform::ResourceEntry, 2> kTemplates = {{
        {5, kPlainTemplate, PlainTemplate().data(), static_cast<uint32_t>(PlainTemplate().size())},
        {5, kTextTemplate, TextTemplate().data(), static_cast<uint32_t>(TextTemplate().size())},
    }};
    platform::RegisterResources(kTemplates);
  }

  MenuItemDesc cancel_{136, u"Cancel"};
  // The fourth field chains cancel_ after ok_, giving a left OK and a right Cancel key.
  MenuItemDesc ok_{135, u"OK", nullptr, &cancel_};
};

TEST_F(DialogBaseTest, ModalResultsFromEnterEscapeBackAndSoftKeys) {
  enum class Press { kEnter, kEscape, kBack, kLeftSoftKey, kRightSoftKey };
  struct Case {
    Press press;
    intptr_t result;
  };
  // Enter and the left soft key give OK; Escape, Back and the right soft key give Cancel.
  const Case cases[] = {{Press::kEnter, kResultOk},
                        {Press::kEscape, kResultCancel},
                        {Press::kBack, kResultCancel},
                        {Press::kLeftSoftKey, kResultOk},
                        {Press::kRightSoftKey, kResultCancel}};
  // Two devices times five cases make the ten modal begins and ends checked at the end.
  for (const char* device : {"pocketpc-qvga", "smartphone"}) {
    UseDevice(device);
    for (const Case& c : cases) {
      // The trace names the case by enum value, for example "smartphone 2" for Back.
      SCOPED_TRACE(std::string(device) + " " + std::to_string(static_cast<int>(c.press)));
      TestDialog dialog(state_, kPlainTemplate);
      dialog.SetSoftKeys(&ok_);
      dialog.SetTitle(u"Go To");
      switch (c.press) {
        case Press::kEnter: platform::InjectKeyDown(platform::VK_RETURN); break;
        case Press::kEscape: platform::InjectKeyDown(platform::VK_ESCAPE); break;
        case Press::kBack: platform::InjectBackKey(); break;
        case Press::kLeftSoftKey: platform::InjectSoftKey(0); break;
        case Press::kRightSoftKey: platform::InjectSoftKey(1); break;
      }
      EXPECT_EQ(dialog.Run(), c.result);
      EXPECT_EQ(dialog.inits, 1);
      EXPECT_EQ(dialog.destroys, 1);
      // A null window after Run means the dialog was destroyed, not only hidden.
      EXPECT_EQ(dialog.Window(), nullptr);
      EXPECT_EQ(dialog.titleAtInit, u"Go To");
      // The two soft keys carry the description's labels.
      EXPECT_FALSE(dialog.keyHidden[0]);
      EXPECT_FALSE(dialog.keyHidden[1]);
      EXPECT_EQ(dialog.keyText[0], u"OK");
      EXPECT_EQ(dialog.keyText[1], u"Cancel");
    }
  }
  // Each run told the viewer it was modal.
  EXPECT_EQ(viewer_.modalBegins, 10);
  EXPECT_EQ(viewer_.modalEnds, 10);
}

TEST_F(DialogBaseTest, PocketPcDialogWithOneLabelGetsNoSoftKeys) {
  UseDevice("pocketpc-qvga");
  // An empty right label leaves one label, so the Pocket PC profile hides both soft keys.
  MenuItemDesc empty{136, u""};
  MenuItemDesc ok{135, u"OK", nullptr, &empty};
  TestDialog dialog(state_, kPlainTemplate);
  dialog.SetSoftKeys(&ok);
  EXPECT_FALSE(dialog.ShowsTwoSoftKeys());
  // Its OK is the one in the system's bar.
  const platform::DeviceProfile& profile = platform::GetDeviceProfile();
  // The tap lands near the right edge, halfway down the task bar.
  platform::InjectPenDown(profile.width - 4, profile.taskBarHeight / 2);
  platform::InjectPenUp(profile.width - 4, profile.taskBarHeight / 2);
  EXPECT_EQ(dialog.Run(), kResultOk);
  EXPECT_TRUE(dialog.keyHidden[0]);
  EXPECT_TRUE(dialog.keyHidden[1]);
  // With both labels there is no such OK: the tap does nothing.
  TestDialog both(state_, kPlainTemplate);
  both.SetSoftKeys(&ok_);
  platform::InjectPenDown(profile.width - 4, profile.taskBarHeight / 2);
  platform::InjectPenUp(profile.width - 4, profile.taskBarHeight / 2);
  // The tap is ignored here, so this queued Escape is what ends the run with Cancel.
  platform::InjectKeyDown(platform::VK_ESCAPE);
  EXPECT_EQ(both.Run(), kResultCancel);
  // On a Smartphone the description is enough.
  UseDevice("smartphone");
  // Same object after its run; only the device profile changed.
  EXPECT_TRUE(dialog.ShowsTwoSoftKeys());
}

TEST_F(DialogBaseTest, BackInATextFieldOfASmartphoneDialogEditsTheText) {
  UseDevice("smartphone");
  TestDialog dialog(state_, kTextTemplate);
  dialog.SetSoftKeys(&ok_);
  // After "123" and Back, the soft key sends 135, which reads "12" from the edit.
  for (char16_t c : std::u16string(u"123")) platform::InjectChar(c);
  platform::InjectBackKey();
  platform::InjectSoftKey(0);
  EXPECT_EQ(dialog.Run(), kResultOk);
  EXPECT_EQ(dialog.typed, u"12");
}

TEST_F(DialogBaseTest, MissingTemplateFailsAndModelessDialogsStayOpen) {
  UseDevice("pocketpc-qvga");
  TestDialog missing(state_, 999);
  // The unregistered template fails Run with -1 before OnInitDialog, and modeless creation returns
  // null.
  EXPECT_EQ(missing.Run(), -1);
  EXPECT_EQ(missing.inits, 0);
  EXPECT_EQ(CreateModelessDialog(missing), nullptr);

  TestDialog modeless(state_, kPlainTemplate);
  modeless.SetSoftKeys(&ok_);
  const platform::HWND window = CreateModelessDialog(modeless);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(modeless.Window(), window);
  EXPECT_NE(platform::FindMenuBar(window), nullptr);
  // The title set while open shows at once.
  modeless.SetTitle(u"Searching");
  char16_t title[32] = {};
  platform::GetWindowTextW(window, title, 32);
  EXPECT_EQ(std::u16string(title), u"Searching");
  // A modeless dialog survives message pumping until Close is called.
  Pump();
  EXPECT_TRUE(platform::IsWindow(window));
  modeless.Close();
  Pump();
  EXPECT_EQ(viewer_.modalBegins, 1);  // the failed modal run only
}

// A dialog that wants the input panel keeps it up when there is room above
// it, and lowers it when it ends.
TEST_F(DialogBaseTest, TextDialogKeepsTheInputPanelWhenThereIsRoom) {
  struct Case {
    const char* device;
    bool keepsPanel;
  };
  class PanelDialog : public TestDialog {
   public:
    // Set in the constructor, before Run creates the window.
    explicit PanelDialog(AppState& app) : TestDialog(app, kTextTemplate) { SetWantsInputPanel(true); }
    intptr_t OnInitDialog(platform::HWND window) override {
      TestDialog::OnInitDialog(window);
      // Shown: ends on the next timer tick so that the show happens first.
      platform::SetTimer(window, 7, 10, nullptr);
      return 0;
    }
    void OnTimer(platform::UINT_PTR) override {
      panelWhileOpen = platform::IsInputPanelShown();
      // IDOK here is what makes Run return kResultOk.
      EndDialogWithPanel(Window(), platform::IDOK);
    }
    bool panelWhileOpen = false;
  };
  // The VGA profile keeps the panel while the dialog is open; the square profile does not.
  for (const Case& c : {Case{"pocketpc-vga", true}, Case{"pocketpc-square", false}}) {
    UseDevice(c.device);
    platform::RECT work{};
    platform::SystemParametersInfoW(platform::SPI_GETWORKAREA, 0, &work, 0);
    PanelDialog dialog(state_);
    dialog.SetSoftKeys(&ok_);
    platform::AdvanceVirtualClock(20 * 1000);
    EXPECT_EQ(dialog.Run(), kResultOk) << c.device;
    EXPECT_EQ(dialog.panelWhileOpen, c.keepsPanel) << c.device;
    // In both cases the panel is down once the dialog has ended.
    EXPECT_FALSE(platform::IsInputPanelShown()) << c.device;
  }
}

}  // namespace
}  // namespace shell
