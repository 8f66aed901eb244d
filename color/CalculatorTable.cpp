#include "color/CalculatorTable.h"

#include <bit>

#include "color/CalculatorFunction.h"
#include "runtime/threads/Scheduler.h"

namespace color {

namespace {

// Work units per grid point: one run of the program, as a shading charges
// for a pixel.
constexpr int32_t kSampleCost = 10000;
constexpr int64_t kUnit = int64_t{1} << 16;

Fixed Lerp(Fixed a, Fixed b, int64_t fraction) {
  // The result lies between a and b, so it cannot leave the Fixed range.
  return static_cast<Fixed>(a + (((int64_t{b} - a) * fraction) >> 16));
}

}  // namespace

uint32_t CalculatorTable::PointsFor(uint32_t inputs) {
  switch (inputs) {
    case 1:
      return 257;
    case 2:
      return 65;
    case 3:
      return 17;
    default:
      return 9;
  }
}

bool CalculatorTable::Build(runtime::LibraryContext* context, CalculatorFunction& function) {
  const uint32_t all = function.Inputs(), n = function.Outputs();
  if (all == 0 || all > kMaxInputs || n == 0) return false;
  // The grid spans only the inputs the program reads: one it pops first
  // changes no output, and leaving it out gives the others the finer grid
  // of fewer inputs.
  uint32_t m = 0;
  for (uint32_t i = 0; i < all; ++i) {
    domainLow_[i] = function.Domain()[2 * i];
    domainHigh_[i] = function.Domain()[2 * i + 1];
    if (domainHigh_[i] <= domainLow_[i]) return false;
    if (function.ReadsInput(i)) input_[m++] = i;
  }
  if (m == 0) input_[m++] = 0;
  for (uint32_t d = 0; d < m; ++d) {
    low_[d] = domainLow_[input_[d]];
    high_[d] = domainHigh_[input_[d]];
    const int64_t span = int64_t{high_[d]} - low_[d];
    spanShift_[d] = (span & (span - 1)) == 0 ? static_cast<int8_t>(std::countr_zero(static_cast<uint64_t>(span))) : -1;
  }
  const uint32_t points = PointsFor(m), cellsPerInput = (points - 1) / 2;
  uint64_t total = 1, cells = 1;
  for (uint32_t d = 0; d < m; ++d) {
    total *= points;
    cells *= cellsPerInput;
  }
  if (total * n * sizeof(Fixed) > kMaxBytes) return false;
  const uint32_t samples = static_cast<uint32_t>(total * n);
  const uint32_t words = static_cast<uint32_t>((cells + 31) / 32);
  if (!samples_.TryAllocate(context, samples)) return false;
  if (!exact_.TryAllocate(context, words)) {
    samples_.Free();
    return false;
  }
  allInputs_ = all;
  inputs_ = m;
  outputs_ = n;
  points_ = points;
  coarseCells_ = static_cast<uint32_t>(cells);
  uint32_t stride = n, coarseStride = 1;
  for (uint32_t d = 0; d < m; ++d) {
    stride_[d] = stride;
    coarseStride_[d] = coarseStride;
    stride *= points;
    coarseStride *= cellsPerInput;
  }
  for (uint32_t c = 0; c < (1u << m); ++c) {
    cornerOffset_[c] = 0;
    for (uint32_t d = 0; d < m; ++d) cornerOffset_[c] += ((c >> d) & 1) * stride_[d];
  }

  Fixed* out = samples_.Data();
  uint32_t index[kMaxInputs] = {};
  // An input off the grid is held at its Domain's minimum.
  Fixed point[kMaxInputs];
  for (uint32_t i = 0; i < all; ++i) point[i] = domainLow_[i];
  for (uint64_t p = 0; p < total; ++p, out += n) {
    for (uint32_t d = 0; d < m; ++d) {
      point[input_[d]] = InterpolateFixed(static_cast<Fixed>(index[d] << 16), 0,
                                          static_cast<Fixed>((points - 1) << 16), low_[d], high_[d]);
    }
    function.EvaluateFixed(point, out);
    runtime::ChargeWork(context, kSampleCost);
    for (uint32_t d = 0; d < m && ++index[d] == points; ++d) index[d] = 0;
  }

  // Two levels on the coarse grid: about one half or less on the grid
  // that is read (see the header).
  Fixed tolerance[PdfFunction::kMaxArity];
  for (uint32_t j = 0; j < n; ++j) {
    const int64_t span = function.Range() != nullptr
                             ? int64_t{function.Range()[2 * j + 1]} - function.Range()[2 * j]
                             : kUnit;
    tolerance[j] = static_cast<Fixed>(2 * span / 255 > 0 ? 2 * span / 255 : 1);
  }
  CheckCells(tolerance);
  return true;
}

void CalculatorTable::CheckCells(const Fixed* tolerance) {
  const uint32_t m = inputs_, n = outputs_, cellsPerInput = (points_ - 1) / 2;
  // The grid points on a coarse cell: offsets 0, 1 or 2 per input from its
  // first corner, those with an odd offset lying between its corners.
  uint32_t offsets = 1;
  for (uint32_t d = 0; d < m; ++d) offsets *= 3;
  const Fixed* samples = samples_.Data();
  uint32_t cell[kMaxInputs] = {};
  for (uint32_t c = 0; c < coarseCells_; ++c) {
    uint32_t origin = 0;
    for (uint32_t d = 0; d < m; ++d) origin += 2 * cell[d] * stride_[d];
    bool marked = false;
    for (uint32_t o = 1; o < offsets && !marked; ++o) {
      uint32_t at = origin, odd[kMaxInputs], oddCount = 0;
      for (uint32_t d = 0, rest = o; d < m; ++d, rest /= 3) {
        const uint32_t step = rest % 3;
        if (step == 1) {
          odd[oddCount++] = d;
        } else {
          at += step * stride_[d];
        }
      }
      if (oddCount == 0) continue;
      // The coarse cell's interpolation at a middle is the mean of the
      // corners either side along each odd offset.
      for (uint32_t j = 0; j < n && !marked; ++j) {
        int64_t sum = 0;
        for (uint32_t corner = 0; corner < (1u << oddCount); ++corner) {
          uint32_t position = at;
          for (uint32_t k = 0; k < oddCount; ++k) position += ((corner >> k) & 1) * 2 * stride_[odd[k]];
          sum += samples[position + j];
        }
        uint32_t middle = at;
        for (uint32_t k = 0; k < oddCount; ++k) middle += stride_[odd[k]];
        const int64_t miss = (sum >> oddCount) - samples[middle + j];
        marked = miss > tolerance[j] || -miss > tolerance[j];
      }
    }
    if (marked) exact_[c >> 5] |= 1u << (c & 31);
    for (uint32_t d = 0; d < m && ++cell[d] == cellsPerInput; ++d) cell[d] = 0;
  }
}

template <uint32_t kInputs>
bool CalculatorTable::EvaluateOf(const Fixed* inputs, Fixed* outputs) const {
  const uint32_t last = points_ - 1;
  uint32_t base = 0, coarse = 0;
  int64_t fraction[kInputs];
  for (uint32_t d = 0; d < kInputs; ++d) {
    const Fixed x = inputs[d];
    if (x < low_[d] || x > high_[d]) return false;
    // x - low is not negative here, so the shift is the division exactly.
    const int64_t scaled = (int64_t{x} - low_[d]) * last << 16;
    const int64_t position =
        spanShift_[d] >= 0 ? scaled >> spanShift_[d] : scaled / (int64_t{high_[d]} - low_[d]);
    uint32_t index = static_cast<uint32_t>(position >> 16);
    fraction[d] = position & 0xFFFF;
    if (index >= last) {
      index = last - 1;
      fraction[d] = kUnit;
    }
    base += index * stride_[d];
    coarse += (index >> 1) * coarseStride_[d];
  }
  if ((exact_[coarse >> 5] >> (coarse & 31)) & 1) return false;
  const Fixed* samples = samples_.Data() + base;
  if constexpr (kInputs <= 2) {
    // Tint transforms of one or two inputs, read at every pixel of an
    // image: the folds below written out, the corners' offsets in locals.
    const uint32_t n = outputs_, right = cornerOffset_[1];
    if constexpr (kInputs == 1) {
      for (uint32_t j = 0; j < n; ++j) outputs[j] = Lerp(samples[j], samples[right + j], fraction[0]);
    } else {
      const uint32_t up = cornerOffset_[2], upRight = cornerOffset_[3];
      const int64_t across = fraction[0], along = fraction[1];
      for (uint32_t j = 0; j < n; ++j) {
        const Fixed low = Lerp(samples[j], samples[up + j], along);
        const Fixed high = Lerp(samples[right + j], samples[upRight + j], along);
        outputs[j] = Lerp(low, high, across);
      }
    }
    return true;
  }
  constexpr uint32_t kCorners = 1u << kInputs;
  // The corners' places are found once for all outputs.
  const Fixed* corner[kCorners];
  for (uint32_t c = 0; c < kCorners; ++c) corner[c] = samples + cornerOffset_[c];
  for (uint32_t j = 0; j < outputs_; ++j) {
    Fixed value[kCorners];
    for (uint32_t c = 0; c < kCorners; ++c) value[c] = corner[c][j];
    // Fold the highest input first: corner c and c + half differ in it.
    for (uint32_t d = kInputs; d-- > 0;) {
      const uint32_t half = 1u << d;
      for (uint32_t c = 0; c < half; ++c) value[c] = Lerp(value[c], value[c + half], fraction[d]);
    }
    outputs[j] = value[0];
  }
  return true;
}

bool CalculatorTable::Evaluate(const Fixed* inputs, Fixed* outputs) const {
  // Outside the Domain, also along an input off the grid, the program
  // runs: nothing is clamped that the program would not clamp.
  for (uint32_t i = 0; i < allInputs_; ++i) {
    if (inputs[i] < domainLow_[i] || inputs[i] > domainHigh_[i]) return false;
  }
  Fixed gridInputs[kMaxInputs];
  for (uint32_t d = 0; d < inputs_; ++d) gridInputs[d] = inputs[input_[d]];
  // Compiled per input count, so that the corner and fold loops unroll.
  switch (inputs_) {
    case 1:
      return EvaluateOf<1>(gridInputs, outputs);
    case 2:
      return EvaluateOf<2>(gridInputs, outputs);
    case 3:
      return EvaluateOf<3>(gridInputs, outputs);
    default:
      return EvaluateOf<4>(gridInputs, outputs);
  }
}

void CalculatorTable::Clear() {
  samples_.Free();
  exact_.Free();
}

uint32_t CalculatorTable::MarkedCells() const {
  uint32_t marked = 0;
  for (uint32_t c = 0; c < coarseCells_; ++c) marked += (exact_[c >> 5] >> (c & 31)) & 1;
  return marked;
}

}  // namespace color
