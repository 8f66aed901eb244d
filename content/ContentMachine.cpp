#include "content/ContentMachine.h"

#include <algorithm>
#include <atomic>

#include "content/ContentOps.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/Semaphore.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/TransientBlocks.h"

namespace content {

namespace {
// Arena block sizes: a first block that holds a short page's whole program,
// smaller blocks after it.
constexpr uint32_t kArenaBlock = 16384;
constexpr uint32_t kArenaLarge = 4096;

// Serial numbers start at 1 so that a fresh path-cache record (serial 0)
// never claims to hold a path of any machine.
std::atomic<uint64_t> nextSerial{1};
}  // namespace

ContentMachine::ContentMachine(runtime::LibraryContext* context, pdf::Document* document,
                               streams::DataStreamRef stream,
                               const runtime::ObjectHandle& resources, uint32_t options)
    : context_(context),
      document_(document),
      arena_(context, kArenaBlock, kArenaLarge),
      opcodes(arena_, 400),
      bytes(arena_, 400),
      words(arena_, 100),
      segments(arena_, 100),
      objects(arena_, 16),
      parameterSets(arena_, 4),
      resources_(resources),
      reading_(context, 1),
      options_(options),
      serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {
  ops_ = runtime::NewObject<ContentOps>(context, *this, std::move(stream));
}

ContentMachine::~ContentMachine() { runtime::DestroyAndFree(context_, ops_); }

bool ContentMachine::ParseMore(PathCacheSlot* overflow) {
  const uint32_t before = opcodes.Size();
  // Another player's read may have recorded what this one asks for while
  // it waited.
  const runtime::SemaphoreLock reading(context_, &reading_);
  while (!finished_ && opcodes.Size() == before) {
    const uint32_t tokens = ops_->ParseMore(overflow);
    // Parsing costs work by the token, and between slices the thread may
    // yield: a long run of tokens that records nothing (one path of a
    // million segments) must not hold the thread.
    runtime::ChargeWork(context_, static_cast<int32_t>(tokens) * ContentOps::kTokenCost);
  }
  return opcodes.Size() != before;
}

int32_t ContentMachine::StructParentsOf(const runtime::ObjectHandle& owner) {
  if (owner.Tag() != runtime::ObjectTag::kDictionary) return -1;
  const runtime::ObjectHandle value = runtime::Dictionary::Get(owner, "StructParents");
  if (value.Tag() != runtime::ObjectTag::kInteger || value->AsInteger() < 0) return -1;
  return value->AsInteger();
}

bool ContentMachine::FindKeptPath(uint64_t position, const runtime::PackedPoint*& points, uint32_t& count) {
  return ops_->FindKeptPath(position, points, count);
}

void ContentMachine::RereadPath(uint64_t position, PathCacheSlot& slot) {
  const runtime::SemaphoreLock reading(context_, &reading_);
  ++pathRereads_;
  ops_->RereadPath(position, slot);
}

streams::DataStreamRef ContentMachine::Reopen() {
  if (opener_ == nullptr || document_ == nullptr) return streams::DataStreamRef();
  return opener_(*document_, opened_);
}

void ContentMachine::EndRereads() { ops_->EndRereads(); }

uint64_t ContentMachine::ProgramBytes() const {
  return uint64_t{opcodes.Capacity()} + bytes.Capacity() + uint64_t{words.Capacity()} * sizeof(uint32_t) +
         uint64_t{segments.Capacity()} * sizeof(runtime::PackedPoint) +
         uint64_t{objects.Capacity()} * sizeof(RecordedObject*);
}

uint64_t ContentMachine::RoomToKeep() const {
  const runtime::MemoryContext& memory = context_->memory;
  if (memory.hardLimit == runtime::kNoLimit) return 0;
  // Cached items count as free: the caches give them back before any
  // allocation fails.
  const uint64_t cached = std::min(memory.bytesInUse, context_->cacheManager.cachedBytes);
  // The program's own lists are not counted against it: they are what the
  // room is asked for.
  const uint64_t others = memory.bytesInUse - cached;
  const uint64_t held = others - std::min(others, ProgramBytes());
  return held >= memory.softLimit ? 0 : (memory.softLimit - held) / 2;
}

bool ContentMachine::KeepsPathInline() const {
  if (segments.Size() < kMaxInlineSegments) return true;
  if (!playedAgain_) return false;
  // What a list would add to its storage to hold as many again (nothing
  // while half of it is free).
  auto growth = [](uint64_t size, uint64_t capacity, uint64_t elementBytes) {
    return (2 * size - std::min(2 * size, capacity)) * elementBytes;
  };
  return ProgramBytes() + growth(segments.Size(), segments.Capacity(), sizeof(runtime::PackedPoint)) +
             growth(words.Size(), words.Capacity(), sizeof(uint32_t)) <=
         RoomToKeep();
}

bool ContentMachine::DropPlayed(const ProgramCursor& played) {
  if (!dropsPlayed_ || players_ != 1) return false;
  const uint64_t programBytes = ProgramBytes();
  if (programBytes <= kKeptProgramBytes || programBytes <= RoomToKeep()) return false;
  if (!ops_->DropRecorded(played)) return false;
  dropped_ = true;
  return true;
}

void ContentMachine::Restart() {
  streams::DataStreamRef stream = Reopen();
  if (!stream) runtime::ThrowRuntime(runtime::kMalformed);
  ops_->Rewind(std::move(stream));
  opcodes.ReleaseStorage();
  bytes.ReleaseStorage();
  words.ReleaseStorage();
  segments.ReleaseStorage();
  objects.ReleaseStorage();
  pathPaintCount = 0;
  finished_ = false;
  hasError_ = false;
  error_ = {};
  dropped_ = false;
}

void ContentMachine::StoreError(const runtime::ErrorRecord& record) {
  if (!hasError_) {
    error_ = record;
    hasError_ = true;
  }
  finished_ = true;
}

}  // namespace content
