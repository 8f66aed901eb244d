#include "raster/StrokeDriver.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "raster/Dasher.h"
#include "raster/SegmentPath.h"
#include "raster/Stroker.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/geometry/StrokeGeometry.h"

namespace raster {

namespace {

constexpr int32_t kStrokeSegmentWork = 500;

constexpr Fixed kDiagonalExcess = 0x0E14;  // 0.055 device pixel, measured

// Device pixels beyond the clip within which segments are still stroked.
constexpr int32_t kCullMargin = 2;

// A turn and a uniform scale (and a mirror image of one): the pen stays a
// circle on the device, and one narrowing serves every direction. Entries
// that part by a 4096th of the scale leave a difference no pixel shows.
bool IsSimilarity(const runtime::Matrix& m) {
  const int64_t a = m.a, b = m.b, c = m.c, d = m.d;
  const int64_t scale = std::max({std::llabs(a), std::llabs(b), std::llabs(c), std::llabs(d)});
  const int64_t slack = scale >> 12;
  const bool turn = std::llabs(a - d) <= slack && std::llabs(b + c) <= slack;
  const bool mirror = std::llabs(a + d) <= slack && std::llabs(b - c) <= slack;
  return turn || mirror;
}

FixedPoint ScaledByDivisor(FixedPoint p, Fixed divisor) {
  if (divisor == runtime::kFixedOne) return p;
  return {runtime::FixedDiv(p.x, divisor), runtime::FixedDiv(p.y, divisor)};
}

StrokeSetup SetUp(const runtime::StrokeGeometry& geometry, const runtime::StrokeStyle& style,
                  const runtime::Matrix& matrix) {
  // Hairlines (width 0 and anything thinner on the device than 0.3 pixel)
  // are drawn one device pixel wide: three quarters of a pixel, to which
  // the scan converter adds the quarter it adds to every stroke. The path
  // is stroked divided by the divisor (a user width of 90 or more under a
  // matrix that shrinks it below 0.3 pixel has one), and so is that width:
  // undivided, it drew a hairline thousands of times too wide.
  const bool thin = geometry.thin;
  const Fixed divisor = geometry.divisor;
  const Fixed hairline = runtime::FixedDiv(runtime::FixedMul(geometry.inverseScale, 0xC000), divisor);
  StrokeSetup setup;
  setup.thin = thin;
  setup.divisor = divisor;
  StrokeParameters& params = setup.params;
  params = StrokeParameters::From(geometry, thin ? std::max<Fixed>(hairline, 1) : 0);
  // The set-up narrows a stroke by a quarter pixel because the scan
  // converter covers every sub-pixel a boundary touches. That widens a
  // boundary by an eighth of a pixel when it runs along a device axis and by
  // up to kDiagonalExcess more on a diagonal; strokes the set-up narrowed
  // make up the difference side by side, so that they cover the area an
  // exact renderer gives them.
  if (!thin && !IsSimilarity(matrix)) {
    // Axes scaled apart or skewed: the narrowing depends on the direction.
    const Fixed taken = (runtime::FixedDiv(style.width, divisor) - geometry.width) / 2;
    params.NarrowPerDirection(matrix, divisor / 65536.0, 1.0 / 8, kDiagonalExcess / 65536.0, taken);
  } else if (thin || runtime::FixedMul(geometry.width, divisor) < style.width) {
    params.uniformNarrowing =
        runtime::FixedDiv(runtime::FixedMul(runtime::kFixedOne / 8, geometry.inverseScale), divisor);
    params.diagonalNarrowing = runtime::FixedDiv(runtime::FixedMul(kDiagonalExcess, geometry.inverseScale), divisor);
    params.deviceA = matrix.a;
    params.deviceB = matrix.b;
    params.deviceC = matrix.c;
    params.deviceD = matrix.d;
  }
  if (divisor != runtime::kFixedOne) {
    params.clip = {runtime::FixedDiv(params.clip.xmin, divisor), runtime::FixedDiv(params.clip.ymin, divisor),
                   runtime::FixedDiv(params.clip.xmax, divisor), runtime::FixedDiv(params.clip.ymax, divisor),
                   params.clip.clippingOff};
  }
  return setup;
}

// Strokes every sub-path of `path` as `setup` says.
int StrokeWith(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, std::span<const FixedPoint> path,
               const StrokeSetup& setup, const runtime::Matrix& matrix, StoredPath& outline,
               runtime::Matrix& fillMatrix) {
  const StrokeParameters& params = setup.params;
  const Fixed divisor = setup.divisor;
  if (divisor != runtime::kFixedOne)
    fillMatrix = runtime::Matrix::Concat(runtime::Matrix{divisor, 0, 0, divisor, 0, 0}, matrix);
  Stroker stroker(arena, params, outline);
  Dasher* dasher = params.IsDashed() ? runtime::NewInArena<Dasher>(arena, context, arena, params, stroker) : nullptr;
  SubpathConsumer& consumer = dasher != nullptr ? static_cast<SubpathConsumer&>(*dasher) : stroker;
  SegmentPath subpath(arena, params);

  FixedPoint start{}, current{};
  auto flush = [&] {
    if (!subpath.IsEmpty()) consumer.ProcessPath(subpath, 0);
    subpath.Clear();
  };
  for (size_t i = 0; i < path.size(); ++i) {
    const int kind = StoredPath::KindOf(path[i]);
    const FixedPoint p = ScaledByDivisor(StoredPath::Coordinates(path[i]), divisor);
    switch (kind) {
      case 0:
        flush();
        start = current = p;
        break;
      case 1:
        runtime::ChargeWork(context, kStrokeSegmentWork);
        subpath.LineTo(current, p);
        current = p;
        break;
      case 2: {
        if (i + 2 >= path.size()) {
          i = path.size();
          break;
        }
        runtime::ChargeWork(context, kStrokeSegmentWork);
        const FixedPoint c2 = ScaledByDivisor(StoredPath::Coordinates(path[i + 1]), divisor);
        const FixedPoint end = ScaledByDivisor(StoredPath::Coordinates(path[i + 2]), divisor);
        subpath.CurveTo(current, p, c2, end);
        current = end;
        i += 2;
        break;
      }
      default:
        subpath.ClosePath(current, start);
        flush();
        current = start;
        break;
    }
  }
  flush();
  return setup.thin ? StrokeDriver::kThinOutline : StrokeDriver::kOutline;
}

}  // namespace

int StrokeDriver::StrokePath(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                             std::span<const runtime::FixedPoint> path, const runtime::StrokeStyle& source,
                             const runtime::Matrix& matrix, const runtime::IntRect& deviceClip, StoredPath& outline,
                             runtime::Matrix& fillMatrix, StrokeSetupMemo* memo) {
  fillMatrix = matrix;
  if (path.empty()) return kOutline;

  // A width beyond any view is cut to one that still covers it, so that the
  // set-up never has to refuse it and no offset leaves the 16.16 range.
  runtime::StrokeStyle style(source);
  Fixed larger = 0, smaller = 0;
  runtime::Matrix::ScaleExtremes(matrix, larger, smaller);
  if (larger > 0) {
    const Fixed limit = runtime::FixedDiv(runtime::FixedFromInt(kMaxDeviceWidth), larger);
    if (runtime::AbsSat(style.width) > limit) style.width = limit;
  }
  style.width = runtime::AbsSat(style.width);
  // Segments are culled against the clip grown by a margin of device
  // pixels: a hairline is drawn a pixel wide whatever its width, and every
  // outline reaches a little past its boundary, so a segment just outside
  // a band still paints that band's edge rows (and must, for the band to
  // join the next one as the page painted whole does).
  const auto grown = [](int32_t v, int32_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + by, INT32_MIN, INT32_MAX));
  };
  const runtime::IntRect cullClip{grown(deviceClip.x0, -kCullMargin), grown(deviceClip.y0, -kCullMargin),
                                  grown(deviceClip.x1, kCullMargin), grown(deviceClip.y1, kCullMargin)};
  if (style.IsDashed() || memo == nullptr) {
    const runtime::StrokeGeometry geometry(context, style, cullClip, matrix);
    return StrokeWith(context, arena, path, SetUp(geometry, style, matrix), matrix, outline, fillMatrix);
  }
  if (!memo->Holds(style, matrix, cullClip)) {
    // Set up in full before anything is kept: a set-up that throws leaves
    // the last one as it was.
    const runtime::StrokeGeometry geometry(context, style, cullClip, matrix);
    memo->Keep(style, matrix, cullClip, SetUp(geometry, style, matrix));
  }
  // A copy: stroking charges the work budget and may yield, and the memo's
  // owner is free to stroke with another style meanwhile.
  const StrokeSetup setup = memo->Setup();
  return StrokeWith(context, arena, path, setup, matrix, outline, fillMatrix);
}

}  // namespace raster
