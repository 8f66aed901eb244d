#pragma once
// Whether a file is on the device's storage, asked without opening it.
namespace runtime {

// True when the device path names an existing file or folder.
bool FileExists(const char16_t* path);

}  // namespace runtime
