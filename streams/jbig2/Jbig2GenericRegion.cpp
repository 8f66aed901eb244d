#include "streams/jbig2/Jbig2GenericRegion.h"

#include <cstring>
#include <utility>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/Jbig2Heap.h"
#include "streams/jbig2/Jbig2Segment.h"
#include "streams/jbig2/MmrDecoder.h"

namespace streams {
namespace {

// The context of the typical-prediction bit of each generic template.
constexpr uint32_t kGenericSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
// The same for the two refinement templates: only the reference pixel at
// the current position (both templates, each in its own context layout)
// is 1.
constexpr uint32_t kRefinementSltp[2] = {0x0100, 0x0080};

// A pixel of a row at x >= 0; pixels up to 31 past the width read the row's
// zeroed slack.
// The work of decoding one row: a unit per two pixels.
inline int32_t RowWork(uint32_t width) { return static_cast<int32_t>(width >> 1) + 1; }

inline uint32_t RowPixel(const uint8_t* row, uint32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1u; }

inline void PutPixel(uint8_t* row, uint32_t x, int value) {
  const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
  row[x >> 3] = value ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
}

bool NominalAt(const GenericRegionParams& p) {
  switch (p.gbTemplate) {
    case 0:
      return p.atX[0] == 3 && p.atY[0] == -1 && p.atX[1] == -3 && p.atY[1] == -1 &&
             p.atX[2] == 2 && p.atY[2] == -2 && p.atX[3] == -2 && p.atY[3] == -2;
    case 1: return p.atX[0] == 3 && p.atY[0] == -1;
    default: return p.atX[0] == 2 && p.atY[0] == -1;
  }
}

// One row of a template with its adaptive pixels where they are by default.
// Every nominal template's context is then three runs of neighbours: N0
// pixels left of x in the current row (x-1 in bit 0), W1 pixels of the row
// above ending R1 right of x (from bit N0) and W2 pixels of the row above
// that ending R2 right of x. From one pixel to the next each run shifts by
// one and takes in its new rightmost pixel, which the rows above give a
// byte at a time; the bitmap's guard rows and row slack read white.
template <int N0, int W1, int R1, int W2, int R2>
struct NominalRow {
  static constexpr uint32_t kKeep = (((1u << N0) - 1) & ~1u) | ((((1u << W1) - 1) & ~1u) << N0) |
                                    ((((1u << W2) - 1) & ~1u) << (N0 + W1));

  // Pixel m of a byte: u1 and u2 hold bytes bx and bx + 1 of the rows
  // above, column 8 bx + j in bit 15 - j.
  [[gnu::always_inline]] static inline void Step(int m, MqRegisters& mq, uint8_t* states, uint32_t& context,
                                                 uint32_t& out, uint32_t u1, uint32_t u2) {
    const uint32_t bit = static_cast<uint32_t>(mq.Decode(&states[context]));
    out |= bit << (7 - m);
    context = ((context << 1) & kKeep) | bit | (((u1 >> (14 - m - R1)) & 1u) << N0);
    if constexpr (W2 > 0) context |= ((u2 >> (14 - m - R2)) & 1u) << (N0 + W1);
  }

  // A whole byte with the pixel positions known at compile time, so that
  // every shift above is a constant.
  template <int... M>
  static inline uint32_t Byte(MqRegisters& mq, uint8_t* states, uint32_t& context, uint32_t u1, uint32_t u2,
                              std::integer_sequence<int, M...>) {
    uint32_t out = 0;
    (Step(M, mq, states, context, out, u1, u2), ...);
    return out;
  }

  static void Decode(MqDecoder* decoder, MqContextStore* store, uint8_t* row, const uint8_t* up1,
                     const uint8_t* up2, uint32_t width) {
    uint32_t context = 0;
    for (int p = 0; p <= R1; ++p) context |= RowPixel(up1, static_cast<uint32_t>(p)) << (N0 + R1 - p);
    if constexpr (W2 > 0) {
      for (int p = 0; p <= R2; ++p) {
        context |= RowPixel(up2, static_cast<uint32_t>(p)) << (N0 + W1 + R2 - p);
      }
    }
    uint8_t* const states = store->states;
    MqRegisters mq(decoder);
    const uint32_t whole = width >> 3;
    for (uint32_t bx = 0; bx < whole; ++bx) {
      const uint32_t u1 = (uint32_t{up1[bx]} << 8) | up1[bx + 1];
      const uint32_t u2 = W2 > 0 ? (uint32_t{up2[bx]} << 8) | up2[bx + 1] : 0;
      row[bx] = static_cast<uint8_t>(Byte(mq, states, context, u1, u2, std::make_integer_sequence<int, 8>{}));
    }
    const int count = static_cast<int>(width & 7);
    if (count > 0) {
      const uint32_t u1 = (uint32_t{up1[whole]} << 8) | up1[whole + 1];
      const uint32_t u2 = W2 > 0 ? (uint32_t{up2[whole]} << 8) | up2[whole + 1] : 0;
      uint32_t out = 0;
      for (int m = 0; m < count; ++m) Step(m, mq, states, context, out, u1, u2);
      row[whole] = static_cast<uint8_t>((row[whole] & (0xFFu >> count)) | out);
    }
    mq.Store();
  }
};

// Where each template's neighbours sit in its context: N0 pixels of the
// current row left of x (x - 1 in bit 0), a run of W1 pixels of the row
// above from bit B1, ending R1 right of x, a run of W2 pixels of the row
// above that from bit B2, ending R2 right of x, and the adaptive pixels'
// bits.
template <int T>
struct TemplateLayout;
template <>
struct TemplateLayout<0> {
  static constexpr int N0 = 4, B1 = 5, W1 = 5, R1 = 2, B2 = 12, W2 = 3, R2 = 1, kCount = 4;
  static constexpr int kAt[4] = {4, 10, 11, 15};
};
template <>
struct TemplateLayout<1> {
  static constexpr int N0 = 3, B1 = 4, W1 = 5, R1 = 2, B2 = 9, W2 = 4, R2 = 2, kCount = 1;
  static constexpr int kAt[1] = {3};
};
template <>
struct TemplateLayout<2> {
  static constexpr int N0 = 2, B1 = 3, W1 = 4, R1 = 1, B2 = 7, W2 = 3, R2 = 1, kCount = 1;
  static constexpr int kAt[1] = {2};
};
// Template 3 reads no second row above, so it has no reach R2 there.
template <>
struct TemplateLayout<3> {
  static constexpr int N0 = 4, B1 = 5, W1 = 5, R1 = 1, B2 = 0, W2 = 0, kCount = 1;
  static constexpr int kAt[1] = {4};
};

// Bytes of row r of a bitmap from column `first` on: out[j] holds columns
// first + 8 j to first + 8 j + 7, most significant bit first, and whatever
// lies off the bitmap reads white.
void ShiftedRowBytes(const Jbig2Bitmap* bitmap, int64_t r, int64_t first, uint8_t* out, int64_t count) {
  if (r < 0 || r >= bitmap->height || bitmap->width == 0) {
    std::memset(out, 0, static_cast<size_t>(count));
    return;
  }
  const uint8_t* in = bitmap->Row(static_cast<uint32_t>(r));
  const int64_t inBytes = bitmap->rowBytes;
  // The pixels past the width in the row's last byte read white.
  const uint8_t lastMask = static_cast<uint8_t>(0xFF << ((8 - bitmap->width % 8) % 8));
  auto byteAt = [&](int64_t i) -> uint32_t {
    if (i < 0 || i >= inBytes) return 0;
    return i == inBytes - 1 ? (in[i] & lastMask) : in[i];
  };
  for (int64_t j = 0; j < count; ++j) {
    const int64_t s = first + j * 8;
    const int64_t i = s >> 3;
    const int shift = static_cast<int>(s & 7);
    out[j] = static_cast<uint8_t>(((byteAt(i) << 8 | byteAt(i + 1)) >> (8 - shift)) & 0xFF);
  }
}

// The adaptive pixels of a generic region, read a byte at a time. An
// adaptive pixel on another row than the current one, or on the current
// row at or right of x (not decoded yet, so as the row was before), is
// read from a copy of its row moved by its offset, made before the row is
// decoded: byte bx of the copy holds the adaptive pixels of columns 8 bx
// to 8 bx + 7. One on the current row left of x, up to 63 columns back, is
// read from the bits just decoded. The skip bitmap of a halftone grid is
// read a byte at a time as well. A region with an adaptive pixel further
// back on the current row, with a skip bitmap narrower or shorter than
// the region, or too wide for its row copies, decodes a pixel at a time
// instead (Usable() is false).
class AdaptivePixels {
 public:
  static constexpr int kMaxHistory = 63;

  AdaptivePixels(const GenericRegionParams& params, const Jbig2Bitmap* bitmap, uint32_t width, uint32_t height,
                 bool wanted)
      : params_(params), bitmap_(bitmap), bytes_((width >> 3) + 2) {
    if (!wanted) return;
    const int count = params.gbTemplate == 0 ? 4 : 1;
    int copies = 0;
    for (int i = 0; i < count; ++i) {
      if (params.atY[i] == 0 && params.atX[i] < 0) {
        if (params.atX[i] < -kMaxHistory) return;
        history_[i] = -params.atX[i];
      } else {
        ++copies;
      }
    }
    skip_ = params.useSkip ? params.skip : nullptr;
    if (skip_ != nullptr && (skip_->width < width || skip_->height < height)) return;
    // The row copies are a speed-up: a very wide region whose copies would
    // take much of what the decode may still hold decodes a pixel at a
    // time instead, as it could before.
    const size_t total = static_cast<size_t>(copies) * bytes_;
    if (total > sizeof(local_) && total > runtime::Jbig2Heap::Remaining() / 4) return;
    storage_ = total <= sizeof(local_) ? local_ : static_cast<uint8_t*>(runtime::Jbig2Heap::Alloc(total));
    uint8_t* next = storage_;
    for (int i = 0; i < count; ++i) {
      if (history_[i] != 0) continue;
      rows_[i] = next;
      next += bytes_;
    }
    usable_ = true;
  }
  ~AdaptivePixels() {
    if (storage_ != local_) runtime::Jbig2Heap::Free(storage_);
  }
  AdaptivePixels(const AdaptivePixels&) = delete;
  AdaptivePixels& operator=(const AdaptivePixels&) = delete;

  bool Usable() const { return usable_; }

  // Copies the rows the adaptive pixels of row y read.
  void Prepare(uint32_t y) {
    y_ = y;
    for (int i = 0; i < 4; ++i) {
      if (rows_[i] != nullptr) {
        ShiftedRowBytes(bitmap_, int64_t{y} + params_.atY[i], params_.atX[i], rows_[i], bytes_);
      }
    }
  }

  // Adaptive pixel i of column 8 bx + m: from its row copy, or from
  // `decoded`, the current row's pixels left of x (x - 1 in bit 0).
  uint32_t Pixel(int i, uint32_t bx, int m, uint64_t decoded) const {
    if (rows_[i] != nullptr) return (rows_[i][bx] >> (7 - m)) & 1u;
    return static_cast<uint32_t>(decoded >> (history_[i] - 1)) & 1u;
  }
  // The skip bits of byte bx, 0 without a skip bitmap.
  uint32_t Skip(uint32_t bx) const { return skip_ != nullptr ? skip_->Row(y_)[bx] : 0; }

 private:
  const GenericRegionParams& params_;
  const Jbig2Bitmap* bitmap_;
  const Jbig2Bitmap* skip_ = nullptr;
  uint32_t bytes_;
  uint32_t y_ = 0;
  bool usable_ = false;
  uint8_t* rows_[4] = {};
  int history_[4] = {};
  uint8_t* storage_ = nullptr;
  uint8_t local_[1024];
};

// One row of any template, its adaptive pixels anywhere AdaptivePixels
// can read them and pixels skipped, a byte at a time: the fixed
// neighbours roll as in NominalRow, in the runs TemplateLayout gives, and
// the adaptive pixels fill their own bits.
template <int T>
struct AdaptiveRow {
  using L = TemplateLayout<T>;
  static constexpr uint32_t kKeep = (((1u << L::N0) - 1) & ~1u) | ((((1u << L::W1) - 1) & ~1u) << L::B1) |
                                    ((((1u << L::W2) - 1) & ~1u) << L::B2);

  // Inlined by force: eight calls with constant positions make each
  // shift a constant, which the compiler does not see worth it alone.
  [[gnu::always_inline]] static inline void Step(int m, MqRegisters& mq, uint8_t* states, const AdaptivePixels& at,
                                                 uint32_t bx,
                          uint32_t& fixed, uint64_t& decoded, uint32_t& out, uint32_t u1, uint32_t u2,
                          uint32_t skip) {
    uint32_t bit = 0;
    if (((skip >> (7 - m)) & 1u) == 0) {
      uint32_t context = fixed;
      for (int i = 0; i < L::kCount; ++i) context |= at.Pixel(i, bx, m, decoded) << L::kAt[i];
      bit = static_cast<uint32_t>(mq.Decode(&states[context]));
    }
    out |= bit << (7 - m);
    decoded = (decoded << 1) | bit;
    fixed = ((fixed << 1) & kKeep) | bit | (((u1 >> (14 - m - L::R1)) & 1u) << L::B1);
    if constexpr (L::W2 > 0) fixed |= ((u2 >> (14 - m - L::R2)) & 1u) << L::B2;
  }

  template <int... M>
  static inline uint32_t Byte(MqRegisters& mq, uint8_t* states, const AdaptivePixels& at, uint32_t bx,
                              uint32_t& fixed, uint64_t& decoded, uint32_t u1, uint32_t u2, uint32_t skip,
                              std::integer_sequence<int, M...>) {
    uint32_t out = 0;
    (Step(M, mq, states, at, bx, fixed, decoded, out, u1, u2, skip), ...);
    return out;
  }

  static void Decode(MqDecoder* decoder, MqContextStore* store, const AdaptivePixels& at, uint8_t* row,
                     const uint8_t* up1, const uint8_t* up2, uint32_t width) {
    uint32_t fixed = 0;
    for (int p = 0; p <= L::R1; ++p) fixed |= RowPixel(up1, static_cast<uint32_t>(p)) << (L::B1 + L::R1 - p);
    if constexpr (L::W2 > 0) {
      for (int p = 0; p <= L::R2; ++p) fixed |= RowPixel(up2, static_cast<uint32_t>(p)) << (L::B2 + L::R2 - p);
    }
    uint64_t decoded = 0;
    uint8_t* const states = store->states;
    MqRegisters mq(decoder);
    const uint32_t whole = width >> 3;
    for (uint32_t bx = 0; bx < whole; ++bx) {
      const uint32_t u1 = (uint32_t{up1[bx]} << 8) | up1[bx + 1];
      const uint32_t u2 = L::W2 > 0 ? (uint32_t{up2[bx]} << 8) | up2[bx + 1] : 0;
      row[bx] = static_cast<uint8_t>(Byte(mq, states, at, bx, fixed, decoded, u1, u2, at.Skip(bx),
                                          std::make_integer_sequence<int, 8>{}));
    }
    const int count = static_cast<int>(width & 7);
    if (count > 0) {
      const uint32_t u1 = (uint32_t{up1[whole]} << 8) | up1[whole + 1];
      const uint32_t u2 = L::W2 > 0 ? (uint32_t{up2[whole]} << 8) | up2[whole + 1] : 0;
      const uint32_t skip = at.Skip(whole);
      uint32_t out = 0;
      for (int m = 0; m < count; ++m) Step(m, mq, states, at, whole, fixed, decoded, out, u1, u2, skip);
      row[whole] = static_cast<uint8_t>((row[whole] & (0xFFu >> count)) | out);
    }
    mq.Store();
  }
};

// One row of any template with its adaptive pixels anywhere and pixels
// skipped, a pixel at a time: the fall-back of AdaptiveRow. The fixed
// neighbours come from sliding windows: w2 holds
// row y-2 from x-2 to x+2, w1 row y-1 from x-3 to x+3 and w0 the current
// row from x-4 to x-1, the rightmost pixel in bit 0. An adaptive pixel may
// lie on any row of the bitmap, rows below included, and reads white off
// it; its row is found once per row, so that a pixel costs a bit test.
template <int T>
void DecodeGeneralRow(MqDecoder* decoder, MqContextStore* store, const GenericRegionParams& params,
                      Jbig2Bitmap* bitmap, uint32_t y, uint32_t width) {
  uint8_t* row = bitmap->Row(y);
  const uint8_t* up1 = row - bitmap->stride;
  const uint8_t* up2 = up1 - bitmap->stride;
  constexpr int kAdaptive = T == 0 ? 4 : 1;
  const uint8_t* atRows[kAdaptive] = {};
  for (int i = 0; i < kAdaptive; ++i) {
    const int64_t r = int64_t{y} + params.atY[i];
    atRows[i] = r >= 0 && r < bitmap->height ? bitmap->Row(static_cast<uint32_t>(r)) : nullptr;
  }
  const uint8_t* skipRow = nullptr;
  uint32_t skipWidth = 0;
  if (params.useSkip && params.skip != nullptr && y < params.skip->height) {
    skipRow = params.skip->Row(y);
    skipWidth = params.skip->width;
  }
  auto at = [&](int i, uint32_t x) -> uint32_t {
    const int64_t c = int64_t{x} + params.atX[i];
    if (atRows[i] == nullptr || c < 0 || c >= bitmap->width) return 0;
    return RowPixel(atRows[i], static_cast<uint32_t>(c));
  };
  uint32_t w2 = (RowPixel(up2, 0) << 1) | RowPixel(up2, 1);
  uint32_t w1 = (RowPixel(up1, 0) << 2) | (RowPixel(up1, 1) << 1) | RowPixel(up1, 2);
  uint32_t w0 = 0;
  MqRegisters mq(decoder);
  for (uint32_t x = 0; x < width; ++x) {
    w2 = ((w2 << 1) | RowPixel(up2, x + 2)) & 0x1F;
    w1 = ((w1 << 1) | RowPixel(up1, x + 3)) & 0x7F;
    int pixel = 0;
    if (skipRow == nullptr || x >= skipWidth || RowPixel(skipRow, x) == 0) {
      uint32_t context;
      if constexpr (T == 0) {
        const uint32_t a1 = at(0, x);
        const uint32_t a2 = at(1, x);
        const uint32_t a3 = at(2, x);
        const uint32_t a4 = at(3, x);
        context = w0 | (a1 << 4) | (((w1 >> 1) & 0x1F) << 5) | (a2 << 10) | (a3 << 11) |
                  (((w2 >> 1) & 7) << 12) | (a4 << 15);
      } else if constexpr (T == 1) {
        const uint32_t a1 = at(0, x);
        context = (w0 & 7) | (a1 << 3) | (((w1 >> 1) & 0x1F) << 4) | ((w2 & 0xF) << 9);
      } else if constexpr (T == 2) {
        const uint32_t a1 = at(0, x);
        context = (w0 & 3) | (a1 << 2) | (((w1 >> 2) & 0xF) << 3) | (((w2 >> 1) & 7) << 7);
      } else {
        const uint32_t a1 = at(0, x);
        context = (w0 & 0xF) | (a1 << 4) | (((w1 >> 2) & 0x1F) << 5);
      }
      pixel = mq.Decode(store, context);
    }
    // Written at once: an adaptive pixel may read the current row.
    PutPixel(row, x, pixel);
    w0 = ((w0 << 1) | static_cast<uint32_t>(pixel)) & 0xF;
  }
  mq.Store();
}

// The reference's rows moved to the target's columns: bit c of row()
// (column c, byte c >> 3, most significant bit first) is the reference
// pixel that lies under target column c, white off the reference. A zero
// byte before column 0 and zeroed bytes past the width let the refinement
// rows read one column left and a few right of the target without tests.
// Small regions, such as refined symbols, keep their rows on the stack.
class AlignedReferenceRows {
 public:
  AlignedReferenceRows(const Jbig2Bitmap* reference, int32_t dx, uint32_t width)
      : reference_(reference), dx_(dx), bytes_((width >> 3) + 4) {
    // Three rows and a white one, each with its leading zero byte.
    const size_t total = 4 * (bytes_ + 1);
    storage_ = total <= sizeof(local_) ? local_ : static_cast<uint8_t*>(runtime::Jbig2Heap::Alloc(total));
    std::memset(storage_, 0, total);
    for (int i = 0; i < 3; ++i) slots_[i] = storage_ + i * (bytes_ + 1) + 1;
    white_ = storage_ + 3 * (bytes_ + 1) + 1;
  }
  ~AlignedReferenceRows() {
    if (storage_ != local_) runtime::Jbig2Heap::Free(storage_);
  }
  AlignedReferenceRows(const AlignedReferenceRows&) = delete;
  AlignedReferenceRows& operator=(const AlignedReferenceRows&) = delete;

  // Rows r - 1, r and r + 1 of the reference for the target row at
  // reference row r; each call after the first moves on by one row.
  void Start(int64_t r) {
    for (int i = 0; i < 3; ++i) rows_[i] = Fill(slots_[i], r - 1 + i);
  }
  void Advance(int64_t r) {
    uint8_t* free = slots_[0];
    slots_[0] = slots_[1];
    slots_[1] = slots_[2];
    slots_[2] = free;
    rows_[0] = rows_[1];
    rows_[1] = rows_[2];
    rows_[2] = Fill(free, r + 1);
  }
  const uint8_t* Row(int i) const { return rows_[i]; }

 private:
  const uint8_t* Fill(uint8_t* out, int64_t r) {
    if (r < 0 || r >= reference_->height) return white_;
    // Target column c shows reference column c - dx, from the zero byte
    // before column 0 on.
    ShiftedRowBytes(reference_, r, -8 - int64_t{dx_}, out - 1, int64_t{bytes_} + 1);
    return out;
  }

  const Jbig2Bitmap* reference_;
  int32_t dx_;
  uint32_t bytes_;
  uint8_t* storage_ = nullptr;
  uint8_t* slots_[3] = {};
  const uint8_t* rows_[3] = {};
  const uint8_t* white_ = nullptr;
  uint8_t local_[1024];
};

// A refinement row with its adaptive pixels where they are by default.
// The context is then made of four windows of three columns, x - 1 to
// x + 1 (x + 1 in bit 0): the target row above and the three reference
// rows around the reference position, and the target pixel left of x. From
// one pixel to the next each window shifts by one and takes in its new
// rightmost column, which the rows give a byte at a time.
template <int Template>
struct NominalRefinementRow {
  struct Windows {
    uint32_t above = 0;
    uint32_t ref[3] = {};
    uint32_t left = 0;
  };

  static inline uint32_t Context(const Windows& w) {
    if constexpr (Template == 0) {
      return w.left | (w.above << 1) | (w.ref[2] << 4) | (w.ref[1] << 7) | (w.ref[0] << 10);
    } else {
      return w.left | (w.above << 1) | ((w.ref[2] & 3) << 4) | (w.ref[1] << 6) | (((w.ref[0] >> 1) & 1) << 9);
    }
  }

  // Pixel m of a byte; u[i] holds bytes bx and bx + 1 of row i (the target
  // row above, then the reference rows), column 8 bx + j in bit 15 - j.
  [[gnu::always_inline]] static inline void Step(int m, MqRegisters& mq, uint8_t* states, Windows& w, uint32_t& out,
                          const uint32_t* u, bool predict, uint32_t& predicted) {
    const int b = 14 - m;
    w.above = ((w.above << 1) | ((u[0] >> b) & 1u)) & 7u;
    for (int i = 0; i < 3; ++i) w.ref[i] = ((w.ref[i] << 1) | ((u[i + 1] >> b) & 1u)) & 7u;
    uint32_t bit;
    // Typical prediction: a uniform 3 x 3 reference block decides.
    if (predict && w.ref[0] == w.ref[1] && w.ref[1] == w.ref[2] && (w.ref[0] == 0 || w.ref[0] == 7)) {
      bit = w.ref[0] & 1u;
      ++predicted;
    } else {
      bit = static_cast<uint32_t>(mq.Decode(&states[Context(w)]));
    }
    out |= bit << (7 - m);
    w.left = bit;
  }

  template <int... M>
  static inline uint32_t Byte(MqRegisters& mq, uint8_t* states, Windows& w, const uint32_t* u, bool predict,
                              uint32_t& predicted, std::integer_sequence<int, M...>) {
    uint32_t out = 0;
    (Step(M, mq, states, w, out, u, predict, predicted), ...);
    return out;
  }

  static uint32_t Decode(MqDecoder* decoder, MqContextStore* store, uint8_t* row, const uint8_t* above,
                         const AlignedReferenceRows& refs, uint32_t width, bool predict) {
    const uint8_t* rows[4] = {above, refs.Row(0), refs.Row(1), refs.Row(2)};
    Windows w;
    w.above = RowPixel(above, 0);
    for (int i = 0; i < 3; ++i) w.ref[i] = ((rows[i + 1][-1] & 1u) << 1) | RowPixel(rows[i + 1], 0);
    uint8_t* const states = store->states;
    uint32_t predicted = 0;
    uint32_t u[4];
    MqRegisters mq(decoder);
    const uint32_t whole = width >> 3;
    for (uint32_t bx = 0; bx < whole; ++bx) {
      for (int i = 0; i < 4; ++i) u[i] = (uint32_t{rows[i][bx]} << 8) | rows[i][bx + 1];
      row[bx] = static_cast<uint8_t>(
          Byte(mq, states, w, u, predict, predicted, std::make_integer_sequence<int, 8>{}));
    }
    const int count = static_cast<int>(width & 7);
    if (count > 0) {
      for (int i = 0; i < 4; ++i) u[i] = (uint32_t{rows[i][whole]} << 8) | rows[i][whole + 1];
      uint32_t out = 0;
      for (int m = 0; m < count; ++m) Step(m, mq, states, w, out, u, predict, predicted);
      row[whole] = static_cast<uint8_t>((row[whole] & (0xFFu >> count)) | out);
    }
    mq.Store();
    return predicted;
  }
};

bool NominalAt(const RefinementParams& p) {
  return (p.grTemplate & 1) == 1 || (p.atX[0] == -1 && p.atY[0] == -1 && p.atX[1] == -1 && p.atY[1] == -1);
}

}  // namespace

int Jbig2DecodeGenericRegion(MqDecoder* decoder, MqContextStore* store,
                             const GenericRegionParams& params, Jbig2Bitmap* bitmap) {
  const uint32_t t = params.gbTemplate;
  if (t > 3) return 0;
  const uint32_t width = params.width < bitmap->width ? params.width : bitmap->width;
  const uint32_t height = params.height < bitmap->height ? params.height : bitmap->height;
  const bool nominal = NominalAt(params);
  const bool skipping = params.useSkip && params.skip != nullptr;
  // Only the rows that need it read their adaptive pixels a byte at a time.
  AdaptivePixels adaptive(params, bitmap, width, height, !(nominal && !skipping));
  int ltp = 0;
  for (uint32_t y = 0; y < height; ++y) {
    // Data that ran out long ago cannot describe more rows.
    if (decoder->PastEnd()) return kJbig2BadStructure;
    runtime::Jbig2Heap::Charge(RowWork(width));
    uint8_t* row = bitmap->Row(y);
    if (params.tpgdOn) ltp ^= decoder->Decode(store, kGenericSltp[t]);
    if (ltp) {
      // The guard rows make row -1 white.
      std::memcpy(row, row - bitmap->stride, bitmap->rowBytes);
      decoder->CountPredicted(width);
      continue;
    }
    const uint8_t* up1 = row - bitmap->stride;
    const uint8_t* up2 = up1 - bitmap->stride;
    if (nominal && !skipping) {
      switch (t) {
        case 0: NominalRow<4, 7, 3, 5, 2>::Decode(decoder, store, row, up1, up2, width); break;
        case 1: NominalRow<3, 6, 3, 4, 2>::Decode(decoder, store, row, up1, up2, width); break;
        case 2: NominalRow<2, 5, 2, 3, 1>::Decode(decoder, store, row, up1, up2, width); break;
        default: NominalRow<4, 6, 2, 0, 0>::Decode(decoder, store, row, up1, up2, width); break;
      }
      continue;
    }
    if (adaptive.Usable()) {
      adaptive.Prepare(y);
      switch (t) {
        case 0: AdaptiveRow<0>::Decode(decoder, store, adaptive, row, up1, up2, width); break;
        case 1: AdaptiveRow<1>::Decode(decoder, store, adaptive, row, up1, up2, width); break;
        case 2: AdaptiveRow<2>::Decode(decoder, store, adaptive, row, up1, up2, width); break;
        default: AdaptiveRow<3>::Decode(decoder, store, adaptive, row, up1, up2, width); break;
      }
      continue;
    }
    switch (t) {
      case 0: DecodeGeneralRow<0>(decoder, store, params, bitmap, y, width); break;
      case 1: DecodeGeneralRow<1>(decoder, store, params, bitmap, y, width); break;
      case 2: DecodeGeneralRow<2>(decoder, store, params, bitmap, y, width); break;
      default: DecodeGeneralRow<3>(decoder, store, params, bitmap, y, width); break;
    }
  }
  return 0;
}

int Jbig2DecodeRefinement(MqDecoder* decoder, MqContextStore* store,
                          const RefinementParams& params, Jbig2Bitmap* bitmap) {
  const Jbig2Bitmap* ref = params.reference;
  const uint32_t width = params.width < bitmap->width ? params.width : bitmap->width;
  const uint32_t height = params.height < bitmap->height ? params.height : bitmap->height;
  const int t = params.grTemplate & 1;
  int ltp = 0;
  const bool nominal = NominalAt(params);
  // The general path below reads the reference a pixel at a time and needs
  // no aligned rows.
  AlignedReferenceRows refs(ref, params.referenceDx, nominal ? width : 0);
  for (uint32_t y = 0; y < height; ++y) {
    if (decoder->PastEnd()) return kJbig2BadStructure;
    runtime::Jbig2Heap::Charge(RowWork(width));
    uint8_t* row = bitmap->Row(y);
    if (params.tpgrOn) ltp ^= decoder->Decode(store, kRefinementSltp[t]);
    const int64_t ry = int64_t{y} - params.referenceDy;
    if (nominal) {
      if (y == 0) {
        refs.Start(ry);
      } else {
        refs.Advance(ry);
      }
      const uint8_t* above = row - bitmap->stride;
      const uint32_t predicted =
          t == 0 ? NominalRefinementRow<0>::Decode(decoder, store, row, above, refs, width, ltp != 0)
                 : NominalRefinementRow<1>::Decode(decoder, store, row, above, refs, width, ltp != 0);
      decoder->CountPredicted(predicted);
      continue;
    }
    // The three reference rows around the reference position (null off the
    // reference) and the target row above (a guard row for the first).
    const uint8_t* refRows[3];
    for (int i = 0; i < 3; ++i) {
      const int64_t r = ry - 1 + i;
      refRows[i] = r >= 0 && r < ref->height ? ref->Row(static_cast<uint32_t>(r)) : nullptr;
    }
    const uint8_t* above = row - bitmap->stride;
    uint32_t predicted = 0;
    MqRegisters mq(decoder);
    for (uint32_t x = 0; x < width; ++x) {
      const int64_t rx = int64_t{x} - params.referenceDx;
      auto R = [&](int dx, int dy) -> uint32_t {
        const uint8_t* r = refRows[dy + 1];
        const int64_t c = rx + dx;
        if (r == nullptr || c < 0 || c >= ref->width) return 0;
        return RowPixel(r, static_cast<uint32_t>(c));
      };
      // Target pixels left of, above and right-above the current one; a
      // column past the width reads the row's zeroed padding.
      auto T = [&](int dx, int dy) -> uint32_t {
        const int64_t c = int64_t{x} + dx;
        if (c < 0) return 0;
        return RowPixel(dy < 0 ? above : row, static_cast<uint32_t>(c));
      };
      auto At = [&](const Jbig2Bitmap* b, int64_t r, int64_t c) {
        return static_cast<uint32_t>(Jbig2Bitmap::GetPixel(b, r, c));
      };
      if (ltp) {
        // Typical prediction: a uniform 3 x 3 reference block decides.
        const uint32_t first = R(-1, -1);
        bool uniform = true;
        for (int dy = -1; dy <= 1 && uniform; ++dy) {
          for (int dx = -1; dx <= 1 && uniform; ++dx) uniform = R(dx, dy) == first;
        }
        if (uniform) {
          PutPixel(row, x, static_cast<int>(first));
          ++predicted;
          continue;
        }
      }
      uint32_t context;
      if (t == 0) {
        context = T(-1, 0) | (T(1, -1) << 1) | (T(0, -1) << 2) |
                  (At(bitmap, int64_t{y} + params.atY[0], int64_t{x} + params.atX[0]) << 3) |
                  (R(1, 1) << 4) | (R(0, 1) << 5) | (R(-1, 1) << 6) | (R(1, 0) << 7) |
                  (R(0, 0) << 8) | (R(-1, 0) << 9) | (R(1, -1) << 10) | (R(0, -1) << 11) |
                  (At(ref, ry + params.atY[1], rx + params.atX[1]) << 12);
      } else {
        context = T(-1, 0) | (T(1, -1) << 1) | (T(0, -1) << 2) | (T(-1, -1) << 3) |
                  (R(1, 1) << 4) | (R(0, 1) << 5) | (R(1, 0) << 6) | (R(0, 0) << 7) |
                  (R(-1, 0) << 8) | (R(0, -1) << 9);
      }
      PutPixel(row, x, mq.Decode(store, context));
    }
    mq.Store();
    decoder->CountPredicted(predicted);
  }
  return 0;
}

namespace {

// Reads the region segment information without creating the bitmap.
void ReadRegionFields(Jbig2Segment* segment) {
  Jbig2Cursor* cursor = segment->cursor;
  segment->regionWidth = cursor->ReadUInt(4);
  segment->regionHeight = cursor->ReadUInt(4);
  segment->regionX = cursor->ReadUInt(4);
  segment->regionY = cursor->ReadUInt(4);
  const uint8_t flags = cursor->ReadByte();
  segment->externalCombOp = static_cast<uint8_t>((flags & 7) <= 4 ? (flags & 7) : 0);
  segment->colourExt = (flags >> 3) & 1;
  // A region of unknown height (a generic region of unknown data length)
  // takes the row count that ends its data.
  uint32_t height = segment->regionHeight;
  if (segment->unknownLength && height == 0xFFFFFFFFu) height = segment->rowCount;
  segment->regionHeight = height;
}

int CreateRegionBitmap(Jbig2Segment* segment) {
  int result = 0;
  segment->bitmap =
      Jbig2Bitmap::Create(segment->regionWidth, segment->regionHeight, segment->colourExt, &result);
  return result;
}

// An immediate region that covers the whole of a page nothing has been
// painted on yet, whose pixels start and stay white, and whose operator
// leaves the region's own pixels there (OR, XOR and REPLACE on white): it
// may be decoded straight into the page, with no bitmap of its own to clear
// and compose (a scanned page is often one such region).
bool FillsBlankPage(const Jbig2Segment* segment) {
  const Jbig2Segment* info = segment->pageInfo;
  const Jbig2Bitmap* page = segment->page;
  if (!segment->IsImmediateRegion() || page == nullptr || info == nullptr || info->pagePainted) return false;
  const int op = Jbig2RegionOperator(segment);
  return page->fill == 0 && segment->colourExt == 0 && segment->regionX == 0 && segment->regionY == 0 &&
         segment->regionWidth == page->width && segment->regionHeight == page->height &&
         (op == kJbig2Or || op == kJbig2Xor || op == kJbig2Replace);
}

}  // namespace

int Jbig2ReadRegionInfo(Jbig2Segment* segment) {
  ReadRegionFields(segment);
  return CreateRegionBitmap(segment);
}

bool Jbig2CountPainting(Jbig2Segment* region, uint64_t pixels) {
  // A unit per 16 pixels: combining runs a byte at a time where it can.
  runtime::Jbig2Heap::Charge(static_cast<int32_t>((pixels < (uint64_t{1} << 34) ? pixels : (uint64_t{1} << 34)) >> 4) + 1);
  if (region == nullptr || region->pageInfo == nullptr) return true;
  Jbig2Segment* info = region->pageInfo;
  info->paintedPixels += pixels;
  return info->paintedPixels <= info->paintLimit;
}

int Jbig2RegionOperator(const Jbig2Segment* segment) {
  const Jbig2Segment* info = segment->pageInfo;
  if (info == nullptr) return kJbig2Or;
  if (info->pageFlags & 0x40) return segment->externalCombOp;
  return (info->pageFlags >> 3) & 3;
}

void Jbig2FinishRegion(Jbig2Segment* segment, Jbig2Bitmap* region, int op) {
  if (!segment->IsImmediateRegion()) {
    segment->bitmap = region;
    return;
  }
  // An immediate region among the globals has no page to paint into.
  if (segment->page != nullptr) {
    Jbig2Bitmap::Compose(segment->page, region, segment->regionX, segment->regionY, op);
    if (segment->pageInfo != nullptr) segment->pageInfo->pagePainted = 1;
  }
  Jbig2Bitmap::Free(region);
  segment->bitmap = nullptr;
}

int Jbig2GenericRegionSegment(Jbig2Segment* segment) {
  ReadRegionFields(segment);
  const bool intoPage = FillsBlankPage(segment);
  int result = intoPage ? 0 : CreateRegionBitmap(segment);
  if (result != 0) return result;
  Jbig2Cursor* cursor = segment->cursor;
  Jbig2Bitmap* region = intoPage ? segment->page : segment->bitmap;
  const uint8_t flags = cursor->ReadByte();
  GenericRegionParams params;
  params.mmr = flags & 1;
  params.gbTemplate = (flags >> 1) & 3;
  params.tpgdOn = (flags >> 3) & 1;
  params.width = region->width;
  params.height = region->height;
  if (!params.mmr) {
    const int count = params.gbTemplate == 0 ? 4 : 1;
    for (int i = 0; i < count; ++i) {
      params.atX[i] = cursor->ReadSignedByte();
      params.atY[i] = cursor->ReadSignedByte();
    }
  }
  const auto decode = [&] {
    if (params.mmr) {
      cursor->AlignToByte();
      result = MmrDecoder::Decode(cursor, region, false);
    } else {
      MqDecoder decoder;
      decoder.InitDec(cursor);
      MqContextStore* store = MqContextStore::Create(16);
      result = Jbig2DecodeGenericRegion(&decoder, store, params, region);
      MqContextStore::Free(store);
    }
  };
  if (!intoPage) {
    decode();
    if (result != 0) return result;
    Jbig2FinishRegion(segment, region, Jbig2RegionOperator(segment));
    return 0;
  }
  // A region that fails paints nothing: the page goes back to white, as
  // it was, whether the decode ends in a result or a thrown error.
  runtime::Jbig2Heap* heap = runtime::Jbig2Heap::Current();
  runtime::TryCatch(heap != nullptr ? heap->Context() : nullptr, decode, [&](const runtime::ErrorRecord&) {
    Jbig2Bitmap::Fill(region, 0);
    return runtime::kPassOn;
  });
  if (result != 0) {
    Jbig2Bitmap::Fill(region, 0);
    return result;
  }
  segment->pageInfo->pagePainted = 1;
  return 0;
}

int Jbig2RefinementRegionSegment(Jbig2Segment* segment) {
  int result = Jbig2ReadRegionInfo(segment);
  if (result != 0) return result;
  Jbig2Cursor* cursor = segment->cursor;
  Jbig2Bitmap* region = segment->bitmap;
  const uint8_t flags = cursor->ReadByte();
  RefinementParams params;
  params.grTemplate = flags & 1;
  params.tpgrOn = (flags >> 1) & 1;
  params.width = region->width;
  params.height = region->height;
  if (params.grTemplate == 0) {
    for (int i = 0; i < 2; ++i) {
      params.atX[i] = cursor->ReadSignedByte();
      params.atY[i] = cursor->ReadSignedByte();
    }
  }
  if (segment->resolvedCount > 1) return kJbig2BadStructure;
  Jbig2Segment* source = segment->resolvedCount == 1 ? segment->referred[0] : nullptr;
  Jbig2Bitmap* reference;
  if (source != nullptr) {
    // Only an intermediate region whose bitmap is still unused can be
    // refined; any other segment holds no bitmap to read.
    const bool intermediate = source->IsRegion() && !source->IsImmediateRegion();
    if (!intermediate || source->bitmap == nullptr) return kJbig2BadStructure;
    reference = source->bitmap;
  } else {
    if (segment->page == nullptr) return kJbig2BadStructure;
    // The page area under the region; what lies off the page reads white.
    reference = Jbig2Bitmap::Create(region->width, region->height, 0, &result);
    if (reference == nullptr) return result;
    Jbig2Bitmap::ComposeClipped(reference, segment->page, -int64_t{segment->regionX},
                                -int64_t{segment->regionY}, kJbig2Replace);
  }
  params.reference = reference;
  MqDecoder decoder;
  decoder.InitDec(cursor);
  MqContextStore* store = MqContextStore::Create(16);
  result = Jbig2DecodeRefinement(&decoder, store, params, region);
  MqContextStore::Free(store);
  if (result != 0) return result;
  Jbig2FinishRegion(segment, region,
                    source != nullptr ? int{segment->externalCombOp} : int{kJbig2Replace});
  // The refined bitmap replaces its reference, which is used up.
  Jbig2Bitmap::Free(reference);
  if (source != nullptr) source->bitmap = nullptr;
  return 0;
}

}  // namespace streams
