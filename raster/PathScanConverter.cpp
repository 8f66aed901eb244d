#include "raster/PathScanConverter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "raster/PathEdges.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/Scheduler.h"

namespace raster {

using runtime::kFixedOne;

namespace {

// Units of work budget per active edge per sub-row, in the advance and
// again in the span building.
constexpr int32_t kEdgeWork = 100;
// Terminates every span list: beyond any sub-pixel.
constexpr int32_t kListEnd = 0x7fffffff;
// Sub-sampled coordinates must stay within ±32767 with a margin of a pixel
// for the projections on the clip box.
constexpr int64_t kMaxSubSamples = 32000;

}  // namespace

inline void SubRowEdges::Absorb(EdgeRecord* successor, const EdgeRecord* edge) {
  if (edge->left < successor->left || edge->right > successor->right) {
    successor->left = std::min(successor->left, edge->left);
    successor->right = std::max(successor->right, edge->right);
    // A vertical edge keeps its extent from row to row; widened, it takes
    // its own extent again in the next sub-row.
    successor->pending = 1;
  }
}

void SubRowEdges::Reset() {
  firstRow = runtime::kFixedLowest;
  currentRow = 0;
  lookAheadRows = 0;
  buckets = {};
  nextRow = runtime::kFixedMax;
  edgeCount = 0;
  weightedEdgeCount = 0;
}

void SubRowEdges::Merge(EdgeRecord* successor, Fixed y, EdgeRecord* edge) {
  successor->ScanlineSpan(y);
  Absorb(successor, edge);
}

namespace {

// Charged twice per sub-row, for every active edge.
inline void Charge(runtime::LibraryContext* context, uint32_t edges) {
  if (edges == 0) return;
  const int64_t product = int64_t{edges} * kEdgeWork;
  runtime::ChargeWorkInline(context, product > INT32_MAX ? INT32_MAX : static_cast<int32_t>(product));
}

// The bits set in `word`, without a library call on targets whose
// compilers do not assume a population count instruction.
inline int32_t BitCount(uint64_t word) {
  word -= (word >> 1) & 0x5555555555555555ull;
  word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
  word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int32_t>((word * 0x0101010101010101ull) >> 56);
}

// Ceiling of a sub-sampled x as whole sub-pixels, 32767 past the range.
int32_t CeilSub(Fixed v) { return v > 0x7fff0000 ? 32767 : runtime::FixedToIntCeil(v); }

// The pixels of `target` that a path's points, mapped by `matrix`, can
// reach, with a pixel to spare on every side: a curve lies within its
// control points, and no covered sub-pixel lies a pixel past an edge.
IntRect PointBounds(std::span<const FixedPoint> points, const runtime::Matrix& m, const IntRect& target) {
  const IntRect none{target.x0, target.y0, target.x0, target.y0};
  if (points.empty()) return none;
  const double a = runtime::FixedToDouble(m.a), b = runtime::FixedToDouble(m.b), c = runtime::FixedToDouble(m.c),
               d = runtime::FixedToDouble(m.d), e = runtime::FixedToDouble(m.e), f = runtime::FixedToDouble(m.f);
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const FixedPoint& point : points) {
    const FixedPoint p = StoredPath::Coordinates(point);
    const double x = runtime::FixedToDouble(p.x), y = runtime::FixedToDouble(p.y);
    const double mx = a * x + c * y + e, my = b * x + d * y + f;
    x0 = std::min(x0, mx);
    y0 = std::min(y0, my);
    x1 = std::max(x1, mx);
    y1 = std::max(y1, my);
  }
  auto clamp = [](double v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
  };
  const IntRect r{clamp(std::floor(x0) - 1, target.x0, target.x1), clamp(std::floor(y0) - 1, target.y0, target.y1),
                  clamp(std::ceil(x1) + 1, target.x0, target.x1), clamp(std::ceil(y1) + 1, target.y0, target.y1)};
  return r.IsEmpty() ? none : r;
}


}  // namespace

ScanConverter::ScanConverter(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                             std::span<const FixedPoint> points, const runtime::Matrix& matrix,
                             const IntRect& target, bool evenOdd, int shift, bool glyphRule)
    : context_(context),
      arena_(arena),
      bandArena_(context, 4096, 1024),
      shift_(shift),
      samples_(1 << shift),
      glyphRule_(glyphRule),
      evenOdd_(evenOdd),
      target_(target),
      shape_{target.x0, target.y0, target.x0, target.y0},
      wholeShape_(shape_),
      edges_(context, context) {
  outputs_[static_cast<int>(RunKind::kEmpty)] = {PixelPlane::Zero(), PixelPlane::Zero(), nullptr};
  outputs_[static_cast<int>(RunKind::kFull)] = {PixelPlane::Opaque(), PixelPlane::Opaque(), nullptr};
  outputs_[static_cast<int>(RunKind::kPartial)] = outputs_[static_cast<int>(RunKind::kEmpty)];
  InitHeader(3, outputs_, target, 0);
  edges_.evenOdd = evenOdd ? 1 : 0;
  if (target.IsEmpty()) return;
  const int64_t width = int64_t{target.x1} - target.x0;
  const int64_t height = int64_t{target.y1} - target.y0;
  // Sub-sampled coordinates are 16.16 values relative to the band's origin:
  // a band spans at most this many pixels in each direction. Taller targets
  // are painted band by band, wider ones column by column.
  bandRows_ = static_cast<int32_t>((kMaxSubSamples >> shift) - 2);
  rightBound_ = static_cast<int32_t>(width << shift);
  matrix_ = matrix;
  if (width > bandRows_) {
    AllocateCoverage(target.x0, target.x1);
    SplitColumns(points);
    wholeShape_ = shape_;
    return;
  }
  if (height > bandRows_) {
    AllocateCoverage(target.x0, target.x1);
    // The path is read again for every band: keep a copy of its points.
    auto* copy = static_cast<FixedPoint*>(arena.Alloc(sizeof(FixedPoint) * std::max<size_t>(points.size(), 1)));
    std::copy(points.begin(), points.end(), copy);
    points_ = {copy, points.size()};
    LoadBand(target.y0, bandArena_);
    // What a band shows of the shape is not the whole shape: a path that
    // lies below the first band is not empty.
    wholeShape_ = PointBounds(points, matrix, target);
    bounds = target;
    return;
  }
  // The only band is loaded here and never again: its tables live in the
  // caller's arena, as long as the converter, and the band arena takes no
  // memory at all (most paints are small, and its blocks cost more than
  // their content). The coverage row spans the shape's columns only.
  points_ = points;
  LoadBand(target.y0, arena);
  points_ = {};  // the caller's points are read once only
  AllocateCoverage(shape_.x0, shape_.x1);
  wholeShape_ = shape_;
  bounds = shape_;
}

void ScanConverter::AllocateCoverage(int32_t x0, int32_t x1) {
  const auto width = static_cast<size_t>(std::max(x1 - x0, 1));
  coverage_ = static_cast<uint8_t*>(arena_.Alloc(width));
  std::memset(coverage_, 0, width);
  coverageX0_ = x0;
  // One row of coverage bytes serves every row (its row step is 0).
  coveragePlane_.row = coveragePlane_.base = coverage_;
  coveragePlane_.rect = {x0, target_.y0, x1, target_.y1};
  coveragePlane_.format = PixelFormatDesc{1, 0, 0, 1, 0, 1, 0};
  outputs_[static_cast<int>(RunKind::kPartial)] = {&coveragePlane_, &coveragePlane_, nullptr};
}

// One column of a target wider than a band, built in the arena with its
// destructor registered like any converter, so that its band memory is
// given back with it.
class ScanConverter::Column final : public ScanConverter {
 public:
  Column(runtime::LibraryContext* context, runtime::ArenaAllocator& arena, std::span<const FixedPoint> points,
         const runtime::Matrix& matrix, const IntRect& target, bool evenOdd, int shift, bool glyphRule)
      : ScanConverter(context, arena, points, matrix, target, evenOdd, shift, glyphRule) {}
};

void ScanConverter::SplitColumns(std::span<const FixedPoint> points) {
  const int64_t width = int64_t{target_.x1} - target_.x0;
  const auto count = static_cast<size_t>((width + bandRows_ - 1) / bandRows_);
  auto** columns = static_cast<ScanConverter**>(arena_.Alloc(sizeof(ScanConverter*) * count));
  IntRect shape{target_.x0, target_.y0, target_.x0, target_.y0};
  for (size_t i = 0; i < count; ++i) {
    const int32_t x0 = static_cast<int32_t>(target_.x0 + static_cast<int64_t>(i) * bandRows_);
    const int32_t x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{x0} + bandRows_, target_.x1));
    // Each column clips the path to itself: what lies left of it adds its
    // winding on the column's edge, as in any converter.
    ScanConverter* column = runtime::NewInArena<Column>(arena_, context_, arena_, points, matrix_,
                                                        IntRect{x0, target_.y0, x1, target_.y1}, evenOdd_,
                                                        shift_, glyphRule_);
    // The column's coverage bytes are the shared row's.
    column->coverage_ = coverage_ + (x0 - target_.x0);
    column->coverageX0_ = x0;
    columns[i] = column;
    if (!column->IsEmpty()) {
      const IntRect& part = column->ShapeBounds();
      shape = shape.IsEmpty() ? part
                              : IntRect{std::min(shape.x0, part.x0), std::min(shape.y0, part.y0),
                                        std::max(shape.x1, part.x1), std::max(shape.y1, part.y1)};
    }
  }
  columns_ = {columns, count};
  shape_ = shape;
  bounds = shape_;
}

void ScanConverter::LoadBand(int32_t top, runtime::ArenaAllocator& arena) {
  band_ = {target_.x0, top, target_.x1, static_cast<int32_t>(std::min<int64_t>(int64_t{top} + bandRows_, target_.y1))};
  shape_ = {target_.x0, band_.y0, target_.x0, band_.y0};
  edges_.Reset();
  heads_ = {};
  spans_ = nullptr;
  cells_ = nullptr;
  touched_ = nullptr;
  cellCount_ = 0;
  runStarts_ = nullptr;
  runKinds_ = nullptr;
  runCount_ = 0;
  bandInCallerArena_ = &arena != &bandArena_;
  if (!bandInCallerArena_) bandArena_.Reset();
  // The vector's storage went with the reset: a new one replaces it.
  std::construct_at(&active_, arena, 0);
  preparedRow_ = INT32_MIN;
  checkpoints_ = nullptr;
  prepared_ = false;
  rectangle_ = false;
  if (!glyphRule_ && LoadRectangle()) {
    AllocateCells(arena);
    return;
  }
  PathEdges edges(context_, arena, edges_);
  // Points are taken relative to the band's origin. The path is clipped
  // only as far out as its sub-sampled coordinates must be kept in range:
  // a line cut at the band's own edge would go on from the cut point with
  // a slope rounded anew, and the band's rows would not join those of the
  // band beside it (or of the page painted whole) exactly. Projections on
  // the clip box land outside the band, where they add winding without
  // painting a visible pixel.
  const int32_t width = band_.x1 - band_.x0, height = band_.y1 - band_.y0;
  const int32_t margin =
      std::max<int32_t>(1, static_cast<int32_t>(kMaxSubSamples >> shift_) - std::max(width, height) - 1);
  edges.SetDeviceOrigin(band_.x0, band_.y0);
  edges.SetClip({-margin, -margin, width + margin, height + margin}, 0);
  const Fixed scale = kFixedOne << shift_;
  runtime::Matrix toSubSamples{scale, 0, 0, scale, 0, 0};
  // Flatness in device pixels: a tenth of a pixel, finer for the 16×16 class
  // that glyphs use.
  const Fixed flatness = shift_ >= 4 ? kFixedOne / 32 : kFixedOne / 10;
  edges.SetMapping({0, 0}, toSubSamples, flatness);
  edges.FeedPath(points_, matrix_);
  const int32_t rows = height << shift_;
  if (!edges.Bucket(0, rows + 1)) return;
  const runtime::Rect& b = edges.Bounds();
  IntRect shape{band_.x0 + ((b.x0 >> 16) >> shift_), band_.y0 + ((b.y0 >> 16) >> shift_),
                band_.x0 + ((CeilSub(b.x1) + 1) >> shift_) + 1,
                band_.y0 + ((CeilSub(b.y1)) >> shift_) + 1};
  shape_ = IntRect{std::max(shape.x0, band_.x0), std::max(shape.y0, band_.y0),
                   std::min(shape.x1, band_.x1), std::min(shape.y1, band_.y1)};
  if (shape_.IsEmpty()) {
    shape_ = {target_.x0, band_.y0, target_.x0, band_.y0};
    return;
  }
  // The chains as bucketed, so that a later paint through the same node can
  // start again from the band's first row.
  auto* heads = static_cast<EdgeRecord**>(arena.Alloc(sizeof(EdgeRecord*) * edges.ChainCount()));
  std::copy(edges.Chains().begin(), edges.Chains().end(), heads);
  heads_ = {heads, edges.ChainCount()};
  // Each chain has at most one edge in the active list, which gives each at
  // most two span ends: lists of that size never grow. (Should they, they
  // move to the band arena: a vector in the caller's arena must not grow
  // while a paint's scope is open.)
  const uint32_t chains = edges.ChainCount();
  active_.Reserve(chains + 1);
  if (glyphRule_) spans_ = runtime::NewInArena<runtime::ArenaVector<int32_t>>(arena, arena, 2 * chains + 2);
  AllocateCells(arena);
}

bool ScanConverter::LoadRectangle() {
  // Move, three or four lines, and an optional close: the form of `re`.
  const std::span<const FixedPoint> points = points_;
  size_t count = points.size();
  if (count >= 5 && StoredPath::KindOf(points[count - 1]) == 3) --count;
  if (count < 4 || count > 5 || StoredPath::KindOf(points[0]) != 0) return false;
  for (size_t i = 1; i < count; ++i) {
    if (StoredPath::KindOf(points[i]) != 1) return false;
  }
  if (matrix_.b != 0 || matrix_.c != 0) return false;
  // The corners in device pixels relative to the band, mapped as PathEdges
  // maps them (with b = c = 0 its product is a plain shift).
  const int64_t originX = int64_t{band_.x0} << 16, originY = int64_t{band_.y0} << 16;
  int64_t x[5], y[5];
  for (size_t i = 0; i < count; ++i) {
    const FixedPoint p = StoredPath::Coordinates(points[i]);
    x[i] = ((int64_t{matrix_.a} * p.x) >> 16) + matrix_.e - originX;
    y[i] = ((int64_t{matrix_.d} * p.y) >> 16) + matrix_.f - originY;
  }
  if (count == 5 && (x[4] != x[0] || y[4] != y[0])) return false;
  const bool across = y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0];
  const bool down = x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0];
  if (!across && !down) return false;
  const int64_t x0 = std::min(x[0], x[2]), x1 = std::max(x[0], x[2]);
  const int64_t y0 = std::min(y[0], y[2]), y1 = std::max(y[0], y[2]);
  // A point (neither width nor height) paints nothing through the edge
  // lists, where the spans below would give it a sub-pixel: it stays there.
  if (x0 == x1 && y0 == y1) return false;
  // The spans the edges give: from the sub-pixel that holds the left side
  // to the ceiling of the right one, in the sub-rows from the one holding
  // the top to the ceiling of the bottom, never less than one sub-pixel
  // (a rectangle of no width or of no height still paints, as its edges
  // would).
  // A side beyond the band is taken to the band's side: the edges' spans
  // there are cut at the cells' sides, and their rows outside the band are
  // never swept, so a rule or frame that runs through several bands is
  // painted here in each of them. The corners are at most 2^47 from the
  // origin (a 32-bit product shifted down), so sub-pixels fit 64 bits.
  const int64_t columns = int64_t{band_.x1 - band_.x0} << shift_, rows = int64_t{band_.y1 - band_.y0} << shift_;
  auto spanOf = [](int64_t low, int64_t high, int64_t limit, int32_t& first, int32_t& end) {
    const int64_t from = low >> 16;
    const int64_t to = std::max((high + 0xffff) >> 16, from + 1);
    first = static_cast<int32_t>(std::clamp<int64_t>(from, 0, limit));
    end = static_cast<int32_t>(std::clamp<int64_t>(to, 0, limit));
  };
  spanOf(x0 * (int64_t{1} << shift_), x1 * (int64_t{1} << shift_), columns, rectStart_, rectEnd_);
  spanOf(y0 * (int64_t{1} << shift_), y1 * (int64_t{1} << shift_), rows, rectTop_, rectBottom_);
  if (rectStart_ >= rectEnd_ || rectTop_ >= rectBottom_) return false;
  // The shape is the pixels the spans touch, with no margin: the edges'
  // bounds would add an empty row and column, each a row of the pipeline.
  IntRect shape{band_.x0 + (rectStart_ >> shift_), band_.y0 + (rectTop_ >> shift_),
                band_.x0 + ((rectEnd_ - 1) >> shift_) + 1, band_.y0 + ((rectBottom_ - 1) >> shift_) + 1};
  shape_ = IntRect{std::max(shape.x0, band_.x0), std::max(shape.y0, band_.y0), std::min(shape.x1, band_.x1),
                   std::min(shape.y1, band_.y1)};
  if (shape_.IsEmpty()) {
    shape_ = {target_.x0, band_.y0, target_.x0, band_.y0};
    return false;
  }
  edges_.edgeCount = 2;
  rectangle_ = true;
  return true;
}

void ScanConverter::PrepareRectangleRow(int32_t base) {
  const int32_t top = std::max(base, rectTop_), bottom = std::min(base + samples_, rectBottom_);
  if (top >= bottom) return;
  // Two sides in each sub-row, as the edges would charge.
  const int32_t subRows = bottom - top;
  Charge(context_, static_cast<uint32_t>(2 * subRows));
  // Every sub-row adds the same two boundaries: their shares times the
  // number of sub-rows, as AddBoundary would add them one by one.
  const int32_t mask = samples_ - 1;
  auto add = [&](int32_t x, int32_t weight) {
    const int32_t u = std::clamp(x, cellFirst_, cellLast_) - cellFirst_;
    const int32_t i = u >> shift_;
    const int32_t f = u & mask;
    cells_[i] += weight * (samples_ - f);
    cells_[i + 1] += weight * f;
    touched_[i >> 6] |= uint64_t{3} << (i & 63);
    if ((i & 63) == 63) touched_[(i >> 6) + 1] |= 1;
  };
  add(rectStart_, subRows);
  add(rectEnd_, -subRows);
}

void ScanConverter::MoveListsToBandArena() {
  if (!bandInCallerArena_) return;
  bandInCallerArena_ = false;
  // The old storage stays where it is, in the caller's arena, until the
  // converter goes.
  EdgeRecord* const* edges = active_.begin();
  const uint32_t count = active_.Size();
  std::construct_at(&active_, bandArena_, 2 * active_.Capacity() + 16);
  for (uint32_t i = 0; i < count; ++i) active_.PushBack(edges[i]);
  if (spans_ != nullptr) {
    auto* spans =
        runtime::NewInArena<runtime::ArenaVector<int32_t>>(bandArena_, bandArena_, 2 * spans_->Capacity() + 16);
    for (const int32_t v : *spans_) spans->PushBack(v);
    spans_ = spans;
  }
}

void ScanConverter::AllocateCells(runtime::ArenaAllocator& arena) {
  cellCount_ = shape_.x1 - shape_.x0;
  cellFirst_ = (shape_.x0 - band_.x0) << shift_;
  cellLast_ = cellFirst_ + (cellCount_ << shift_);
  // A boundary at the shape's right side adds to the cell after it too.
  const auto cells = static_cast<size_t>(cellCount_) + 2;
  const size_t words = (cells + 63) / 64;
  // The sweep closes one interval at each touched cell (at most
  // cellCount_ + 2 of them) and one at the end; each starts at most one
  // run after the leading empty one, and the end marker follows.
  const size_t runs = cells + 3;
  // The four tables in one block, the 8-byte words first: a small shape's
  // tables cost one request instead of four. The touched bits and the
  // cells start cleared, side by side.
  const size_t cellBytes = sizeof(int32_t) * cells;
  const size_t cleared = sizeof(uint64_t) * words + cellBytes;
  auto* block = static_cast<uint8_t*>(arena.Alloc(cleared + sizeof(int32_t) * runs + sizeof(RunKind) * runs));
  std::memset(block, 0, cleared);
  touched_ = reinterpret_cast<uint64_t*>(block);
  cells_ = reinterpret_cast<int32_t*>(block + sizeof(uint64_t) * words);
  runStarts_ = reinterpret_cast<int32_t*>(block + cleared);
  runKinds_ = reinterpret_cast<RunKind*>(block + cleared + sizeof(int32_t) * runs);
  runStarts_[0] = 0;
  runStarts_[1] = cellCount_;
  runKinds_[0] = RunKind::kEmpty;
  runCount_ = 1;
}

void ScanConverter::Rewind() {
  // Every edge takes its spans afresh; the buckets are filled again as when
  // the band was loaded.
  for (EdgeRecord* head : heads_) {
    for (EdgeRecord* edge = head; edge != nullptr; edge = edge->chain) {
      edge->pending = 1;
      edge->next = nullptr;
      edge->startsInRow = 0;
    }
  }
  std::fill(edges_.buckets.begin(), edges_.buckets.end(), nullptr);
  edges_.currentRow = edges_.firstRow;
  for (EdgeRecord* head : heads_) edges_.SeekRow(FirstEdgeReaching(head, runtime::FixedFromInt(edges_.firstRow)));
  edges_.nextRow = edges_.firstRow;
  active_.Clear();
  preparedRow_ = INT32_MIN;
}

// Kept sub-rows, evenly spaced over the band, and the most active edges
// a kept list holds (a clip's outline has a few; a list longer than that
// is not kept there).
struct ScanConverter::Checkpoints {
  static constexpr int32_t kSlots = 16;
  static constexpr uint32_t kMostEdges = 32;
  struct Slot {
    int32_t subRow = INT32_MIN;  // none kept
    uint32_t count = 0;
    EdgeRecord* edges[kMostEdges];
    Fixed left[kMostEdges];
    Fixed right[kMostEdges];
    uint8_t pending[kMostEdges];
  };
  int32_t stride = 1;  // sub-rows between kept ones
  Slot slots[kSlots];
};

void ScanConverter::KeepCheckpoint() {
  const int64_t offset = int64_t{edges_.nextRow} - edges_.firstRow;
  const int32_t stride = checkpoints_->stride;
  if (offset <= 0 || offset % stride != 0 || offset / stride >= Checkpoints::kSlots) return;
  Checkpoints::Slot& slot = checkpoints_->slots[offset / stride];
  const uint32_t count = active_.Size();
  if (slot.subRow == edges_.nextRow || count > Checkpoints::kMostEdges) return;
  for (uint32_t i = 0; i < count; ++i) {
    EdgeRecord* edge = active_[i];
    slot.edges[i] = edge;
    slot.left[i] = edge->left;
    slot.right[i] = edge->right;
    slot.pending[i] = edge->pending;
  }
  slot.count = count;
  slot.subRow = edges_.nextRow;
}

void ScanConverter::ResumeAbove(int32_t subRow) {
  if (checkpoints_ == nullptr) {
    // The band's first rewind: kept sub-rows from here on.
    checkpoints_ = runtime::NewInArena<Checkpoints>(bandArena_);
    const auto rows = static_cast<int64_t>(edges_.buckets.size());
    checkpoints_->stride = static_cast<int32_t>(
        std::max<int64_t>(int64_t{1} << shift_, (rows + Checkpoints::kSlots) / (Checkpoints::kSlots + 1)));
    return;
  }
  const int64_t offset = int64_t{subRow} - edges_.firstRow;
  if (offset <= 0) return;
  for (int64_t k = std::min<int64_t>(offset / checkpoints_->stride, Checkpoints::kSlots - 1); k > 0; --k) {
    const Checkpoints::Slot& slot = checkpoints_->slots[k];
    if (slot.subRow == INT32_MIN || slot.subRow > subRow) continue;
    // Rewind gave every edge its first state; those the list held take
    // the state stepping had left them in.
    active_.Clear();
    for (uint32_t i = 0; i < slot.count; ++i) {
      EdgeRecord* edge = slot.edges[i];
      edge->left = slot.left[i];
      edge->right = slot.right[i];
      edge->pending = slot.pending[i];
      if (active_.Size() == active_.Capacity()) MoveListsToBandArena();
      active_.PushBack(edge);
    }
    edges_.nextRow = slot.subRow;
    return;
  }
}

void ScanConverter::BeginRow(int32_t y) {
  if (!columns_.empty()) {
    row_ = y;
    for (ScanConverter* column : columns_) column->BeginRow(y);
    return;
  }
  if (!target_.IsEmpty() && (y < band_.y0 || y >= band_.y1) && y >= target_.y0 && y < target_.y1) {
    LoadBand(y, bandArena_);
  } else if (y != preparedRow_ && edges_.nextRow != runtime::kFixedMax && edges_.nextRow > edges_.firstRow &&
             int64_t{y - band_.y0} << shift_ < edges_.nextRow) {
    // The edges have moved past this row: a second paint through the node.
    // Edges that have not moved yet (a first row above the shape's first
    // sub-row) need no second filing.
    Rewind();
    if (!glyphRule_ && !rectangle_) ResumeAbove(int32_t{y - band_.y0} << shift_);
  }
  row_ = y;
  prepared_ = y == preparedRow_;
  if (prepared_) ResetCursors();
  inRange_ = !shape_.IsEmpty() && shape_.y0 <= y && y < shape_.y1;
  kind_ = RunKind::kEmpty;
  runEnd_ = inRange_ ? INT32_MIN : INT32_MAX;
}

void ScanConverter::ResetCursors() { runCursor_ = 0; }

void ScanConverter::PrepareRow() {
  if (!cellsClean_) {
    // A row left half-accumulated (its paint stopped on a trap).
    std::memset(cells_, 0, sizeof(int32_t) * (static_cast<size_t>(cellCount_) + 2));
    std::memset(touched_, 0, sizeof(uint64_t) * ((static_cast<size_t>(cellCount_) + 2 + 63) / 64));
  }
  cellsClean_ = false;
  const int32_t base = (row_ - band_.y0) << shift_;
  if (rectangle_) {
    PrepareRectangleRow(base);
  } else if (glyphRule_) {
    for (int k = 0; k < samples_; ++k) {
      while (edges_.nextRow <= base + k) AdvanceGlyphEdges(edges_.nextRow);
      if (spans_->Capacity() < 2 * active_.Size() + 2) MoveListsToBandArena();
      BuildGlyphSpans(*spans_, base + k);
      AccumulateSpans(*spans_);
    }
  } else if (shift_ == 2) {
    PrepareSpanRow<2>(base);
  } else {
    PrepareSpanRow<4>(base);
  }
  SweepCells();
  if (coverageScale_ != 256) ScaleRow();
  cellsClean_ = true;
  prepared_ = true;
  preparedRow_ = row_;
  ResetCursors();
}

namespace {

// The cells as a span boundary sees them, read once per row: stores
// into the cells could otherwise alias the converter's members and make
// every boundary load them again. The sub-sampling is a constant of the
// type, so that a boundary's cell and share are plain shifts and masks.
template <int kShift, bool kOneWord>
struct CellBoundaries {
  static constexpr int32_t kSamples = 1 << kShift;
  int32_t* cells;
  uint64_t* touched;
  int32_t first, last;

  // Boundaries outside the cells are moved to their sides: a span's share
  // of a pixel within is unchanged by that. With kOneWord all cells are
  // marked in `word` instead of `touched`.
  void Add(int32_t x, int32_t sign, uint64_t& word) const {
    const int32_t u = std::clamp(x, first, last) - first;
    const int32_t i = u >> kShift;
    const int32_t f = u & (kSamples - 1);
    cells[i] += sign * (kSamples - f);
    cells[i + 1] += sign * f;
    // Cells i and i + 1 are touched; the second may open the next word.
    if constexpr (kOneWord) {
      word |= uint64_t{3} << i;
    } else {
      touched[i >> 6] |= uint64_t{3} << (i & 63);
      if ((i & 63) == 63) touched[(i >> 6) + 1] |= 1;
    }
  }
};

// Adds a sub-row's spans under the fill rule to the cells: the active
// edges [edge, last) in order, the cells' layout, the right bound of the
// spans in sub-pixels, and the winding's mask (-1 for non-zero, 1 for
// even-odd).
template <int kShift, bool kOneWord>
[[gnu::always_inline]] inline void AddSubRowSpans(const EdgeRecord* const* edge, const EdgeRecord* const* last,
                                                  const CellBoundaries<kShift, kOneWord>& boundaries,
                                                  int32_t rightBound, int32_t windingMask, uint64_t& touched) {
  // Spans are half-open [start, end): a span starts at the sub-pixel that
  // holds its left edge and ends at the ceiling of its right edge, so an
  // edge exactly on a sub-pixel boundary adds nothing beyond it. A span
  // never ends before start + 1: thin features keep one sub-pixel. A closed
  // span goes to the cells once the next one is known not to start within
  // it (which reopens it).
  int32_t winding = 0;
  bool open = false;
  bool closed = false;
  int32_t start = 0;
  int64_t end = INT64_MIN / 2;
  for (; edge != last; ++edge) {
    // The direction byte read as a signed byte is the edge's winding (-1,
    // 0 or 1); even-odd keeps only the parity of the sum.
    winding = (winding + static_cast<int8_t>((*edge)->direction)) & windingMask;
    const int32_t xl = (*edge)->left >> 16;
    const int32_t xe = CeilSub((*edge)->right);
    if (open) {
      end = std::max<int64_t>(end, xe);
      if (winding == 0) {
        end = std::max<int64_t>(end, int64_t{start} + 1);
        closed = true;
        open = false;
      }
    } else {
      if (xl > end) {
        if (closed) boundaries.Add(static_cast<int32_t>(end), -1, touched);
        boundaries.Add(xl, 1, touched);
        start = xl;
      }
      closed = false;
      end = std::max<int64_t>(end, xe);
      if (winding != 0) {
        open = true;
      } else {
        end = std::max<int64_t>(end, int64_t{start} + 1);
        closed = true;
      }
    }
    if (end > rightBound) break;
  }
  // A span left open runs past the right bound.
  if (open || closed) boundaries.Add(open ? kListEnd : static_cast<int32_t>(end), -1, touched);
}

}  // namespace

template <int kShift>
void ScanConverter::PrepareSpanRow(int32_t base) {
  // One loop over the row's sub-rows with the span building inlined in it:
  // small shapes have few edges per sub-row, and calls would cost more than
  // the edges. The cells of a shape up to 62 pixels wide are marked in one
  // word, kept in a register for the row rather than read and written back
  // at every span boundary.
  const int32_t rightBound = rightBound_;
  const int32_t windingMask = evenOdd_ ? 1 : -1;
  // Each sub-row's advance and span building charge the active edges. With
  // threading off nothing yields and the budget only goes down to its
  // floor: the row's charges are summed and taken once, which leaves the
  // budget where the charges one by one would.
  // (No single charge saturates at INT32_MAX here: the active list never
  // holds more edges than were loaded.)
  const bool batch = !context_->threadingEnabled && edges_.edgeCount <= INT32_MAX / kEdgeWork;
  uint64_t visits = 0;
  auto charge = [&] {
    if (batch) {
      visits += active_.Size();
    } else {
      Charge(context_, active_.Size());
    }
  };
  auto subRows = [&](const auto& boundaries, uint64_t& touched) {
    for (int k = 0; k < (1 << kShift); ++k) {
      while (edges_.nextRow <= base + k) {
        charge();
        AdvanceSpanEdges(edges_.nextRow);
        if (checkpoints_ != nullptr) KeepCheckpoint();
      }
      charge();
      AddSubRowSpans(active_.begin(), active_.end(), boundaries, rightBound, windingMask, touched);
    }
  };
  uint64_t touched = 0;
  if (static_cast<size_t>(cellCount_) + 2 <= 64) {
    subRows(CellBoundaries<kShift, true>{cells_, touched_, cellFirst_, cellLast_}, touched);
    touched_[0] |= touched;
  } else {
    subRows(CellBoundaries<kShift, false>{cells_, touched_, cellFirst_, cellLast_}, touched);
  }
  if (visits != 0) {
    int32_t& budget = context_->workBudget;
    const int64_t units = static_cast<int64_t>(visits) * kEdgeWork;
    budget = static_cast<int32_t>(std::max<int64_t>(int64_t{budget} - units, INT32_MIN));
  }
}

void ScanConverter::AddBoundary(int32_t x, int32_t sign) {
  uint64_t unused = 0;
  if (shift_ == 2) {
    CellBoundaries<2, false>{cells_, touched_, cellFirst_, cellLast_}.Add(x, sign, unused);
  } else {
    CellBoundaries<4, false>{cells_, touched_, cellFirst_, cellLast_}.Add(x, sign, unused);
  }
}

void ScanConverter::AccumulateSpans(const runtime::ArenaVector<int32_t>& spans) {
  // The list alternates starts and ends and closes with kListEnd, which
  // ends a span left open past the right bound.
  const uint32_t size = spans.Size();
  const int32_t* list = spans.begin();
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    AddBoundary(list[i], 1);
    AddBoundary(list[i + 1], -1);
  }
}

void ScanConverter::SweepCells() {
  const int32_t full = 1 << (2 * shift_);
  const int byteShift = shift_ == 2 ? 4 : 0;
  uint8_t* bytes = coverage_ + (shape_.x0 - coverageX0_);
  const int32_t count = cellCount_;
  // The tables in locals: the coverage bytes written below could alias the
  // converter's members and make every pixel load them again.
  int32_t* const cells = cells_;
  uint64_t* const touched = touched_;
  int32_t* const runStarts = runStarts_;
  RunKind* const runKinds = runKinds_;
  int32_t coverage = 0;
  int32_t from = 0;
  RunKind last = RunKind::kEmpty;
  uint32_t runs = 1;
  auto kindOf = [full](int32_t value) {
    return value == 0 ? RunKind::kEmpty : (value == full ? RunKind::kFull : RunKind::kPartial);
  };
  // A run of `kind` starts at cell `at`, unless the run before is of its kind.
  auto startRun = [&](int32_t at, RunKind kind) {
    if (kind == last) return;
    runStarts[runs] = at;
    runKinds[runs] = kind;
    ++runs;
    last = kind;
  };
  // [from, to) holds `coverage`.
  auto interval = [&](int32_t to) {
    to = std::min(to, count);
    if (to <= from) return;
    const RunKind kind = kindOf(coverage);
    if (kind == RunKind::kPartial) {
      const auto byte = static_cast<uint8_t>(coverage << byteShift);
      const int32_t n = to - from;
      if (n <= 16) {
        // The partial runs at a shape's edges are a few pixels long: two
        // overlapping stores cost less than a call.
        const uint64_t eight = uint64_t{byte} * 0x0101010101010101ull;
        uint8_t* at = bytes + from;
        if (n >= 8) {
          std::memcpy(at, &eight, 8);
          std::memcpy(at + n - 8, &eight, 8);
        } else if (n >= 4) {
          const auto four = static_cast<uint32_t>(eight);
          std::memcpy(at, &four, 4);
          std::memcpy(at + n - 4, &four, 4);
        } else {
          for (int32_t i = 0; i < n; ++i) at[i] = byte;
        }
      } else {
        std::memset(bytes + from, byte, static_cast<size_t>(n));
      }
    }
    startRun(from, kind);
  };
  const size_t words = (static_cast<size_t>(count) + 2 + 63) / 64;
  if (words == 1 && 4 * BitCount(touched[0]) >= count) {
    // A narrow row whose cells are mostly touched (a glyph's): one pass
    // over its pixels costs less than an interval per touched cell, and
    // gives the same runs and partial bytes.
    // A cell that adds nothing leaves the coverage, and so the run, as
    // they were.
    touched[0] = 0;
    RunKind kind = RunKind::kEmpty;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t add = cells[i];
      cells[i] = 0;
      if (add != 0) {
        coverage += add;
        kind = kindOf(coverage);
        startRun(i, kind);
      }
      if (kind == RunKind::kPartial) bytes[i] = static_cast<uint8_t>(coverage << byteShift);
    }
    cells[count] = 0;
    cells[count + 1] = 0;
    runStarts[runs] = count;
    runCount_ = runs;
    return;
  }
  for (size_t w = 0; w < words; ++w) {
    uint64_t bits = touched[w];
    if (bits == 0) continue;
    touched[w] = 0;
    do {
      const int32_t i = static_cast<int32_t>(w * 64) + std::countr_zero(bits);
      bits &= bits - 1;
      interval(i);
      from = i;
      coverage += cells[i];
      cells[i] = 0;
    } while (bits != 0);
  }
  interval(count);
  runStarts[runs] = count;
  runCount_ = runs;
}

void ScanConverter::ScaleCoverage(uint32_t scale) {
  coverageScale_ = std::clamp<uint32_t>(scale, 1, 256);
  for (ScanConverter* column : columns_) column->ScaleCoverage(scale);
}

void ScanConverter::ScaleRow() {
  uint8_t* bytes = coverage_ + (shape_.x0 - coverageX0_);
  const uint32_t scale = coverageScale_;
  const auto fullByte = static_cast<uint8_t>(std::min<uint32_t>(scale, 255));
  // Scaled, a full run is partial like its neighbours: runs of one kind that
  // now touch are merged, as the sweep would have made them.
  uint32_t kept = 0;
  for (uint32_t k = 0; k < runCount_; ++k) {
    const int32_t from = runStarts_[k], to = runStarts_[k + 1];
    RunKind kind = runKinds_[k];
    if (kind == RunKind::kFull) {
      std::memset(bytes + from, fullByte, static_cast<size_t>(to - from));
      kind = RunKind::kPartial;
    } else if (kind == RunKind::kPartial) {
      for (int32_t i = from; i < to; ++i) bytes[i] = static_cast<uint8_t>((bytes[i] * scale) >> 8);
    }
    if (kept != 0 && runKinds_[kept - 1] == kind) continue;
    runStarts_[kept] = from;
    runKinds_[kept] = kind;
    ++kept;
  }
  runStarts_[kept] = runStarts_[runCount_];
  runCount_ = kept;
}

inline bool ScanConverter::SortsBefore(const EdgeRecord* a, const EdgeRecord* b, bool glyphRule) {
  if (a->left != b->left) return a->left < b->left;
  if (!glyphRule) return false;
  if (a->right != b->right) return a->right < b->right;
  return a->startsInRow == 0 && b->startsInRow != 0;
}

void ScanConverter::AdvanceGlyphEdges(int32_t s) {
  const Fixed y = static_cast<Fixed>(int64_t{s} << 16);
  Charge(context_, active_.Size());
  // The list is kept sorted as it is advanced: each kept edge goes into
  // the sorted prefix before it, as an insertion sort of the list after
  // the advance would put it, without a second pass.
  EdgeRecord** list = active_.begin();
  const uint32_t size = active_.Size();
  uint32_t kept = 0;
  for (uint32_t i = 0; i < size; ++i) {
    EdgeRecord* edge = StepEdge<true>(list[i], y);
    if (edge == nullptr) continue;
    uint32_t j = kept++;
    while (j > 0 && SortsBefore(edge, list[j - 1], true)) {
      list[j] = list[j - 1];
      --j;
    }
    list[j] = edge;
  }
  active_.EraseRange(kept, size);
  const int64_t index = int64_t{s} - edges_.firstRow;
  if (index >= 0 && index < static_cast<int64_t>(edges_.buckets.size()) &&
      edges_.buckets[static_cast<size_t>(index)] != nullptr) {
    for (EdgeRecord* edge = edges_.buckets[static_cast<size_t>(index)]; edge != nullptr; edge = edge->next) {
      if ((edge->y0 >> 16) == s) edge->startsInRow = 1;
      if (active_.Size() == active_.Capacity()) MoveListsToBandArena();
      active_.PushBack(edge);
    }
    SortActive(kept);
  }
  edges_.nextRow = s + 1;
}

// One active edge moved to the sub-row at y: an edge that ends above the
// sub-row gives way to the first of its chain that reaches it, and one that
// ends inside it to its successors, each of which takes over what the one
// before it covered there. Returns what stands for the chain in the
// sub-row, null when the chain has left.
template <bool kGlyphRule>
EdgeRecord* ScanConverter::StepEdge(EdgeRecord* edge, Fixed y) {
  const int64_t top = y;
  const int64_t bottom = top + kFixedOne;
  if (edge->y1 <= y || IsFlatEdge(edge)) edge = FirstEdgeReaching(edge, y);
  if (edge == nullptr) return nullptr;
  if constexpr (kGlyphRule) edge->startsInRow = 0;
  if (edge->y1 < top && edge->chain == nullptr) return nullptr;
  edge->ScanlineSpan(y);
  while (edge->y1 < bottom && edge->chain != nullptr) {
    EdgeRecord* next = edge->chain;
    next->ScanlineSpan(y);
    SubRowEdges::Absorb(next, edge);
    edge = next;
  }
  return edge;
}

void ScanConverter::AdvanceSpanEdges(int32_t s) {
  // AdvanceGlyphEdges for the fill rules, which order by left end alone,
  // as a shorter loop (charged by the caller): an edge going on past the sub-row only takes its
  // extent (the rest is StepEdge's work), and an edge that keeps its place
  // after the sorted prefix costs no look-up.
  const Fixed y = static_cast<Fixed>(int64_t{s} << 16);
  const int64_t bottom = int64_t{y} + kFixedOne;
  EdgeRecord** list = active_.begin();
  const uint32_t size = active_.Size();
  uint32_t kept = 0;
  Fixed lastLeft = runtime::kFixedLowest;
  for (uint32_t i = 0; i < size; ++i) {
    EdgeRecord* edge = list[i];
    if (edge->y1 >= bottom && !IsFlatEdge(edge)) {
      edge->ScanlineSpan(y);
    } else {
      edge = StepEdge<false>(edge, y);
      if (edge == nullptr) continue;
    }
    const Fixed left = edge->left;
    if (left >= lastLeft) {
      list[kept++] = edge;
      lastLeft = left;
      continue;
    }
    uint32_t j = kept++;
    while (j > 0 && left < list[j - 1]->left) {
      list[j] = list[j - 1];
      --j;
    }
    list[j] = edge;
  }
  if (kept != size) active_.EraseRange(kept, size);
  // One unsigned comparison tells a sub-row of the table from one outside.
  const uint64_t index = static_cast<uint64_t>(int64_t{s} - edges_.firstRow);
  EdgeRecord* const entering = index < edges_.buckets.size() ? edges_.buckets[index] : nullptr;
  if (entering != nullptr) AddEnteringEdges(entering, kept);
  edges_.nextRow = s + 1;
}

void ScanConverter::AddEnteringEdges(EdgeRecord* entering, uint32_t sorted) {
  for (EdgeRecord* edge = entering; edge != nullptr; edge = edge->next) {
    if (active_.Size() == active_.Capacity()) MoveListsToBandArena();
    active_.PushBack(edge);
  }
  SortActive(sorted);
}

void ScanConverter::SortActive(uint32_t sorted) {
  // The list stays nearly sorted from one sub-row to the next: insertion sort.
  EdgeRecord** edges = active_.begin();
  const uint32_t count = active_.Size();
  for (uint32_t i = std::max<uint32_t>(sorted, 1); i < count; ++i) {
    EdgeRecord* edge = edges[i];
    uint32_t j = i;
    while (j > 0 && SortsBefore(edge, edges[j - 1], glyphRule_)) {
      edges[j] = edges[j - 1];
      --j;
    }
    edges[j] = edge;
  }
}

void ScanConverter::BuildGlyphSpans(runtime::ArenaVector<int32_t>& spans, int32_t subRow) {
  spans.Clear();
  Charge(context_, active_.Size());
  const int64_t bottom = (int64_t{subRow} << 16) + kFixedOne;
  bool leftEdge = true;
  int32_t right = INT32_MIN;
  for (const EdgeRecord* edge : active_) {
    const bool flat = edge->direction == EdgeRecord::kFlat;
    const bool isLeft = leftEdge;
    // A flat edge does not cross the sub-row: it paints its extent without
    // changing inside and outside.
    if (!flat) leftEdge = !leftEdge;
    // Each edge is rounded to whole sub-pixels: a steep edge crossing the
    // sub-row keeps to the inside of the glyph, one that starts or ends in
    // it keeps its whole extent, and a narrow one covers one sub-pixel.
    const int32_t floorMin = edge->left >> 16;
    int32_t end = CeilSub(edge->right);
    int32_t start;
    if (end <= floorMin + 1) {
      start = floorMin;
      end = floorMin + 1;
    } else if (edge->startsInRow != 0 || (edge->chain == nullptr && edge->y1 < bottom)) {
      start = floorMin;
    } else if (isLeft && (edge->right & 0xffff) != 0) {
      end = edge->right >> 16;
      start = floorMin;
    } else {
      start = CeilSub(edge->left);
    }
    right = std::max(right, end);
    if (isLeft) {
      // A span that reaches the new start merges with it.
      if (!spans.IsEmpty() && (spans.Size() & 1) == 0 && spans[spans.Size() - 1] >= start) {
        spans.EraseRange(spans.Size() - 1, spans.Size());
      }
      if ((spans.Size() & 1) == 0) spans.PushBack(start);
      if (flat) spans.PushBack(right);
    } else if (!flat) {
      spans.PushBack(right);
      if (right >= rightBound_) break;
    }
  }
  if (!spans.IsEmpty()) spans.PushBack(kListEnd);
}

int32_t ScanConverter::CoverageRunOther(int32_t x, int32_t limit) {
  if (!columns_.empty()) {
    // Every column is bandRows_ wide but the last.
    const int64_t index = std::clamp<int64_t>((int64_t{x} - target_.x0) / bandRows_, 0,
                                              static_cast<int64_t>(columns_.size()) - 1);
    ScanConverter* column = columns_[static_cast<size_t>(index)];
    const int32_t end = column->CoverageRun(
        x, index + 1 < static_cast<int64_t>(columns_.size()) ? std::min(limit, column->target_.x1) : limit);
    kind_ = column->kind_;
    return end;
  }
  if (x < runEnd_) return std::min(limit, runEnd_);
  if (x < shape_.x0) {
    kind_ = RunKind::kEmpty;
    runEnd_ = shape_.x0;
    return std::min(limit, runEnd_);
  }
  if (x >= shape_.x1) {
    kind_ = RunKind::kEmpty;
    runEnd_ = INT32_MAX;
    return limit;
  }
  // Prepared, the row's run is found as the inline step finds it.
  if (!prepared_) PrepareRow();
  return CoverageRun(x, limit);
}

}  // namespace raster
