#pragma once
// Reads one path of a content stream again, from where it began to its
// painting operator. Paths begun after a program holds its quota of
// segments are recorded by stream position only; a painter whose
// path-cache record no longer holds such a path rebuilds it here, with the
// segments the recorder would have kept.
#include <cstddef>
#include <cstdint>

#include "content/ContentMachine.h"
#include "runtime/objects/ValueStore.h"
#include "streams/DataStream.h"

namespace content {

class PathReader {
 public:
  // Operands kept before one operator, older ones dropped as surplus;
  // matches the recorder so that both accept the same content.
  static constexpr uint32_t kMaxOperands = 64;

  // A store that holds more than this from earlier reads is replaced by an
  // empty one: the values of the operands a path leaves alone (names,
  // strings, an inline image's parameters) are never freed one by one.
  static constexpr size_t kReusedStoreBytes = 16 * 1024;

  // Appends to `segments` the path that begins at `position` of `stream`
  // and ends at its painting operator (the close of s, b and b* included).
  // Leaves the stream after the painting operator. Content that does not
  // form a painted path there is kMalformed. The operands are parsed into
  // `store`, made when empty and kept for the next read: a page reads
  // thousands of short paths again, and a new store for each cost a fifth
  // of the reading.
  static void Read(runtime::LibraryContext* context, streams::DataStream& stream, uint64_t position,
                   runtime::ArenaVector<runtime::PackedPoint>& segments, runtime::StoreRef& store);
};

}  // namespace content
