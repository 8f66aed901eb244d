// ObjectValue::CopyToArena: deep copies of parsed values.
#include <cstring>

#include "runtime/memory/ArenaAllocator.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/objects/ObjectValue.h"

namespace runtime {

namespace {

// Copies one value into `arena`, choosing the storage by tag. `depth` counts the arrays and
// dictionaries that enclose the value. With a limit of L, containers nested L deep still copy, and
// the one at nesting level L + 1 (depth L) throws kStackExhausted.
ObjectValue CopyValueAtDepth(ArenaAllocator& arena, const ObjectValue& value, uint32_t depth) {
  switch (value.tag) {
    case ObjectTag::kNull: return ObjectValue::Null();
    // Rebuilt from the integer payload, so any nonzero payload becomes a plain true.
    case ObjectTag::kBoolean: return ObjectValue::Boolean(value.payload.integer != 0);
    case ObjectTag::kInteger:
    // Numbers hold no pointer, so the value itself is the copy.
    case ObjectTag::kReal: return value;
    case ObjectTag::kName:
    case ObjectTag::kString: {
      const ByteString& source = *value.payload.bytes;
      // The memcpy below writes length + 1 bytes, so this block must hold the bytes and their
      // terminator as well as the header.
      auto* copy = static_cast<ByteString*>(arena.Alloc(ByteString::BlockSize(source.length)));
      copy->length = source.length;
      // The bytes and their terminating zero.
      std::memcpy(copy->MutableBytes(), source.Bytes(), size_t{source.length} + 1);
      return value.tag == ObjectTag::kName ? ObjectValue::Name(copy) : ObjectValue::String(copy);
    }
    case ObjectTag::kArray:
    case ObjectTag::kDictionary: {
      if (depth >= ObjectValue::kMaxCopyDepth) ThrowRuntime(kStackExhausted);
      const ValueList& source = *value.payload.list;
      // An empty list takes no item storage.
      auto* items = source.count != 0
                        ? static_cast<ObjectValue*>(arena.Alloc(sizeof(ObjectValue) * size_t{source.count}))
                        : nullptr;
      // Children are copied before the list header is allocated, each one level deeper.
      for (uint32_t i = 0; i < source.count; ++i) items[i] = CopyValueAtDepth(arena, source.items[i], depth + 1);
      auto* list = static_cast<ValueList*>(arena.Alloc(sizeof(ValueList)));
      *list = ValueList{items, source.count, 0};
      return value.tag == ObjectTag::kArray ? ObjectValue::Array(list) : ObjectValue::Dictionary(list);
    }
    case ObjectTag::kReference: {
      // The reference record is copied into a cell of its own, so the copy does not point into the
      // source's storage.
      auto* reference = static_cast<ObjectReference*>(arena.Alloc(sizeof(ObjectReference)));
      *reference = *value.payload.reference;
      return ObjectValue::Reference(reference);
    }
    case ObjectTag::kOverflowedNumber: {
      auto* cell = static_cast<int32_t*>(arena.Alloc(sizeof(int32_t)));
      *cell = *value.payload.overflowed;
      return ObjectValue::Overflowed(cell);
    }
  }
  // Reached only for a tag outside the cases above; such a value comes back unchanged.
  return value;
}

}  // namespace

ObjectValue ObjectValue::CopyToArena(ArenaAllocator& arena, const ObjectValue& value) {
  // The outermost value starts at depth 0.
  return CopyValueAtDepth(arena, value, 0);
}

}  // namespace runtime
