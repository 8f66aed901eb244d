/*
 * Reads the elements of one document array as colour-space operands. Names and strings from a
 * store other than the array's are copied into the arena, so what is returned stays readable while
 * the arena lives. A nested array gets its own reader, placed in the same arena.
 */
#include "color/DocumentArrayOperands.h"

#include "runtime/memory/ArenaCopy.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

using runtime::Array;
using runtime::ObjectHandle;

DocumentArrayOperands::DocumentArrayOperands(const ObjectHandle& array, runtime::ArenaAllocator& arena)
    : array_(array.AsArray()), arena_(&arena) {}

std::string_view DocumentArrayOperands::KeptName(const ObjectHandle& name) {
  const std::string_view text = name->AsName().View();
  // A name in the array's own store is returned as it stands; one from another store is copied
  // into the arena.
  if (name.Store() == array_.Store()) return text;
  return {runtime::CopyCString(*arena_, text), text.size()};
}

std::string_view DocumentArrayOperands::NameAt(uint32_t i) {
  return KeptName(Array::Get(array_, i));
}

int32_t DocumentArrayOperands::IntAt(uint32_t i) { return Array::GetInteger(array_, i); }

ColorSpaceOperands* DocumentArrayOperands::SubArrayAt(uint32_t i) {
  ObjectHandle element = Array::GetArrayAt(array_, i);
  DocumentArrayOperands* source = nullptr;
  // Only an out-of-memory error while placing the reader is handled here, giving null. GetArrayAt
  // runs outside the trap, so its errors pass on.
  if (!runtime::TryCatch(
          array_.Context(), [&] { source = runtime::NewInArena<DocumentArrayOperands>(*arena_, element, *arena_); },
          [](const runtime::ErrorRecord& error) {
            return runtime::HandledIf(error.IsRuntime(runtime::kOutOfMemory));
          })) {
    return nullptr;
  }
  return source;
}

std::string_view DocumentArrayOperands::NameInArrayAt(uint32_t i, uint32_t j) {
  return KeptName(Array::Get(Array::GetArrayAt(array_, i), j));
}

uint32_t DocumentArrayOperands::CountOfArrayAt(uint32_t i) {
  return Array::Count(Array::GetArrayAt(array_, i));
}

runtime::ObjectTag DocumentArrayOperands::TypeAt(uint32_t i) {
  return Array::Get(array_, i).Tag();
}

uint32_t DocumentArrayOperands::Count() { return Array::Count(array_); }

ObjectHandle DocumentArrayOperands::DictionaryAt(uint32_t i) {
  return Array::Get(array_, i).AsDictionary();
}

ObjectHandle DocumentArrayOperands::ArrayHandle() { return array_; }

std::pair<const uint8_t*, const uint8_t*> DocumentArrayOperands::StringAt(uint32_t i) {
  ObjectHandle element = Array::Get(array_, i);
  const runtime::ByteString& string = element->AsString();
  const uint8_t* bytes = string.Bytes();
  // Bytes from another store are copied into the arena. The pair is begin and end, length bytes
  // apart.
  if (element.Store() != array_.Store()) bytes = runtime::CopyToArena(*arena_, bytes, string.length);
  return {bytes, bytes + string.length};
}

ObjectHandle DocumentArrayOperands::StreamAt(uint32_t i) {
  ObjectHandle element = Array::Get(array_, i);
  // Any element that is not a stream is reported as malformed rather than returned.
  if (!runtime::Dictionary::IsStream(element.Value())) runtime::ThrowRuntime(runtime::kMalformed);
  return element;
}

}  // namespace color
