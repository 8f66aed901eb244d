/*
 * Keeps the JBIG2 decoder's blocks in scopes stacked behind one process-wide current pointer: a
 * scope pushes itself on construction, and FreeAll frees its blocks and pops it. Each block's
 * header links it into its scope's list and holds the size charged against the scope's limit.
 * Alloc and Realloc add to that charge, while Free and Detach take it back. The callbacks reach
 * their scope only through the current pointer.
 */
#include "runtime/memory/Jbig2Heap.h"

#include <cstdint>
#include <cstring>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/Scheduler.h"

namespace runtime {
namespace {

// The innermost open scope for the whole process, not one per cooperative thread; null when none
// is open.
Jbig2Heap* g_current = nullptr;

MemoryContext& MemoryOf(LibraryContext* context) {
  LibraryContext* owner = RequireContext(context);
  return owner->memory;
}

}  // namespace

// Kept at 16 bytes so that the caller's bytes stay suitably aligned.
struct alignas(16) Jbig2Heap::BlockHeader {
  BlockHeader* next;
  BlockHeader* prev;
  size_t size;  // with the header; 0 once detached
};

Jbig2Heap::Jbig2Heap(LibraryContext* context) : context_(context) {
  previous_ = g_current;
  g_current = this;
  Hold(context);
}

Jbig2Heap::~Jbig2Heap() { Release(); }

Jbig2Heap* Jbig2Heap::Current() { return g_current; }

uint64_t Jbig2Heap::Remaining() {
  const Jbig2Heap* scope = g_current;
  if (scope == nullptr || scope->used_ >= scope->limit_) return 0;
  return scope->limit_ - scope->used_;
}

void Jbig2Heap::Charge(int32_t units) {
  Jbig2Heap* scope = g_current;
  if (scope == nullptr) return;
  // Restored on the way out, also when the thread is killed in its yield.
  struct Suspended {
    Jbig2Heap* scope;
    // Cleared before ChargeWork can yield, so another thread's decode finds no scope rather than
    // this one.
    explicit Suspended(Jbig2Heap* s) : scope(s) { g_current = nullptr; }
    ~Suspended() { g_current = scope; }
  } suspended(scope);
  ChargeWork(RequireContext(scope->context_), units);
}

void* Jbig2Heap::Alloc(size_t bytes) {
  Jbig2Heap* scope = g_current;
  if (scope == nullptr || bytes > SIZE_MAX - sizeof(BlockHeader)) ThrowRuntime(kOutOfMemory);
  // On a 64-bit build the header takes 32 bytes, so Alloc(100) charges 132 against the limit.
  const size_t total = bytes + sizeof(BlockHeader);
  if (total > Remaining()) ThrowRuntime(kOutOfMemory);
  auto* header = static_cast<BlockHeader*>(AllocOrThrow(scope->context_, total));
  header->size = total;
  scope->used_ += total;
  if (scope->used_ > scope->peak_) scope->peak_ = scope->used_;
  header->prev = nullptr;
  header->next = scope->head_;
  if (scope->head_ != nullptr) scope->head_->prev = header;
  scope->head_ = header;
  return header + 1;
}

void* Jbig2Heap::Calloc(size_t count, size_t size) {
  // Only this overflow yields null; every other failure throws from Alloc.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  size_t bytes = count * size;
  void* block = Alloc(bytes);
  std::memset(block, 0, bytes);
  return block;
}

void* Jbig2Heap::Realloc(void* block, size_t bytes) {
  if (block == nullptr) return Alloc(bytes);
  Jbig2Heap* scope = g_current;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  // Neighbours and old size are read now, because the header may move.
  BlockHeader* prev = header->prev;
  BlockHeader* next = header->next;
  const size_t oldSize = header->size;
  void* moved = nullptr;
  if (bytes <= SIZE_MAX - sizeof(BlockHeader) &&
      bytes + sizeof(BlockHeader) <= Remaining() + oldSize) {
    moved = MemoryOf(scope->context_).Reallocate(header, bytes + sizeof(BlockHeader));
  }
  if (moved == nullptr) {
    // On refusal the old block is freed before the throw, so the caller's old pointer is dead in
    // either case.
    Free(block);
    ThrowRuntime(kOutOfMemory);
  }
  auto* fresh = static_cast<BlockHeader*>(moved);
  fresh->size = bytes + sizeof(BlockHeader);
  scope->used_ = scope->used_ - oldSize + fresh->size;
  if (scope->used_ > scope->peak_) scope->peak_ = scope->used_;
  if (prev != nullptr) prev->next = fresh; else scope->head_ = fresh;
  if (next != nullptr) next->prev = fresh;
  return fresh + 1;
}

void Jbig2Heap::Free(void* block) {
  if (block == nullptr) return;
  Jbig2Heap* scope = g_current;
  Detach(block);
  MemoryOf(scope != nullptr ? scope->context_ : nullptr).Free(static_cast<BlockHeader*>(block) - 1);
}

void* Jbig2Heap::Detach(void* block) {
  Jbig2Heap* scope = g_current;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  if (header->prev != nullptr) header->prev->next = header->next;
  else if (scope != nullptr && scope->head_ == header) scope->head_ = header->next;
  if (header->next != nullptr) header->next->prev = header->prev;
  header->next = header->prev = nullptr;
  // Capped at used_ so the count can never wrap below zero.
  if (scope != nullptr) scope->used_ -= header->size <= scope->used_ ? header->size : scope->used_;
  // Size 0 marks the block detached, so detaching it again takes nothing more from the count.
  header->size = 0;
  return block;
}

void Jbig2Heap::FreeDetached(LibraryContext* context, void* block) {
  if (block == nullptr) return;
  // The caller names the context, since the scope the block came from may already be gone.
  MemoryOf(context).Free(static_cast<BlockHeader*>(block) - 1);
}

void Jbig2Heap::FreeAll(Jbig2Heap* scope) {
  MemoryContext& memory = MemoryOf(scope->context_);
  while (scope->head_ != nullptr) {
    BlockHeader* block = scope->head_;
    scope->head_ = block->next;
    memory.Free(block);
  }
  scope->used_ = 0;
  // The current pointer is popped only when this scope is current; peak_ is kept.
  if (g_current == scope) g_current = scope->previous_;
  scope->LeaveChain();
}

}  // namespace runtime
