/*
 * Opens font program bytes by their sniffed kind: TrueType data becomes a TrueTypeFont, and CFF
 * and Type 1 data go to OpenFontProgram.
 */
#include "fonts/SniffFontProgram.h"

#include "fonts/EmbeddedProgram.h"
#include "fonts/FontError.h"
#include "fonts/FontProgramFile.h"
#include "fonts/TrueTypeFont.h"
#include "runtime/memory/TransientBlocks.h"

namespace fonts {

FontProgram* OpenSniffedFontProgram(runtime::LibraryContext* context, std::span<const uint8_t> data) {
  switch (SniffProgramKind(data)) {
    case ProgramKind::kTrueType:
      return runtime::NewObject<TrueTypeFont>(context, context, data);
    case ProgramKind::kCff:
    case ProgramKind::kType1:
      return OpenFontProgram(context, data);
    case ProgramKind::kUnknown:
      break;
  }
  // Reached for kUnknown and for any kind value the switch does not list.
  ThrowMalformedFont();
}

}  // namespace fonts
