#pragma once
// The raw bytes of an inline image: the content stream read in place after
// the "ID" operator. Every block after the first starts with the "E" that
// ended the one before, so a reader looking for the closing "EI" finds its
// "E" at a block start.
//
// A block handed out is consumed from the content stream only at the next
// fetch or when the source goes: afterwards the content stream stands just
// after the last block the image's filters took, normally at the "E" of
// "EI", whatever part of that block they used.
#include <cstdint>

#include "streams/BlockSource.h"
#include "streams/DataStream.h"

namespace streams {

class InlineImageSource final : public BlockSource {
 public:
  InlineImageSource(LibraryContext* context, DataStreamRef content)
      : BlockSource(context), content_(std::move(content)) {}
  // Moves the content stream past the block handed out last.
  ~InlineImageSource() override;

  BlockRef FetchBlock() override;
  // The content stream cannot go back: a restart does nothing.
  void Restart(uint64_t) override {}
  bool AtEnd() const override;
  uint32_t MemorySize() const override { return 32; }
  bool MayReadAhead() const override { return false; }

  // From now on a block that would start with an "EI" keyword after white
  // space ends the data instead. Used to let a filter run to its own end
  // once the image's rows are all read, without ever reading past the
  // image's "EI" when the filter's data has no end of its own.
  //
  // Binary data (`binary`) often run straight into their "EI" (a fax
  // image's last byte, then "EI"), so for them an "EI" after any byte ends
  // the data too, provided plain content text follows it: binary data
  // rarely hold "EI", a token end and then a run of text. Text-encoded data
  // may well hold such a run, so for them only white space before "EI"
  // counts.
  void StopAtEndKeyword(bool binary) {
    stopAtKeyword_ = true;
    binaryData_ = binary;
  }
  // Hands out no more than `count` bytes in all: unfiltered data have a
  // known length, and the content stream then stands exactly after them.
  void LimitTo(uint64_t count) { remaining_ = count; }

 private:
  // Content text bytes checked after an "EI" that follows binary data
  // without white space (fewer where the content ends first).
  static constexpr uint32_t kTextAfterKeyword = 16;

  bool AtEndKeyword() const;

  DataStreamRef content_;
  // Bytes handed out by the previous fetch, consumed at the next one.
  uint32_t handedOut_ = 0;
  // The last byte handed out (a space before the first block).
  uint8_t lastByte_ = ' ';
  bool stopAtKeyword_ = false;
  bool binaryData_ = false;
  uint64_t remaining_ = UINT64_MAX;
};

}  // namespace streams
