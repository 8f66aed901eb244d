#pragma once
// What an upright function-based shading keeps of its columns from row to
// row. When the mapping from device to shading space keeps the axes (no
// rotation, no shear: the usual shading square, upright or flipped), the
// first input changes only along a row and the second only down a column,
// so every row whose run starts at the same pixel walks the same first
// inputs. Their points, grid positions and the interpolation along the
// first input are then worked once; each row only interpolates towards its
// own second input and quantises. The result is the byte of every value
// the shading's general path gives, as the 8-bit converter takes them.
#include <cstdint>

#include "color/SampledFunction.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/LibraryContext.h"

namespace color {

class SampledShadingColumns {
 public:
  // At most this much memory is kept; a wider region goes the general way.
  static constexpr size_t kMostBytes = size_t{256} << 10;

  // Memory for `width` columns of `function` (which must have cell spans)
  // from `arena`; false, keeping nothing, when they would take more than
  // kMostBytes or make the context purge its caches.
  bool Prepare(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, const SampledFunction& function,
               int32_t width);
  bool IsReady() const { return function_ != nullptr; }

  // The run from pixel `x` towards `limit` (at most the width apart), whose
  // first point is (u, v) in shading space, each next
  // one du further along the first input: the points are those a pixel at
  // a time gives (see MapRowToFixed). Returns where the run of points
  // inside the first input's [low, high] ends (x < end <= limit), or x when
  // the first point is outside it; the bytes of pixels x..end are then
  // available through RowBytes.
  int32_t InsideRun(int32_t x, int32_t limit, double u, double du, runtime::Fixed low,
                    runtime::Fixed high);
  // The `count` pixels' component bytes from `offset` pixels into the run
  // InsideRun last gave, on the row whose second input is the point
  // `second` (a 16.16 value), pixel after pixel.
  void RowBytes(runtime::Fixed second, int32_t offset, int32_t count, uint8_t* bytes);

 private:
  // Extends the kept points of the run to `count` columns or to its first
  // point outside [low, high].
  void Fill(int32_t count, double du, runtime::Fixed low, runtime::Fixed high);
  // The near values and steps of columns [edges_, filled_) for cell row
  // cellRow_.
  void FillEdges();

  const SampledFunction* function_ = nullptr;
  BilinearCell cell_;
  uint32_t outputs_ = 0;
  int32_t width_ = 0;
  // The run kept: its first point's coordinate and the step (bits
  // compared, so that any difference starts it over).
  double startU_ = 0, du_ = 0;
  // The point after the last kept, and whether the last kept is the last
  // inside.
  double nextU_ = 0;
  bool ended_ = false;
  int32_t filled_ = 0;
  // Per column: the grid position of the first input; per column and
  // output: the near row's value and the step to the far row's.
  runtime::Fixed* positions_ = nullptr;
  runtime::Fixed* nears_ = nullptr;
  runtime::Fixed* steps_ = nullptr;
  // Columns [0, edges_) of the run hold nears_ and steps_ for cell row
  // cellRow_ of the grid.
  int32_t edges_ = 0;
  int32_t cellRow_ = -1;
};

}  // namespace color
