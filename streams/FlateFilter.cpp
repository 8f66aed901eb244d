#include "streams/FlateFilter.h"

#include <algorithm>

#include "runtime/errors/ErrorTrap.h"

namespace streams {
namespace {

// zlib results as the filter sees them: 0 go on, 1 the data has ended.
int CheckZlibResult(int result) {
  if (result == Z_MEM_ERROR) runtime::ThrowRuntime(runtime::kOutOfMemory);
  if (result == Z_OK) return 0;
  // The end of the stream, a data error, a missing dictionary and a
  // stalled stream all end the data without an error.
  return 1;
}

void CheckStart(int result) {
  if (result == Z_OK) return;
  runtime::ThrowRuntime(result == Z_MEM_ERROR ? runtime::kOutOfMemory : runtime::kOverflow);
}

}  // namespace

voidpf FlateFilter::ZlibAlloc(voidpf opaque, uInt items, uInt size) {
  auto* filter = static_cast<FlateFilter*>(opaque);
  uint64_t bytes = uint64_t{items} * size;
  if (bytes > UINT32_MAX) return Z_NULL;
  void* block = filter->Context()->memory.Allocate(static_cast<size_t>(bytes));
  if (block != nullptr) filter->zlibBytes_ += runtime::MemoryContext::BlockSize(block);
  return block;
}

void FlateFilter::ZlibFree(voidpf opaque, voidpf address) {
  auto* filter = static_cast<FlateFilter*>(opaque);
  if (address == nullptr) return;
  filter->zlibBytes_ -= std::min<uint64_t>(filter->zlibBytes_, runtime::MemoryContext::BlockSize(address));
  filter->Context()->memory.Free(address);
}

FlateFilter::FlateFilter(LibraryContext* context, StreamRef source)
    : FilterBase(context, std::move(source)) {
  stream_.zalloc = &ZlibAlloc;
  stream_.zfree = &ZlibFree;
  stream_.opaque = this;
  stream_.next_in = Z_NULL;
  stream_.avail_in = 0;
  // The library's own macro passes the version and record size it was
  // built with.
  int result = inflateInit(&stream_);
  if (result != Z_OK) {
    inflateEnd(&stream_);
    CheckStart(result);
  }
  SkipChecksum();
}

void FlateFilter::SkipChecksum() {
  // A wrong checksum ends the data exactly where a right one does (a data
  // error ends it without an error), so computing it over every byte
  // decoded, a few per cent of a page's time, buys nothing.
#if ZLIB_VERNUM >= 0x1290
  inflateValidate(&stream_, 0);
#endif
}

FlateFilter::~FlateFilter() { inflateEnd(&stream_); }

void FlateFilter::Restart(uint64_t position) {
  FilterBase::Restart(position);
  CheckStart(inflateReset(&stream_));
  SkipChecksum();
}

uint32_t FlateFilter::MemorySize() const {
  uint64_t size = FilterBase::MemorySize() + sizeof(*this) - sizeof(FilterBase) + zlibBytes_;
  return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

// The copy lives apart from any filter: its memory is its own, so that it
// outlives the filter that saved it.
class FlateFilter::SavedState final : public DecoderState {
 public:
  explicit SavedState(LibraryContext* context) : DecoderState(context) {}
  ~SavedState() override {
    if (copied_) inflateEnd(&copy_);
  }
  uint32_t MemorySize() const override {
    return static_cast<uint32_t>(std::min<uint64_t>(sizeof(*this) + bytes_, UINT32_MAX));
  }

  // Copies `stream` (whose allocator is put back afterwards); false when
  // memory runs out.
  bool CopyFrom(z_stream& stream) {
    const alloc_func alloc = stream.zalloc;
    const free_func release = stream.zfree;
    voidpf opaque = stream.opaque;
    stream.zalloc = &Alloc;
    stream.zfree = &Free;
    stream.opaque = this;
    const int result = inflateCopy(&copy_, &stream);
    stream.zalloc = alloc;
    stream.zfree = release;
    stream.opaque = opaque;
    copied_ = result == Z_OK;
    return copied_;
  }
  // Copies the saved decoder into `stream`, which holds none, with the
  // allocator given; the zlib result.
  int CopyTo(z_stream& stream, alloc_func alloc, free_func release, voidpf opaque) const {
    if (!copied_) return Z_STREAM_ERROR;
    copy_.zalloc = alloc;
    copy_.zfree = release;
    copy_.opaque = opaque;
    const int result = inflateCopy(&stream, &copy_);
    copy_.zalloc = &Alloc;
    copy_.zfree = &Free;
    copy_.opaque = const_cast<SavedState*>(this);
    return result;
  }

  FilterBase::Place place;

 private:
  static voidpf Alloc(voidpf opaque, uInt items, uInt size) {
    auto* state = static_cast<SavedState*>(opaque);
    const uint64_t bytes = uint64_t{items} * size;
    if (bytes > UINT32_MAX) return Z_NULL;
    void* block = state->Context()->memory.Allocate(static_cast<size_t>(bytes));
    if (block != nullptr) state->bytes_ += runtime::MemoryContext::BlockSize(block);
    return block;
  }
  static void Free(voidpf opaque, voidpf address) {
    auto* state = static_cast<SavedState*>(opaque);
    if (address == nullptr) return;
    state->bytes_ -= std::min<uint64_t>(state->bytes_, runtime::MemoryContext::BlockSize(address));
    state->Context()->memory.Free(address);
  }

  // Copying out borrows the allocator fields for the length of the call.
  mutable z_stream copy_{};
  bool copied_ = false;
  uint64_t bytes_ = 0;
};

DecoderStateRef FlateFilter::SaveState() {
  Place place;
  if (!SavePlace(place)) return {};
  Ref<SavedState> state = MakeRef<SavedState>(Context());
  if (!state->CopyFrom(stream_)) return {};
  state->place = place;
  return state;
}

bool FlateFilter::ResumeState(const DecoderState& state) {
  const auto* saved = dynamic_cast<const SavedState*>(&state);
  if (saved == nullptr || !ResumePlace(saved->place)) return false;
  inflateEnd(&stream_);
  stream_ = {};
  if (saved->CopyTo(stream_, &ZlibAlloc, &ZlibFree, this) == Z_OK) return true;
  // Out of memory: a decoder at the start, which the caller restarts.
  stream_ = {};
  stream_.zalloc = &ZlibAlloc;
  stream_.zfree = &ZlibFree;
  stream_.opaque = this;
  const int result = inflateInit(&stream_);
  if (result != Z_OK) {
    inflateEnd(&stream_);
    CheckStart(result);
  }
  SkipChecksum();
  return false;
}

uint32_t FlateFilter::Decode(uint8_t* buffer, uint32_t capacity) {
  stream_.next_out = buffer;
  stream_.avail_out = capacity;
  while (stream_.avail_out > 0) {
    if (sourceCursor_ == sourceEnd_) RefillSource();
    stream_.next_in = const_cast<Bytef*>(sourceCursor_);
    stream_.avail_in = static_cast<uInt>(sourceEnd_ - sourceCursor_);
    int result = inflate(&stream_, Z_SYNC_FLUSH);
    sourceCursor_ = stream_.next_in;
    if (CheckZlibResult(result) == 1) {
      end_ = true;
      break;
    }
  }
  return capacity - stream_.avail_out;
}

}  // namespace streams
