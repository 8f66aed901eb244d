/*
 * Gives colour-space parsing a ColorSpaceOperands view over an array value recorded in a content
 * program. CopyToArena deep-copies a parsed value into an arena, so that it outlives the parser's
 * store. The view then reads that copy by index: an index past the end is kMalformed, sub-arrays
 * become new views allocated in the same arena, and dictionaries, streams and array handles are
 * always refused.
 */
#include "content/ProgramArrayOperands.h"

#include <cstring>

#include "runtime/errors/ErrorTrap.h"

namespace content {

using runtime::ObjectTag;
using runtime::ObjectValue;

namespace {

const runtime::ByteString* CopyBytes(runtime::ArenaAllocator& arena,
                                     const runtime::ByteString& source) {
  // The block holds the bytes plus a terminating zero byte, which is written even for an empty
  // string.
  auto* copy = new (arena.Alloc(runtime::ByteString::BlockSize(source.length)))
      runtime::ByteString;
  copy->length = source.length;
  if (source.length != 0) std::memcpy(copy->MutableBytes(), source.Bytes(), source.length);
  copy->MutableBytes()[source.length] = 0;
  return copy;
}

void CopyInto(runtime::ArenaAllocator& arena, const ObjectValue& value, ObjectValue& out,
              uint32_t depth) {
  switch (value.tag) {
    case ObjectTag::kNull:
    case ObjectTag::kBoolean:
    case ObjectTag::kInteger:
    case ObjectTag::kReal:
      out = value;
      return;
    // An overflowed number is stored as a plain integer with whatever value AsInteger gives it.
    case ObjectTag::kOverflowedNumber:
      out = ObjectValue::Integer(value.AsInteger());
      return;
    case ObjectTag::kName:
      out = ObjectValue::Name(CopyBytes(arena, value.AsName()));
      return;
    case ObjectTag::kString:
      out = ObjectValue::String(CopyBytes(arena, value.AsString()));
      return;
    case ObjectTag::kArray: {
      // The top array is copied at depth 0, so eight levels of arrays are copied and an array
      // nested at depth 8 throws.
      if (depth >= ProgramArrayOperands::kMaxCopyDepth) runtime::ThrowMalformed();
      const runtime::ValueList& source = value.AsArray();
      auto* list = new (arena.Alloc(sizeof(runtime::ValueList))) runtime::ValueList;
      // An empty array allocates no item block and leaves items as the list's default.
      if (source.count != 0) {
        auto* items = static_cast<ObjectValue*>(
            arena.Alloc(sizeof(ObjectValue) * size_t{source.count}));
        for (uint32_t i = 0; i < source.count; ++i) {
          // Each slot is constructed before CopyInto assigns to it, since the arena returns raw
          // memory.
          new (&items[i]) ObjectValue;
          CopyInto(arena, source.items[i], items[i], depth + 1);
        }
        list->items = items;
      }
      list->count = source.count;
      out = ObjectValue::Array(list);
      return;
    }
    default:
      // A content program holds no dictionaries or references in a colour
      // space.
      runtime::ThrowMalformed();
  }
}

}  // namespace

ProgramArrayOperands::ProgramArrayOperands(const ObjectValue& array,
                                           runtime::ArenaAllocator& arena)
    : list_(&array.AsArray()), arena_(&arena) {}

const ObjectValue& ProgramArrayOperands::CopyToArena(runtime::ArenaAllocator& arena,
                                                     const ObjectValue& value) {
  auto* copy = new (arena.Alloc(sizeof(ObjectValue))) ObjectValue;
  CopyInto(arena, value, *copy, 0);
  return *copy;
}

const ObjectValue& ProgramArrayOperands::At(uint32_t i) const {
  // Every indexed accessor goes through this check, so an out-of-range index is kMalformed rather
  // than a read past the list.
  if (i >= list_->count) runtime::ThrowMalformed();
  return list_->items[i];
}

std::string_view ProgramArrayOperands::NameAt(uint32_t i) { return At(i).AsName().View(); }

int32_t ProgramArrayOperands::IntAt(uint32_t i) { return At(i).AsInteger(); }

color::ColorSpaceOperands* ProgramArrayOperands::SubArrayAt(uint32_t i) {
  const ObjectValue& element = At(i);
  if (!element.Is(ObjectTag::kArray)) runtime::ThrowMalformed();
  // The sub view is allocated in the arena and lives as long as it; the caller does not free it.
  return new (arena_->Alloc(sizeof(ProgramArrayOperands))) ProgramArrayOperands(element, *arena_);
}

std::string_view ProgramArrayOperands::NameInArrayAt(uint32_t i, uint32_t j) {
  const runtime::ValueList& inner = At(i).AsArray();
  // The inner index is checked on its own, since At only checks the outer one.
  if (j >= inner.count) runtime::ThrowMalformed();
  return inner.items[j].AsName().View();
}

uint32_t ProgramArrayOperands::CountOfArrayAt(uint32_t i) { return At(i).AsArray().count; }

ObjectTag ProgramArrayOperands::TypeAt(uint32_t i) { return At(i).tag; }

uint32_t ProgramArrayOperands::Count() { return list_->count; }

// Arena values have no object handle, so handle-based requests are always kMalformed.
runtime::ObjectHandle ProgramArrayOperands::DictionaryAt(uint32_t) { runtime::ThrowMalformed(); }

runtime::ObjectHandle ProgramArrayOperands::ArrayHandle() { runtime::ThrowMalformed(); }

std::pair<const uint8_t*, const uint8_t*> ProgramArrayOperands::StringAt(uint32_t i) {
  const runtime::ByteString& string = At(i).AsString();
  // The range excludes the terminating zero byte that CopyBytes adds.
  return {string.Bytes(), string.Bytes() + string.length};
}

runtime::ObjectHandle ProgramArrayOperands::StreamAt(uint32_t) { runtime::ThrowMalformed(); }

}  // namespace content
