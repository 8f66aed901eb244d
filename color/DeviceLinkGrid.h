#pragma once
// A four-input, three-output transform tabulated whole for 8-bit pixels:
// the chain behind its leading one-channel curves, sampled at 17 points
// per input, from which a pixel is interpolated (linear over the first
// input, tetrahedral over the other three). The leading curves stay
// exact: each input byte is looked up through them to its cell and
// fraction, so the grid only spans what follows them, whose own tables
// sit on 5, 9 or 17 points that the grid's points include. CMYK images
// meet colours by the million and each runs a four-input table, Lab and
// matrices; the grid replaces that with two small interpolations.
//
// The grid's nodes, and the trailing curves' table, are made when a pixel
// first needs them, not all at once: a page in a CMYK group that holds a
// few colours (text on white) would otherwise pay for 83,521 runs of the
// chain and 65,537 of the curves to convert a handful. What is made does
// not depend on when, so the colours are the same whichever cells a page
// reaches first.
#include <cstdint>

#include "color/ColorConverter.h"
#include "color/ContextArray.h"
#include "color/IccStage.h"

namespace color {

// Entries of a trailing-curve table per output channel: one per 16.16
// value in [0, 1.0].
inline constexpr uint32_t kTrailingEntries = 65537;

class DeviceLinkGrid {
 public:
  // Points per input, at the 16.16 values 0, 1/16, ..., 1.0.
  static constexpr uint32_t kPoints = 17;
  static constexpr uint32_t kNodes = kPoints * kPoints * kPoints * kPoints;

  // Prepares the grid of a transform's chain from `from` up to `until`
  // (its trailing one-channel curves and clamp, or null for the whole
  // rest), `leading` holding the leading curves' value for each input
  // byte (256 per input, in [0, 1.0]). The nodes are run through the
  // stages as cells need them (see Convert), so the stages must outlive
  // the grid: the transform that owns them holds it. With `until`, the
  // grid holds the values before the trailing curves, which are tabulated
  // per value instead (kScratch values at a time, as pixels need them):
  // interpolating after them would bend with them, by several levels
  // where an output nears 0 and the curves are steepest. False, and the
  // grid left empty, when the memory context refuses the tables.
  static constexpr uint32_t kScratch = 256;
  bool Build(runtime::LibraryContext* context, const IccStage* from, const IccStage* until, const Fixed* leading);
  bool Built() const { return nodes_.Count() != 0; }
  // Whether Build was called, whatever it returned.
  bool Attempted() const { return attempted_; }
  uint32_t ByteSize() const {
    return nodes_.ByteSize() + bytes_.ByteSize() + cellStates_.ByteSize() + nodesMade_.ByteSize() +
           trailing_.ByteSize() + trailingMade_.ByteSize() + scratch_.ByteSize();
  }
  // How many nodes have been run through the chain so far (for tests).
  // Test seam: tests check that the grid runs each node through the chain once.
  uint32_t NodesMade() const;

  // The three output bytes of the input bytes (c0, c1, c2, c3); false,
  // with `out` untouched, for a pixel whose cell the chain must convert
  // itself (see cellStates_). The first pixel in a cell makes its nodes.
  bool Convert(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, uint8_t out[3]) {
    // Each byte's curve value splits into a cell (its top four bits) and a
    // 12-bit fraction; 1.0 is the far end of the last cell.
    const ByteCell* cells = bytes_.Data();
    const ByteCell b0 = cells[c0], b1 = cells[256 + c1], b2 = cells[512 + c2], b3 = cells[768 + c3];
    const uint32_t cell = b0.cell | b1.cell | b2.cell | b3.cell;
    uint8_t state = cellStates_[cell];
    if (state == kCellUnmade) state = MakeCell(cell, b0.offset + b1.offset + b2.offset + b3.offset);
    if (state == kCellExact) return false;
    const uint32_t f0 = b0.fraction, f1 = b1.fraction, f2 = b2.fraction, f3 = b3.fraction;
    const uint16_t* base = nodes_.Data() + b0.offset + b1.offset + b2.offset + b3.offset;
    // Over the last three inputs, the tetrahedron of the cube that holds
    // the point: walk from the base corner along the inputs in falling
    // order of their fractions. Over the first, a straight line between
    // two such cubes. This is how the chain's own four-input tables are
    // interpolated, so the grid follows their pieces.
    uint32_t first, second, w1, w2, w3;
    if (f1 >= f2) {
      if (f2 >= f3) {
        first = kStride1, second = kStride1 + kStride2, w1 = f1, w2 = f2, w3 = f3;
      } else if (f1 >= f3) {
        first = kStride1, second = kStride1 + kStride3, w1 = f1, w2 = f3, w3 = f2;
      } else {
        first = kStride3, second = kStride1 + kStride3, w1 = f3, w2 = f1, w3 = f2;
      }
    } else {
      if (f1 >= f3) {
        first = kStride2, second = kStride1 + kStride2, w1 = f2, w2 = f1, w3 = f3;
      } else if (f2 >= f3) {
        first = kStride2, second = kStride2 + kStride3, w1 = f2, w2 = f3, w3 = f1;
      } else {
        first = kStride3, second = kStride2 + kStride3, w1 = f3, w2 = f2, w3 = f1;
      }
    }
    const uint32_t third = kStride1 + kStride2 + kStride3;
    const uint16_t* upper = base + kStride0;
    // Unrolled: the loop's exit, met once per pixel, is otherwise
    // mispredicted about as often as every other branch here together.
#pragma GCC unroll 3
    for (uint32_t o = 0; o < 3; ++o) {
      const int32_t low = Tetrahedron(base + o, first, second, third, w1, w2, w3);
      const int32_t high = Tetrahedron(upper + o, first, second, third, w1, w2, w3);
      const int32_t value = low + (((high - low) * static_cast<int32_t>(f0) + kHalf) >> kFractionBits);
      out[o] = trailing_.Count() != 0 ? Trailing(o, static_cast<uint32_t>(value)) : FixedToByte(value);
    }
    return true;
  }

 private:
  // A cell's state: its nodes not made yet, interpolated, or left to the
  // chain (see cellStates_).
  static constexpr uint8_t kCellUnmade = 0;
  static constexpr uint8_t kCellGrid = 1;
  static constexpr uint8_t kCellExact = 2;
  static constexpr uint32_t kFractionBits = 12;
  static constexpr int32_t kHalf = 1 << (kFractionBits - 1);
  static constexpr uint32_t kStride3 = 3;
  static constexpr uint32_t kStride2 = kStride3 * kPoints;
  static constexpr uint32_t kStride1 = kStride2 * kPoints;
  static constexpr uint32_t kStride0 = kStride1 * kPoints;

  struct ByteCell {
    // The cell's first node relative to the grid (this input's part).
    uint32_t offset;
    // The cell's number (this input's bits of it).
    uint32_t cell;
    uint32_t fraction;
  };
  // Cells per input, and the bits a cell number gives each input.
  static constexpr uint32_t kCells = kPoints - 1;
  static constexpr uint32_t kCellBits = 4;
  // Corners of a cell: two along each of the four inputs.
  static constexpr uint32_t kCorners = 16;
  static_assert(kCells == 1u << kCellBits);
  static int32_t Tetrahedron(const uint16_t* p, uint32_t first, uint32_t second, uint32_t third, uint32_t w1,
                             uint32_t w2, uint32_t w3) {
    const int32_t n0 = p[0], n1 = p[first], n2 = p[second], n3 = p[third];
    const int32_t sum = (n1 - n0) * static_cast<int32_t>(w1) + (n2 - n1) * static_cast<int32_t>(w2) +
                        (n3 - n2) * static_cast<int32_t>(w3);
    return n0 + ((sum + kHalf) >> kFractionBits);
  }

  // The trailing curves' byte for output `output` at `value`, its block of
  // kScratch values tabulated on first use: a few colours need a few
  // blocks of the table, whose whole costs as much as the cells of a page.
  uint8_t Trailing(uint32_t output, uint32_t value) {
    const uint32_t block = value / kScratch;
    if (((trailingMade_[block >> 5] >> (block & 31)) & 1) == 0) return MakeTrailing(output, value);
    return trailing_[trailingRows_[output] + value];
  }
  uint8_t MakeTrailing(uint32_t output, uint32_t value);
  static constexpr uint32_t kTrailingBlocks = (kTrailingEntries + kScratch - 1) / kScratch;

  // Runs the chain on the nodes of `cell` (whose first node is at
  // `first`) that are not made yet and returns the cell's state. Out of
  // line: it runs once per cell.
  uint8_t MakeCell(uint32_t cell, uint32_t first);

  // Node (i0, i1, i2, i3) at i0 * kStride0 + i1 * kStride1 + i2 * kStride2
  // + i3 * kStride3: its three outputs as 16.16 values, 1.0 stored as
  // 0xFFFF (which gives the same byte); valid once its bit in nodesMade_
  // is set.
  ContextArray<uint16_t> nodes_;
  ContextArray<uint32_t> nodesMade_;
  // Per input, per byte: its cell and fraction through the leading curves.
  ContextArray<ByteCell> bytes_;
  // Per cell: kCellUnmade until a pixel needs it; then kCellExact where an
  // output is clipped (0 or 1.0) at some of the cell's corners and not at
  // others, else kCellGrid. The chain bends there (a matrix or the clamp
  // cuts the value off), which interpolation between the corners would
  // round off by several levels, so such pixels run the chain. They lie
  // along the gamut's edges.
  ContextArray<uint8_t> cellStates_;
  // With trailing curves: their byte for each value the grid stores, per
  // output (kTrailingEntries each), valid in the blocks of kScratch values
  // whose bit in trailingMade_ is set.
  ContextArray<uint8_t> trailing_;
  ContextArray<uint32_t> trailingMade_;
  // The stages the nodes are run through, and room for a cell's nodes or
  // a block of the trailing table.
  const IccStage* from_ = nullptr;
  const IccStage* until_ = nullptr;
  // Per output, the output whose trailing table it copies (see
  // TrailingSources).
  uint32_t trailingSources_[kMaxColorChannels] = {0, 1, 2, 3};
  // Per output, where in trailing_ its bytes are read: the row of the
  // output it copies, so that outputs sharing one curve share the cache
  // lines of one row instead of pulling in three.
  uint32_t trailingRows_[3] = {0, kTrailingEntries, 2 * kTrailingEntries};
  ContextArray<Fixed> scratch_;
  bool attempted_ = false;
};

// For each output (of kMaxColorChannels), the first output whose way
// through the one-channel stages from `tail` on gives every value the
// same bytes as its own (itself when none does): its table is a copy, and
// its own stages need not run. Same means curves that say so (see
// IccStage::SameCurve) in the same order, and the same clamps.
void TrailingSources(const IccStage* tail, uint32_t outputs, uint32_t sources[kMaxColorChannels]);

// The bytes that output `o` takes for the kScratch values from `start`
// (fewer at the table's end), written at table[o * kTrailingEntries +
// start]; with `sources` (see TrailingSources), outputs that copy another
// are copied.
void TabulateTrailingBlock(const IccStage* tail, uint32_t outputs, Fixed* scratch, uint8_t* table, uint32_t start,
                           const uint32_t* sources);

// The bytes that the one-channel stages from `tail` on give each 16.16
// value in [0, 1.0], per output (kTrailingEntries each), evaluated
// 256 values at a time in `scratch`. False when memory is short.
bool TabulateTrailingCurves(runtime::LibraryContext* context, const IccStage* tail, uint32_t outputs, Fixed* scratch,
                            ContextArray<uint8_t>& table);

}  // namespace color
