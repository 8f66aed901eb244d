/*
 * Serves a file's bytes as 4096-byte pages held in a cost cache keyed by page offset. GetBlock
 * aligns the offset down, returns a window into a cached page, or loads the page on the main
 * stack. LoadPage reads a run of up to 16 pages in one call into a reusable buffer, then caches
 * the requested page and any following pages from that run that are missing. filePosition_ tracks
 * where the handle stands so consecutive runs skip the seek. A failed read sets readFailed_, which
 * Lost reports.
 */
#include "streams/FileStream.h"

#include <algorithm>
#include <cstring>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"

namespace streams {

Ref<FileStream> FileStream::Open(LibraryContext* context, const char16_t* path) {
  runtime::FileHandle* file = runtime::OpenFileForReading(path);
  if (file == nullptr) runtime::ThrowRuntime(runtime::kIoFailure);
  // The handle must not leak if building the stream object fails.
  struct HandleGuard {
    runtime::FileHandle* file;
    ~HandleGuard() {
      if (file != nullptr) runtime::CloseFile(file);
    }
  } guard{file};
  uint64_t length = 0;
  if (!runtime::GetFileSize(file, &length)) runtime::ThrowRuntime(runtime::kIoFailure);
  Ref<FileStream> stream = MakeRef<FileStream>(context, file, std::u16string(path));
  guard.file = nullptr;
  // Kept so Lost can tell whether the file has shrunk since it was opened.
  stream->openedLength_ = length;
  return stream;
}

FileStream::FileStream(LibraryContext* context, runtime::FileHandle* file, std::u16string path)
    : DataSource(context), file_(file), path_(std::move(path)), pages_(context) {}

FileStream::~FileStream() {
  if (file_ != nullptr) runtime::CloseFile(file_);
  Context()->memory.Free(run_);
}

void FileStream::EnsureUsable() {
  // A handle that no longer answers (the card was removed and reinserted,
  // for instance) is replaced by a fresh one on the same path.
  if (file_ != nullptr && runtime::SeekFile(file_, 0, runtime::FileOrigin::kCurrent) == 0) return;
  if (file_ != nullptr) runtime::CloseFile(file_);
  // After a reopen the position is unknown, so the next run seeks.
  filePosition_ = kUnknownPosition;
  file_ = runtime::OpenFileForReading(path_.c_str());
  if (file_ == nullptr) ThrowReadFailure();
}

void FileStream::ThrowReadFailure() {
  readFailed_ = true;
  runtime::ThrowRuntime(runtime::kIoFailure);
}

bool FileStream::Lost() {
  if (readFailed_) return true;
  bool shorter = false;
  runtime::RunOnMainStack(Context(), [&] {
    uint64_t size = 0;
    // The file counts as lost when it cannot be sized or is now shorter than when it was opened.
    shorter = file_ == nullptr || !runtime::GetFileSize(file_, &size) || size < openedLength_;
  });
  return shorter;
}

size_t FileStream::ReadRun(uint64_t pageOffset) {
  // Allocated on the first miss and kept until the destructor frees it.
  if (run_ == nullptr) run_ = static_cast<uint8_t*>(runtime::AllocOrThrow(Context(), kRunPages * kPageSize));
  // For example, with pageOffset at kReadLimit - 8192, room is 8192 bytes (two pages) instead of
  // 65536, so no read passes the limit.
  const uint64_t room = std::min<uint64_t>(kRunPages * kPageSize, kReadLimit - pageOffset);
  // When the previous run ended exactly here, the seek is skipped and a sequential miss costs one
  // read.
  if (filePosition_ != pageOffset) {
    // Cleared before the seek, so a failed seek leaves no stale position behind.
    filePosition_ = kUnknownPosition;
    ++seeks_;
    if (runtime::SeekFile(file_, static_cast<int64_t>(pageOffset), runtime::FileOrigin::kStart) != 0) {
      ThrowReadFailure();
    }
  }
  ++fileReads_;
  const size_t got = runtime::ReadFromFile(file_, run_, static_cast<size_t>(room));
  // A short read without an error is the end of the file, not a failure.
  if (got < room && runtime::FileReadFailed(file_)) {
    filePosition_ = kUnknownPosition;
    ThrowReadFailure();
  }
  // At the end of the file the position is only known while nothing failed.
  filePosition_ = got == room ? pageOffset + got : kUnknownPosition;
  return got;
}

Ref<HeapDataBlock> FileStream::PageFromRun(uint32_t index, size_t runBytes) {
  const size_t start = size_t{index} * kPageSize;
  // For example, with runBytes 10000, page 2 starts at 8192 and holds 1808 bytes, while page 3
  // gets zero.
  const size_t count = runBytes > start ? std::min<size_t>(kPageSize, runBytes - start) : 0;
  Ref<HeapDataBlock> block = MakeRef<HeapDataBlock>(Context(), kPageSize);
  std::memcpy(block->Bytes(), run_ + start, count);
  block->SetCount(static_cast<uint32_t>(count));
  ++pageReads_;
  return block;
}

BlockRef FileStream::LoadPage(uint64_t pageOffset) {
  // A hit returns without checking or touching the handle.
  if (PageCache::Ref cached = pages_.FindRef(pageOffset)) return BlockRef(cached.Get());
  // The handle is checked only when the file is to be read.
  EnsureUsable();
  size_t runBytes = 0;
  // The builder runs only when the cache lacks the page; otherwise runBytes stays 0 and the loop
  // below adds nothing.
  PageCache::Ref page = pages_.Get(pageOffset, [&] {
    runBytes = ReadRun(pageOffset);
    Ref<HeapDataBlock> block = PageFromRun(0, runBytes);
    return PageCache::Built{PageCache::Ref::Adopt(Context(), block.Detach()), kPageCost};
  });
  // The pages after it that the run read and the cache lacks.
  for (uint32_t i = 1; size_t{i} * kPageSize < runBytes; ++i) {
    const uint64_t offset = pageOffset + uint64_t{i} * kPageSize;
    if (pages_.FindRef(offset)) continue;
    pages_.Get(offset, [&] {
      Ref<HeapDataBlock> block = PageFromRun(i, runBytes);
      return PageCache::Built{PageCache::Ref::Adopt(Context(), block.Detach()), kPageCost};
    });
  }
  return BlockRef(page.Get());
}

BlockRef FileStream::GetBlock(uint64_t offset) {
  // Offsets at or beyond the limit read as end of data.
  if (offset >= kReadLimit) return MakeEmptyBlock(Context());
  // For example, offset 5000 gives page 4096 and a window starting 904 bytes in.
  uint64_t pageOffset = offset & ~uint64_t{kPageSize - 1};
  BlockRef page;
  // The C runtime's file calls are made on the main thread's stack, which
  // cooperative threads' small stacks hand them to.
  if (PageCache::Ref cached = pages_.FindRef(pageOffset)) {
    page = BlockRef(cached.Get());
  } else {
    runtime::RunOnMainStack(Context(), [&] { page = LoadPage(pageOffset); });
  }
  return MakeWindow(Context(), page, static_cast<uint32_t>(offset - pageOffset));
}

void FileStream::ForgetRange(ByteRange range) {
  if (range.end > kReadLimit) range.end = kReadLimit;
  if (range.start >= range.end) return;
  // The start is rounded up to a page boundary, and the loop stops at the first page that is not
  // wholly inside the range. For example, 100..9000 covers only the page at 4096.
  uint64_t page = (range.start + kPageSize - 1) & ~uint64_t{kPageSize - 1};
  for (; page < range.end && range.end - page >= kPageSize; page += kPageSize) {
    runtime::CacheEntry* entry = pages_.Cache().Find(&page);
    // Pages a reader still holds are left in place.
    if (entry != nullptr && pages_.Cache().CanEvictEntry(*entry)) pages_.Cache().Evict(entry);
  }
}

uint64_t FileStream::Length() {
  uint64_t size = 0;
  runtime::RunOnMainStack(Context(), [&] {
    EnsureUsable();
    if (!runtime::GetFileSize(file_, &size)) ThrowReadFailure();
  });
  // Capped so the length agrees with GetBlock, which returns nothing past the limit.
  return std::min(size, kReadLimit);
}

uint32_t FileStream::MemorySize() const {
  // A fixed 144 bytes, plus kPageCost per cached page, plus the 65536-byte run buffer once it
  // exists.
  return 144 + pages_.Cache().Count() * kPageCost + (run_ != nullptr ? kRunPages * kPageSize : 0);
}

}  // namespace streams
