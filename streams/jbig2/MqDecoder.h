#pragma once
// The adaptive arithmetic (MQ) decoder of JBIG2 and its integer decoding
// procedures.
#include <cstdint>

#include "streams/jbig2/Jbig2Cursor.h"

namespace streams {

// The probability estimation states (T.88 Table E.1): Qe, the next state
// after a more probable and after a less probable symbol, and whether the
// less probable one swaps the meaning of MPS.
struct MqState {
  uint16_t qe;
  uint8_t nmps;
  uint8_t nlps;
  uint8_t swap;
};
inline constexpr MqState kMqStates[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

// A context's adaptive state in one byte: the probability state times two
// plus the more probable symbol. The table below gives, for each such
// byte, Qe and the byte that follows a more probable and a less probable
// symbol, so that a decision reads one context byte and one table entry.
struct MqTransition {
  uint32_t qe;
  uint8_t afterMps;
  uint8_t afterLps;
};

namespace mq_detail {
struct TransitionTable {
  MqTransition entries[94];
};
constexpr TransitionTable BuildTransitions() {
  TransitionTable table{};
  for (int state = 0; state < 47; ++state) {
    for (int mps = 0; mps < 2; ++mps) {
      const MqState& s = kMqStates[state];
      MqTransition& t = table.entries[state * 2 + mps];
      t.qe = s.qe;
      t.afterMps = static_cast<uint8_t>(s.nmps * 2 + mps);
      t.afterLps = static_cast<uint8_t>(s.nlps * 2 + (s.swap ? 1 - mps : mps));
    }
  }
  return table;
}
}  // namespace mq_detail
inline constexpr mq_detail::TransitionTable kMqTransitions = mq_detail::BuildTransitions();

// Adaptive states of 2^bits contexts, each a byte as above.
struct MqContextStore {
  uint8_t* states = nullptr;
  uint32_t bits = 0;

  // From the JBIG2 heap, all zero.
  static MqContextStore* Create(uint32_t bits);
  static void Free(MqContextStore* store);
  // Same size: copies the states.
  void CopyFrom(const MqContextStore& other);
};

class MqRegisters;

class MqDecoder {
 public:
  MqDecoder() = default;
  virtual ~MqDecoder() = default;

  // Starts decoding at the cursor's position; no first byte throws
  // kOverflow.
  void InitDec(Jbig2Cursor* cursor);
  // One decision with the context whose state byte is `*state`.
  inline int DecodeBit(uint8_t* state);
  int Decode(MqContextStore* store, uint32_t context) { return DecodeBit(&store->states[context]); }

  // True once far more 1 bits have been fed past the end of the data than
  // any encoder's flush leaves, or once far more symbols have been decoded
  // from that filler than one region of the largest size holds: decoding
  // that still goes on reads nothing but the filler, and the loops over
  // rows, symbols and instances stop. The decode count matters because a
  // skewed context decodes hundreds of thousands of symbols per filler byte.
  bool PastEnd() const {
    return bytesPastEnd_ > kFillerLimit ||
           (bytesPastEnd_ > 0 && decodes_ - decodesAtEnd_ > kFillerDecodeLimit);
  }

  // Pixels that typical prediction fills without decoding count as decoded
  // here, so that filler which keeps prediction switched on is bounded too.
  void CountPredicted(uint64_t pixels) { decodes_ += pixels; }

  Jbig2Cursor* cursor = nullptr;

 private:
  friend class MqRegisters;
  static constexpr uint32_t kFillerLimit = 65536;
  static constexpr uint64_t kFillerDecodeLimit = uint64_t{1} << 24;

  void ByteIn();
  void FeedFiller();

  uint32_t c_ = 0;
  uint32_t a_ = 0;
  uint8_t b_ = 0;
  uint32_t ct_ = 0;
  uint32_t bytesPastEnd_ = 0;
  uint64_t decodes_ = 0;
  uint64_t decodesAtEnd_ = 0;
};

// The decoder's A, C and CT registers copied into a local object for a run
// of decisions: kept in the decoder they would be reloaded after every
// store of a context byte (which may alias them), so loops over pixels
// decode with one of these and hand the registers back with Store before
// the decoder is used again. It has no destructor on purpose: one that
// stored would keep the registers in memory for the unwinding path.
class MqRegisters {
 public:
  explicit MqRegisters(MqDecoder* decoder)
      : decoder_(decoder), a_(decoder->a_), c_(decoder->c_), ct_(decoder->ct_) {}
  MqRegisters(const MqRegisters&) = delete;
  MqRegisters& operator=(const MqRegisters&) = delete;

  // The more probable symbol without renormalisation, the common case,
  // costs a table load, a compare and a subtraction; inlined by force, as
  // the pixel loops call it eight times over in a byte.
  [[gnu::always_inline]] int Decode(uint8_t* state) {
    ++decodes_;
    const uint8_t s = *state;
    const MqTransition& t = kMqTransitions.entries[s];
    const uint32_t qe = t.qe;
    a_ -= qe;
    int bit;
    if ((c_ >> 16) >= qe) {
      c_ -= qe << 16;
      if (a_ & 0x8000) return s & 1;
      // The more probable half was taken, but A fell below half: the
      // conditional exchange may still swap the two (T.88 E.3.2).
      if (a_ < qe) {
        bit = (s & 1) ^ 1;
        *state = t.afterLps;
      } else {
        bit = s & 1;
        *state = t.afterMps;
      }
    } else {
      if (a_ < qe) {
        bit = s & 1;
        *state = t.afterMps;
      } else {
        bit = (s & 1) ^ 1;
        *state = t.afterLps;
      }
      a_ = qe;
    }
    do {
      if (ct_ == 0) ByteIn();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
    } while ((a_ & 0x8000) == 0);
    return bit;
  }
  int Decode(MqContextStore* store, uint32_t context) { return Decode(&store->states[context]); }

  // Writes the registers back to the decoder.
  void Store() {
    decoder_->a_ = a_;
    decoder_->c_ = c_;
    decoder_->ct_ = ct_;
    decoder_->decodes_ += decodes_;
    decodes_ = 0;
  }

 private:
  void ByteIn() {
    Store();
    decoder_->ByteIn();
    c_ = decoder_->c_;
    ct_ = decoder_->ct_;
  }

  MqDecoder* decoder_;
  uint32_t a_;
  uint32_t c_;
  uint32_t ct_;
  uint64_t decodes_ = 0;
};

inline int MqDecoder::DecodeBit(uint8_t* state) {
  MqRegisters registers(this);
  const int bit = registers.Decode(state);
  registers.Store();
  return bit;
}

// The integer decoding procedures (IADH ... IAAI) of one symbol dictionary
// or text region, each with its own contexts.
struct IntegerDecoders {
  enum Procedure {
    kIadh = 0, kIads, kIadt, kIadw, kIaex, kIafs, kIaid, kIait,
    kIardh, kIardw, kIardx, kIardy, kIari, kIaai, kProcedureCount
  };

  // Contexts of the 9-bit PREV values, for every procedure but IAID.
  static constexpr uint32_t kPrevContexts = 512;
  // IAID uses 2^symCodeLen contexts; kept small enough to allocate.
  static constexpr uint32_t kMaxSymCodeLen = 24;

  static IntegerDecoders* Create(MqDecoder* decoder, uint32_t symCodeLen);
  static void Free(IntegerDecoders* decoders);

  // The decoded value; out-of-band sets *oob and returns 0.
  int32_t Decode(int procedure, bool* oob);
  uint32_t DecodeId();

  MqDecoder* decoder = nullptr;
  uint32_t symCodeLen = 0;
  uint8_t* states[kProcedureCount] = {};
};

}  // namespace streams
