/*
 * Serves a complete data store as though its bytes were still arriving. availability_.first holds
 * the byte ranges that have arrived, and availability_.second the ranges that are wanted.
 * RequestRanges and reads of missing bytes add to the wanted set, and Arrive moves bytes into the
 * arrived set, wanted ones first. GetBlock hands out only arrived bytes and throws a data I/O
 * error for any other, so a read keeps failing until Arrive has covered its bytes.
 */
#include "streams/ProgressiveSource.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "runtime/errors/ErrorRecord.h"
#include "runtime/errors/ErrorTrap.h"

namespace streams {
namespace {

// A read that waits makes the whole page around it wanted, as a download
// of small ranges would fetch it.
constexpr int32_t kWaitedPageBytes = 4096;
// Range sets hold 32-bit positions.
constexpr uint64_t kLongestFile = INT32_MAX;

// The first stretch of [from, to) that `have` does not cover, or an empty
// one (start == end) when it covers all of it.
runtime::Range FirstMissingStretch(const runtime::RangeSet& have, int32_t from, int32_t to) {
  // Ranges are walked in ascending order: one ending at or before `at` is skipped, one covering
  // `at` moves it to that range's end, and the first one starting past `at` closes the gap. With
  // [0,10) and [20,30), from 5 to 25 gives [10,20).
  int32_t at = from;
  for (const runtime::RangeNode* range = have.Begin(); range != nullptr && at < to;
       range = runtime::RangeSet::Next(range)) {
    if (range->end <= at) continue;
    if (range->start <= at) {
      at = range->end;
      continue;
    }
    return {at, std::min(range->start, to)};
  }
  return at < to ? runtime::Range{at, to} : runtime::Range{to, to};
}

// The range of `set` that holds `position`, or null.
const runtime::RangeNode* ArrivedRangeHolding(const runtime::RangeSet& set, int32_t position) {
  for (const runtime::RangeNode* range = set.Begin(); range != nullptr; range = runtime::RangeSet::Next(range)) {
    // Ranges lie in ascending order, so one starting past the position ends the search.
    if (range->start > position) return nullptr;
    if (position < range->end) return range;
  }
  return nullptr;
}

int32_t ClampToFileEnd(uint64_t position, int32_t end) {
  return static_cast<int32_t>(std::min<uint64_t>(position, static_cast<uint64_t>(end)));
}

}  // namespace

// Length is capped at INT32_MAX because range sets hold 32-bit positions; offsets past the cap
// read as the end.
ProgressiveSource::ProgressiveSource(LibraryContext* context, DataStoreRef complete)
    : DataSource(context),
      complete_(std::move(complete)),
      length_(std::min(complete_->Length(), kLongestFile)),
      availability_(context),
      requested_(context, context, 4) {}

BlockRef ProgressiveSource::GetBlock(uint64_t offset) {
  if (offset >= length_) return MakeEmptyBlock(Context());
  const auto at = static_cast<int32_t>(offset);
  const runtime::RangeNode* arrived = ArrivedRangeHolding(availability_.first, at);
  if (arrived == nullptr) {
    const int32_t end = static_cast<int32_t>(length_);
    // For example, offset 5000 marks [4096,8192) as wanted, or [4096,6000) in a 6000-byte file.
    const int32_t pageStart = at - at % kWaitedPageBytes;
    const runtime::RangeSet page(Context(), pageStart, std::min(end - pageStart, kWaitedPageBytes) + pageStart);
    availability_.second.Union(availability_.second, page);
    // Thrown after the page is marked, so the next Arrive delivers that page first.
    runtime::ThrowError(Context(), runtime::ErrorRecord{runtime::kDataIoDomain, 0, 0});
  }
  // The window stops at the end of the arrived range, so a block never shows bytes that have not
  // arrived.
  return MakeWindow(Context(), complete_->GetBlock(offset), 0, static_cast<uint64_t>(arrived->end) - offset);
}

void ProgressiveSource::RequestRanges(std::span<const ByteRange> ranges) {
  const auto end = static_cast<int32_t>(length_);
  runtime::RangeSet wanted(Context());
  for (const ByteRange& range : ranges) {
    requested_.Append(range);
    // A range past the file's end clamps to an empty one but is still recorded.
    wanted.Add(ClampToFileEnd(range.start, end), ClampToFileEnd(range.end, end));
  }
  availability_.second.Union(availability_.second, wanted);
}

uint32_t ProgressiveSource::Arrive(uint32_t count) {
  const auto end = static_cast<int32_t>(length_);
  // Gaps are filled in a working copy so that none is taken twice in one call; the arrived set
  // itself changes only at the end, through `fresh`.
  runtime::RangeSet have(availability_.first);
  runtime::RangeSet fresh(Context());
  uint32_t left = count;
  const auto take = [&](int32_t from, int32_t to) {
    while (left > 0) {
      const runtime::Range gap = FirstMissingStretch(have, from, to);
      if (gap.start >= gap.end) return;
      const int32_t stop = gap.start + static_cast<int32_t>(std::min<uint32_t>(left, static_cast<uint32_t>(gap.end - gap.start)));
      have.Add(gap.start, stop);
      fresh.Add(gap.start, stop);
      left -= static_cast<uint32_t>(stop - gap.start);
    }
  };
  const runtime::RangeSet wanted(availability_.second);
  for (const runtime::RangeNode* range = wanted.Begin(); range != nullptr && left > 0;
       range = runtime::RangeSet::Next(range)) {
    take(range->start, std::min(range->end, end));
  }
  // Bytes left over after the wanted ranges fill gaps from the file's start. For 100 bytes with
  // nothing arrived and [50,80) wanted, this gives [50,80), then [0,50), then [80,100).
  take(0, end);
  // When nothing is missing, the result is 0 and the arrived set stays unchanged.
  if (left == count) return 0;
  availability_.Add(fresh);
  return count - left;
}

bool ProgressiveSource::Complete() const {
  const runtime::RangeNode* first = availability_.first.Begin();
  // Complete when the first arrived range spans the whole file; an empty file always counts as
  // complete.
  return length_ == 0 || (first != nullptr && first->start == 0 && first->end == static_cast<int32_t>(length_));
}

uint32_t ProgressiveSource::MemorySize() const {
  // The cap keeps the sum within 32 bits.
  return 160 + static_cast<uint32_t>(std::min<uint64_t>(requested_.Size() * uint64_t{sizeof(ByteRange)}, UINT32_MAX / 2));
}

}  // namespace streams
