#pragma once
// "DCTDecode" over the JPEG library (6b interface, decompression only). The
// library's memory comes from the memory context and its errors become
// error records: its error exit jumps back to this filter's wrapper, which
// throws from there, so no error ever unwinds through the library's frames.
// Output is one scanline per block; the blocks are reused once their reader
// has let them go, so a large image costs no allocation per row.
#include <cstdint>

#include "streams/FilterBase.h"

namespace streams {

struct DctDecoder;
class DecodedRowBlock;

// Reduced-size decoding: before the first block, a factor of 1, 2, 4 or 8
// divides the output size (rounding up); any other request returns 1 and
// changes nothing. The size the data's header gives, unreduced, tells a
// caller whether the data is the image it expects.
class DctScaling {
 public:
  virtual uint32_t RequestReduction(uint32_t factor) = 0;
  virtual uint32_t HeaderWidth() const = 0;
  virtual uint32_t HeaderHeight() const = 0;
  // Bytes per output pixel.
  virtual uint32_t OutputComponents() const = 0;

 protected:
  ~DctScaling() = default;
};

class DctFilter final : public FilterBase {
 public:
  // Reads the JPEG header; an empty or malformed header throws kMalformed.
  DctFilter(LibraryContext* context, StreamRef source);
  ~DctFilter() override;

  BlockRef FillBlock() override;
  // Reads one scanline into `buffer` (which must hold a whole row) and
  // returns its size.
  uint32_t Decode(uint8_t* buffer, uint32_t capacity) override;
  void Restart(uint64_t position) override;
  uint32_t MemorySize() const override;

  DctScaling* Scaling();
  uint32_t Width() const;
  uint32_t Components() const;
  // Warnings the library raised (a premature end of data, for instance);
  // they are not errors.
  // Test seam: tests check the warnings of truncated and damaged JPEG data.
  uint32_t WarningCount() const;
  int32_t FirstWarning() const;
  // How many runs of compressed data the library was handed since the
  // decoder was created: short source blocks are gathered into long runs.
  // Test seam: tests check that short source blocks reach the library gathered.
  uint32_t SourceRuns() const;

 private:
  friend struct DctDecoder;

  void CreateDecoder();
  void DestroyDecoder();
  void StartIfNeeded();
  void ReadRow(uint8_t* row);
  // A block for the next row: one of the two kept in turn when no reader
  // holds it any more, else a fresh one.
  Ref<DecodedRowBlock> RowBlock();
  [[noreturn]] void ThrowRecorded();

  // Lives as long as the filter (a restart replaces the decoder, not this).
  class ReductionRequest final : public DctScaling {
   public:
    explicit ReductionRequest(DctFilter* filter) : filter_(filter) {}
    uint32_t RequestReduction(uint32_t factor) override;
    uint32_t HeaderWidth() const override;
    uint32_t HeaderHeight() const override;
    uint32_t OutputComponents() const override;

   private:
    DctFilter* filter_;
  };

  DctDecoder* decoder_ = nullptr;
  // The granted reduction factor; a restart decodes at the same size.
  uint32_t reduction_ = 1;
  ReductionRequest scaling_{this};
  // A reader keeps the row it reads until it fetches the next one, so the
  // row before that one is free again: two blocks serve every row.
  Ref<DecodedRowBlock> rowBlocks_[2];
  uint32_t nextRowBlock_ = 0;
};

}  // namespace streams
