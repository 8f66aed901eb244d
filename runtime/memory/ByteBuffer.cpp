/*
 * Manages a heap byte buffer held on the cleanup chain: storage is taken at construction and freed
 * in Release, whether the destructor or a passing throw reaches it.
 */
#include "runtime/memory/ByteBuffer.h"

#include <cstring>
#include <utility>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/MemoryContext.h"

namespace runtime {

ByteBuffer::ByteBuffer(LibraryContext* context, void* owner, uint32_t n)
    : owner_(owner), context_(context) {
  Hold(context);
  // For n = 0 nothing is taken, and begin, cursor and end all stay null.
  if (n != 0) begin_ = static_cast<uint8_t*>(AllocOrThrow(context, n));
  cursor_ = begin_;
  end_ = begin_ != nullptr ? begin_ + n : nullptr;
}

void ByteBuffer::MakeFull(uint32_t n) {
  ByteBuffer fresh(context_, owner_, n);
  fresh.cursor_ = fresh.end_;
  Swap(fresh);  // the temporary takes the old storage and frees it
}

void ByteBuffer::Write(const void* bytes, uint32_t n) {
  // Checked before the zero case, so a buffer with no storage rejects any write of one byte or
  // more.
  if (n > static_cast<uint32_t>(end_ - cursor_)) ThrowRuntime(kOverflow);
  if (n == 0) return;
  std::memcpy(cursor_, bytes, n);
  cursor_ += n;
}

void ByteBuffer::Release() {
  if (begin_ != nullptr) {
    LibraryContext* context = RequireContext(context_);
    context->memory.Free(begin_);
  }
  begin_ = cursor_ = end_ = nullptr;
  LeaveChain();
}

// Only the pointers change hands; owner and context stay, which is sound for MakeFull because its
// temporary was built with the same two.
void ByteBuffer::Swap(ByteBuffer& other) {
  std::swap(begin_, other.begin_);
  std::swap(cursor_, other.cursor_);
  std::swap(end_, other.end_);
}

}  // namespace runtime
