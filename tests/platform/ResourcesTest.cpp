/*
 * Tests the resource layer: a table of ResourceEntry records is registered, then LoadStringW,
 * FindResourceW, SizeofResource and LoadResource look up entries in it by type and id. It also
 * checks cursor handles, and that CreateProcessW starts only the help viewer named in the
 * environment. ClearResources empties the table around the table test.
 */
#include "platform/Resources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TempFolder.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace platform {
namespace {

// 19 UTF-16 units, trailing space included; the terminator is left out of the table length below.
constexpr char16_t kApplicationTitle[] = u"Vantrel Folvane Zo ";
constexpr uint8_t kMenuBar[] = {102, 0, 0, 0};
// Types 6 and 10 are the usual Win32 values for RT_STRING and RT_RCDATA; the last field is a
// length in bytes, so 40 - 2 = 38 bytes for the title.
constexpr std::array<ResourceEntry, 2> kTable = {{
    {6, 413, kApplicationTitle, sizeof kApplicationTitle - 2},
    {10, 102, kMenuBar, sizeof kMenuBar},
}};

TEST(ResourcesTest, StringsAndDataByTypeAndId) {
  ClearResources();
  RegisterResources(kTable);
  const HINSTANCE module = GetModuleHandleW(nullptr);
  WCHAR title[31];
  EXPECT_EQ(LoadStringW(module, 413, title, 31), 19);
  EXPECT_EQ(std::u16string(title), kApplicationTitle);
  WCHAR shortBuffer[5];
  // Five units hold 4 characters plus a terminator, so the copy is cut short and returns 4.
  EXPECT_EQ(LoadStringW(module, 413, shortBuffer, 5), 4);
  EXPECT_EQ(std::u16string(shortBuffer), u"Vant");
  const WCHAR* direct = nullptr;
  // With a length of 0, the buffer receives a pointer to the stored text instead of a copy, as
  // with Win32 LoadStringW.
  EXPECT_EQ(LoadStringW(module, 413, reinterpret_cast<WCHAR*>(&direct), 0), 19);
  EXPECT_EQ(direct, kApplicationTitle);
  // A missing id returns 0 and leaves an empty string.
  EXPECT_EQ(LoadStringW(module, 414, title, 31), 0);
  EXPECT_EQ(title[0], 0);

  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(102), RT_RCDATA);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(SizeofResource(module, found), 4u);
  EXPECT_EQ(LockResource(LoadResource(module, found)), kMenuBar);
  // The same id under another type is not found, and names are not looked up.
  EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(102), RT_MENU), nullptr);
  EXPECT_EQ(FindResourceW(module, u"named", RT_RCDATA), nullptr);

  const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  ASSERT_NE(wait, arrow);
  SetCursor(arrow);
  // SetCursor returns the cursor that was set before.
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_TRUE(IsWaitCursor(GetCursor()));
  SetCursor(arrow);
  ClearResources();
}

TEST(ResourcesTest, HelpViewerGetsTheHelpFile) {
  testing::TempFolder folder;
  // The viewer runs detached; it writes the file it was given into a pipe,
  // and reading the pipe waits for it, however long it takes to start.
  const std::string pipe = folder.path() + "/opened";
  // A FIFO makes the read below wait until the viewer has written.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string viewer = folder.path() + "/viewer";
  std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" > '" << pipe << "'\n";
  std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
  ::setenv("FOLVANE_HELP_VIEWER", viewer.c_str(), 1);
  // The device-style path must come back to the viewer as the host path.
  std::u16string file = DevicePathFromHost(folder.path()) + u"\\KVTD0409.htm";
  PROCESS_INFORMATION information{};
  ASSERT_TRUE(CreateProcessW(u"peghelp.exe", file.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                             &information));
  EXPECT_TRUE(CloseHandle(information.hProcess));
  EXPECT_TRUE(CloseHandle(information.hThread));
  // Opening the FIFO blocks until the detached script opens it to write.
  std::ifstream opened(pipe);
  std::stringstream text;
  text << opened.rdbuf();
  EXPECT_EQ(text.str(), folder.path() + "/KVTD0409.htm\n");

  // Nothing else can be started; failures leave empty handles to close.
  EXPECT_FALSE(CreateProcessW(u"\\Windows\\calc.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                              &information));
  // A refused start leaves the process handle null.
  EXPECT_EQ(information.hProcess, nullptr);
  ::unsetenv("FOLVANE_HELP_VIEWER");
}

}  // namespace
}  // namespace platform
