/*
 * Copies the string's bytes into the arena at recording and replays them, moving to the next line
 * first when nextLineFirst is set; the option word is unused.
 */
#include "content/ShowStringOp.h"

#include "content/ContentHandler.h"

namespace content {

ShowStringOp::ShowStringOp(runtime::ArenaAllocator& arena, const runtime::ObjectValue& text,
                           bool nextLine)
    : nextLineFirst(nextLine) {
  const runtime::ByteString& string = text.AsString();
  bytes = runtime::CopyToArena(arena, string.Bytes(), string.length);
  count = string.length;
}

void ShowStringOp::Play(ContentHandler& handler, uint32_t) const {
  if (nextLineFirst) handler.NextLine();
  handler.ShowText({bytes, count}, bounds);
}

}  // namespace content
