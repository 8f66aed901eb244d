/*
 * Forwards each runtime file call to the platform's stdio-style functions, casting the opaque
 * runtime handle to the platform's; a handle from OpenFileForReading serves the other calls until
 * CloseFile.
 */
#include "runtime/host/FileHandle.h"

#include "platform/FileIo.h"

namespace runtime {
namespace {

// A runtime handle is the platform's handle under another name.
platform::FileHandle* PlatformFileOf(FileHandle* file) { return reinterpret_cast<platform::FileHandle*>(file); }

}  // namespace

FileHandle* OpenFileForReading(const char16_t* path) {
  return reinterpret_cast<FileHandle*>(platform::_wfopen(path, u"rb"));
}

size_t ReadFromFile(FileHandle* file, void* buffer, size_t bytes) {
  return platform::fread(buffer, 1, bytes, PlatformFileOf(file));
}

bool FileReadFailed(FileHandle* file) {
  // An error flag counts only when end of file was not also reached.
  return platform::ferror(PlatformFileOf(file)) && !platform::feof(PlatformFileOf(file));
}

int SeekFile(FileHandle* file, int64_t offset, FileOrigin origin) {
  // Any origin but kStart seeks from the current position.
  return platform::fseek(PlatformFileOf(file), offset,
                         origin == FileOrigin::kStart ? platform::kSeekSet : platform::kSeekCur);
}

bool GetFileSize(FileHandle* file, uint64_t* size) { return platform::GetFileSize64(PlatformFileOf(file), size); }

void CloseFile(FileHandle* file) { platform::fclose(PlatformFileOf(file)); }

}  // namespace runtime
