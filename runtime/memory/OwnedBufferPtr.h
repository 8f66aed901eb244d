#pragma once
// A registered pointer to a heap block: a throw that passes frees the block.
// For code that keeps a raw MemoryContext block in a local for a while.
#include "runtime/errors/CleanupHolder.h"
#include "runtime/memory/LibraryContext.h"

namespace runtime {

class OwnedBufferPtr : public CleanupHolder<OwnedBufferPtr> {
 public:
  explicit OwnedBufferPtr(LibraryContext* context, void* block = nullptr)
      : context_(context), block_(block) {
    Hold(context);
  }
  ~OwnedBufferPtr() { Release(); }
  OwnedBufferPtr(const OwnedBufferPtr&) = delete;
  OwnedBufferPtr& operator=(const OwnedBufferPtr&) = delete;

  void* Get() const { return block_; }
  void Reset(void* block) {
    FreeBlock();
    block_ = block;
  }
  // Hands the block to the caller, who now frees it.
  void* Take() {
    void* block = block_;
    block_ = nullptr;
    return block;
  }

  // Frees the block, clears the pointer and unlinks.
  void Release() {
    FreeBlock();
    LeaveChain();
  }

 private:
  void FreeBlock() {
    if (block_ == nullptr) return;
    LibraryContext* owner = RequireContext(context_);
    owner->memory.Free(block_);
    block_ = nullptr;
  }

  LibraryContext* context_;
  void* block_;
};

}  // namespace runtime
