#pragma once
// The stroking side's form of one sub-path: line and cubic segments, each
// with the parameter range of it that is used, which the dasher cuts at
// arc-length positions and the stroker walks forwards and backwards.
//
// While it is filled, segments lying wholly in one outside zone of the
// stroke's clip box are dropped (solid strokes only) and the gaps they
// leave are bridged by lines that are no vertices of the given path, so
// that off-screen parts of long paths are never offset. The neighbours of
// a segment that shows are kept: its joins, and so every edge of its
// outline, are then the ones the whole path gives it, whichever part of
// the page is drawn.
#include <cstdint>
#include <span>

#include "raster/StrokeParameters.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/containers/ArenaVector.h"

namespace raster {

struct StrokeSegment {
  enum Kind : uint8_t { kLine = 2, kCubic = 4 };
  enum Flags : uint8_t { kStartIsVertex = 1, kEndIsVertex = 2 };
  // Two points for a line, four for a cubic. Records cut from another
  // share its points by copying them with the record.
  FixedPoint points[4];
  Fixed t0 = 0;
  Fixed t1 = runtime::kFixedOne;
  uint8_t kind = kLine;
  uint8_t flags = 0;

  bool IsCurve() const { return kind == kCubic; }
  FixedPoint At(Fixed t) const;
  FixedPoint Start() const { return At(t0); }
  FixedPoint End() const { return At(t1); }
  // All of the used part's defining points coincide.
  bool IsDegenerate() const;
};

// A place on a path: segment index and parameter.
struct PathPosition {
  uint32_t segment = 0;
  Fixed t = 0;
  // The arc length walked from the segment's start parameter, kept exactly
  // so that many short intervals do not drift, and so that a walk in many
  // steps and one in a single step reach the same place.
  int64_t along = 0;
  // On a cubic: the measuring cell (of the grid from the start parameter)
  // that holds t, and the arc length up to the cell's start.
  int32_t cell = 0;
  int64_t cellAlong = 0;
  // The speeds sampled in that cell when the walk last stopped in it (on
  // the segment and in the cell named; -1: none): a dash that starts where
  // the last one ended need not sample them again.
  uint32_t sampledSegment = 0;
  int32_t sampledCell = -1;
  Fixed sampled[2] = {};
};

class SegmentPath {
 public:
  SegmentPath(runtime::ArenaAllocator& arena, const StrokeParameters& params)
      : params_(&params), segments_(arena, 16) {}

  void LineTo(FixedPoint a, FixedPoint b);
  void CurveTo(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3);
  // The cubic flattened into lines that carry `flags`.
  void CurveToFlat(FixedPoint p0, FixedPoint p1, FixedPoint p2, FixedPoint p3, uint8_t flags = 3);
  void ClosePath(FixedPoint a, FixedPoint b);
  void Bridge(FixedPoint p);
  // Appends the part of `source` between two positions (from <= to).
  void ExtractRange(const SegmentPath& source, PathPosition from, PathPosition to);
  // Moves `position` on by `length` of arc length; true when the end of the
  // path came first (the position is then the path's end and `left`
  // receives what remained).
  bool Advance(PathPosition& position, Fixed length, Fixed& left) const;
  void Clear();

  std::span<const StrokeSegment> Segments() const { return {segments_.begin(), segments_.Size()}; }
  uint32_t Count() const { return segments_.Size(); }
  StrokeSegment& MutableSegment(uint32_t index) { return segments_.AtChecked(index); }
  bool IsEmpty() const { return segments_.IsEmpty(); }
  bool closed = false;
  bool lastIsCurve = false;
  // Whether the first and last segments held end the subpath as it was
  // given: false when segments before or after them were culled, or when
  // the subpath was closed by a line that was culled. Only a real end may
  // be shaped as an end (its butt end pulled back): a segment left at the
  // end by culling is stroked as the whole subpath strokes it.
  bool startIsOwn = true;
  bool endIsOwn = true;
  const StrokeParameters& Params() const { return *params_; }

 private:
  // A segment as given: a line, a cubic, or a cubic to be flattened into
  // lines that carry `flags`.
  struct Given {
    enum Form : uint8_t { kLine, kCubic, kFlatCubic };
    Form form = kLine;
    FixedPoint points[4];
    uint8_t flags = 0;
  };
  bool Culled(FixedPoint a, FixedPoint b) const;
  // Notes that a segment was left out for lying outside the clip.
  void NoteCulled();
  // A segment outside the clip: kept as the next neighbour of one that
  // shows, otherwise held as the previous neighbour of the next one (and
  // dropped when another comes first).
  void LeaveOut(const Given& given);
  // A segment that shows, after the neighbour held before it.
  void Show(const Given& given);
  void AppendHeld();
  void Append(const Given& given);
  void Push(const StrokeSegment& segment);
  void Flatten(const FixedPoint p[4], int depth, uint8_t flags);

  const StrokeParameters* params_;
  runtime::ArenaVector<StrokeSegment> segments_;
  Given held_;
  bool hasHeld_ = false;
  // The held segment begins the subpath as it was given.
  bool heldStartsPath_ = false;
  // The last segment appended shows.
  bool lastShows_ = false;
};

// Curve routines the stroker and the dasher share.
namespace CurveMeasure {
// The parameter reached after `distance` of arc length along the segment
// from `start` (never beyond its end parameter); `left` receives the part of
// the distance that remains when the end comes first. Cubic speeds are
// sampled every `step` of parameter.
Fixed AdvanceByLength(const StrokeSegment& segment, Fixed distance, Fixed step, Fixed start, Fixed& left);
// Moves `position` on the cubic `segment` on by `distance` of arc length,
// measured on a grid of `step` from the segment's start parameter: where it
// lands depends on the arc length from the start alone, not on the steps
// the walk took to get there. Returns the part of the distance that remains
// when the end comes first (at least 1/65536), else 0.
Fixed AdvanceOnGrid(const StrokeSegment& segment, Fixed distance, Fixed step, PathPosition& position);
// Appends to `out` (three points per piece: two controls and the end) the
// circle of `radius` about the midpoint of a and e, from b to f; nothing for
// a radius below 1/65536. Returns the number of points appended (at most
// 12).
int ArcToCubics(FixedPoint a, FixedPoint b, FixedPoint e, FixedPoint f, Fixed radius, FixedPoint out[12]);
}  // namespace CurveMeasure

}  // namespace raster
