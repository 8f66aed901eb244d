/*
 * Finds the help page for the UI language and starts the help viewer on it. GetHelpFolder gives
 * the program folder plus "Help\", or stays empty when the program folder is empty. FindHelpFile
 * looks for the language's page there and otherwise leaves the English page's path in `path`.
 * ShowHelp chains the two and launches the viewer, whether or not that page exists.
 */
#include "shell/Help.h"

#include <cstdio>

#include "platform/Files.h"
#include "platform/Kernel.h"
#include "shell/Localization.h"
#include "shell/ProgramFolder.h"

namespace shell {

namespace {

constexpr platform::LANGID kEnglish = 0x409;
constexpr char16_t kHelpViewer[] = u"peghelp.exe";
constexpr char16_t kHelpSubfolder[] = u"Help\\";

// "<folder>KVTDxxxx.htm" for a language.
bool HelpPath(const char16_t* folder, platform::LANGID language, WString& path) {
  char name[16];
  // The name is always twelve characters, for example language 0x411 gives "KVTD0411.htm", which
  // is why exactly 12 wide characters are appended below.
  std::snprintf(name, sizeof name, "KVTD%04x.htm", static_cast<unsigned>(language));
  char16_t wide[16] = {};
  for (int i = 0; name[i] != 0 && i < 15; ++i) wide[i] = static_cast<char16_t>(name[i]);
  return path.AssignCString(folder) && path.Append(wide, 12);
}

bool Exists(const WString& path) {
  platform::WIN32_FILE_ATTRIBUTE_DATA data{};
  return platform::GetFileAttributesExW(path.Chars(), platform::GetFileExInfoStandard, &data) &&
         (data.dwFileAttributes & platform::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

void GetHelpFolder(WString& folder) {
  GetProgramFolder(folder);
  if (!folder.IsEmpty()) folder.Append(kHelpSubfolder, 5);
}

bool FindHelpFile(const char16_t* folder, platform::LANGID language, WString& path) {
  if (HelpPath(folder, language, path) && Exists(path)) return true;
  // On the fallback the English path is built without checking it exists; callers get false but
  // can still use `path`.
  HelpPath(folder, kEnglish, path);
  return false;
}

void ShowHelp() {
  WString folder, path;
  GetHelpFolder(folder);
  FindHelpFile(folder.Chars(), GetUILanguage(), path);
  // An empty path starts the viewer with no command line instead of an empty one.
  char16_t* commandLine = path.IsEmpty() ? nullptr : const_cast<char16_t*>(path.Chars());
  platform::PROCESS_INFORMATION process{};
  if (platform::CreateProcessW(kHelpViewer, commandLine, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                               &process)) {
    // The viewer is not waited on, so both handles are closed as soon as it starts.
    platform::CloseHandle(process.hProcess);
    platform::CloseHandle(process.hThread);
  }
}

}  // namespace shell
