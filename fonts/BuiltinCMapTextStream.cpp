/*
 * Expands a packed bit stream into CMap text, block by block, for the CMap parser. A two-bit
 * command ends the text, copies literal bytes, emits one of kCMapWords, or opens a table of
 * delta-coded records. Without a target, or outside a section, the records are printed as hex
 * codes with a hex, string or decimal destination. With a target and a section, FetchBlock first
 * hands out the text before the table alone. It then decodes the table's records straight into the
 * target, and they never appear in the text.
 */
#include "fonts/BuiltinCMapTextStream.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "runtime/errors/ErrorTrap.h"
#include "streams/ChainedStream.h"
#include "streams/DataBlock.h"

namespace fonts {

// Indexed by the 6-bit word command; the order fixes the section numbers AddRecord uses (0 to 3,
// and 11 for beginnotdefrange).
const char* const kCMapWords[kCMapWordCount] = {
    "beginbfchar", "beginbfrange", "begincidchar", "begincidrange", "endbfchar", "endbfrange",
    "endcidchar", "endcidrange", "begin", "begincmap", "begincodespacerange",
    "beginnotdefrange", "currentdict", "def", "defineresource", "dict", "dup", "end", "endcmap",
    "endcodespacerange", "endnotdefrange", "findresource", "pop", "usecmap", "1.000", "1.001",
    "9.001", "10.001", "11.001", "12.000", "12.001", "CMapName", "(Vantrel)", "(CNS1)", "(GB1)",
    "(Japan1)", "(Japan2)", "(Korea1)", "/CIDCount", "/CIDInit", "/CIDSystemInfo", "/CMap",
    "/CMapName", "/CMapVersion", "/CMapType", "/Ordering", "/ProcSet", "/Registry",
    "/Supplement", "/UIDOffset", "/WMode", "/XUID", "TBDd", "TBDc", "TBDb", "TBDa", "TBD9",
    "TBD8", "TBD7", "TBD6", "TBD5", "TBD4", "TBD3", "TBD2"};

namespace {

// A block collects chunks up to this much text.
constexpr uint32_t kBlockText = streams::kBlockCapacity - BuiltinCMapTextStream::kChunkBytes - 64;

// Word indices: the section words come first (bfchar, bfrange, cidchar,
// cidrange), "beginnotdefrange" is word 11.
constexpr uint32_t kBeginNotdefRange = 11;
// One past the last word index: marks text outside any section, whose tables are only printed.
constexpr uint32_t kNoSection = kCMapWordCount;

// Operations 3 to 7 widen a delta field by 1, 2, 4, 8 or 16 bits, capped at 32: a width of 20
// grown by operation 7 gives 36, kept at 32.
uint8_t GrowWidth(uint8_t width, uint32_t operation) {
  const uint32_t grown = width + (1u << (operation - 3));
  return static_cast<uint8_t>(grown > 32 ? 32 : grown);
}

}  // namespace

BuiltinCMapTextStream::BuiltinCMapTextStream(runtime::LibraryContext* context,
                                             const uint8_t* data, uint32_t length, CMap* target)
    : BlockSource(context), target_(target), bits_{data, data != nullptr ? length : 0} {}

streams::DataStreamRef BuiltinCMapTextStream::Open(runtime::LibraryContext* context,
                                                   const uint8_t* data, uint32_t length, CMap* target) {
  streams::StreamRef source = streams::MakeRef<BuiltinCMapTextStream>(context, data, length, target);
  return streams::MakeRef<streams::ChainedStream>(context, std::move(source));
}

// Reads count bits most significant first, treating bytes past length as zero. For example, byte
// 0xB0 read at bit 2 for 3 bits gives (0xB0 >> 3) & 7 = 6.
uint32_t BuiltinCMapTextStream::BitReader::ReadNearEnd(const uint8_t* data, uint32_t length, uint64_t at,
                                                      uint32_t count) {
  // Up to a byte's remaining bits at a time.
  uint32_t value = 0;
  while (count > 0) {
    const uint64_t byteIndex = at >> 3;
    const auto offset = static_cast<uint32_t>(at & 7);
    const uint32_t take = count < 8 - offset ? count : 8 - offset;
    const uint32_t byte = byteIndex < length ? data[byteIndex] : 0;
    value = (value << take) | ((byte >> (8 - offset - take)) & ((1u << take) - 1));
    at += take;
    count -= take;
  }
  return value;
}

void BuiltinCMapTextStream::Put(const char* text, uint32_t length) {
  // The chunk must have room for length more bytes.
  std::memcpy(chunk_ + chunkLength_, text, length);
  chunkLength_ += length;
}

// Writes value as `digits` hex digits between angle brackets: 0x1A2 with 4 digits gives <01A2>.
void BuiltinCMapTextStream::PutHex(uint32_t value, uint32_t digits) {
  // Codes and numeric destinations are at most four bytes wide.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[10];
  uint32_t at = 0;
  text[at++] = '<';
  for (uint32_t d = digits; d > 0; --d) text[at++] = kDigits[(value >> (4 * (d - 1))) & 0xF];
  text[at++] = '>';
  Put(text, at);
}

BuiltinCMapTextStream::RecordFields BuiltinCMapTextStream::DecodeRecord() {
  --recordsLeft_;
  // A copy of the reader: the writes to the byte-wide fields below would
  // otherwise make the compiler reload its position after each.
  BitReader bits = bits_;
  // A leading 1 bit opens a list of updates, each made of a 2-bit field and a 3-bit operation. The
  // fields are 1 code, 2 destination and 3 range; field 0 ends the list. Operation 0 resets the
  // code, and 1 sets the code's byte width (field 1) or else the destination's. Operation 2 clears
  // the field's delta width, and 3 to 7 grow it.
  if (bits.Read(1) != 0) {
    for (;;) {
      const uint32_t field = bits.Read(2);
      if (field == 0) break;
      const uint32_t operation = bits.Read(3);
      if (operation == 0) {
        code_ = 0;
      } else if (operation == 1) {
        const uint32_t v = bits.Read(2);
        if (field == 1) {
          codeBytes_ = static_cast<uint8_t>(v + 1);
        } else {
          static constexpr uint8_t kBytes[] = {1, 2, 4};
          // Widths 1, 2 and 4 are coded directly; v = 3 reads a 5-bit byte count.
          destinationBytes_ = v < 3 ? kBytes[v] : static_cast<uint8_t>(bits.Read(5));
        }
      } else {
        uint8_t& width = field == 1   ? codeDeltaBits_
                         : field == 2 ? destinationDeltaBits_
                                      : rangeBits_;
        width = operation == 2 ? 0 : GrowWidth(width, operation);
      }
    }
  }
  // Each record starts after the previous one's end (code_ += range + 1 below), plus this delta.
  code_ += bits.Read(codeDeltaBits_);
  RecordFields record;
  if (destinationBytes_ < 5) {
    const uint32_t delta = bits.Read(destinationDeltaBits_);
    // A sign bit follows the delta: 1 subtracts it.
    destination_ = bits.Read(1) != 0 ? destination_ - delta : destination_ + delta;
  } else {
    record.isString = true;
    for (uint32_t i = 0; i < destinationBytes_; ++i) string_[i] = static_cast<uint8_t>(bits.Read(8));
  }
  // Taking 0x20 to destination 100 with range 3 gives high 0x23, leaving code_ at 0x24 and
  // destination_ at 103 as the base of the next deltas.
  const uint32_t range = hasRangeEnd_ != 0 ? bits.Read(rangeBits_) : 0;
  record.low = code_;
  record.high = code_ + range;
  record.destination = destination_;
  code_ += range + 1;
  destination_ += range;
  // Only the position goes back to bits_, since the copy was read through.
  bits_.position = bits.position;
  return record;
}

// Prints one record as the parser reads it: the low code, the high code when the table has range
// ends, then the destination as raw hex bytes, a hex number of destinationBytes_ bytes, or a
// decimal.
void BuiltinCMapTextStream::Record() {
  const RecordFields record = DecodeRecord();
  PutHex(record.low, 2u * codeBytes_);
  if (hasRangeEnd_ != 0) PutHex(record.high, 2u * codeBytes_);
  if (record.isString) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    Put("<", 1);
    for (uint32_t i = 0; i < destinationBytes_; ++i) {
      const char pair[2] = {kDigits[string_[i] >> 4], kDigits[string_[i] & 0xF]};
      Put(pair, 2);
    }
    Put(">\n", 2);
  } else if (destinationIsHex_ != 0) {
    PutHex(record.destination, 2u * destinationBytes_);
    Put("\n", 1);
  } else {
    char text[16];
    // Printed as signed, so a destination of 0xFFFFFFFF shows as -1.
    const int n = std::snprintf(text, sizeof(text), "%d\n", static_cast<int32_t>(record.destination));
    Put(text, static_cast<uint32_t>(n));
  }
}

void BuiltinCMapTextStream::AddRecord(const RecordFields& record) {
  // As the parser would read the record's text: codes of codeBytes_ bytes
  // (1 to 4), a hex destination of destinationBytes_ bytes, a CID that is
  // no negative integer.
  if (codeBytes_ < 1 || codeBytes_ > 4) runtime::ThrowMalformed();
  // Codes are masked to codeBytes_: with 2 bytes a low of 0x12345 becomes 0x2345. Four bytes are
  // special-cased, since shifting by 32 is undefined.
  const uint32_t mask = codeBytes_ == 4 ? 0xFFFFFFFFu : (1u << (8 * codeBytes_)) - 1;
  const uint32_t low = record.low & mask;
  const uint32_t high = record.high & mask;
  // Sections 0 and 1 are bfchar and bfrange, whose destinations are byte strings.
  const bool bf = section_ == 0 || section_ == 1;
  if (bf) {
    if (!record.isString && destinationIsHex_ == 0) runtime::ThrowMalformed();
    uint8_t bytes[sizeof(string_)];
    const uint8_t* units = string_;
    // A numeric destination is spelled out big-endian: 0x1234 in 2 bytes gives 0x12 0x34.
    if (!record.isString) {
      for (uint32_t i = 0; i < destinationBytes_; ++i) {
        bytes[i] = static_cast<uint8_t>(record.destination >> (8 * (destinationBytes_ - 1 - i)));
      }
      units = bytes;
    }
    if (section_ == 0) {
      target_->AddBfChar(low, units, destinationBytes_, codeBytes_);
    } else {
      target_->AddBfRange(low, high, units, destinationBytes_, codeBytes_);
    }
    return;
  }
  if (record.isString || destinationIsHex_ != 0 || static_cast<int32_t>(record.destination) < 0) {
    runtime::ThrowMalformed();
  }
  // Tables are only made for sections 0 to 3 and 11, so the default is notdefrange.
  switch (section_) {
    case 2: target_->AddCidChar(low, record.destination, codeBytes_); break;
    case 3: target_->AddCidRange(low, high, record.destination, codeBytes_); break;
    default: target_->AddNotdefRange(low, high, record.destination, codeBytes_); break;
  }
}

void BuiltinCMapTextStream::AddTable() {
  // A parser that reads the text again from the start meets the tables
  // it already added.
  const bool added = bits_.position < addedTo_;
  // All records are always decoded so the position ends past the table. Only a table starting at
  // or beyond addedTo_ is added.
  while (recordsLeft_ != 0) {
    const RecordFields record = DecodeRecord();
    if (!added) AddRecord(record);
  }
  if (!added) addedTo_ = bits_.position;
}

// Fills the empty chunk with the next record or command, looping past commands that produce
// nothing. It returns with the chunk empty when a table is pending for FetchBlock.
void BuiltinCMapTextStream::ExpandChunk() {
  while (!finished_ && chunkLength_ == 0) {
    if (tablePending_) return;
    if (recordsLeft_ != 0) {
      Record();
      continue;
    }
    if ((bits_.position >> 3) >= bits_.length) {
      // A table that ends inside a command ends the text.
      finished_ = true;
      break;
    }
    switch (Bits(2)) {
      case 0:
        finished_ = true;
        break;
      case 1: {
        // Literal text: an 8-bit count, then up to 255 bytes copied as they are.
        const uint32_t count = Bits(8);
        for (uint32_t i = 0; i < count; ++i) chunk_[chunkLength_++] = static_cast<char>(Bits(8));
        break;
      }
      case 2: {
        // A 6-bit word index; the four section-opening words take one newline and the next four
        // two.
        const uint32_t index = Bits(6);
        section_ = index < 4 || index == kBeginNotdefRange ? index : kNoSection;
        Put(" ", 1);
        Put(kCMapWords[index], static_cast<uint32_t>(std::strlen(kCMapWords[index])));
        if (index < 4) {
          Put("\n", 1);
        } else if (index < 8) {
          Put("\n\n", 2);
        }
        break;
      }
      default:
        // A table header: hex or decimal destinations, range ends or not, and a record count of up
        // to 255. All delta state restarts from zero.
        destinationIsHex_ = static_cast<uint8_t>(Bits(1));
        hasRangeEnd_ = static_cast<uint8_t>(Bits(1));
        recordsLeft_ = static_cast<uint8_t>(Bits(8));
        code_ = destination_ = 0;
        codeBytes_ = codeDeltaBits_ = rangeBits_ = 0;
        destinationBytes_ = destinationDeltaBits_ = 0;
        // Only a section's records make a table.
        if (target_ != nullptr && section_ != kNoSection) tablePending_ = true;
        break;
    }
  }
}

// kBlockText leaves room for one chunk plus 64 bytes below the block's capacity, so a chunk begun
// below it still fits.
streams::BlockRef BuiltinCMapTextStream::FetchBlock() {
  runtime::LibraryContext* context = Context();
  // Once the text has ended and no records remain, every further fetch returns an empty block.
  if (finished_ && recordsLeft_ == 0) return streams::MakeEmptyBlock(context);
  streams::Ref<streams::InlineBlock> block = TextBlock();
  uint32_t count = 0;
  while (count < kBlockText) {
    chunkLength_ = 0;
    if (tablePending_) {
      // The text before a table goes out in a block of its own; once the
      // parser has read it and asks for more, the records go to the target.
      if (count != 0) break;
      tablePending_ = false;
      AddTable();
    }
    ExpandChunk();
    // A table is now pending: the loop either adds it to an empty block or sends the text gathered
    // so far first.
    if (chunkLength_ == 0 && tablePending_) continue;
    if (chunkLength_ == 0) break;
    std::memcpy(block->Bytes() + count, chunk_, chunkLength_);
    count += chunkLength_;
  }
  if (count == 0) return streams::MakeEmptyBlock(context);
  block->SetCount(count);
  return block;
}

// Two blocks alternate, so the one handed out last stays untouched while the other fills.
streams::Ref<streams::InlineBlock> BuiltinCMapTextStream::TextBlock() {
  streams::Ref<streams::InlineBlock>& slot = blocks_[nextBlock_];
  nextBlock_ ^= 1;
  // Held by this stream alone, a block handed out before is nobody else's
  // to read any more.
  if (!slot || slot->RefCount() != 1) slot = streams::MakeRef<streams::InlineBlock>(Context());
  return slot;
}

// The stream plus the blocks it keeps for reuse.
uint32_t BuiltinCMapTextStream::MemorySize() const {
  uint32_t size = sizeof(BuiltinCMapTextStream);
  for (const streams::Ref<streams::InlineBlock>& block : blocks_) {
    if (block) size += block->MemorySize();
  }
  return size;
}

void BuiltinCMapTextStream::Restart(uint64_t position) {
  // The delta-coded bits can only be replayed from the start. addedTo_ is kept, so tables already
  // added are skipped on a second pass.
  if (position != 0) runtime::ThrowRuntime(runtime::kUnsupported);
  bits_.position = 0;
  finished_ = false;
  recordsLeft_ = 0;
  chunkLength_ = 0;
  tablePending_ = false;
}

}  // namespace fonts
