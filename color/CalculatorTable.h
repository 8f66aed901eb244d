#pragma once
// A calculator function sampled on a regular grid over its Domain, for the
// callers that evaluate it at every pixel (function-based and mesh
// shadings, images in a space whose tint transform is a program): a point
// is interpolated from the corners of its cell instead of running the
// program, which costs more than the rest of a pixel's work together.
//
// The grid is checked against the program before it is used: every cell of
// a grid twice as coarse is interpolated at each grid point inside or on
// it (its centre, the middles of its edges and faces) and compared with the
// program's value there. A coarse cell that misses by more than two levels
// of an output (a 255th of its Range, or of [0, 1] without one) is marked,
// and points inside it run the program: steps, kinks and spikes that the
// grid cannot show keep their exact values where they are. The rest of the
// function is read from the grid, whose cells are half as wide as the
// checked ones: halving a cell divides the error of a smooth function by
// four and that of a kink by two, so what is read stays within one level
// of the program. A square root's steep start gains less (about 1.4), but
// the cell it starts in misses most and is marked; probed densely, such
// kinks stay within three quarters of a level. Detail finer than the
// grid, a wave whose period divides the grid's spacing, can pass unseen.
#include <cstdint>

#include "color/ContextArray.h"
#include "color/PdfFunction.h"

namespace color {

class CalculatorFunction;

class CalculatorTable {
 public:
  // Functions of more inputs run the program: a grid fine enough to follow
  // them costs more samples than most pages have pixels.
  static constexpr uint32_t kMaxInputs = 4;
  // A grid larger than this is not made (many outputs on two inputs).
  static constexpr uint32_t kMaxBytes = 192 * 1024;

  // Grid points per input for `inputs` inputs: 257, 65, 17 or 9, so that
  // a table costs a few thousand runs of the program at most. The grid
  // spans only the inputs the program reads (see
  // CalculatorFunction::ReadsInput), so a program that pops an input
  // first has the finer grid of one input fewer.
  static uint32_t PointsFor(uint32_t inputs);

  // Samples `function` and checks the grid. False, and nothing kept, when
  // the function has no inputs or more than kMaxInputs, an empty or
  // reversed Domain, too large a grid, or when the memory context refuses
  // the table. The program's own errors pass on (after Clear, the caller
  // decides).
  bool Build(runtime::LibraryContext* context, CalculatorFunction& function);
  void Clear();
  uint32_t ByteSize() const { return samples_.ByteSize() + exact_.ByteSize(); }

  // The n outputs at `inputs` interpolated from the grid; false, with
  // `outputs` untouched, for a point outside the Domain or in a marked
  // cell, which the caller evaluates exactly.
  bool Evaluate(const Fixed* inputs, Fixed* outputs) const;

  // For tests: how many checked cells were marked, of how many.
  // Test seam: tests check how much of a calculator function's table was verified.
  uint32_t MarkedCells() const;
  uint32_t CheckedCells() const { return coarseCells_; }

 private:
  template <uint32_t kInputs>
  bool EvaluateOf(const Fixed* inputs, Fixed* outputs) const;
  // Marks the coarse cells whose interpolation misses the grid points on
  // them; `tolerance` holds the allowed miss per output.
  void CheckCells(const Fixed* tolerance);

  ContextArray<Fixed> samples_;    // point-major, n outputs per point
  ContextArray<uint32_t> exact_;   // bit per coarse cell: run the program
  uint32_t allInputs_ = 0;         // the function's inputs
  uint32_t inputs_ = 0;            // the grid's: those the program reads
  uint32_t input_[kMaxInputs] = {};  // the function's input along each grid input
  Fixed domainLow_[kMaxInputs] = {};   // Domain per function input
  Fixed domainHigh_[kMaxInputs] = {};
  uint32_t outputs_ = 0;
  uint32_t points_ = 0;            // grid points per input
  uint32_t coarseCells_ = 0;       // ((points_ - 1) / 2) ^ inputs_
  Fixed low_[kMaxInputs] = {};     // Domain minimum per grid input
  Fixed high_[kMaxInputs] = {};
  // Per input: log2 of the Domain's width when it is a power of two (the
  // usual [0 1]), else -1; a point's grid position is then a shift, not a
  // division.
  int8_t spanShift_[kMaxInputs] = {};
  uint32_t stride_[kMaxInputs] = {};        // samples between neighbours along an input
  uint32_t coarseStride_[kMaxInputs] = {};  // coarse cells between neighbours
  uint32_t cornerOffset_[1u << kMaxInputs] = {};  // samples from a cell's first corner to each
};

}  // namespace color
