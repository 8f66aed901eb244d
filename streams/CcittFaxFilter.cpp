/*
 * Decodes CCITT fax data one row at a time. A FaxBitReader pulls whole source blocks through the
 * static Refill, and a CcittDecoder fills one packed row buffer that Decode copies out in pieces
 * of any size. Start builds a fresh reader and decoder but keeps the buffer, and it runs at
 * construction and on each Restart. When decoding ends, the bytes the reader took but did not use
 * go back to the source cursor.
 */
#include "streams/CcittFaxFilter.h"

#include <algorithm>
#include <cstring>

#include "runtime/errors/ErrorTrap.h"
#include "streams/FilterParameters.h"

namespace streams {

CcittParams CcittFaxFilter::ReadParams(const FilterParameters* params) {
  CcittParams result;
  if (params != nullptr) {
    params->GetInteger("Rows", &result.rows);
    params->GetInteger("Columns", &result.columns);
    params->GetInteger("K", &result.k);
    params->GetInteger("DamagedRowsBeforeError", &result.damagedRowsBeforeError);
    params->GetBoolean("EncodedByteAlign", &result.encodedByteAlign);
    params->GetBoolean("EndOfBlock", &result.endOfBlock);
    params->GetBoolean("EndOfLine", &result.endOfLine);
    params->GetBoolean("BlackIs1", &result.blackIs1);
  }
  // Checked before any decoder is built; a Columns value outside 1..kMaxColumns throws kMalformed.
  if (result.columns < 1 || result.columns > CcittDecoder::kMaxColumns) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  return result;
}

CcittFaxFilter::CcittFaxFilter(LibraryContext* context, StreamRef source,
                               const CcittParams& params)
    : FilterBase(context, std::move(source)), params_(params) {
  Start();
}

// The row buffer comes from the context's memory and goes back there.
CcittFaxFilter::~CcittFaxFilter() { Context()->memory.Free(row_); }

void CcittFaxFilter::Start() {
  // The decoder is built over *bits_, so it is dropped before the reader is replaced.
  decoder_.reset();
  bits_.emplace(nullptr, nullptr, &CcittFaxFilter::Refill, this);
  decoder_.emplace(Context(), params_, *bits_);
  rowBytes_ = decoder_->RowBytes();
  // The buffer is allocated only on the first Start and kept across restarts.
  if (row_ == nullptr) {
    row_ = static_cast<uint8_t*>(runtime::AllocOrThrow(Context(), static_cast<size_t>(rowBytes_)));
  }
  // A position equal to rowBytes_ means the row is used up, so the first Decode reads a new row.
  rowPosition_ = rowBytes_;
  finished_ = false;
  chunkBegin_ = nullptr;
}

// Gives the reader everything left in the current block and marks it consumed; chunkBegin_ keeps
// where it began for GiveBackUnused.
bool CcittFaxFilter::Refill(void* user, const uint8_t** begin, const uint8_t** end) {
  auto* self = static_cast<CcittFaxFilter*>(user);
  if (!self->SourceAvailable()) return false;
  *begin = self->chunkBegin_ = self->sourceCursor_;
  *end = self->sourceEnd_;
  self->sourceCursor_ = self->sourceEnd_;
  return true;
}

void CcittFaxFilter::GiveBackUnused() {
  if (chunkBegin_ == nullptr || sourceCursor_ == nullptr) return;
  const size_t unused = bits_->UnusedBytes();
  const auto available = static_cast<size_t>(sourceCursor_ - chunkBegin_);
  // Capped at what the last chunk gave, so the cursor never moves before chunkBegin_.
  sourceCursor_ -= std::min(unused, available);
}

uint32_t CcittFaxFilter::Decode(uint8_t* buffer, uint32_t capacity) {
  uint32_t written = 0;
  while (written < capacity) {
    if (rowPosition_ == rowBytes_) {
      // finished_ stops any later call from reading again or giving bytes back twice.
      if (finished_ || !decoder_->ReadRow(row_)) {
        // Damaged or ended data ends the output with the rows decoded.
        if (!finished_) GiveBackUnused();
        finished_ = true;
        end_ = true;
        return written;
      }
      rowPosition_ = 0;
    }
    // Rows are split across calls: with 216-byte rows and a capacity of 100, one row goes out as
    // 100, 100 and 16 bytes.
    const auto take = std::min<uint32_t>(capacity - written,
                                         static_cast<uint32_t>(rowBytes_ - rowPosition_));
    std::memcpy(buffer + written, row_ + rowPosition_, take);
    written += take;
    rowPosition_ += static_cast<int32_t>(take);
  }
  return written;
}

void CcittFaxFilter::Restart(uint64_t position) {
  FilterBase::Restart(position);
  Start();
}

uint32_t CcittFaxFilter::MemorySize() const {
  // The decoder's own state beside the base.
  return FilterBase::MemorySize() + 156;
}

}  // namespace streams
