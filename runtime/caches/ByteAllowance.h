#pragma once
// The bytes that the items of one owner (the character maps of one
// document) may hold together. Each piece is charged before it is
// allocated: past the allowance the context's caches are asked to give
// memory back (which frees the owner's unused items too, and with them
// their charge), and when that is not enough the piece is refused with
// kOutOfMemory, so that one hostile item fails on its own instead of
// taking the memory every other part of a page needs.
//
//   runtime::ByteAllowance* allowance = ...;   // counted; items hold it
//   allowance->Charge(sizeof(Node));           // may purge, may raise
//   ... allocate the node ...
//   allowance->GiveBack(charged);              // when the item dies
#include <cstdint>

#include "runtime/memory/LibraryContext.h"
#include "runtime/objects/CountedRef.h"
#include "runtime/objects/RefCount.h"

namespace runtime {

class ByteAllowance {
 public:
  // The share of the context's hard limit an allowance grants, in fifths:
  // enough for the largest legitimate item (a four-byte map of about
  // 5.5 MB under a 10 MiB budget) while two fifths stay for drawing.
  static constexpr uint64_t kFifthsOfHardLimit = 3;

  explicit ByteAllowance(LibraryContext* context) : context_(context) {}
  ByteAllowance(const ByteAllowance&) = delete;
  ByteAllowance& operator=(const ByteAllowance&) = delete;

  // Takes `bytes` from the allowance, purging the context's caches first
  // when they would pass it; kOutOfMemory when they still would.
  void Charge(uint32_t bytes);
  // Returns bytes taken by Charge.
  void GiveBack(uint64_t bytes) { held_ -= bytes < held_ ? bytes : held_; }

  uint64_t Held() const { return held_; }
  // The allowance under the context's current limits (kNoLimit without a
  // hard limit).
  uint64_t Limit() const;

  RefCount refCount;

 private:
  LibraryContext* context_;
  uint64_t held_ = 0;
};

using ByteAllowanceRef = CountedRef<ByteAllowance>;

}  // namespace runtime
