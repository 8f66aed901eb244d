/*
 * Fills the tables of DeviceLinkGrid and whole trailing-curve tables. Build checks the leading
 * curve values and allocates every table into locals. It moves them into the grid only once all
 * succeed, then fixes which outputs copy another's trailing row. MakeCell and MakeTrailing,
 * reached from Convert, later run the stages on one cell's missing nodes or one block of trailing
 * values, then set the bits that mark them made. SameTrailingWay and TrailingSources decide which
 * outputs share a curve, so TabulateTrailingBlock runs one channel's stages and copies its bytes
 * to the rest.
 */
#include "color/DeviceLinkGrid.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "color/BasicStages.h"

namespace color {

namespace {

// Channel `a`'s and channel `b`'s way through the trailing stages are the
// same: curves that give the same values, met in the same order, and the
// same clamps.
bool SameTrailingWay(const IccStage* tail, int32_t a, int32_t b) {
  constexpr uint32_t kMostStages = 16;
  const IccStage* wayA[kMostStages];
  const IccStage* wayB[kMostStages];
  uint32_t countA = 0, countB = 0;
  for (const IccStage* stage = tail; stage != nullptr; stage = stage->next.Get()) {
    const int32_t channel = stage->Channel();
    if (channel < 0) {
      // A stage on several channels: only a clamp is known to treat each
      // channel by itself.
      if (stage->Kind() != IccStage::kClamp) return false;
      // A clamp covers the first Count() channels. If it covers exactly one of the two, the ways
      // differ; if it covers neither, it is no part of either way.
      const int32_t clamped = static_cast<const ClampStage*>(stage)->Count();
      if ((a < clamped) != (b < clamped)) return false;
      if (a >= clamped) continue;
    } else if (channel != a && channel != b) {
      continue;
    }
    // A channel with more stages than the arrays hold is treated as unlike any other, so the
    // arrays never overflow.
    if (countA == kMostStages || countB == kMostStages) return false;
    // A clamp goes into both ways as the same pointer, so the comparison below passes it without
    // calling SameCurve.
    if (channel < 0 || channel == a) wayA[countA++] = stage;
    if (channel < 0 || channel == b) wayB[countB++] = stage;
  }
  if (countA != countB) return false;
  for (uint32_t i = 0; i < countA; ++i) {
    if (wayA[i] != wayB[i] && !wayA[i]->SameCurve(*wayB[i])) return false;
  }
  return true;
}

}  // namespace

void TrailingSources(const IccStage* tail, uint32_t outputs, uint32_t sources[kMaxColorChannels]) {
  for (uint32_t o = 0; o < kMaxColorChannels; ++o) {
    sources[o] = o;
    // Only outputs below `outputs` look for a match, and only among earlier outputs that are their
    // own source, so each copy points straight at a computed row. Example: with outputs 3 and
    // channels 0 and 2 alike but 1 different, this gives 0, 1, 0, and every entry from `outputs`
    // on stays itself.
    for (uint32_t earlier = 0; earlier < o && o < outputs; ++earlier) {
      if (sources[earlier] == earlier &&
          SameTrailingWay(tail, static_cast<int32_t>(earlier), static_cast<int32_t>(o))) {
        sources[o] = earlier;
        break;
      }
    }
  }
}

void TabulateTrailingBlock(const IccStage* tail, uint32_t outputs, Fixed* scratch, uint8_t* table, uint32_t start,
                           const uint32_t* sources) {
  // At most kScratch values. The last block, starting at 65536 (1.0), holds just one value (65537
  // - 65536).
  const uint32_t count = std::min(DeviceLinkGrid::kScratch, kTrailingEntries - start);
  for (uint32_t i = 0; i < count; ++i) {
    // Every channel of entry i starts at the raw 16.16 value start + i, so one pass of each stage
    // evaluates all outputs together.
    for (uint32_t c = 0; c < kMaxColorChannels; ++c) scratch[i * kMaxColorChannels + c] = static_cast<Fixed>(start + i);
  }
  for (const IccStage* stage = tail; stage != nullptr; stage = stage->next.Get()) {
    // The curves of a channel that copies another's table need not run.
    const int32_t channel = stage->Channel();
    // Only one-channel stages of copying channels are skipped; stages on several channels (the
    // clamp) still run. The skipped channels' scratch values are never read.
    if (sources != nullptr && channel >= 0 && channel < kMaxColorChannels &&
        sources[channel] != static_cast<uint32_t>(channel)) {
      continue;
    }
    stage->ApplySpan(scratch, count);
  }
  for (uint32_t o = 0; o < outputs; ++o) {
    uint8_t* row = &table[o * kTrailingEntries + start];
    if (sources != nullptr && sources[o] != o) {
      // sources[o] is below o, so that row's bytes for this block were written earlier in this
      // same loop.
      std::memcpy(row, &table[sources[o] * kTrailingEntries + start], count);
      continue;
    }
    for (uint32_t i = 0; i < count; ++i) row[i] = ClampedFixedToByte(scratch[i * kMaxColorChannels + o]);
  }
}

bool TabulateTrailingCurves(runtime::LibraryContext* context, const IccStage* tail, uint32_t outputs, Fixed* scratch,
                            ContextArray<uint8_t>& table) {
  ContextArray<uint8_t> built;
  // Built apart and moved in only on success, so on a refusal `table` keeps what it held.
  if (!built.TryAllocate(context, outputs * kTrailingEntries)) return false;
  // Output curves are most often one curve on every channel.
  uint32_t sources[kMaxColorChannels];
  TrailingSources(tail, outputs, sources);
  // 65537 entries take 257 blocks, the last holding a single value.
  for (uint32_t start = 0; start < kTrailingEntries; start += DeviceLinkGrid::kScratch) {
    TabulateTrailingBlock(tail, outputs, scratch, built.Data(), start, sources);
  }
  table = std::move(built);
  return true;
}

bool DeviceLinkGrid::Build(runtime::LibraryContext* context, const IccStage* from, const IccStage* until,
                           const Fixed* leading) {
  // Set before any check, so Attempted() is true even when Build returns false.
  attempted_ = true;
  // Curve values outside [0, 1.0] would fall outside the grid.
  for (uint32_t i = 0; i < 4 * 256; ++i) {
    if (leading[i] < 0 || leading[i] > runtime::kFixedOne) return false;
  }
  ContextArray<uint16_t> nodes;
  ContextArray<uint32_t> nodesMade;
  ContextArray<ByteCell> bytes;
  ContextArray<uint8_t> cellStates;
  ContextArray<Fixed> cellScratch;
  constexpr uint32_t kCellCount = kCells * kCells * kCells * kCells;
  // All tables go into locals first; a refusal returns with the members untouched, so Built()
  // stays false. nodesMade and trailingMade are bitsets, one bit per node or block, 32 to a word.
  if (!nodes.TryAllocate(context, kNodes * 3) || !nodesMade.TryAllocate(context, (kNodes + 31) / 32) ||
      !bytes.TryAllocate(context, 4 * 256) || !cellStates.TryAllocate(context, kCellCount) ||
      !cellScratch.TryAllocate(context, kScratch * kMaxColorChannels)) {
    return false;
  }
  constexpr uint32_t kStrides[4] = {kStride0, kStride1, kStride2, kStride3};
  for (uint32_t c = 0; c < 4; ++c) {
    for (uint32_t b = 0; b < 256; ++b) {
      const uint32_t value = static_cast<uint32_t>(leading[c * 256 + b]);
      // Example: 0x8000 (0.5) gives cell 8, fraction 0. 1.0 (0x10000) would be cell 16, so it is
      // held at 15 with fraction 0x1000, the far corner of the last cell, and no cell reaches past
      // the grid.
      const uint32_t cell = std::min(value >> kFractionBits, kPoints - 2);
      // Cell numbers put the first input highest.
      const uint32_t cellShift = (3 - c) * kCellBits;
      // The offset includes the factor 3 of three outputs per node, so it indexes uint16 entries
      // directly.
      bytes[c * 256 + b] = ByteCell{cell * kStrides[c], cell << cellShift, value - (cell << kFractionBits)};
    }
  }
  ContextArray<uint8_t> trailing;
  ContextArray<uint32_t> trailingMade;
  if (until != nullptr && (!trailing.TryAllocate(context, 3 * kTrailingEntries) ||
                           !trailingMade.TryAllocate(context, (kTrailingBlocks + 31) / 32))) {
    return false;
  }
  nodes_ = std::move(nodes);
  nodesMade_ = std::move(nodesMade);
  trailing_ = std::move(trailing);
  trailingMade_ = std::move(trailingMade);
  cellStates_ = std::move(cellStates);
  bytes_ = std::move(bytes);
  scratch_ = std::move(cellScratch);
  from_ = from;
  until_ = until;
  // Without `until`, trailing_ stays empty (which Convert tests) and the sources and rows keep
  // their identity defaults.
  if (until != nullptr) TrailingSources(until, 3, trailingSources_);
  for (uint32_t o = 0; o < 3; ++o) trailingRows_[o] = trailingSources_[o] * kTrailingEntries;
  return true;
}

uint8_t DeviceLinkGrid::MakeCell(uint32_t cell, uint32_t first) {
  // The cell's corners: its first node and those one step on along any of
  // the inputs (bit c of a corner's number: one step along input c).
  constexpr uint32_t kNodeStrides[4] = {kStride0 / 3, kStride1 / 3, kStride2 / 3, kStride3 / 3};
  constexpr Fixed kStep = runtime::kFixedOne / static_cast<Fixed>(kPoints - 1);
  // `first` counts uint16 entries, three per node, so dividing by 3 gives the node number. The
  // cell number's four 4-bit fields give the cell's index along each input.
  const uint32_t firstNode = first / 3;
  const uint32_t index[4] = {cell >> (3 * kCellBits), (cell >> (2 * kCellBits)) & (kCells - 1),
                             (cell >> kCellBits) & (kCells - 1), cell & (kCells - 1)};
  uint32_t corners[kCorners];
  uint32_t waiting[kCorners];
  uint32_t count = 0;
  for (uint32_t k = 0; k < kCorners; ++k) {
    uint32_t node = firstNode;
    for (uint32_t c = 0; c < 4; ++c) node += ((k >> c) & 1) * kNodeStrides[c];
    corners[k] = node;
    // A node shared with a cell made earlier is already in place and is not run again. This keeps
    // each node's value the same whichever cell reaches it first.
    if ((nodesMade_[node >> 5] >> (node & 31)) & 1) continue;
    Fixed* v = scratch_.Data() + count * kMaxColorChannels;
    // Input c sits 0 or 1 steps past index[c], times kStep (4096); index 15 plus one step gives 16
    // * 4096 = 1.0.
    for (uint32_t c = 0; c < 4; ++c) v[c] = static_cast<Fixed>(index[c] + ((k >> c) & 1)) * kStep;
    waiting[count++] = node;
  }
  if (count != 0) {
    // Stops before until_, so the nodes hold values before the trailing curves.
    for (const IccStage* stage = from_; stage != nullptr && stage != until_; stage = stage->next.Get()) {
      stage->ApplySpan(scratch_.Data(), count);
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t node = waiting[i];
      for (uint32_t o = 0; o < 3; ++o) {
        nodes_[node * 3 + o] =
            static_cast<uint16_t>(std::min<Fixed>(ClampUnit(scratch_[i * kMaxColorChannels + o]), 0xFFFF));
      }
      // Marked once its values are in place.
      nodesMade_[node >> 5] |= 1u << (node & 31);
    }
  }
  // Each output clipped (at 0 or 1.0) at every corner, and at any corner:
  // bit 2o for output o at 0, bit 2o + 1 at 1.0.
  uint32_t all = 0x3F, any = 0;
  for (const uint32_t node : corners) {
    uint32_t flags = 0;
    for (uint32_t o = 0; o < 3; ++o) {
      const uint16_t value = nodes_[node * 3 + o];
      flags |= (value == 0 ? 1u : 0u) << (2 * o);
      flags |= (value == 0xFFFF ? 1u : 0u) << (2 * o + 1);
    }
    all &= flags;
    any |= flags;
  }
  // Example: output 0 at 0 only at corners 0 to 7 sets bit 0 in any but not in all, so the cell is
  // exact. An output at 0 at all 16 corners stays interpolated, since every corner agrees.
  const uint8_t state = (any & ~all) != 0 ? kCellExact : kCellGrid;
  cellStates_[cell] = state;
  return state;
}

uint8_t DeviceLinkGrid::MakeTrailing(uint32_t output, uint32_t value) {
  const uint32_t block = value / kScratch;
  // The whole block holding `value` is tabulated for all three outputs. The byte is read from the
  // output's own row, which holds the copy when the output shares another's curve.
  TabulateTrailingBlock(until_, 3, scratch_.Data(), trailing_.Data(), block * kScratch, trailingSources_);
  // Marked once its bytes are in place.
  trailingMade_[block >> 5] |= 1u << (block & 31);
  return trailing_[output * kTrailingEntries + value];
}

uint32_t DeviceLinkGrid::NodesMade() const {
  uint32_t made = 0;
  // Bits past kNodes in the last word are never set, so the count is exact.
  for (uint32_t w = 0; w < nodesMade_.Count(); ++w) made += static_cast<uint32_t>(std::popcount(nodesMade_[w]));
  return made;
}

}  // namespace color
