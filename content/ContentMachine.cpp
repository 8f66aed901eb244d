#include "content/ContentMachine.h"

#include <algorithm>
#include <atomic>

#include "content/ContentOps.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/Semaphore.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/TransientBlocks.h"

namespace content {

namespace {
// Serial numbers start at 1 so that a fresh path-cache record (serial 0)
// never claims to hold a path of any machine.
std::atomic<uint64_t> nextSerial{1};
}  // namespace

ContentMachine::ContentMachine(runtime::LibraryContext* context, pdf::Document* document,
                               streams::DataStreamRef stream,
                               const runtime::ObjectHandle& resources, uint32_t options)
    : program_(context, document, resources, options),
      reading_(context, 1),
      serial_(nextSerial.fetch_add(1, std::memory_order_relaxed)) {
  ops_ = runtime::NewObject<ContentOps>(context, *this, program_, std::move(stream));
}

ContentMachine::~ContentMachine() { runtime::DestroyAndFree(program_.Context(), ops_); }

bool ContentMachine::ParseMore(PathCacheSlot* overflow, bool playedAgain) {
  runtime::LibraryContext* context = program_.Context();
  const uint32_t before = program_.opcodes.Size();
  // Another player's read may have recorded what this one asks for while
  // it waited.
  const runtime::SemaphoreLock reading(context, &reading_);
  while (!program_.ParsingFinished() && program_.opcodes.Size() == before) {
    const uint32_t tokens = ops_->ParseMore(overflow, playedAgain);
    // Parsing costs work by the token, and between slices the thread may
    // yield: a long run of tokens that records nothing (one path of a
    // million segments) must not hold the thread.
    runtime::ChargeWork(context, static_cast<int32_t>(tokens) * ContentOps::kTokenCost);
  }
  return program_.opcodes.Size() != before;
}

bool ContentMachine::FindKeptPath(uint64_t position, const runtime::PackedPoint*& points, uint32_t& count) {
  return ops_->FindKeptPath(position, points, count);
}

void ContentMachine::RereadPath(uint64_t position, PathCacheSlot& slot) {
  const runtime::SemaphoreLock reading(program_.Context(), &reading_);
  ++pathRereads_;
  ops_->RereadPath(position, slot);
}

streams::DataStreamRef ContentMachine::Reopen() {
  if (opener_ == nullptr || program_.GetDocument() == nullptr) return streams::DataStreamRef();
  return opener_(*program_.GetDocument(), opened_);
}

void ContentMachine::EndRereads() { ops_->EndRereads(); }

uint64_t ContentMachine::RoomToKeep() const {
  const runtime::LibraryContext* context = program_.Context();
  const runtime::MemoryContext& memory = context->memory;
  if (memory.hardLimit == runtime::kNoLimit) return 0;
  // Cached items count as free: the caches give them back before any
  // allocation fails.
  const uint64_t cached = std::min(memory.bytesInUse, context->cacheManager.cachedBytes);
  // The program's own lists are not counted against it: they are what the
  // room is asked for.
  const uint64_t others = memory.bytesInUse - cached;
  const uint64_t held = others - std::min(others, program_.ListBytes());
  return held >= memory.softLimit ? 0 : (memory.softLimit - held) / 2;
}

bool ContentMachine::KeepsPathInline(bool playedAgain) const {
  const ContentProgram& program = program_;
  if (program.segments.Size() < kMaxInlineSegments) return true;
  if (!playedAgain) return false;
  // What a list would add to its storage to hold as many again (nothing
  // while half of it is free).
  auto growth = [](uint64_t size, uint64_t capacity, uint64_t elementBytes) {
    return (2 * size - std::min(2 * size, capacity)) * elementBytes;
  };
  return program.ListBytes() +
             growth(program.segments.Size(), program.segments.Capacity(), sizeof(runtime::PackedPoint)) +
             growth(program.words.Size(), program.words.Capacity(), sizeof(uint32_t)) <=
         RoomToKeep();
}

bool ContentMachine::DropPlayed(const ProgramCursor& played) {
  if (!dropsPlayed_ || players_ != 1) return false;
  const uint64_t programBytes = program_.ListBytes();
  if (programBytes <= kKeptProgramBytes || programBytes <= RoomToKeep()) return false;
  if (!ops_->DropRecorded(played)) return false;
  dropped_ = true;
  return true;
}

void ContentMachine::Restart() {
  streams::DataStreamRef stream = Reopen();
  if (!stream) runtime::ThrowRuntime(runtime::kMalformed);
  ops_->Rewind(std::move(stream));
  program_.Clear();
  dropped_ = false;
}

void ContentMachine::BeginPlayer() {
  // A program whose start was dropped is read again from the start.
  if (dropped_ && players_ == 0) Restart();
  ++players_;
}

}  // namespace content
