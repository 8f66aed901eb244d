/*
 * Creates each missing parent folder, writes the whole text to a temporary named after the
 * process, optionally syncs it, closes it and renames it over the target; a failure at any step
 * unlinks the temporary and returns false.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Search starts at index 1, so a leading slash yields no empty folder name; mkdir errors, an
// existing folder among them, are ignored.
void MakeParentFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), 0700);
  }
}

}  // namespace

bool WriteAtomically(const std::string& path, const std::string& text, Durability durability) {
  MakeParentFolders(path);
  const std::string temporary = path + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t written = 0;
  bool ok = true;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<size_t>(n);
  }
  ok = ok && (durability == Durability::kUnsynced || ::fsync(fd) == 0);
  // The descriptor is closed even after a failed write or sync.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

}  // namespace platform
