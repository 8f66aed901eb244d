/*
 * Implements kernel objects on the host: every handle is a heap KernelObject registered in a
 * lock-guarded set, so CloseHandle can tell live handles from anything else before deleting. A
 * named mutex is a file in the private runtime folder held with flock; winning or losing that lock
 * decides between ERROR_SUCCESS and ERROR_ALREADY_EXISTS, while the handle is returned either way.
 * CreateProcessW accepts only the help viewer, launches a desktop opener through a shell that
 * backgrounds it, and returns process and thread handles that carry nothing but an id.
 * RuntimeFolder and MakePrivateFolder choose and vet the folder the lock files live in.
 */
#include "platform/Kernel.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/Files.h"
#include "platform/WideText.h"

extern char** environ;

namespace platform {
namespace {

// Set as the last error when a mutex's escaped file name is too long.
constexpr DWORD kErrorFilenameTooLong = 206;

enum class ObjectKind { kMutex, kProcess, kThread };

struct KernelObject {
  ObjectKind kind;
  // -1 means no file (an unnamed mutex, a process or a thread), so CloseHandle closes nothing.
  int descriptor = -1;  // the lock file of a named mutex
  // Set only for process and thread handles: the id SpawnDetached reported.
  DWORD processId = 0;
};

std::mutex g_lock;
// Allocated once and never destroyed, so the set stays usable while static objects are torn down
// at exit.
std::set<KernelObject*>& Objects() {
  static auto* objects = new std::set<KernelObject*>();
  return *objects;
}

// Copies the object to the heap and registers it under the lock; the pointer itself is the handle.
HANDLE NewObject(KernelObject object) {
  auto* created = new KernelObject(object);
  std::lock_guard guard(g_lock);
  Objects().insert(created);
  return created;
}

// A file name for a mutex name: letters, digits, ".", "_" and "-" stay,
// everything else becomes %XX of its UTF-8 bytes.
std::string LockFileName(std::u16string_view name) {
  std::string escaped;
  for (unsigned char c : Utf8FromWide(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      escaped.push_back(static_cast<char>(c));
    } else {
      char code[4];
      // Example: a space (0x20) becomes "%20" and "é" becomes "%C3%A9"; "%" and "/" are escaped
      // too, so distinct names give distinct file names and none holds a path separator. The
      // buffer fits "%XX" and its terminator.
      std::snprintf(code, sizeof code, "%%%02X", c);
      escaped += code;
    }
  }
  return escaped;
}

// True when some nonempty PATH entry holds an executable file of that name; empty entries, as in
// "a::b", are skipped.
bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string folder(rest.substr(0, colon));
    if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// Starts program with one argument, detached: a shell starts it in the
// background and exits at once, so no child is left to reap.
bool SpawnDetached(const std::string& program, const std::string& argument, DWORD& processId) {
  // The shell runs "$0" with "$1" as its only argument, both quoted, so spaces or shell characters
  // in program and document are not interpreted; all streams go to /dev/null and "&" backgrounds
  // the viewer.
  const char* argv[] = {"/bin/sh", "-c", "\"$0\" \"$1\" </dev/null >/dev/null 2>&1 &", program.c_str(),
                        argument.c_str(), nullptr};
  pid_t child = 0;
  if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  // Waits for the shell itself, retrying when a signal interrupts the wait; the shell exits as
  // soon as the viewer is backgrounded.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The id is the shell's, which has already exited, not the viewer's.
  processId = static_cast<DWORD>(child);
  // True only when the shell exited with 0, which does not mean the viewer started.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::u16string BaseName(std::u16string_view path) {
  // Both separators count: "\\Windows\\peghelp.exe" and "a/peghelp.exe" both give "peghelp.exe".
  const size_t separator = path.find_last_of(u"\\/");
  return std::u16string(separator == std::u16string_view::npos ? path : path.substr(separator + 1));
}

}  // namespace

bool MakePrivateFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  // An existing entry is accepted here and vetted below.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // A symbolic link or a folder of another user could let them see or plant
  // the sockets and locks.
  struct stat info {};
  // lstat does not follow links, so a symbolic link fails the S_ISDIR test.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  // Every group and other bit is removed; for example mode 0755 becomes 0700.
  if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

std::string RuntimeFolder() {
  std::string folder;
  // An environment value is used only when absolute; a candidate that fails MakePrivateFolder
  // falls through to the /tmp folder.
  if (const char* own = std::getenv("FOLVANE_RUNTIME_DIR"); own != nullptr && own[0] == '/') {
    folder = own;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    folder = std::string(runtime) + "/folvane";
  }
  if (!folder.empty() && MakePrivateFolder(folder)) return folder;
  folder = "/tmp/folvane-" + std::to_string(::getuid());
  if (MakePrivateFolder(folder)) return folder;
  std::fprintf(stderr, "kernel: no private runtime folder (%s belongs to someone else)\n", folder.c_str());
  // The empty result makes CreateMutexW fail with ERROR_ACCESS_DENIED.
  return std::string();
}

HANDLE CreateMutexW(SECURITY_ATTRIBUTES*, BOOL, LPCWSTR name) {
  const std::u16string_view text = WideView(name);
  // An unnamed mutex is a process-local object with no file and never reports that it already
  // exists.
  if (text.empty()) {
    SetLastError(ERROR_SUCCESS);
    return NewObject(KernelObject{ObjectKind::kMutex});
  }
  const std::string file = LockFileName(text);
  // Measured after escaping, where each escaped byte takes three characters: a name of 67
  // single-byte characters that all need escaping already passes 200.
  if (file.size() > 200) {
    SetLastError(kErrorFilenameTooLong);
    return nullptr;
  }
  const std::string folder = RuntimeFolder();
  if (folder.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const std::string path = folder + "/" + file + ".lock";
  // O_NOFOLLOW refuses a link planted at the lock path; O_CLOEXEC keeps the descriptor, and the
  // lock it holds, out of spawned children such as the help viewer's shell.
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The lock belongs to this open file: it lasts until the handle is closed
  // or the process ends, however it ends.
  const bool first = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  // EWOULDBLOCK means another open file holds the lock: the handle is still returned, with
  // ERROR_ALREADY_EXISTS, and keeps its descriptor until closed. Any other flock failure closes
  // the file and fails.
  if (!first && errno != EWOULDBLOCK) {
    ::close(descriptor);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const HANDLE handle = NewObject(KernelObject{ObjectKind::kMutex, descriptor});
  SetLastError(first ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return handle;
}

BOOL CloseHandle(HANDLE object) {
  auto* kernelObject = static_cast<KernelObject*>(object);
  {
    std::lock_guard guard(g_lock);
    // Only handles still in the set are closed and deleted, so a second close, or a pointer that
    // was never a handle, fails with ERROR_INVALID_HANDLE.
    if (Objects().erase(kernelObject) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  if (kernelObject->descriptor >= 0) ::close(kernelObject->descriptor);
  delete kernelObject;
  return TRUE;
}

BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL,
                    DWORD, void*, LPCWSTR, STARTUPINFOW*, PROCESS_INFORMATION* information) {
  // Cleared first, so a failed start leaves null handles and zero ids.
  if (information != nullptr) *information = PROCESS_INFORMATION{};
  const std::u16string program = BaseName(WideView(application));
  // The whole command line is taken as the document's device path and turned into a host path.
  const std::string document = HostPathFromDevice(WideView(commandLine));
  if (!WideEqualsNoCase(program, u"peghelp.exe")) {
    std::fprintf(stderr, "process: %s is not available on this device\n", Utf8FromWide(program).c_str());
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::string viewer;
  // A nonempty FOLVANE_HELP_VIEWER wins; xdg-open is tried only when a display is set and it is on
  // PATH.
  if (const char* chosen = std::getenv("FOLVANE_HELP_VIEWER"); chosen != nullptr && chosen[0] != 0) {
    viewer = chosen;
  } else if ((std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr) &&
             OnPath("xdg-open")) {
    viewer = "xdg-open";
  }
  DWORD processId = 0;
  if (viewer.empty() || !SpawnDetached(viewer, document, processId)) {
    // With no viewer, or a failed start, the document is only logged to stderr and the call fails.
    std::fprintf(stderr, "help: %s\n", document.c_str());
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (information != nullptr) {
    // Both handles carry only the id and, like any other, are freed by CloseHandle.
    information->hProcess = NewObject(KernelObject{ObjectKind::kProcess, -1, processId});
    information->hThread = NewObject(KernelObject{ObjectKind::kThread, -1, processId});
    information->dwProcessId = processId;
    information->dwThreadId = processId;
  }
  return TRUE;
}

}  // namespace platform
