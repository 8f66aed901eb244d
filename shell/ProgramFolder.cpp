/*
 * Finds the folder that holds the running executable by cutting its module path after the last
 * backslash, and points the font layer's resource files at that folder.
 */
#include "shell/ProgramFolder.h"

#include <string_view>

#include "content/ResourceFiles.h"
#include "platform/Files.h"
#include "platform/Kernel.h"

namespace shell {

void GetProgramFolder(WString& folder) {
  folder.Clear();
  char16_t program[platform::MAX_PATH] = {};
  const platform::DWORD length = platform::GetModuleFileNameW(nullptr, program, platform::MAX_PATH);
  // A path cut short by the buffer names no folder.
  if (length == 0 || length >= platform::MAX_PATH) return;
  WString path;
  if (!path.Assign(program, length)) return;
  const int32_t split = path.LastIndexOf(u'\\');
  if (!path.Substring(0, split + 1, folder)) folder.Clear();
}

void UseProgramFontResources() {
  WString folder;
  GetProgramFolder(folder);
  content::ResourceFiles::SetProgramFolder(std::u16string_view(folder.Chars(), folder.Length()));
}

}  // namespace shell
