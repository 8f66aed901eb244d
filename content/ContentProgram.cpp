/*
 * Holds a recorded content program: five arena-backed lists of opcodes and operands, the parameter
 * sets, and the document and resources the stream is read against. The constructor sizes every
 * list from one arena. ListBytes totals the lists' capacities in bytes. StoreError ends parsing
 * and keeps the first error. Clear empties the five lists for a fresh recording but leaves the
 * parameter sets.
 */
#include "content/ContentProgram.h"

#include "runtime/objects/Dictionary.h"
#include "runtime/memory/LibraryContext.h"

namespace content {

namespace {
// Arena block sizes: a first block that holds a short page's whole program,
// smaller blocks after it.
constexpr uint32_t kArenaBlock = 16384;
constexpr uint32_t kArenaLarge = 4096;
}  // namespace

// The arena is declared before the lists, so it is constructed before any list allocates from it.
ContentProgram::ContentProgram(runtime::LibraryContext* context, pdf::Document* document,
                               const runtime::ObjectHandle& resources, uint32_t options)
    : context_(context),
      document_(document),
      arena_(context, kArenaBlock, kArenaLarge),
      opcodes(arena_, 400),
      bytes(arena_, 400),
      words(arena_, 100),
      segments(arena_, 100),
      objects(arena_, 16),
      parameterSets(arena_, 4),
      resources_(resources),
      options_(options) {}

uint64_t ContentProgram::ListBytes() const {
  // Each product is taken in 64 bits, so a large capacity times an element size cannot wrap; 100
  // words count as 400 bytes.
  return uint64_t{opcodes.Capacity()} + bytes.Capacity() + uint64_t{words.Capacity()} * sizeof(uint32_t) +
         uint64_t{segments.Capacity()} * sizeof(runtime::PackedPoint) +
         uint64_t{objects.Capacity()} * sizeof(RecordedObject*);
}

int32_t ContentProgram::StructParentsOf(const runtime::ObjectHandle& owner) {
  if (owner.Tag() != runtime::ObjectTag::kDictionary) return -1;
  const runtime::ObjectHandle value = runtime::Dictionary::Get(owner, "StructParents");
  // A StructParents of 3 gives 3; -2, a real or a missing entry gives -1.
  if (value.Tag() != runtime::ObjectTag::kInteger || value->AsInteger() < 0) return -1;
  return value->AsInteger();
}

void ContentProgram::StoreError(const runtime::ErrorRecord& record) {
  // Only the first error is kept; each later one still marks parsing finished.
  if (!hasError_) {
    error_ = record;
    hasError_ = true;
  }
  finished_ = true;
}

void ContentProgram::Clear() {
  // parameterSets is not emptied, so indexes recorded by earlier gs operations still point at
  // their sets.
  opcodes.ReleaseStorage();
  bytes.ReleaseStorage();
  words.ReleaseStorage();
  segments.ReleaseStorage();
  objects.ReleaseStorage();
  pathPaintCount = 0;
  finished_ = false;
  hasError_ = false;
  error_ = {};
}

}  // namespace content
