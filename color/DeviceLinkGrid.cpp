#include "color/DeviceLinkGrid.h"

#include <algorithm>
#include <utility>

#include "color/BasicStages.h"
#include "color/IccTransform.h"

namespace color {

bool TabulateTrailingCurves(runtime::LibraryContext* context, const IccStage* tail, uint32_t outputs, Fixed* scratch,
                            ContextArray<uint8_t>& table) {
  constexpr uint32_t kBlock = DeviceLinkGrid::kScratch;
  ContextArray<uint8_t> built;
  if (!built.TryAllocate(context, outputs * kTrailingEntries)) return false;
  for (uint32_t start = 0; start < kTrailingEntries; start += kBlock) {
    const uint32_t count = std::min(kBlock, kTrailingEntries - start);
    for (uint32_t i = 0; i < count; ++i) {
      for (uint32_t c = 0; c < kMaxColorChannels; ++c) scratch[i * kMaxColorChannels + c] = static_cast<Fixed>(start + i);
    }
    for (const IccStage* stage = tail; stage != nullptr; stage = stage->next.Get()) stage->ApplySpan(scratch, count);
    for (uint32_t o = 0; o < outputs; ++o) {
      for (uint32_t i = 0; i < count; ++i) {
        built[o * kTrailingEntries + start + i] = ClampedFixedToByte(scratch[i * kMaxColorChannels + o]);
      }
    }
  }
  table = std::move(built);
  return true;
}

bool DeviceLinkGrid::Build(runtime::LibraryContext* context, IccTransform& transform, const IccStage* from,
                           const IccStage* until, const Fixed* leading, Fixed* scratch) {
  attempted_ = true;
  // Curve values outside [0, 1.0] would fall outside the grid.
  for (uint32_t i = 0; i < 4 * 256; ++i) {
    if (leading[i] < 0 || leading[i] > runtime::kFixedOne) return false;
  }
  ContextArray<uint16_t> nodes;
  ContextArray<ByteCell> bytes;
  ContextArray<uint32_t> exact;
  constexpr uint32_t kCellCount = kCells * kCells * kCells * kCells;
  if (!nodes.TryAllocate(context, kNodes * 3) || !bytes.TryAllocate(context, 4 * 256) ||
      !exact.TryAllocate(context, kCellCount / 32)) {
    return false;
  }
  constexpr uint32_t kStrides[4] = {kStride0, kStride1, kStride2, kStride3};
  for (uint32_t c = 0; c < 4; ++c) {
    for (uint32_t b = 0; b < 256; ++b) {
      const uint32_t value = static_cast<uint32_t>(leading[c * 256 + b]);
      const uint32_t cell = std::min(value >> kFractionBits, kPoints - 2);
      // Cell numbers put the first input highest.
      const uint32_t cellShift = (3 - c) * kCellBits;
      bytes[c * 256 + b] = ByteCell{cell * kStrides[c], cell << cellShift, value - (cell << kFractionBits)};
    }
  }
  // Nodes in storage order: the first input slowest.
  constexpr Fixed kStep = runtime::kFixedOne / static_cast<Fixed>(kPoints - 1);
  for (uint32_t start = 0; start < kNodes; start += kScratch) {
    const uint32_t count = std::min(kScratch, kNodes - start);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t n = start + i;
      Fixed* v = scratch + i * kMaxColorChannels;
      for (uint32_t c = 4; c-- > 0; n /= kPoints) v[c] = static_cast<Fixed>(n % kPoints) * kStep;
    }
    transform.RunChainSpanFrom(from, scratch, count, until);
    for (uint32_t i = 0; i < count; ++i) {
      for (uint32_t o = 0; o < 3; ++o) {
        nodes[(start + i) * 3 + o] =
            static_cast<uint16_t>(std::min<Fixed>(ClampUnit(scratch[i * kMaxColorChannels + o]), 0xFFFF));
      }
    }
  }
  // Each node's clipped outputs as flags (bit 2o: output o is 0, bit
  // 2o + 1: it is 1.0), then, one input at a time, each node's flags
  // combined with its neighbour's along that input: after the four passes
  // a cell's first corner holds the AND and the OR of its 16 corners' flags,
  // and an output clipped at some corners and not at others is a flag in
  // the OR but not in the AND. Each pass runs forward, so a node reads its
  // neighbour before that is overwritten.
  ContextArray<uint8_t> allClipped, anyClipped;
  if (!allClipped.TryAllocate(context, kNodes) || !anyClipped.TryAllocate(context, kNodes)) return false;
  for (uint32_t n = 0; n < kNodes; ++n) {
    uint8_t flags = 0;
    for (uint32_t o = 0; o < 3; ++o) {
      const uint16_t value = nodes[n * 3 + o];
      flags |= static_cast<uint8_t>((value == 0 ? 1u : 0u) << (2 * o));
      flags |= static_cast<uint8_t>((value == 0xFFFF ? 1u : 0u) << (2 * o + 1));
    }
    allClipped[n] = anyClipped[n] = flags;
  }
  for (const uint32_t stride : {kStride0 / 3, kStride1 / 3, kStride2 / 3, kStride3 / 3}) {
    for (uint32_t n = 0; n + stride < kNodes; ++n) {
      allClipped[n] &= allClipped[n + stride];
      anyClipped[n] |= anyClipped[n + stride];
    }
  }
  for (uint32_t cell = 0; cell < kCellCount; ++cell) {
    const uint32_t i0 = cell >> (3 * kCellBits), i1 = (cell >> (2 * kCellBits)) & (kCells - 1);
    const uint32_t i2 = (cell >> kCellBits) & (kCells - 1), i3 = cell & (kCells - 1);
    const uint32_t node = (i3 * kStride3 + i0 * kStride0 + i1 * kStride1 + i2 * kStride2) / 3;
    if ((anyClipped[node] & ~allClipped[node]) != 0) exact[cell >> 5] |= 1u << (cell & 31);
  }
  // Given back before the trailing tables are taken: the peak stays as it was.
  allClipped.Free();
  anyClipped.Free();
  ContextArray<uint8_t> trailing;
  if (until != nullptr && !TabulateTrailingCurves(context, until, 3, scratch, trailing)) return false;
  nodes_ = std::move(nodes);
  trailing_ = std::move(trailing);
  exact_ = std::move(exact);
  bytes_ = std::move(bytes);
  return true;
}

}  // namespace color
