#pragma once
// The device registry: keys under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
// holding typed values. In use it is persisted in one human-readable text
// file under the user's configuration folder; tests run it in memory.
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Access rights: accepted and not enforced, as on the device.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// RegCreateKeyExW's disposition.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// All functions return an error code (ERROR_SUCCESS on success).
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                     REGSAM access, SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition);
// With data null, reports the type and size only. With a buffer smaller than
// the value, answers ERROR_MORE_DATA and the size needed in *dataSize.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize);
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD dataSize);
LONG RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key that has no subkeys.
// Test seam: tests remove the keys they made; the shell deletes none.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LONG RegCloseKey(HKEY key);

// Where the registry lives. By default it is loaded on first use from
// RegistryFilePath() (FOLVANE_REGISTRY_FILE when set to an absolute path,
// else folvane/registry.txt in $XDG_CONFIG_HOME or ~/.config, each taken
// only when absolute, and without a home registry.txt in
// folvane-settings-UID under $TMPDIR or /tmp, a folder used only while it
// is the user's own and private), and read again when
// another program changed the file. Every change is written back at once,
// atomically, on top of what the file then holds; a change that changes
// nothing writes nothing. A file with lines that do not parse is copied to
// FILE.bad (or FILE.bad.1 ...) before the first write replaces it; a file
// larger than 1 MiB is not read (the settings start as defaults) and is
// moved to such a name before the first write starts a new file.
std::string RegistryFilePath();
// Writes of the file that failed (their changes undone) since the last
// call.
uint32_t TakeFailedRegistryWrites();
// Where an oversized settings file was moved since the last call, or empty.
std::string TakeSetAsideRegistryFile();
// Persists in the given file from now on (forgetting the current contents
// and loading that file on next use).
// Test seam: tests give the registry a file of their own.
void UseRegistryFile(const std::string& path);
// Keeps the registry in memory only, starting empty (tests).
// Test seam: each test starts from an empty registry that writes no file.
void UseInMemoryRegistry();
// Replaces the contents with a text in the file's format; false when the
// text does not parse (the contents are then unchanged).
// Test seam: tests set and read the registry as the file's text.
bool LoadRegistryText(std::string_view text);
// The contents in the file's format.
std::string SaveRegistryText();
// The text parses in the file's format, every line of it (the registry is
// left as it is).
bool RegistryTextWellFormed(std::string_view text);

// Changes made while a batch lives are written together when the last batch
// ends (one write for one logical change that sets several values); if that
// write fails, the batch's changes are undone.
class RegistryBatch {
 public:
  RegistryBatch();
  ~RegistryBatch();
  RegistryBatch(const RegistryBatch&) = delete;
  RegistryBatch& operator=(const RegistryBatch&) = delete;
};

// Test hooks: make registry calls fail.
struct RegistryTestHooks {
  // The next this-many registry calls (open, create, query, set, delete)
  // fail with failCode.
  uint32_t failNext = 0;
  LONG failCode = static_cast<LONG>(ERROR_ACCESS_DENIED);
  // Writing the file fails while set; the change is then not made.
  bool failWrite = false;
  // How many times the file was written.
  uint64_t fileWrites = 0;
};
// Test seam: tests make registry writes fail and count the file's writes here.
RegistryTestHooks& GetRegistryTestHooks();

}  // namespace platform
