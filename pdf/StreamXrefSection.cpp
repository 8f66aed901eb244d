/*
 * Parses a cross-reference stream and hands out its entries. The constructor reads the "number
 * generation obj" header and the dictionary, then derives the field widths from "W", the
 * subsections from "Index" or "Size", and the previous section from "Prev". Entry data is not read
 * there: DecodeUpTo opens the decoder on first use and copies its blocks into one growing buffer
 * only as far as a request needs. Available cuts a request at the whole entries already held, and
 * ParseEntries reads those entries' big-endian fields into XrefEntry records.
 */
#include "pdf/StreamXrefSection.h"

#include <cstring>

#include "pdf/Document.h"
#include "streams/Lexer.h"
#include "pdf/StreamObject.h"
#include "pdf/TokenParser.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"

namespace pdf {
namespace {

using runtime::ObjectTag;
using runtime::ObjectValue;

// A non-negative direct integer; kMalformed otherwise.
uint32_t Count(const ObjectValue& value) {
  const int32_t number = value.AsInteger();
  if (number < 0) runtime::ThrowMalformed();
  return static_cast<uint32_t>(number);
}

}  // namespace

StreamXrefSection::StreamXrefSection(runtime::LibraryContext* context, Document& document,
                                     streams::DataStreamRef stream)
    : XrefSection(context),
      document_(document),
      store_(runtime::StoreRef::Adopt(context, runtime::ValueStore::New(context))) {
  streams::DataStream& in = *stream;
  // The header numbers go to the parser through the settings; the dictionary is parsed with no
  // decryptor.
  const int32_t number = streams::Lexer::ReadUnsigned(in);
  streams::Lexer::SkipWhiteSpace(in);
  const int32_t generation = streams::Lexer::ReadUnsigned(in);
  streams::Lexer::SkipWhiteSpace(in);
  if (!streams::Lexer::TakeKeyword(in, "obj")) runtime::ThrowMalformed();
  ParseSettings settings;
  settings.objectNumber = static_cast<uint32_t>(number);
  settings.generation = static_cast<uint32_t>(generation);
  // The dictionary's strings are never encrypted: no decryptor here.
  dictionary_ = TokenParser::Parse(context, in, *store_, settings);
  const runtime::ContainerRecord* record = dictionary_.AsDictionary().Record();
  // The dictionary must be followed by stream data, because DecodeUpTo later opens that data
  // through StreamObject.
  if (record == nullptr || record->streamPosition == 0) runtime::ThrowMalformed();

  const ObjectValue& widths = *runtime::Dictionary::FindByName(dictionary_, "W");
  const runtime::ValueList& widthList = widths.AsArray();
  // Only the first three widths count, and missing ones stay zero; for example, W [1 2 1] gives a
  // 4-byte entry.
  for (uint32_t i = 0; i < 3 && i < widthList.count; ++i) {
    const int32_t width = widthList.items[i].AsInteger();
    if (width < 0 || width > kMaxFieldWidth) runtime::ThrowMalformed();
    widths_[i] = width;
    entrySize_ += static_cast<uint32_t>(width);
  }
  // All-zero widths would give empty entries, and Available divides by the entry size.
  if (entrySize_ == 0) runtime::ThrowMalformed();

  const ObjectValue& index = *runtime::Dictionary::FindByName(dictionary_, "Index");
  if (index.IsNull()) {
    // Without "Index", one subsection covers objects 0 to Size−1 and starts at byte 0 of the data.
    AddSubsection(0, Count(*runtime::Dictionary::FindByName(dictionary_, "Size")), 0);
  } else {
    const runtime::ValueList& pairs = index.AsArray();
    if (pairs.count % 2 != 0) runtime::ThrowMalformed();
    uint64_t position = 0;
    for (uint32_t i = 0; i < pairs.count; i += 2) {
      const uint32_t count = Count(pairs.items[i + 1]);
      AddSubsection(Count(pairs.items[i]), count, position);
      // Subsections lie back to back in the data; for example, Index [0 3 10 2] with 4-byte
      // entries puts the second one at byte 12.
      position += uint64_t{count} * entrySize_;
    }
  }

  const ObjectValue& prev = *runtime::Dictionary::FindByName(dictionary_, "Prev");
  // A missing or non-positive "Prev" leaves no previous section; otherwise it is shifted by the
  // header offset, as entry offsets are.
  if (prev.Is(ObjectTag::kInteger) && prev.payload.integer > 0) {
    previousOffset_ = int64_t{prev.payload.integer} + document.HeaderOffset();
  }
  ownBytes_ = static_cast<uint32_t>(store_->BytesHeld()) + 16 * SubsectionCount();
}

runtime::ObjectHandle StreamXrefSection::GetTrailer() {
  return runtime::ObjectHandle(Context(), &dictionary_, store_.Get(), &document_);
}

StreamXrefSection::~StreamXrefSection() { Context()->memory.Free(decoded_); }

void StreamXrefSection::DecodeUpTo(uint64_t end) {
  // kNeverDecrypt keeps decryption out of this chain even in an encrypted document.
  if (!data_) data_ = StreamObject::OpenData(document_, GetTrailer(), StreamObject::kNeverDecrypt);
  runtime::LibraryContext* context = Context();
  while (!decodedAll_ && decodedLength_ < end) {
    // A block left over from a call whose allocation failed is stored before any new block is
    // fetched.
    if (!unkept_) unkept_ = data_->FetchBlock();
    const uint32_t count = streams::CountOf(unkept_);
    if (count == 0) {
      decodedAll_ = true;
      break;
    }
    // The check is written as a subtraction so that it cannot overflow.
    if (count > kMaxDecodedBytes - decodedLength_) runtime::ThrowMalformed();
    if (decodedLength_ + count > decodedCapacity_) {
      // Capacity starts at 16384 bytes and doubles up to kMaxDecodedBytes; for example, at 16384
      // with 40000 bytes needed it grows to 32768, then 65536.
      uint32_t grown = decodedCapacity_ == 0 ? 16384 : decodedCapacity_;
      while (grown < decodedLength_ + count) {
        grown = grown > kMaxDecodedBytes / 2 ? kMaxDecodedBytes : grown * 2;
      }
      // If this throws, unkept_ still holds the block and decoded_ is unchanged, so the next call
      // retries the copy.
      auto* bytes = static_cast<uint8_t*>(runtime::AllocOrThrow(context, grown));
      if (decodedLength_ != 0) std::memcpy(bytes, decoded_, decodedLength_);
      context->memory.Free(decoded_);
      decoded_ = bytes;
      decodedCapacity_ = grown;
    }
    std::memcpy(decoded_ + decodedLength_, unkept_->Data(), count);
    decodedLength_ += count;
    unkept_.Reset();
    // The charge is taken per block, so long decoding can be cancelled.
    runtime::ChargeWork(context, runtime::kWorkCostLight);
  }
}

uint32_t StreamXrefSection::Available(uint64_t position, uint32_t count) {
  // Decodes only as far as the requested entries reach.
  DecodeUpTo(position + uint64_t{count} * entrySize_);
  if (position >= decodedLength_) return 0;
  // Counts whole entries only; for example, 10 bytes left with 4-byte entries gives 2.
  const uint64_t held = (decodedLength_ - position) / entrySize_;
  return held < count ? static_cast<uint32_t>(held) : count;
}

void StreamXrefSection::ParseEntries(uint64_t position, runtime::XrefEntry* out,
                                     uint32_t count) {
  // Entries past the end of the data (a "Size" or "Index" claiming more
  // than the stream holds) are not listed here: older sections may know
  // those objects.
  const uint32_t held = Available(position, count);
  // Entries the data does not hold are reset to default XrefEntry values.
  for (uint32_t i = held; i < count; ++i) out[i] = runtime::XrefEntry{};
  // An empty stream has no data to point into.
  if (held == 0) return;
  const uint8_t* at = decoded_ + position;
  for (uint32_t i = 0; i < held; ++i) {
    uint64_t fields[3];
    for (int f = 0; f < 3; ++f) {
      uint64_t value = 0;
      // Fields are big-endian; a field of width zero reads as 0.
      for (int32_t b = 0; b < widths_[f]; ++b) value = value << 8 | *at++;
      fields[f] = value;
    }
    // Without a type field every entry is in use.
    const uint64_t type = widths_[0] == 0 ? 1 : fields[0];
    runtime::XrefEntry& entry = out[i];
    if (type == 1) {
      // The generation must fit in 16 bits.
      if (fields[2] > 0xFFFF) runtime::ThrowMalformed();
      entry.kind = 2;
      entry.generation = static_cast<uint32_t>(fields[2]);
      entry.offset = fields[1] + document_.HeaderOffset();
      // A wrapped sum shows that the header offset overflowed the offset.
      if (entry.offset < fields[1]) runtime::ThrowMalformed();
    } else if (type == 2 && fields[1] <= 0x7FFFFFFF && fields[2] <= 0xFFFFFFFF) {
      entry.kind = 3;
      entry.generation = 0;
      entry.offset = fields[2] << 32 | fields[1];
    } else {
      entry.kind = 1;
      entry.generation = 0;
      entry.offset = 0;
    }
  }
}

}  // namespace pdf
