#include "platform/FontMatchCache.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

#include "platform/AtomicFile.h"

namespace platform {
namespace {

// A new layout takes a new format line: an old file is then simply not
// read.
constexpr std::string_view kFormat = "folvane font matches 1\n";
// Far above what a run asks (a few dozen requests, a hundred paths); a
// larger file, count or text is not one this code wrote.
constexpr size_t kMaxFileBytes = size_t{1} << 20;
constexpr uint32_t kMaxText = 4096;
constexpr size_t kMaxEntries = 4096;
// Each path costs a look at the disk when the file is read: a file naming
// more than any configuration scans is not looked through.
constexpr uint32_t kMaxPaths = 8192;

// The environment fontconfig reads its configuration, fonts, caches and
// default language from; an unset variable differs from an empty one.
std::string Environment() {
  static constexpr const char* kVariables[] = {
      "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
      "XDG_DATA_HOME",   "XDG_DATA_DIRS",   "FC_LANG",            "LANG", "LANGUAGE",        "LC_ALL",
      "LC_CTYPE"};
  std::string text;
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    text += name;
    if (value != nullptr) text.append("=").append(value);
    text += '\0';
  }
  return text;
}

// The program's name: configuration rules may match on it, so each
// program's answers are kept apart.
std::string ProgramName() {
  char buffer[4096];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  std::string name = length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return name + '/' + program_invocation_short_name;
}

std::string HomeBased(const char* variable, const char* underHome) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::string(home) + underHome;
  return {};
}

// Where fontconfig looks whatever its configuration says: a file or folder
// created there later (a user's first configuration file or font folder)
// changes its answers though no configuration named it yet.
std::vector<std::string> FixedPaths() {
  std::vector<std::string> paths = {"/etc/fonts", "/etc/fonts/fonts.conf", "/etc/fonts/conf.d",
                                    "/etc/fonts/local.conf", "/var/cache/fontconfig"};
  if (const std::string config = HomeBased("XDG_CONFIG_HOME", "/.config"); !config.empty()) {
    for (const char* name : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"}) paths.push_back(config + name);
  }
  if (const std::string data = HomeBased("XDG_DATA_HOME", "/.local/share"); !data.empty()) paths.push_back(data + "/fonts");
  if (const std::string cache = HomeBased("XDG_CACHE_HOME", "/.cache"); !cache.empty()) {
    paths.push_back(cache + "/fontconfig");
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    for (const char* name : {"/.fonts.conf", "/.fonts.conf.d", "/.fonts", "/.fontconfig"}) {
      paths.push_back(std::string(home) + name);
    }
  }
  if (const char* file = std::getenv("FONTCONFIG_FILE"); file != nullptr && file[0] == '/') paths.emplace_back(file);
  return paths;
}

FontMatchCache::Stamp StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<uint64_t>(info.st_dev),
          static_cast<uint64_t>(info.st_ino),
          static_cast<int64_t>(info.st_size),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
          static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec,
          static_cast<uint32_t>(info.st_mode)};
}

// ---- the file's layout: fixed-size integers in the machine's order, texts
// with their length before them ----

class Writer {
 public:
  void Bytes(const void* data, size_t size) { text_.append(static_cast<const char*>(data), size); }
  template <class T>
  void Number(T value) {
    Bytes(&value, sizeof value);
  }
  void Text(const std::string& value) {
    Number(static_cast<uint32_t>(value.size()));
    text_ += value;
  }
  void StampValue(const FontMatchCache::Stamp& stamp) {
    Number(stamp.device), Number(stamp.inode), Number(stamp.size), Number(stamp.modified), Number(stamp.changed),
        Number(stamp.mode);
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Reads what Writer wrote; every read is checked against what is left, and
// after the first failure every read fails.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && position_ == text_.size(); }
  size_t Left() const { return text_.size() - position_; }
  size_t Position() const { return position_; }
  void Skip(size_t size) { Take(size); }

  template <class T>
  T Number() {
    T value{};
    if (!Take(sizeof value)) return value;
    std::memcpy(&value, text_.data() + position_ - sizeof value, sizeof value);
    return value;
  }
  std::string_view TextView() {
    const uint32_t size = Number<uint32_t>();
    if (size > kMaxText) ok_ = false;
    if (!Take(size)) return {};
    return text_.substr(position_ - size, size);
  }
  std::string Text() { return std::string(TextView()); }
  FontMatchCache::Stamp StampValue() {
    FontMatchCache::Stamp stamp;
    stamp.device = Number<uint64_t>();
    stamp.inode = Number<uint64_t>();
    stamp.size = Number<int64_t>();
    stamp.modified = Number<int64_t>();
    stamp.changed = Number<int64_t>();
    stamp.mode = Number<uint32_t>();
    return stamp;
  }
  // A count of records of at least `recordBytes` each, false when the rest
  // of the file cannot hold them.
  bool Count(size_t recordBytes, uint32_t* count) {
    *count = Number<uint32_t>();
    if (ok_ && *count > Left() / recordBytes) ok_ = false;
    return ok_;
  }

 private:
  bool Take(size_t size) {
    if (!ok_ || size > Left()) {
      ok_ = false;
      return false;
    }
    position_ += size;
    return true;
  }

  std::string_view text_;
  size_t position_ = 0;
  bool ok_ = true;
};

constexpr size_t kStampBytes = 5 * 8 + 4;

// The whole file when it can be read and is not larger than any this code
// writes; empty otherwise.
std::string ReadWhole(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<uint64_t>(info.st_size) <= kMaxFileBytes) {
    text.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    text.resize(done);
  }
  ::close(fd);
  return text;
}

std::string Keyed(const std::string& request) {
  static const std::string program = ProgramName();
  return program + '\0' + request;
}

}  // namespace

FontMatchCache::FontMatchCache(std::string path) : path_(std::move(path)) {}

std::string FontMatchCache::DefaultPath() {
  const std::string cache = HomeBased("XDG_CACHE_HOME", "/.cache");
  return cache.empty() ? std::string() : cache + "/folvane/font-matches";
}

void FontMatchCache::ReadOnce() {
  if (read_) return;
  read_ = true;
  if (path_.empty()) return;
  // The state of the fixed paths before fontconfig can start (see seen_).
  for (const std::string& path : FixedPaths()) seen_.emplace(path, StampOf(path));
  const std::string text = ReadWhole(path_);
  Reader reader(text);
  if (text.size() < kFormat.size() || text.compare(0, kFormat.size(), kFormat) != 0) return;
  reader.Skip(kFormat.size());
  bool holds = reader.Text() == Environment();
  uint32_t paths = 0;
  if (!reader.Count(4 + kStampBytes, &paths) || paths > kMaxPaths) return;
  for (uint32_t i = 0; i < paths && reader.ok(); ++i) {
    std::string path = reader.Text();
    const Stamp kept = reader.StampValue();
    if (!reader.ok()) break;
    // Each path is looked at even once one differed: the answers written
    // later are stored against this state. A fixed path was looked at just
    // now.
    const auto fixed = seen_.find(path);
    const Stamp now = fixed != seen_.end() ? fixed->second : StampOf(path);
    holds = holds && now == kept;
    seen_.insert_or_assign(std::move(path), now);
  }
  const std::string ownPrefix = Keyed("");
  std::map<std::string, Entry> entries;
  std::string others;
  uint32_t otherCount = 0;
  uint32_t count = 0;
  reader.Count(4 + 4 + 4 + 1 + kStampBytes, &count);
  for (uint32_t i = 0; i < count && reader.ok(); ++i) {
    const size_t start = reader.Position();
    const std::string_view key = reader.TextView();
    const std::string_view file = reader.TextView();
    const int32_t index = reader.Number<int32_t>();
    const uint8_t flags = reader.Number<uint8_t>();
    const Stamp fontStamp = reader.StampValue();
    const bool found = (flags & 1) != 0;
    // Only what Keep writes: a found font by its absolute path.
    if (flags > 3 || index < 0 || (found && (file.empty() || file[0] != '/')) || (!found && !file.empty())) {
      holds = false;
      break;
    }
    if (key.starts_with(ownPrefix)) {
      entries.insert_or_assign(std::string(key), Entry{FontMatch{std::string(file), index, (flags & 2) != 0, found},
                                                       fontStamp});
    } else {
      others.append(text, start, reader.Position() - start);
      ++otherCount;
    }
  }
  if (holds && reader.AtEnd()) {
    entries_ = std::move(entries);
    otherEntries_ = std::move(others);
    otherCount_ = otherCount;
  }
}

bool FontMatchCache::Find(const std::string& request, FontMatch* match) {
  std::lock_guard guard(lock_);
  ReadOnce();
  const auto it = entries_.find(Keyed(request));
  if (it == entries_.end()) return false;
  if (it->second.match.found && !(StampOf(it->second.match.file) == it->second.fontStamp)) {
    entries_.erase(it);
    return false;
  }
  *match = it->second.match;
  return true;
}

void FontMatchCache::Keep(const std::string& request, const FontMatch& match,
                          const std::vector<std::string>& watched, const std::vector<std::string>& cacheFolders) {
  std::lock_guard guard(lock_);
  ReadOnce();
  if (path_.empty()) return;
  if (otherCount_ + entries_.size() >= kMaxEntries && entries_.count(Keyed(request)) == 0) return;
  entries_.insert_or_assign(Keyed(request), Entry{match, match.found ? StampOf(match.file) : Stamp{}});
  std::set<std::string> paths(watched.begin(), watched.end());
  for (std::string& path : FixedPaths()) paths.insert(std::move(path));
  for (const std::string& path : cacheFolders) {
    seen_.insert_or_assign(path, StampOf(path));
    paths.insert(path);
  }
  Writer writer;
  writer.Bytes(kFormat.data(), kFormat.size());
  writer.Text(Environment());
  writer.Number(static_cast<uint32_t>(paths.size()));
  for (const std::string& path : paths) {
    const auto seen = seen_.try_emplace(path, StampOf(path)).first;
    writer.Text(path);
    writer.StampValue(seen->second);
  }
  writer.Number(static_cast<uint32_t>(otherCount_ + entries_.size()));
  writer.Bytes(otherEntries_.data(), otherEntries_.size());
  for (const auto& [key, entry] : entries_) {
    writer.Text(key);
    writer.Text(entry.match.file);
    writer.Number(static_cast<int32_t>(entry.match.index));
    writer.Number(static_cast<uint8_t>((entry.match.found ? 1 : 0) | (entry.match.bold ? 2 : 0)));
    writer.StampValue(entry.fontStamp);
  }
  // A home that cannot be written to just means no cache; a file a crash
  // left damaged is read as none.
  WriteAtomically(path_, writer.text(), Durability::kUnsynced);
}

}  // namespace platform
