/*
 * Records a TJ operand by turning each array element into a TextArrayElement held in the arena.
 * Strings are copied with CountedCopy and numbers are kept as adjustments. Play hands the finished
 * list and its box to the handler unchanged and ignores the option word.
 */
#include "content/ShowArrayOp.h"

#include <cstring>

#include "content/ContentHandler.h"
#include "runtime/errors/ErrorTrap.h"

namespace content {

using runtime::ObjectTag;

namespace {

// {length, bytes} with a terminating zero, in storage rounded up to 8.
const runtime::ByteString* CountedCopy(runtime::ArenaAllocator& arena,
                                       const runtime::ByteString& source) {
  // The size is rounded up to a multiple of 8: a block size of 13 takes 16 bytes, and one of 16
  // stays 16.
  const size_t size = (runtime::ByteString::BlockSize(source.length) + 7) & ~size_t{7};
  auto* copy = new (arena.Alloc(size)) runtime::ByteString;
  copy->length = source.length;
  if (source.length != 0) std::memcpy(copy->MutableBytes(), source.Bytes(), source.length);
  copy->MutableBytes()[source.length] = 0;
  return copy;
}

}  // namespace

ShowArrayOp::ShowArrayOp(runtime::ArenaAllocator& arena, const runtime::ObjectValue& array) {
  const runtime::ValueList& list = array.AsArray();
  // An empty array leaves elements null and count 0, so Play passes an empty list.
  if (list.count == 0) return;
  auto* out = static_cast<raster::TextArrayElement*>(arena.Alloc(sizeof(raster::TextArrayElement) * size_t{list.count}));
  for (uint32_t i = 0; i < list.count; ++i) {
    const runtime::ObjectValue& item = list.items[i];
    raster::TextArrayElement& element = *new (&out[i]) raster::TextArrayElement;
    if (item.Is(ObjectTag::kString)) {
      element.tag = raster::TextArrayElement::kString;
      element.payload.string = CountedCopy(arena, item.AsString());
    } else if (item.IsNumber()) {
      // Integers (also those too large for 32 bits, clamped) and reals.
      element.tag = raster::TextArrayElement::kAdjustment;
      element.payload.adjustment = item.AsNumber();
    } else {
      runtime::ThrowRuntime(runtime::kMalformed);
    }
  }
  // These are set only after every element has been converted. An element thrown as kMalformed
  // midway leaves count at 0, and the partial list stays in the arena until the arena goes as a
  // whole.
  elements = out;
  count = list.count;
}

void ShowArrayOp::Play(ContentHandler& handler, uint32_t) const {
  handler.ShowTextArray({elements, count}, bounds);
}

}  // namespace content
