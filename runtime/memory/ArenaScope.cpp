#include "runtime/memory/ArenaScope.h"

#include "runtime/memory/ArenaAllocator.h"

#include <exception>

namespace runtime {

void ArenaScope::Open(ArenaAllocator* owner) {
  arena = owner;
  savedBlocks = owner->blocks;
  savedLargeBlocks = owner->largeBlocks;
  savedBump = owner->bump;
  savedRemaining = owner->remaining;
  destructors = nullptr;
  enclosing = owner->innermostScope;
  owner->innermostScope = this;
  // The base scope goes with its arena; an inner one must roll back on a
  // throw by itself.
  if (enclosing != nullptr) Hold(owner->context);
}

void ArenaScope::Release(bool poison) {
  if (arena == nullptr) {
    LeaveChain();
    return;
  }
  ArenaAllocator& owner = *arena;
  // Scopes opened inside this one and still open go first.
  while (owner.innermostScope != nullptr && owner.innermostScope != this) {
    owner.innermostScope->Release(poison);
  }
  // Objects first: their destructors may still read arena memory.
  while (destructors != nullptr) {
    runtime::CleanupNode* head = destructors;
    if (head->cleanup != nullptr) head->cleanup(head);
    if (destructors == head) head->Unlink();
  }
  while (owner.blocks != savedBlocks && owner.blocks != nullptr) {
    ArenaBlock* block = owner.blocks;
    owner.blocks = block->next;
    block->next = owner.freeBlocks;
    owner.freeBlocks = block;
    if (poison) ArenaPoison(block->Bytes(), block->size);
  }
  // A throw runs this release before the stack unwinds, and the unwinding
  // then destroys the members already built of an object whose constructor
  // threw, in the object's own bytes: none of the scope's blocks may go
  // back to the heap yet. Its large blocks wait on the retired list, its
  // ordinary ones among the spares, until a release once nothing unwinds.
  while (owner.largeBlocks != savedLargeBlocks && owner.largeBlocks != nullptr) {
    ArenaBlock* block = owner.largeBlocks;
    owner.largeBlocks = block->next;
    block->next = owner.retiredBlocks;
    owner.retiredBlocks = block;
    if (poison) ArenaPoison(block->Bytes(), block->size);
  }
  if (poison && std::uncaught_exceptions() == 0) owner.FreeRetiredBlocks();
  owner.bump = savedBump;
  owner.remaining = savedRemaining;
  // What the scope handed out in the block it returns to is unused again.
  if (poison) ArenaPoison(savedBump, savedRemaining);
  if (owner.innermostScope == this) owner.innermostScope = enclosing;
  arena = nullptr;
  LeaveChain();
}

}  // namespace runtime
