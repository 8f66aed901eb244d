#pragma once
// fontconfig's answers kept on disk from one run to the next. Starting
// fontconfig (loading it and what it links, parsing its configuration,
// mapping its caches) costs a short run several times what drawing its first
// page does; a later run asking what an earlier one asked reads the answer
// from a small file instead.
//
// An answer is only as good as the state it was made in, so the file keeps
// that state and is trusted only while all of it holds: the environment
// that steers fontconfig, and the identity, size and times of every
// configuration file and folder, font folder (each below a scanned folder
// too, so a font added anywhere changes one of them), cache folder, and
// fontconfig's own library. Each answer also keeps its font file's identity
// and is not used once that file changed. Anything else (no file, another
// format, a damaged or hostile file) means no answers: fontconfig runs as
// without the cache and the file is written anew.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// fontconfig's answer for a request.
struct FontMatch {
  std::string file;
  int index = 0;
  bool bold = false;
  bool found = false;
};

class FontMatchCache {
 public:
  // The cache in the file at `path`; none when `path` is empty.
  explicit FontMatchCache(std::string path);

  // The application's cache file: under $XDG_CACHE_HOME, else ~/.cache;
  // empty when neither is known.
  static std::string DefaultPath();

  // The kept answer for a request; false when there is none, the file no
  // longer holds, or the answer's font file changed. The file is read on
  // the first call.
  bool Find(const std::string& request, FontMatch* match);

  // Keeps fontconfig's answer for a request and rewrites the file with
  // every answer kept. `watched`: the configuration files and folders and
  // font folders fontconfig reported, and its library; `cacheFolders`: its
  // cache folders, which it may have written while answering (a font
  // folder it found changed), so they are taken as they are now.
  void Keep(const std::string& request, const FontMatch& match, const std::vector<std::string>& watched,
            const std::vector<std::string>& cacheFolders);

  // What identifies a file or folder's content for the cache: identity,
  // size and modification times; all zero when it does not exist.
  struct Stamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified = 0;  // ns
    int64_t changed = 0;   // ns
    uint32_t mode = 0;
    bool operator==(const Stamp&) const = default;
  };

 private:
  struct Entry {
    FontMatch match;
    Stamp fontStamp;
  };

  void ReadOnce();

  std::mutex lock_;
  const std::string path_;
  bool read_ = false;
  // The paths the file's answers depend on, with their state when this run
  // first looked: an answer kept later is stored against that state, so a
  // change made while this run works still invalidates the file.
  std::map<std::string, Stamp> seen_;
  // This program's answers (each request's key starts with the program's
  // name).
  std::map<std::string, Entry> entries_;
  // The answers of the other programs sharing the file, only ever written
  // back: kept as the file's bytes of their records rather than taken apart
  // (a file shared with many programs holds a thousand of them).
  std::string otherEntries_;
  uint32_t otherCount_ = 0;
};

}  // namespace platform
