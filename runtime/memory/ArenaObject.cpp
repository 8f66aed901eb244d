/*
 * Deletes an arena-owning object, marking it dead and emptying its arena before the object itself
 * goes.
 */
#include "runtime/memory/ArenaObject.h"

#include "runtime/memory/TransientBlocks.h"

namespace runtime {

void ArenaObject::Delete(LibraryContext* context, ArenaObject* object) {
  if (object == nullptr) return;
  object->live = 0;
  object->arena.Destroy();
  DestroyAndFree(context, object);
}

}  // namespace runtime
