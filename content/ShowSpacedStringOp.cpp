/*
 * Copies the string's bytes into the arena along with both spacings at recording, so the op no
 * longer needs the operand. Play replays them in a fixed order and ignores the option word.
 */
#include "content/ShowSpacedStringOp.h"

#include "content/ContentHandler.h"

namespace content {

ShowSpacedStringOp::ShowSpacedStringOp(runtime::ArenaAllocator& arena,
                                       const runtime::ObjectValue& text,
                                       runtime::Fixed word, runtime::Fixed character)
    : wordSpacing(word), charSpacing(character) {
  const runtime::ByteString& string = text.AsString();
  bytes = runtime::CopyToArena(arena, string.Bytes(), string.length);
  count = string.length;
}

void ShowSpacedStringOp::Play(ContentHandler& handler, uint32_t) const {
  handler.SetWordSpacing(wordSpacing);
  handler.SetCharSpacing(charSpacing);
  handler.NextLine();
  handler.ShowText({bytes, count}, bounds);
}

}  // namespace content
