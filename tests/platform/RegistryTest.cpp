/*
 * Tests the registry emulation behind the Win32-style calls (RegCreateKeyExW, RegSetValueExW,
 * RegQueryValueExW, RegDeleteKeyW and the rest), both in memory and backed by a text file. The
 * fixture clears the test hooks and switches to an in-memory registry before and after each test.
 * Tests that need persistence call UseRegistryFile, and a second call with the same path stands in
 * for a new process reading the file. The Set and Query helpers each open a key, do one operation
 * and close it, so every check goes through the full handle path. Other tests cover the file's
 * text format, its size limit, hand edits, edits made by other programs while running, batching
 * and injected failures.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "TempFolder.h"

namespace platform {
namespace {

// Subkey under HKEY_CURRENT_USER that holds most test values; backslashes separate key levels.
constexpr const char16_t* kSettings = u"Software\\Vantrel\\VantrelFolvaneZo.25";

// Builds the REG_SZ byte image: two bytes per UTF-16 unit in host order, then a two-byte zero
// terminator. For example, u"ab" gives 6 bytes, {'a',0,'b',0,0,0}, on a little-endian host.
std::vector<BYTE> Bytes(std::u16string_view text) {
  // The vector starts zero-filled, so the last two bytes are already the terminator and only the
  // text needs copying.
  std::vector<BYTE> data((text.size() + 1) * 2, 0);
  std::memcpy(data.data(), text.data(), text.size() * 2);
  return data;
}

// The four bytes of a REG_DWORD in host order; on a little-endian host 0x407 becomes
// {0x07,0x04,0,0}.
std::vector<BYTE> DwordBytes(DWORD value) {
  std::vector<BYTE> data(4);
  std::memcpy(data.data(), &value, 4);
  return data;
}

// Outcome of Query: result is the first failing status, or ERROR_SUCCESS; type and data mean
// something only when result is 0.
struct Stored {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  LONG result = 0;
};

// Uses the usual two-call read: ask for the size with no buffer, resize, then read. If the open
// fails there is no handle, so it returns before any close.
Stored Query(HKEY root, const char16_t* subKey, const char16_t* name) {
  Stored stored;
  HKEY key = nullptr;
  stored.result = RegOpenKeyExW(root, subKey, 0, KEY_READ, &key);
  if (stored.result != static_cast<LONG>(ERROR_SUCCESS)) return stored;
  DWORD size = 0;
  stored.result = RegQueryValueExW(key, name, nullptr, &stored.type, nullptr, &size);
  if (stored.result == static_cast<LONG>(ERROR_SUCCESS)) {
    stored.data.resize(size);
    stored.result = RegQueryValueExW(key, name, nullptr, &stored.type, stored.data.data(), &size);
  }
  // Checking the close here makes a stale or invalid handle fail whichever test called Query.
  EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_SUCCESS));
  return stored;
}

// Creates the key, with any missing parents, writes one value and closes. It returns the first
// failing status; the close result is not checked.
LONG Set(HKEY root, const char16_t* subKey, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
  HKEY key = nullptr;
  LONG result = RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (result != static_cast<LONG>(ERROR_SUCCESS)) return result;
  result = RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return result;
}

// Read in binary so \r\n and byte-for-byte comparisons are not changed by the stream; a missing
// file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class RegistryTest : public ::testing::Test {
 protected:
  // Resetting both before and after keeps injected failures, write counters or a file-backed
  // registry from leaking between tests.
  void SetUp() override {
    GetRegistryTestHooks() = RegistryTestHooks{};
    UseInMemoryRegistry();
  }
  void TearDown() override {
    GetRegistryTestHooks() = RegistryTestHooks{};
    UseInMemoryRegistry();
  }
};

// label is only printed with failed expectations, to tell the cases apart.
struct ValueCase {
  const char* label;
  const char16_t* name;
  DWORD type;
  std::vector<BYTE> data;
};

// Along with ordinary types, this covers data the file must carry back unchanged: strings with no
// terminator, an inner zero, an odd byte count or a lone surrogate, a two-byte DWORD, an empty
// binary and the unnamed default value.
std::vector<ValueCase> ValueCases() {
  return {
      {"dword", u"EnableReflow", REG_DWORD, DwordBytes(0)},
      {"dword high bits", u"LanguageOverride", REG_DWORD, DwordBytes(0xFFFFFFFFu)},
      {"string with escapes", u"InitialFileBrowserPath", REG_SZ, Bytes(u"\\My Documents\\\"quoted\"\tTab")},
      {"expandable string", u"Expand", REG_EXPAND_SZ, Bytes(u"%TEMP%\\x")},
      {"non-ASCII string", u"Caf\u00e9 \u65e5\u672c", REG_SZ, Bytes(u"\u00e9\u65e5\U0001F600")},
      {"empty string", u"Empty", REG_SZ, Bytes(u"")},
      {"string without terminator", u"Unterminated", REG_SZ, {'a', 0, 'b', 0}},
      {"string with inner zero", u"InnerZero", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}},
      {"odd byte count", u"Odd", REG_SZ, {'a', 0, 0}},
      {"lone surrogate", u"Surrogate", REG_SZ, {0x00, 0xD8, 0, 0}},
      {"short dword", u"ShortDword", REG_DWORD, {1, 2}},
      {"binary", u"Binary", REG_BINARY, {0, 1, 0xFE, 0xFF}},
      {"empty binary", u"NoBytes", REG_BINARY, {}},
      {"default value", u"", REG_SZ, Bytes(u"default")},
  };
}

TEST_F(RegistryTest, ValuesSurviveARestartThroughTheFile) {
  testing::TempFolder folder;
  // The config/folvane folders do not exist yet; the directory listing at the end only works if
  // saving creates them.
  const std::string path = folder.path() + "/config/folvane/registry.txt";
  UseRegistryFile(path);
  for (const auto& value : ValueCases()) {
    ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, value.name, value.type, value.data), 0) << value.label;
  }
  // The trailing backslash on the subkey must be accepted when the key is created.
  ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, u"Software\\OEM\\TFLOSettings\\TFLOIgnoreAPPs\\", u"IgnoreAppKVTD", REG_SZ,
                Bytes(u"VantrelFolvaneZo.exe")),
            0);

  // A new process starts with nothing in memory and reads the file.
  UseRegistryFile(path);
  // Every case is compared byte for byte with what was written, so the file must keep even
  // malformed data exactly.
  for (const auto& value : ValueCases()) {
    const Stored stored = Query(HKEY_CURRENT_USER, kSettings, value.name);
    EXPECT_EQ(stored.result, 0) << value.label;
    EXPECT_EQ(stored.type, value.type) << value.label;
    EXPECT_EQ(stored.data, value.data) << value.label;
  }
  // Different case and no trailing backslash, yet the value written above is found: key and value
  // names compare without regard to case.
  EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, u"SOFTWARE\\oem\\TFLOSettings\\TFLOIgnoreAPPs", u"ignoreappkvtd").data,
            Bytes(u"VantrelFolvaneZo.exe"));

  // The file is meant to be read and edited by a person.
  const std::string text = ReadFile(path);
  // The file uses .reg-style sections, one per key, with the root spelled out in full.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]"), std::string::npos);
  // A DWORD is written as eight hex digits.
  EXPECT_NE(text.find("\"EnableReflow\"=dword:00000000"), std::string::npos);
  // An expandable string gets its own prefix, and its backslash is doubled inside the quotes.
  EXPECT_NE(text.find("\"Expand\"=expand:\"%TEMP%\\\\x\""), std::string::npos);
  // Written through a temporary file that is renamed away.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() + "/config/folvane")) {
    // Only registry.txt may be left behind; a leftover temporary file would show up here.
    EXPECT_EQ(entry.path().filename(), "registry.txt");
  }
}

// The header the file is written with says how edits are treated now:
// a running application reads them and keeps them.
TEST_F(RegistryTest, TheFileHeaderSaysEditsAreReadWhileRunning) {
  // The header is written with the first save, so one Set is enough to check it.
  testing::TempFolder folder;
  const std::string path = folder.path() + "/registry.txt";
  UseRegistryFile(path);
  ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"EnableReflow", REG_DWORD, DwordBytes(1)), 0);
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find("not running"), std::string::npos) << text;
  // The "\n; " shows the header is made of comment lines that start with ';' and wrap.
  EXPECT_NE(text.find("reads the file again when it\n; changes"), std::string::npos) << text;
}

// A settings file above 1 MiB is not read: the settings start as
// defaults and a message says why. The first change moves the file aside,
// byte for byte, as FILE.bad and starts a new file that holds the change,
// so saving goes on. Exactly 1 MiB is read.
TEST_F(RegistryTest, ASettingsFileAbove1MiBIsSetAsideAtTheFirstChange) {
  // The size limit is checked on the file as it is read, so each case writes the file first and
  // then points the registry at it.
  testing::TempFolder folder;
  const std::string path = folder.path() + "/registry.txt";
  const std::string head = "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n\"EnableReflow\"=dword:00000000\n";
  // Exactly 1 MiB (1048576 bytes) must load, and one byte more must be refused.
  for (const size_t size : {size_t{1} << 20, (size_t{1} << 20) + 1}) {
    SCOPED_TRACE(size);
    const bool refused = size > (size_t{1} << 20);
    // A comment line fills the file up to the size.
    std::string text = head + ";" + std::string(size - head.size() - 2, 'x') + "\n";
    ASSERT_EQ(text.size(), size);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is used.
    std::ofstream(path, std::ios::binary) << text;
    UseRegistryFile(path);
    ::testing::internal::CaptureStderr();
    // The refusal message is captured around this first query, not around UseRegistryFile, so the
    // size check runs on first access.
    const Stored stored = Query(HKEY_CURRENT_USER, kSettings, u"EnableReflow");
    const std::string message = ::testing::internal::GetCapturedStderr();
    if (refused) {
      EXPECT_NE(stored.result, 0);
      EXPECT_NE(message.find("larger than 1 MiB"), std::string::npos) << message;
      EXPECT_NE(message.find(path), std::string::npos) << message;
      // Being refused does not move the file; only the first change does.
      EXPECT_EQ(TakeSetAsideRegistryFile(), "") << "moved before any change";
      ::testing::internal::CaptureStderr();
      EXPECT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"LanguageOverride", REG_DWORD, DwordBytes(0x407)), 0);
      const std::string moved = ::testing::internal::GetCapturedStderr();
      EXPECT_NE(moved.find(path + ".bad"), std::string::npos) << moved;
      // The write made after the file is set aside is a normal, successful write.
      EXPECT_EQ(TakeFailedRegistryWrites(), 0u);
      EXPECT_EQ(TakeSetAsideRegistryFile(), path + ".bad");
      // The set-aside path is reported once; after it is taken, the call returns an empty string.
      EXPECT_EQ(TakeSetAsideRegistryFile(), "") << "told twice";
      // The moved file must be identical to the text written above, comment filler included.
      EXPECT_TRUE(ReadFile(path + ".bad") == text) << "the oversized file was not kept as it was";
      // The new file holds the change, and the next run reads it.
      UseRegistryFile(path);
      EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"LanguageOverride").data, DwordBytes(0x407));
      // Nothing from the refused file is carried into the new one, not even its valid first value.
      EXPECT_NE(Query(HKEY_CURRENT_USER, kSettings, u"EnableReflow").result, 0);
      // The new file holds only the header and the one change, far below the old size.
      EXPECT_LT(ReadFile(path).size(), size_t{4096});
    } else {
      EXPECT_EQ(stored.result, 0);
      EXPECT_EQ(stored.data, DwordBytes(0));
      // A file of exactly 1 MiB loads silently.
      EXPECT_EQ(message, "");
    }
  }
}

// One key holding many values, some named again in another case: the last
// one of each name wins, in the place of its first, as before the values
// were indexed.
TEST_F(RegistryTest, AKeyWithManyValuesKeepsTheLastOfEachName) {
  testing::TempFolder folder;
  const std::string path = folder.path() + "/registry.txt";
  std::string text = "[HKEY_CURRENT_USER\\Software\\Many]\n";
  constexpr int kValues = 20000;
  // 20000 values in one key, all DWORD 1; finding each later name must not slow loading down
  // badly.
  for (int i = 0; i < kValues; ++i) text += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
  // Named again, in upper case, in a second section of the same key.
  text += "[HKEY_CURRENT_USER\\Software\\Many]\n\"V7\"=dword:00000002\n\"v19999\"=\"last\"\n";
  std::ofstream(path, std::ios::binary) << text;
  UseRegistryFile(path);
  // The later spelling in a different case replaces the earlier value.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Software\\Many", u"v7").data, DwordBytes(2));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Software\\Many", u"v19999").data, Bytes(u"last"));
  // Values not named again keep their first data.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, u"Software\\Many", u"v19998").data, DwordBytes(1));
  // Written back (after a change elsewhere): one line per name, the
  // renamed value in its first place.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"EnableReflow", REG_DWORD, DwordBytes(1)), 0);
  const std::string written = ReadFile(path);
  // Each search starts at a newline, so "v6" cannot match inside a longer name such as "v16".
  const size_t v6 = written.find("\n\"v6\"=");
  const size_t v7 = written.find("\n\"V7\"=dword:00000002\n");
  const size_t v8 = written.find("\n\"v8\"=");
  // V7 sits between v6 and v8, which is where v7 first appeared, and carries the case of its last
  // spelling.
  EXPECT_TRUE(v6 < v7 && v7 < v8) << v6 << " " << v7 << " " << v8;
  EXPECT_EQ(written.find("\n\"v7\"="), std::string::npos);
  // Only the string form of v19999 is written; its earlier DWORD is gone.
  EXPECT_EQ(written.find("\"v19999\"=dword"), std::string::npos);
}

TEST_F(RegistryTest, TheFileFollowsTheEnvironment) {
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  // The old value is copied, because the pointer from getenv may not survive the setenv calls
  // below.
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("FOLVANE_REGISTRY_FILE", "/tmp/chosen/registry.txt", 1);
  // An empty path makes the registry take its file from the environment, and FOLVANE_REGISTRY_FILE
  // comes first.
  UseRegistryFile("");
  EXPECT_EQ(RegistryFilePath(), "/tmp/chosen/registry.txt");
  ::unsetenv("FOLVANE_REGISTRY_FILE");
  ::setenv("XDG_CONFIG_HOME", "/tmp/config-home", 1);
  // No new UseRegistryFile call is made, so RegistryFilePath reads the environment again on each
  // call.
  EXPECT_EQ(RegistryFilePath(), "/tmp/config-home/folvane/registry.txt");
  if (saved.empty()) {
    ::unsetenv("XDG_CONFIG_HOME");
  } else {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  }
  // Switch back to memory so later tests do not write to the paths chosen above.
  UseInMemoryRegistry();
}

TEST_F(RegistryTest, QueryReportsMoreDataWithTheSizeNeeded) {
  ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"InitialFileBrowserPath", REG_SZ, Bytes(u"\\Storage Card")), 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &key), 0);
  // Grow the buffer the way a caller does: start with room for the
  // terminator, then take the size the registry reports.
  std::u16string buffer(1, u'\0');
  DWORD type = 0;
  // Two bytes leave room only for the terminator, so the value cannot fit.
  DWORD size = 2;
  LONG result = RegQueryValueExW(key, u"InitialFileBrowserPath", nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer.data()), &size);
  EXPECT_EQ(result, static_cast<LONG>(ERROR_MORE_DATA));
  // "\Storage Card" is 13 UTF-16 units plus a terminator, which is 14 units or 28 bytes.
  EXPECT_EQ(size, 28u);
  // 28 / 2 = 14 units, exactly the size reported.
  buffer.assign(size / 2, u'\0');
  result = RegQueryValueExW(key, u"InitialFileBrowserPath", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                            &size);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(type, REG_SZ);
  // The terminator is copied into the buffer along with the text.
  EXPECT_EQ(buffer, std::u16string(u"\\Storage Card") + u'\0');

  // A DWORD read into 4 bytes; a missing value is "not found".
  ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"OpenInFullScreen", REG_DWORD, DwordBytes(7)), 0);
  DWORD number = 0;
  // size must be reset, since the string read above left it at 28.
  size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"OpenInFullScreen", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), 0);
  EXPECT_EQ(number, 7u);
  // A missing value reports ERROR_FILE_NOT_FOUND no matter what buffer is given.
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
            static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegCloseKey(key), 0);
}

TEST_F(RegistryTest, KeysOpenCreateAndDeleteAsTheDeviceDoes) {
  HKEY key = nullptr;
  // A failed open leaves the output handle null.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(key, nullptr);

  DWORD disposition = 0;
  // Access 0 is accepted, and all three missing levels above RecentFiles are made in one call.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Vantrel\\VantrelFolvaneZo.25\\RecentFiles", 0, nullptr,
                            0, 0, nullptr, &key, &disposition),
            0);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // 14 bytes is "\a.pdf" (6 units) plus the terminator, times two.
  ASSERT_EQ(RegSetValueExW(key, u"0", 0, REG_SZ, Bytes(u"\\a.pdf").data(), 14), 0);
  EXPECT_EQ(RegCloseKey(key), 0);
  // Closing twice is an error, not a crash.
  EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));

  // Parents were made too; names compare without regard to case.
  HKEY parent = nullptr;
  // Both names differ in case from the created keys.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\VANTREL", 0, KEY_READ, &parent), 0);
  // A path relative to an open handle, in different case and with a trailing backslash, finds the
  // same key.
  ASSERT_EQ(RegCreateKeyExW(parent, u"VantrelFolvaneZo.25\\RECENTFILES\\", 0, nullptr, 0, 0, nullptr, &key,
                            &disposition),
            0);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  EXPECT_EQ(RegDeleteValueW(key, u"0"), 0);
  // Deleting a value that is already gone reports not found.
  EXPECT_EQ(RegDeleteValueW(key, u"0"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));

  // A key with subkeys cannot be deleted; a handle to a deleted key fails.
  EXPECT_EQ(RegDeleteKeyW(parent, u"VantrelFolvaneZo.25"), static_cast<LONG>(ERROR_ACCESS_DENIED));
  // A leaf is deleted through a two-level path relative to its grandparent.
  EXPECT_EQ(RegDeleteKeyW(parent, u"VantrelFolvaneZo.25\\RecentFiles"), 0);
  DWORD size = 0;
  // The handle is still open but its key is gone, so reads and writes through it fail, while
  // closing it still works.
  EXPECT_NE(RegQueryValueExW(key, u"0", nullptr, nullptr, nullptr, &size), 0);
  EXPECT_NE(RegSetValueExW(key, u"0", 0, REG_DWORD, DwordBytes(1).data(), 4), 0);
  EXPECT_EQ(RegCloseKey(key), 0);
  EXPECT_EQ(RegCloseKey(parent), 0);

  // A sibling whose name sorts between a key and its subkeys does not hide them.
  for (const char16_t* path : {u"A\\C", u"A B"}) {
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), 0);
    RegCloseKey(key);
  }
  // In code-unit order a space (0x20) sorts before a backslash (0x5C), giving "A" < "A B" < "A\C";
  // the subkey check must look past the sibling.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"A"), static_cast<LONG>(ERROR_ACCESS_DENIED));
}

TEST_F(RegistryTest, InjectedFailuresLeaveTheSettingsAsTheyWere) {
  testing::TempFolder folder;
  const std::string path = folder.path() + "/registry.txt";
  UseRegistryFile(path);
  // A known value and file content to compare against once the failures have been injected.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"KeepToolbarInFullScreen", REG_DWORD, DwordBytes(1)), 0);
  const std::string before = ReadFile(path);

  // While failWrite is set, a change must fail as a whole: not in memory and not in the file.
  GetRegistryTestHooks().failWrite = true;
  EXPECT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"KeepToolbarInFullScreen", REG_DWORD, DwordBytes(0)),
            static_cast<LONG>(ERROR_WRITE_FAULT));
  // Creating a new key fails too, and the key is not left behind in memory.
  EXPECT_EQ(Set(HKEY_CURRENT_USER, u"Software\\New", u"x", REG_DWORD, DwordBytes(0)),
            static_cast<LONG>(ERROR_WRITE_FAULT));
  GetRegistryTestHooks().failWrite = false;
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"KeepToolbarInFullScreen").data, DwordBytes(1));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, 0, &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
  // The file on disk must be unchanged by the failed writes.
  EXPECT_EQ(ReadFile(path), before);

  // A single injected failure: the first Query reports ERROR_ACCESS_DENIED and the count is used
  // up, so the second one succeeds.
  GetRegistryTestHooks().failNext = 1;
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"KeepToolbarInFullScreen").result,
            static_cast<LONG>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"KeepToolbarInFullScreen").result, 0);
}

// Another program edits the file while we run: its change is seen, and our
// next write keeps it. Writing what is already stored writes nothing.
TEST_F(RegistryTest, EditsByOthersAreReadAndKept) {
  testing::TempFolder folder;
  const std::string path = folder.path() + "/registry.txt";
  UseRegistryFile(path);
  ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"EnableReflow", REG_DWORD, DwordBytes(1)), 0);
  std::string text = ReadFile(path);
  const size_t at = text.find("\"EnableReflow\"=dword:00000001");
  ASSERT_NE(at, std::string::npos);
  // Another program's edit is simulated by adding a line before ours.
  text.insert(at, "\"LanguageOverride\"=dword:0000040c\n");
  {
    // A different size is a different file, whatever the clock says.
    std::ofstream(path + ".edit") << text;
    // Writing to a side file and renaming it replaces registry.txt in one step, as an editor
    // might.
    std::filesystem::rename(path + ".edit", path);
  }
  // The edit is seen without a new UseRegistryFile, so the file is checked again when it is used.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"LanguageOverride").data, DwordBytes(0x40C));

  ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"OpenInFullScreen", REG_DWORD, DwordBytes(1)), 0);
  // Edited again, after our last read: the next write still keeps it.
  text = ReadFile(path);
  // A second edit that our process has not read yet.
  text += "\"KeepToolbarInFullScreen\"=dword:00000001\n";
  std::ofstream(path + ".edit") << text;
  std::filesystem::rename(path + ".edit", path);
  {
    // The batch saves when it goes out of scope, and that save must merge in the unread edit.
    RegistryBatch batch;
    ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"DisableSinglePageMode", REG_DWORD, DwordBytes(1)), 0);
  }
  // Reloading from the file shows what was saved: both outside edits and both of our changes.
  UseRegistryFile(path);
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"LanguageOverride").data, DwordBytes(0x40C));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"KeepToolbarInFullScreen").data, DwordBytes(1));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"OpenInFullScreen").data, DwordBytes(1));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"DisableSinglePageMode").data, DwordBytes(1));

  // fileWrites counts the saves made to the file.
  const uint64_t writes = GetRegistryTestHooks().fileWrites;
  // Writing the value that is already stored saves nothing.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"OpenInFullScreen", REG_DWORD, DwordBytes(1)), 0);
  EXPECT_EQ(GetRegistryTestHooks().fileWrites, writes);
  {
    // Several changes in a batch: one write.
    RegistryBatch batch;
    ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"A", REG_DWORD, DwordBytes(1)), 0);
    ASSERT_EQ(Set(HKEY_CURRENT_USER, kSettings, u"B", REG_DWORD, DwordBytes(2)), 0);
    // No save happens while the batch is open.
    EXPECT_EQ(GetRegistryTestHooks().fileWrites, writes);
  }
  // Ending the batch saves once for both changes.
  EXPECT_EQ(GetRegistryTestHooks().fileWrites, writes + 1);
  EXPECT_NE(ReadFile(path).find("\"B\"=dword:00000002"), std::string::npos);
}

TEST_F(RegistryTest, AHandEditedFileKeepsItsGoodLines) {
  testing::TempFolder folder;
  const std::string path = folder.path() + "/registry.txt";
  // Shows the forgiving parser: a comment, CRLF endings, leading spaces and a short hex DWORD are
  // accepted. Bad lines are dropped, a section with an unknown root drops its values, and a
  // repeated section adds to the same key.
  std::ofstream(path) << "; edited by hand\n"
                         "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\r\n"
                         "  \"EnableReflow\"=dword:0\n"
                         "\"Broken\"=dword:xyz\n"
                         "\"Unclosed=\"text\n"
                         "[NOT_A_ROOT\\Key]\n"
                         "\"Lost\"=dword:1\n"
                         "[HKEY_CURRENT_USER\\Software\\Vantrel\\VantrelFolvaneZo.25]\n"
                         "\"LanguageOverride\"=dword:40c\n";
  UseRegistryFile(path);
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"EnableReflow").data, DwordBytes(0));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"LanguageOverride").data, DwordBytes(0x40C));
  // The line with bad hex is dropped, not stored as zero.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"Broken").result, static_cast<LONG>(ERROR_FILE_NOT_FOUND));

  // A fixture given as text must parse completely.
  EXPECT_FALSE(LoadRegistryText("[HKEY_CURRENT_USER\\A]\n\"x\"=dword:123456789\n"));
  // After the refusal the registry still holds what it had before.
  EXPECT_EQ(Query(HKEY_CURRENT_USER, kSettings, u"EnableReflow").data, DwordBytes(0));
  // %5D stands for ']' inside a key name; hex(3) gives the value type as a number, 3 being
  // REG_BINARY.
  ASSERT_TRUE(LoadRegistryText("[HKEY_CURRENT_USER\\A%5DB]\n\"x\"=hex(3):01,02\n"));
  EXPECT_EQ(Query(HKEY_CURRENT_USER, u"A]B", u"x").data, (std::vector<BYTE>{1, 2}));
  // Saving escapes ']' in the key name again.
  EXPECT_NE(SaveRegistryText().find("[HKEY_CURRENT_USER\\A%5DB]"), std::string::npos);
}

}  // namespace
}  // namespace platform
