#pragma once
// Files read from the device's storage: opened by a device path, read,
// positioned with 64-bit offsets, sized and closed. Subsystems above the
// runtime reach files through these, never through the platform layer.
#include <cstddef>
#include <cstdint>

namespace runtime {

// An open file; only these functions look inside it.
struct FileHandle;

enum class FileOrigin { kStart, kCurrent };

// Opens a device path for reading; null when the file cannot be opened or
// the path is not valid UTF-16.
FileHandle* OpenFileForReading(const char16_t* path);
// Up to `bytes` bytes at the file's position; the number read.
size_t ReadFromFile(FileHandle* file, void* buffer, size_t bytes);
// Whether a short read failed (an error, not the end of the file).
bool FileReadFailed(FileHandle* file);
// 0 on success, -1 on failure.
int SeekFile(FileHandle* file, int64_t offset, FileOrigin origin);
// The file's size in bytes; false when it cannot be found.
bool GetFileSize(FileHandle* file, uint64_t* size);
void CloseFile(FileHandle* file);

}  // namespace runtime
