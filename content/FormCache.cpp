/*
 * Builds form programs through ContentOwner::NewMachine and keeps each one as a counted CachedForm
 * in a cost-aware cache. The cost of an entry is its program's arena bytes plus the record itself.
 * The cache key is the form's object number and generation and, for a form without its own
 * "Resources", the identity of the enclosing resources. A direct form gets no key, so it is built
 * on every call. ForForm returns the machine, which stays alive while the caller's Ref holds it.
 */
#include "content/FormCache.h"

#include <algorithm>

#include "content/ContentOwner.h"
#include "content/ContentStream.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/memory/TransientBlocks.h"

namespace content {

// Once built, the record is the machine's only owner, so destroying it frees the machine through
// the context it was allocated with.
CachedForm::~CachedForm() { runtime::DestroyAndFree(context, machine); }

FormCache::Ref FormCache::Get(pdf::Document& document, const runtime::ObjectHandle& form,
                              const runtime::ObjectHandle* enclosing) {
  runtime::LibraryContext* context = forms_.Cache().Context();
  auto build = [&]() -> runtime::ObjectCache<CachedForm, Key>::Built {
    ContentMachine* machine = ContentOwner::NewMachine(document, form, enclosing);
    if (machine == nullptr) runtime::ThrowRuntime(runtime::kOutOfMemory);
    ++builds_;
    CachedForm* held = nullptr;
    {
      // If NewObject throws, the holder still owns the machine and frees it, so a failed wrap does
      // not leak it.
      MachineHolder holder(context, machine);
      held = runtime::NewObject<CachedForm>(context, context, machine);
      // The holder must not free the machine now that the form owns it.
      holder.Forget();
    }
    // The cost is clamped to 32 bits: a 5 GiB arena reports 4294967295.
    const uint64_t bytes = machine->Program().ArenaBytes() + sizeof(CachedForm);
    return {Ref::Adopt(context, held), static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX))};
  };
  const runtime::ContainerRecord* record = form->AsDictionary().Record();
  // A form with no record, or with object number 0, has no stable identity, so it is built and
  // returned uncached.
  if (record == nullptr || record->objectNumber == 0) return build().item;
  Key key;
  key.objectNumber = record->objectNumber;
  key.generation = record->generation;
  if (runtime::Dictionary::Get(form, "Resources").IsNull() && enclosing != nullptr &&
      enclosing->Tag() == runtime::ObjectTag::kDictionary) {
    // Borrowed resources are told apart by their object, else by their
    // storage (direct dictionaries live as long as their document).
    const runtime::ContainerRecord* borrowed = enclosing->Value().AsDictionary().Record();
    // The top bit sets an object number apart from a storage address: object 12 gives
    // 0x800000000000000C.
    key.borrowed = borrowed != nullptr && borrowed->objectNumber != 0
                       ? (uint64_t{1} << 63) | borrowed->objectNumber
                       : reinterpret_cast<uintptr_t>(enclosing->Value().payload.list);
  }
  // The build lambda runs only on a miss.
  return forms_.Get(key, build);
}

ContentMachine& ContentStream::ForForm(FormCache::Ref& out, FormCache& cache, pdf::Document& document,
                                       const runtime::ObjectHandle& form, const runtime::ObjectHandle* enclosing) {
  out = cache.Get(document, form, enclosing);
  // An empty Ref is reported as kOutOfMemory.
  if (!out) runtime::ThrowRuntime(runtime::kOutOfMemory);
  return *out->machine;
}

}  // namespace content
