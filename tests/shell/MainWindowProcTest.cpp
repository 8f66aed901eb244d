// The main window procedure: what each message of a view window becomes
// on the viewer.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Input.h"
#include "platform/Menu.h"
#include "runtime/host/MenuItemDesc.h"
#include "shell/ShellHostWindow.h"
#include "shell/MainWindowProc.h"
#include "ShellWindowFixture.h"

namespace shell::testing {
namespace {

using Calls = std::vector<std::string>;
using platform::LPARAM;
using platform::WPARAM;

// Records every event the window procedure posts to the application, one
// line each.
class RecordingApplication : public TestViewer {
 public:
  std::vector<std::string> calls;
  float zoom = 0.0f;
  runtime::MenuItemDesc items[2];

  // Any non-null window prints as "W" and null as "-", so the expectations only check whether the
  // event carried its source window.
  static std::string Name(const runtime::HostWindow* window) { return window != nullptr ? "W" : "-"; }
  static std::string Point(const viewer::InputEvent& e) { return std::to_string(e.x) + "," + std::to_string(e.y); }
  void Add(const std::string& call) { calls.push_back(call); }
  // The zoom goes back as raw float bits, so the query message can return a float inside an
  // integer result.
  uint32_t ShownZoomBits() override { return std::bit_cast<uint32_t>(zoom); }

 protected:
  // Turns each event into one text line. Only size and menu-popup events fill the reply: size sets
  // value to 1, and the popup hands back the head of the items list.
  void Record(const viewer::InputEvent& e, viewer::InputReply& reply) override {
    using viewer::InputKind;
    // The scroll direction lives in the low two bits of the event id, and the & 3 below keeps the
    // index inside these four names; for example, request 3 picks index 3.
    static const char* const kLines[] = {"OnLineLeft", "OnLineUp", "OnLineRight", "OnLineDown"};
    static const char* const kPages[] = {"OnPageLeft", "OnPageUp", "OnPageRight", "OnPageDown"};
    switch (e.kind) {
      case InputKind::kSize:
        Add("OnSize " + Name(e.source) + " " + std::to_string(e.x) + "x" + std::to_string(e.y));
        reply.value = 1;
        return;
      case InputKind::kCommand: Add("OnCommand " + std::to_string(e.id)); return;
      case InputKind::kOpenPath: {
        std::string text;
        // Each UTF-16 unit is cut down to one char, which is enough for the ASCII paths the tests
        // send.
        for (const char16_t* c = e.text; *c != 0; ++c) text += static_cast<char>(*c);
        Add("OnCopyData " + text);
        return;
      }
      case InputKind::kRestoreFocus: Add("RestoreFocus"); return;
      case InputKind::kBackground: Add("SetBackgroundMode " + std::to_string(e.id)); return;
      case InputKind::kReleaseMemory: Add("ReleaseCachedMemory"); return;
      case InputKind::kKey: Add("Key " + std::to_string(e.id) + " " + Name(e.source)); return;
      case InputKind::kScrollLine: Add(std::string(kLines[e.id & 3]) + " " + Name(e.source)); return;
      case InputKind::kScrollPage: Add(std::string(kPages[e.id & 3]) + " " + Name(e.source)); return;
      case InputKind::kScrollVerticalTo:
        Add("ScrollVerticalTo " + Name(e.source) + " " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
            std::to_string(e.id));
        return;
      case InputKind::kPenDown: Add("OnMouseDown " + Point(e) + " " + Name(e.source)); return;
      case InputKind::kPenUp: Add("OnMouseUp " + Point(e) + " " + Name(e.source)); return;
      case InputKind::kZoomSet: Add("SetZoomFactor " + std::to_string(std::bit_cast<float>(e.id))); return;
      case InputKind::kMenuPopup:
        Add("GetMenuForPopup " + std::to_string(e.id));
        reply.menu = &items[0];
        return;
      default: return;
    }
  }
};

class MainWindowProcTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    UseDevice("pocketpc-qvga");
    // The class is unregistered first so that this registration always binds MainWindowProc, even
    // if an earlier test left the class registered.
    platform::UnregisterClassW(kMainWindowClass, nullptr);
    ASSERT_TRUE(RegisterWindowClasses(state_.instance, MainWindowProc));
    // The recorder has to be in place before CreateView, because messages sent while the window is
    // being created already look up the viewer.
    state_.viewer = &recorder_;
    window_ = ShellHostWindow::CreateView(state_, nullptr, true);
    ASSERT_NE(window_, nullptr);
    recorder_.active = window_;
    // Creation and activation post RestoreFocus, SetBackgroundMode and size events; pumping and
    // then clearing means each test starts with no recorded calls.
    Pump();
    recorder_.calls.clear();
  }
  void TearDown() override {
    // The recorder is detached from the state before the window is deleted.
    state_.viewer = nullptr;
    delete window_;
    ShellWindowTest::TearDown();
  }

  platform::LRESULT Send(platform::UINT message, WPARAM wParam, LPARAM lParam) {
    return platform::SendMessageW(window_->Handle(), message, wParam, lParam);
  }
  // Returns the calls recorded so far and empties the record, so each check sees only what
  // happened since the last one.
  Calls TakeCalls() {
    Calls calls = recorder_.calls;
    recorder_.calls.clear();
    return calls;
  }

  RecordingApplication recorder_;
  ShellHostWindow* window_ = nullptr;
};



// WM_CLOSE does not destroy the window; it is handed to the viewer as a command, and the handle
// stays valid.
TEST_F(MainWindowProcTest, CloseRunsTheExitCommandAndLeavesTheWindow) {
  Send(platform::WM_CLOSE, 0, 0);
  EXPECT_EQ(TakeCalls(), Calls{"OnCommand 102"});
  EXPECT_TRUE(platform::IsWindow(window_->Handle()));
}

// Two applications in one process keep apart: a view window reports to the
// application it was made for, from the activation that comes while it is
// made on, and changes that application's state alone.
TEST_F(MainWindowProcTest, EachWindowReportsToTheApplicationItWasMadeFor) {
  // The second window gets its own AppState and recorder, so every call can be traced back to the
  // application it reached.
  RecordingApplication otherViewer;
  AppState other;
  other.viewer = &otherViewer;
  std::unique_ptr<ShellHostWindow> second(ShellHostWindow::CreateView(other, nullptr, true));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TakeCalls(), Calls{});
  ASSERT_GE(otherViewer.calls.size(), 2u);
  EXPECT_EQ(otherViewer.calls[0], "RestoreFocus");
  EXPECT_EQ(otherViewer.calls[1], "SetBackgroundMode 0");
  otherViewer.calls.clear();

  // Bookmarks asks for the Back-key override of its own application, by
  // that application's options.
  state_.optionBits = 7;
  // state_ holds 7, which keeps the Back key untouched (see the commands test), while the second
  // application holds 0. The pending result below shows that the second window's own options
  // decided.
  other.optionBits = 0;
  platform::SendMessageW(second->Handle(), platform::WM_COMMAND, kCommandBookmarks, 0);
  EXPECT_EQ(otherViewer.calls, Calls{"OnCommand 130"});
  EXPECT_EQ(other.backKeyState, kBackKeyPending);
  EXPECT_EQ(state_.backKeyState, kBackKeyNone);
  EXPECT_EQ(TakeCalls(), Calls{});
  Send(platform::WM_CLOSE, 0, 0);
  EXPECT_EQ(TakeCalls(), Calls{"OnCommand 102"});
  EXPECT_EQ(otherViewer.calls, Calls{"OnCommand 130"});
}

TEST_F(MainWindowProcTest, SizeGoesToTheViewerUnlessMinimisedOrAboutAnotherWindow) {
  // MAKELPARAM puts the width in the low word and the height in the high word, which gives the
  // "240x268" seen below. Of the four size kinds, only the restored one reaches the viewer.
  Send(platform::WM_SIZE, platform::SIZE_RESTORED, platform::MAKELPARAM(240, 268));
  Send(platform::WM_SIZE, platform::SIZE_MINIMIZED, platform::MAKELPARAM(1, 1));
  Send(platform::WM_SIZE, platform::SIZE_MAXSHOW, platform::MAKELPARAM(1, 1));
  Send(platform::WM_SIZE, platform::SIZE_MAXHIDE, platform::MAKELPARAM(1, 1));
  EXPECT_EQ(TakeCalls(), Calls{"OnSize W 240x268"});
}

TEST_F(MainWindowProcTest, ZoomMessagesCarryFloatBitsAndRefuseWhatCannotBeAZoom) {
  // Before any document the answer is the bits of 0.0.
  EXPECT_EQ(Send(shell::kZoomQueryMessage, 0, 0), 0);
  recorder_.zoom = 1.5f;
  // Only the low 32 bits of the result carry the float, so the cast drops anything above them
  // before the compare.
  EXPECT_EQ(static_cast<uint32_t>(Send(shell::kZoomQueryMessage, 0, 0)), std::bit_cast<uint32_t>(1.5f));

  struct Case {
    const char* name;
    float factor;
    const char* call;  // null: refused
  };
  // Factors outside the range are clamped, as the expected calls show: 100 becomes 10 and 0.01
  // becomes about 0.08. Zero, negative, NaN and infinite factors produce no call at all.
  const Case cases[] = {
      {"two", 2.0f, "SetZoomFactor 2.000000"},
      {"above the range", 100.0f, "SetZoomFactor 10.000000"},
      {"below the range", 0.01f, "SetZoomFactor 0.079987"},
      {"zero", 0.0f, nullptr},
      {"negative", -2.0f, nullptr},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), nullptr},
      {"infinite", std::numeric_limits<float>::infinity(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The factor travels as its float bits in wParam, the same encoding the zoom query returns.
    Send(shell::kZoomSetMessage, std::bit_cast<uint32_t>(c.factor), 0);
    EXPECT_EQ(TakeCalls(), c.call != nullptr ? Calls{c.call} : Calls{});
  }
}

TEST_F(MainWindowProcTest, KeysReachTheApplicationByTheirCodes) {
  // The application's key codes are the window's: the shell passes them on.
  struct Case {
    int key;
    uint32_t code;
  };
  const Case cases[] = {
      {platform::VK_DOWN, viewer::keys::kDown},         {platform::VK_NEXT, viewer::keys::kPageDown},
      {platform::VK_PRIOR, viewer::keys::kPageUp},      {platform::VK_LEFT, viewer::keys::kLeft},
      {platform::VK_UP, viewer::keys::kUp},             {platform::VK_RIGHT, viewer::keys::kRight},
      {platform::VK_HOME, viewer::keys::kHome},         {platform::VK_END, viewer::keys::kEnd},
      {platform::VK_TAB, viewer::keys::kTab},           {platform::VK_RETURN, viewer::keys::kReturn},
      {platform::VK_MULTIPLY, viewer::keys::kMultiply}, {platform::VK_F8, viewer::keys::kF8},
      {platform::VK_F9, viewer::keys::kF9},             {'5', 53},
  };
  for (const Case& c : cases) {
    Send(platform::WM_KEYDOWN, static_cast<WPARAM>(c.key), 0);
    EXPECT_EQ(TakeCalls(), Calls{"Key " + std::to_string(c.code) + " W"}) << c.key;
  }
  // Key releases are answered with 0 and never reach the application.
  EXPECT_EQ(Send(platform::WM_KEYUP, platform::VK_DOWN, 0), 0);
  EXPECT_EQ(TakeCalls(), Calls{});
}

TEST_F(MainWindowProcTest, ARepeatOfAReleasedKeyIsDropped) {
  // Bit 30 of the key message's lParam marks a key that was already down. The procedure drops such
  // a message unless the key is really held, which InjectKeyDown provides.
  constexpr LPARAM kRepeat = LPARAM{1} << 30;
  Send(platform::WM_KEYDOWN, platform::VK_DOWN, kRepeat);
  EXPECT_EQ(TakeCalls(), Calls{});
  platform::InjectKeyDown(platform::VK_DOWN);
  Send(platform::WM_KEYDOWN, platform::VK_DOWN, kRepeat);
  EXPECT_EQ(TakeCalls(), Calls{"Key 40 W"});
  // The key is released so that its held state does not carry into later tests.
  platform::InjectKeyUp(platform::VK_DOWN);
}

TEST_F(MainWindowProcTest, HandOverOpensTheTrimmedPathAndDropsMalformedOnes) {
  // The tabs, spaces and quotes around the path are trimmed before it is opened, while the space
  // inside "a b.pdf" is kept.
  const std::u16string good = u"\t \"\\My Documents\\a b.pdf\" \t";
  // cbData counts bytes including the terminator: 27 UTF-16 units plus 1, times 2, gives 56.
  platform::COPYDATASTRUCT data{0, static_cast<platform::DWORD>((good.size() + 1) * 2),
                                const_cast<char16_t*>(good.c_str())};
  EXPECT_EQ(Send(platform::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0);
  // The message is answered first; the file opens from the window's own
  // loop.
  EXPECT_EQ(TakeCalls(), Calls{});
  Pump();
  EXPECT_EQ(TakeCalls(), Calls{"OnCopyData \\My Documents\\a b.pdf"});
  // 55 bytes cannot be whole UTF-16 units, so the payload is dropped, and nothing opens even after
  // the loop runs.
  data.cbData -= 1;  // odd
  Send(platform::WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  Pump();
  EXPECT_EQ(TakeCalls(), Calls{});
}

TEST_F(MainWindowProcTest, CommandsAndTheBackKeyOverride) {
  // Bookmarks on a device without the button bar asks the next menu bar to
  // take the Back key.
  state_.optionBits = 0;
  Send(platform::WM_COMMAND, kCommandBookmarks, 0);
  EXPECT_EQ(state_.backKeyState, kBackKeyPending);
  state_.backKeyState = kBackKeyNone;
  state_.optionBits = 7;
  Send(platform::WM_COMMAND, kCommandBookmarks, 0);
  EXPECT_EQ(state_.backKeyState, kBackKeyNone);
  Send(platform::WM_COMMAND, 0, 0);  // id 0 is nothing
  // Other notifications than an edit's focus are not commands.
  Send(platform::WM_COMMAND, platform::MAKELONG(105, 1), 0);
  EXPECT_EQ(TakeCalls(), (Calls{"OnCommand 130", "OnCommand 130"}));

  // The overridden Back key cancels the bookmark list once per press: its
  // release comes as a hot key too.
  Send(platform::WM_HOTKEY, platform::VK_TBACK, platform::MAKELPARAM(0, platform::VK_TBACK));
  // MOD_KEYUP in the low word marks the release, which makes no second cancel; one press gives
  // exactly one OnCommand 132.
  Send(platform::WM_HOTKEY, platform::VK_TBACK, platform::MAKELPARAM(platform::MOD_KEYUP, platform::VK_TBACK));
  EXPECT_EQ(TakeCalls(), Calls{"OnCommand 132"});
}

TEST_F(MainWindowProcTest, ScrollBarRequestsAndPositions) {
  // The fields are minimum 10, maximum 410, page 100 and position 60. The viewer gets positions
  // counted from the minimum, over a range of 410 - 10 = 400, so the position 60 becomes 50.
  platform::SCROLLINFO info{sizeof info, platform::SIF_ALL, 10, 410, 100, 60, 0};
  platform::SetScrollInfo(window_->Handle(), platform::SB_VERT, &info, platform::TRUE);
  TakeCalls();  // the bar's size change
  struct Case {
    platform::UINT message;
    platform::WORD request;
    const char* call;  // null: nothing
  };
  // A horizontal request 0 picks the first line name and a vertical request 3 the last page name.
  // Request 8 produces no call.
  const Case cases[] = {
      {platform::WM_HSCROLL, 0, "OnLineLeft W"},
      {platform::WM_VSCROLL, 3, "OnPageDown W"},
      {platform::WM_VSCROLL, 8, nullptr},
      {platform::WM_VSCROLL, 4, "ScrollVerticalTo W 50 100 400"},   // the position
      {platform::WM_VSCROLL, 6, "ScrollVerticalTo W 0 100 400"},    // top: the minimum
      {platform::WM_VSCROLL, 7, "ScrollVerticalTo W 300 100 400"},  // bottom: maximum - page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Send(c.message, c.request, 0);
    EXPECT_EQ(TakeCalls(), c.call != nullptr ? Calls{c.call} : Calls{});
  }
}

TEST_F(MainWindowProcTest, PenPressesCaptureThePenUntilRelease) {
  Send(platform::WM_LBUTTONDOWN, 0, platform::MAKELPARAM(12, 34));
  EXPECT_EQ(platform::GetCapture(), window_->Handle());
  // -3 is sent as an unsigned 16-bit word and comes back as -3, so coordinates are read as signed.
  Send(platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(static_cast<platform::WORD>(-3), 5));
  EXPECT_EQ(platform::GetCapture(), nullptr);
  EXPECT_EQ(TakeCalls(), (Calls{"OnMouseDown 12,34 W", "OnMouseUp -3,5 W"}));
}

TEST_F(MainWindowProcTest, ActivationRestoresTheViewerAndAnotherApplicationFreesMemory) {
  // An inactive message with no other window (lParam 0) frees cached memory and moves the viewer
  // to the background. Switching to another of its own windows, as in the next send, does neither.
  Send(platform::WM_ACTIVATE, platform::WA_INACTIVE, 0);
  EXPECT_EQ(TakeCalls(), (Calls{"ReleaseCachedMemory", "SetBackgroundMode 1"}));
  Send(platform::WM_ACTIVATE, platform::WA_INACTIVE, reinterpret_cast<LPARAM>(window_->Handle()));
  EXPECT_EQ(TakeCalls(), Calls{});
  // Any non-zero state counts as activation: the viewer's focus comes back, it leaves background
  // mode, and the window is marked active.
  Send(platform::WM_ACTIVATE, 1, 0);
  // Then the active view is laid out again (its size reaches the viewer).
  const Calls calls = TakeCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "RestoreFocus");
  EXPECT_EQ(calls[1], "SetBackgroundMode 0");
  EXPECT_TRUE(window_->IsActive());
}

TEST_F(MainWindowProcTest, PopupItemsTakeTheirStatesByPosition) {
  const platform::HMENU popup = platform::CreatePopupMenu();
  platform::AppendMenuW(popup, platform::MF_STRING, 1, u"one");
  platform::AppendMenuW(popup, platform::MF_STRING, 2, u"two");
  // The popup is tied to id 117, which the procedure passes on when the menu opens, so the viewer
  // can answer with that menu's items.
  window_->Popups().Register(popup, 117);
  recorder_.items[0].grayed = 1;
  // The items form a linked list, and the first item in the list is applied to the menu's first
  // position.
  recorder_.items[0].next = &recorder_.items[1];
  recorder_.items[1].checked = 1;
  EXPECT_EQ(Send(platform::WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0), 0);
  EXPECT_EQ(TakeCalls(), Calls{"GetMenuForPopup 117"});
  // Each call answers the state the item had.
  const auto grayed = [&](platform::UINT position) {
    return platform::EnableMenuItem(popup, position, platform::MF_BYPOSITION) == platform::MF_GRAYED;
  };
  const auto checked = [&](platform::UINT position) {
    return platform::CheckMenuItem(popup, position, platform::MF_BYPOSITION) == platform::MF_CHECKED;
  };
  EXPECT_TRUE(grayed(0));
  EXPECT_FALSE(grayed(1));
  EXPECT_FALSE(checked(0));
  EXPECT_TRUE(checked(1));
  platform::DestroyMenu(popup);
}

}  // namespace
}  // namespace shell::testing
