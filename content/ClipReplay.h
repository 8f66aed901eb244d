#pragma once
// Clipping paths gathered from a recorded content program into a clip.
#include "content/ContentMachine.h"
#include "raster/ClipAccumulator.h"
#include "runtime/geometry/Matrix.h"

namespace content {

class ContentHandler;

// Walks a recorded program from `cursor` and adds to `clip` every clipping
// path it meets that paints nothing else ("W n", "W* n"), mapped by
// `matrix`. Marked-content records on the way are played into `handler`
// when one is given; the walk ends silently at the first other record (a
// path that also fills or strokes, a state change) or at the program's end,
// with the cursor on it. Paths recorded by position are read again through
// `slot` (none: the walk ends there). Malformed records are kMalformed.
void ReplayClipPaths(raster::ClipAccumulator& clip, ContentMachine& machine, ProgramCursor& cursor,
                     PathCacheSlot* slot, const runtime::Matrix& matrix, ContentHandler* handler = nullptr);

}  // namespace content
