/*
 * Asks the platform for the path's attributes; any success means something exists there.
 */
#include "runtime/host/FileExists.h"

#include "platform/Files.h"

namespace runtime {

bool FileExists(const char16_t* path) {
  platform::WIN32_FILE_ATTRIBUTE_DATA data{};
  return platform::GetFileAttributesExW(path, platform::GetFileExInfoStandard, &data) != 0;
}

}  // namespace runtime
