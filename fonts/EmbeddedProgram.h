#pragma once
// Embedded font programs of a font descriptor: the data of "FontFile",
// "FontFile2" and "FontFile3" decide the kind (the key names do not), the
// first one that builds into a usable program is installed in the font.
#include <cstdint>
#include <span>

#include "fonts/FontProgram.h"
#include "fonts/ProgramFont.h"
#include "runtime/objects/CountedRef.h"
#include "runtime/memory/OwnedBuffer.h"
#include "runtime/objects/ObjectHandle.h"
#include "streams/BlockSource.h"

namespace streams {
class StreamOpener;
}

namespace fonts {

// 0 bare CFF or OpenType with a "CFF " table, 1 Type 1, 2 TrueType.
enum class ProgramKind : int { kCff = 0, kType1 = 1, kTrueType = 2, kUnknown = 3 };

ProgramKind SniffProgramKind(std::span<const uint8_t> data);

// Embedded programs larger than this are not read (they could not be kept
// within the memory budget anyway) and count as rejected.
inline constexpr uint32_t kMaxProgramBytes = 8u << 20;

// Reads a program's data from `source` to its end into `out`, charging the
// work budget per block; kMalformed once it exceeds kMaxProgramBytes.
// `expectedBytes` (0: unknown) is what the file says the data holds, taken
// as the first size of the buffer when it is plausible: a buffer grown by
// doubling copies the program several times, which for large programs cost
// more than decoding them.
void ReadWholeProgram(runtime::LibraryContext* context, streams::BlockSource& source, runtime::OwnedBuffer& out,
                      uint32_t expectedBytes = 0);

class EmbeddedProgram {
 public:
  // Looks at the three program keys of `descriptor` in order and installs
  // the first accepted program in `font`: usable and, for a simple font,
  // with a code mapping. Each rejected one sets the rejection flags.
  // `document` opens the program streams.
  static bool FindEmbeddedProgram(streams::StreamOpener& document, ProgramFont& font,
                                  const runtime::ObjectHandle& descriptor, bool simple);
  // Builds the program of `kind` from `data` into `slot`; malformed data
  // leaves the slot empty. Other errors pass on.
  static void BuildProgram(runtime::CountedRef<FontProgram>& slot, ProgramKind kind,
                           runtime::LibraryContext* context, std::span<const uint8_t> data);
};

}  // namespace fonts
