#pragma once
// The default optional-content configuration of a document (the catalog's
// "OCProperties" "D"): which groups its "ON" and "OFF" lists name, read once
// per document into sorted sets of object numbers, and its base state. A
// marked sequence is then decided by one look-up, however long the lists.
#include <cstdint>
#include <span>

#include "runtime/containers/RecordVector.h"
#include "runtime/objects/ObjectHandle.h"

namespace pdf {

class OptionalContentConfig {
 public:
  // Reads `configuration` (a dictionary; anything else lists nothing).
  // Work is charged per list entry; the sets keep each group once, in
  // memory of `context`.
  OptionalContentConfig(runtime::LibraryContext* context, const runtime::ObjectHandle& configuration);
  ~OptionalContentConfig();
  OptionalContentConfig(const OptionalContentConfig&) = delete;
  OptionalContentConfig& operator=(const OptionalContentConfig&) = delete;

  // The group's state: off when the "OFF" list names it, else on when the
  // "ON" list does, else the base state ("ON" unless "BaseState" is /OFF).
  bool GroupOn(uint32_t number) const;

  // The object number a group is known by: its own when it is an indirect
  // object (as groups are, to be listed), 0 otherwise.
  static uint32_t GroupNumber(const runtime::ObjectHandle& group);

 private:
  // The object numbers `list` names, sorted and each once.
  static void ReadList(runtime::LibraryContext* context, const runtime::ObjectHandle& list,
                       runtime::WordVector& out);
  static bool Holds(std::span<const uint32_t> set, uint32_t number);

  runtime::LibraryContext* context_;
  // One block: the "ON" set, then the "OFF" set.
  uint32_t* numbers_ = nullptr;
  uint32_t onCount_ = 0;
  uint32_t offCount_ = 0;
  bool baseOff_ = false;
};

}  // namespace pdf
