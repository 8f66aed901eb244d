/*
 * Initialises and feeds the MQ arithmetic decoder, and decodes JBIG2 integers and symbol IDs with
 * it. Context bytes come zeroed from the JBIG2 heap, so each context starts in state 0 with MPS 0.
 * InitDec must run before any decision. Decode and DecodeId work on a local MqRegisters copy and
 * Store it back before returning.
 */
#include "streams/jbig2/MqDecoder.h"

#include <cstring>
#include <new>

#include "runtime/memory/Jbig2Heap.h"

namespace streams {
namespace {

uint8_t* ZeroedBytes(size_t count) {
  auto* bytes = static_cast<uint8_t*>(runtime::Jbig2Heap::Alloc(count));
  std::memset(bytes, 0, count);
  return bytes;
}

}  // namespace

MqContextStore* MqContextStore::Create(uint32_t bits) {
  auto* store = new (runtime::Jbig2Heap::Alloc(sizeof(MqContextStore))) MqContextStore();
  store->bits = bits;
  store->states = ZeroedBytes(size_t{1} << bits);
  return store;
}

void MqContextStore::Free(MqContextStore* store) {
  if (store == nullptr) return;
  runtime::Jbig2Heap::Free(store->states);
  runtime::Jbig2Heap::Free(store);
}

// Copies only as many bytes as the smaller store holds: with bits 10 and 13 that is 1024 bytes, so
// neither array is overrun.
void MqContextStore::CopyFrom(const MqContextStore& other) {
  const size_t count = size_t{1} << (bits < other.bits ? bits : other.bits);
  std::memcpy(states, other.states, count);
}

// This is T.88's INITDEC. After ByteIn, CT is 8 or 7, so subtracting 7 leaves 1 or 0 bits before
// the next byte is due.
void MqDecoder::InitDec(Jbig2Cursor* source) {
  cursor = source;
  b_ = cursor->ReadByte();
  c_ = uint32_t{b_} << 16;
  ByteIn();
  c_ <<= 7;
  ct_ -= 7;
  a_ = 0x8000;
}

// Supplies a byte of 1 bits. The first time, it records the decode count that PastEnd measures
// from.
void MqDecoder::FeedFiller() {
  c_ += 0xFF00;
  ct_ = 8;
  if (bytesPastEnd_++ == 0) decodesAtEnd_ = decodes_;
}

void MqDecoder::ByteIn() {
  if (cursor->Remaining() == 0) {
    FeedFiller();
  } else if (b_ != 0xFF) {
    b_ = cursor->ReadByte();
    c_ += uint32_t{b_} << 8;
    ct_ = 8;
  } else if (*cursor->pos > 0x8F) {
    // A marker: it stays unread, and 1 bits are fed from here on.
    FeedFiller();
  } else {
    // A byte after 0xFF that is not a marker carries seven bits, so it is added one place higher.
    b_ = cursor->ReadByte();
    c_ += uint32_t{b_} << 9;
    ct_ = 7;
  }
}

IntegerDecoders* IntegerDecoders::Create(MqDecoder* decoder, uint32_t symCodeLen) {
  if (symCodeLen > kMaxSymCodeLen) return nullptr;
  auto* decoders = new (runtime::Jbig2Heap::Alloc(sizeof(IntegerDecoders))) IntegerDecoders();
  decoders->decoder = decoder;
  decoders->symCodeLen = symCodeLen;
  for (int p = 0; p < kProcedureCount; ++p) {
    // At the limit of 24, IAID's contexts take 2^24 bytes, 16 MiB.
    const size_t count = p == kIaid ? (size_t{1} << symCodeLen) : kPrevContexts;
    decoders->states[p] = ZeroedBytes(count);
  }
  return decoders;
}

void IntegerDecoders::Free(IntegerDecoders* decoders) {
  if (decoders == nullptr) return;
  for (int p = 0; p < kProcedureCount; ++p) {
    runtime::Jbig2Heap::Free(decoders->states[p]);
  }
  runtime::Jbig2Heap::Free(decoders);
}

int32_t IntegerDecoders::Decode(int procedure, bool* oob) {
  uint8_t* contexts = states[procedure];
  MqRegisters registers(decoder);
  uint32_t prev = 1;
  auto bit = [&] {
    const int d = registers.Decode(&contexts[prev]);
    // After eight bits, PREV keeps its low eight bits with bit 8 set: 300 with d = 1 becomes (601
    // & 511) | 256 = 345.
    prev = prev < 256 ? ((prev << 1) | static_cast<uint32_t>(d))
                      : ((((prev << 1) | static_cast<uint32_t>(d)) & 511) | 256);
    return d;
  };
  const int sign = bit();
  // The prefix picks how many value bits follow and what is added to them.
  static constexpr struct {
    int bits;
    uint32_t offset;
  } kClasses[] = {{2, 0}, {4, 4}, {6, 20}, {8, 84}, {12, 340}, {32, 4436}};
  // There are at most five prefix 1 bits, and the last class needs no closing 0. Prefix 10 selects
  // four bits plus 4, giving values 4 to 19.
  int selected = 0;
  while (selected < 5 && bit() == 1) ++selected;
  uint32_t value = 0;
  for (int i = 0; i < kClasses[selected].bits; ++i) {
    value = (value << 1) | static_cast<uint32_t>(bit());
  }
  value += kClasses[selected].offset;  // wraps for hostile 32-bit values
  registers.Store();
  *oob = false;
  if (sign == 0) return static_cast<int32_t>(value);
  // Sign 1 with magnitude 0 is out-of-band; sign 1 with magnitude 5 gives -5.
  if (value == 0) {
    *oob = true;
    return 0;
  }
  return static_cast<int32_t>(0u - value);
}

// Bits come most significant first under a leading 1 that the subtraction drops: length 3 with
// bits 1 0 1 gives 13 - 8 = 5. Length 0 returns 0 without any decision.
uint32_t IntegerDecoders::DecodeId() {
  MqRegisters registers(decoder);
  uint32_t prev = 1;
  for (uint32_t i = 0; i < symCodeLen; ++i) {
    const int d = registers.Decode(&states[kIaid][prev]);
    prev = (prev << 1) | static_cast<uint32_t>(d);
  }
  registers.Store();
  return prev - (uint32_t{1} << symCodeLen);
}

}  // namespace streams
