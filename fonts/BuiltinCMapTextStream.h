#pragma once
// Turns a packed built-in CMap back into CMap text, a few hundred bytes at
// a time, as a block source that the CMap parser reads like any CMap file.
//
// The packed form is a bit stream (most significant bit first). In literal
// mode a 2-bit command says: 0 end; 1 an 8-bit count and that many bytes;
// 2 a 6-bit index of a word of kCMapWords (written after a blank, the
// mapping section words followed by line feeds); 3 a table of records
// (1 bit hex destinations, 1 bit range ends, 8 bits record count). Each
// record may change the field widths, then carries the code delta, the
// destination delta (or a long destination string) and the range length,
// and is written as "<code><code2>destination" on a line of its own.
//
// Given a target map, the stream adds the records of every table to it
// directly instead of writing them (the text's parser would only read them
// back, at many times the cost); a block then ends where a table begins,
// so that the parser has read all the text before the table, code-space
// ranges and usecmap included, when its records are added.
#include <bit>
#include <cstdint>
#include <cstring>

#include "fonts/CMap.h"

#include "streams/BlockSource.h"
#include "streams/DataBlock.h"
#include "streams/DataStream.h"

namespace fonts {

inline constexpr uint32_t kCMapWordCount = 64;
extern const char* const kCMapWords[kCMapWordCount];

class BuiltinCMapTextStream final : public streams::BlockSource {
 public:
  static constexpr uint32_t kChunkBytes = 263;

  BuiltinCMapTextStream(runtime::LibraryContext* context, const uint8_t* data, uint32_t length,
                        CMap* target = nullptr);

  // The next chunk of text; an empty block at the end.
  streams::BlockRef FetchBlock() override;
  // Only the start is supported: anything else raises kUnsupported.
  void Restart(uint64_t position) override;
  bool AtEnd() const override { return finished_; }
  uint32_t MemorySize() const override;

  // A data stream over the text of a packed table.
  static streams::DataStreamRef Open(runtime::LibraryContext* context, const uint8_t* data,
                                     uint32_t length, CMap* target = nullptr);

 private:
  // The packed data, read most significant bit first.
  struct BitReader {
    const uint8_t* data;
    uint32_t length;
    uint64_t position = 0;

    // The next `count` bits (0 to 32). Inline: a built-in map of tens of
    // thousands of records asks for a few bits at a time several times per
    // record, and the call cost more than the read.
    uint32_t Read(uint32_t count) {
      // Every field is at most 32 bits wide, and with the 7 bits of the
      // first byte before it fits one 8-byte window read at once.
      const uint64_t firstByte = position >> 3;
      uint32_t value = 0;
      if (count - 1 < 32 && firstByte + 8 <= length) {
        uint64_t window = 0;
        std::memcpy(&window, data + firstByte, sizeof window);
        if constexpr (std::endian::native == std::endian::little) window = __builtin_bswap64(window);
        value = static_cast<uint32_t>((window << (position & 7)) >> (64 - count));
      } else {
        value = ReadNearEnd(data, length, position, count);
      }
      position += count;
      return value;
    }
    // The `count` bits at bit `at` near the end of the data (or none), a
    // byte at a time; bits past the data read 0. Static, so that a reader
    // copied into a decoding loop stays in registers.
    static uint32_t ReadNearEnd(const uint8_t* data, uint32_t length, uint64_t at, uint32_t count);
  };

  uint32_t Bits(uint32_t count) { return bits_.Read(count); }
  // Expands commands until the chunk holds at least one byte or the data
  // ends.
  void ExpandChunk();
  // One record's codes and destination, the fields advanced past it.
  struct RecordFields {
    uint32_t low = 0;
    uint32_t high = 0;
    uint32_t destination = 0;
    bool isString = false;
  };
  RecordFields DecodeRecord();
  void Record();
  // Adds the records of the table just begun to the target (once, should
  // the parser read the text again from the start).
  void AddTable();
  void AddRecord(const RecordFields& record);
  void Put(const char* text, uint32_t length);
  void PutHex(uint32_t value, uint32_t digits);

  // A block to write the next text into: one the reader has let go of, or
  // a new one. A large map ends a block at each of its hundreds of tables.
  streams::Ref<streams::InlineBlock> TextBlock();

  CMap* target_;
  // The blocks handed out last; the reader holds at most the one before
  // the one it asks for, so two are enough to take turns.
  streams::Ref<streams::InlineBlock> blocks_[2];
  uint32_t nextBlock_ = 0;
  // A table waits for the parser to read the text before it.
  bool tablePending_ = false;
  // The bit position up to which tables were added to the target.
  uint64_t addedTo_ = 0;
  // The section begun by the last word (its index; kCMapWordCount after
  // any other word): what a table's records are.
  uint32_t section_ = kCMapWordCount;
  BitReader bits_;
  char chunk_[kChunkBytes + 64];
  uint32_t chunkLength_ = 0;
  bool finished_ = false;
  uint8_t recordsLeft_ = 0;
  uint8_t destinationIsHex_ = 0;
  uint8_t hasRangeEnd_ = 0;
  uint32_t code_ = 0;
  uint8_t codeBytes_ = 0;
  uint8_t codeDeltaBits_ = 0;
  uint8_t rangeBits_ = 0;
  uint32_t destination_ = 0;
  uint8_t destinationBytes_ = 0;
  uint8_t destinationDeltaBits_ = 0;
  uint8_t string_[32] = {};
};

}  // namespace fonts
