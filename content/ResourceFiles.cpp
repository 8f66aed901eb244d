/*
 * Finds CID font programs stored as files under the program folder, opens them, and caches the
 * programs read from them per document. SetProgramFolder fills a fixed global that Path reads.
 * Path builds a path only for a name that passes IsFileName. Exists and FontPresent test for the
 * files, and Open streams the bytes, inflating the packed form. ExternalCidFonts::Of attaches one
 * cache to a document's fonts, and Get looks a name up there before reading and parsing its file.
 */
#include "content/ResourceFiles.h"

#include <cstring>

#include "fonts/EmbeddedProgram.h"
#include "fonts/FontProgramFile.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/FileExists.h"
#include "runtime/memory/OwnedBuffer.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"
#include "streams/FileStream.h"
#include "streams/FlateFilter.h"
#include "streams/RangeBlockSource.h"

namespace content {
namespace {

// The program folder, ending in a backslash; empty for none.
char16_t gProgramFolder[ResourceFiles::kMaxFolder + 1] = {};

constexpr std::u16string_view kCidFontFolder = u"Resources\\CIDFont\\";

// Slash, backslash, colon and space are not in this set, and IsFileName also refuses "..", so a
// name stays one file name inside the CID font folder.
bool NameByteAllowed(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '+' || c == '.' || c == '-';
}

}  // namespace

void ResourceFiles::SetProgramFolder(std::u16string_view folder) {
  // A folder too long to keep becomes empty rather than cut, which means no resource files at all.
  // At most kMaxFolder of the kMaxFolder + 1 zeroed units are written, so the array stays
  // terminated.
  if (folder.size() > kMaxFolder) folder = {};
  std::memset(gProgramFolder, 0, sizeof(gProgramFolder));
  std::memcpy(gProgramFolder, folder.data(), folder.size() * sizeof(char16_t));
}

bool ResourceFiles::IsFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxName) return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    if (!NameByteAllowed(c)) return false;
  }
  return true;
}

std::u16string ResourceFiles::Path(std::string_view name, ResourceVariant variant) {
  const std::u16string_view folder(gProgramFolder);
  if (folder.empty() || !IsFileName(name)) return {};
  static constexpr const char16_t* kExtensions[] = {u"otf", u"otf.z", u"otf.zz"};
  std::u16string path(folder);
  // For example, folder D:\Prog, name Ryu-L and kOtfZz give
  // D:\Prog\Resources\CIDFont\Ryu-L.otf.zz.
  if (path.back() != u'\\') path += u'\\';
  path += kCidFontFolder;
  // The name's bytes widened one to one.
  for (char c : name) path += static_cast<char16_t>(static_cast<unsigned char>(c));
  path += u'.';
  path += kExtensions[static_cast<int>(variant)];
  return path;
}

bool ResourceFiles::Exists(std::string_view name, ResourceVariant variant) {
  const std::u16string path = Path(name, variant);
  if (path.empty()) return false;
  return runtime::FileExists(path.c_str());
}

bool ResourceFiles::FontPresent(std::string_view name) {
  return Exists(name, ResourceVariant::kOtf) || Exists(name, ResourceVariant::kOtfZz);
}

streams::StreamRef ResourceFiles::Open(runtime::LibraryContext* context, std::string_view name) {
  // When both files exist, the packed one is used.
  const bool packed = Exists(name, ResourceVariant::kOtfZz);
  const std::u16string path = Path(name, packed ? ResourceVariant::kOtfZz : ResourceVariant::kOtf);
  // The path is empty here only when no folder is set or the name fails IsFileName; a missing file
  // is left to FileStream::Open.
  if (path.empty()) runtime::ThrowRuntime(runtime::kOverflow);
  streams::StreamRef source =
      streams::MakeRef<streams::RangeBlockSource>(context, streams::FileStream::Open(context, path.c_str()));
  // A packed program is the font file deflated in a zlib wrapper; its
  // inflated size is bounded by the reader, not by the file's length.
  if (packed) source = streams::MakeRef<streams::FlateFilter>(context, std::move(source));
  return source;
}

ExternalCidFonts& ExternalCidFonts::Of(pdf::Document& document) {
  pdf::FontCache& fonts = document.Fonts();
  // The set is made on the first call, and every later call returns that same set.
  if (fonts.GetCompanion() == nullptr) {
    fonts.SetCompanion(runtime::NewObject<ExternalCidFonts>(document.Context(), document.Context()));
  }
  // The fonts keep no other companion.
  return static_cast<ExternalCidFonts&>(*fonts.GetCompanion());
}

runtime::CountedRef<fonts::FontProgram> ExternalCidFonts::Get(std::string_view name) {
  if (!ResourceFiles::FontPresent(name)) return {};
  runtime::LibraryContext* context = cache_.Cache().Context();
  // The copy stays in bounds: FontPresent holds only for names of at most kMaxName bytes, and the
  // zeroed buffer keeps the key terminated.
  char key[ResourceFiles::kMaxName + 1] = {};
  std::memcpy(key, name.data(), name.size());
  using Cache = runtime::ObjectCache<Entry, const char*, runtime::MemberCount<Entry>,
                                     runtime::TextKeyOrder>;
  const char* lookup = key;
  if (cache_.Cache().Lookup(&lookup) != nullptr) {  // now the most recently used
    Cache::Ref hit = cache_.FindRef(lookup);
    return hit->program;
  }
  runtime::OwnedBuffer data(context, context, 0);
  {
    streams::StreamRef file = ResourceFiles::Open(context, name);
    fonts::ReadWholeProgram(context, *file, data);
  }
  Cache::Ref built = Cache::Ref::Adopt(context, runtime::NewObject<Entry>(context));
  std::memcpy(built->name, key, sizeof(key));
  built->program = runtime::CountedRef<fonts::FontProgram>::Adopt(
      context, fonts::OpenFontProgram(context, data.Elements()));
  // The cached key points at the entry's own copy of the name.
  const char* entryKey = built->name;
  // The cache is charged the program's bytes plus the entry itself.
  const uint32_t size = built->program->ByteSize() + static_cast<uint32_t>(sizeof(Entry));
  Cache::Ref entry = cache_.Get(entryKey, [&] { return Cache::Built{std::move(built), size}; });
  if (!entry) return {};
  return entry->program;
}

}  // namespace content
