/*
 * Builds the planes that pipelines read: views of a pixel buffer's planes, the two shared constant
 * planes, arena-made masks and constants, and triples of shape, alpha and colour. OfBuffer turns
 * each present buffer view into a plane made in the arena, but hands back the shared opaque plane
 * itself wherever the buffer's storage is the buffers' opaque byte. That is what lets
 * IsOpaqueConstant, IsAbsentOrOpaque and the layout predicates test opacity by comparing base
 * pointers alone. CreateScratch builds a one-row buffer and then goes through OfBuffer.
 */
#include "raster/PixelTriple.h"

#include <algorithm>
#include <cstring>

namespace raster {
namespace {

// Read-only, so that a stray write through the zero plane faults instead of
// changing what every reader of the constant sees.
constexpr uint8_t kZeroCell = 0;

// Row and base both point at the single cell, and the rect spans the whole int32 range, so no
// coordinate falls outside the plane.
constexpr PixelPlane ConstantPlane(uint8_t* cell) {
  PixelPlane plane;
  plane.row = plane.base = cell;
  plane.rect = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  plane.format = {-1, 0, 0, 0, 0, 0, 0};
  return plane;
}

}  // namespace

PixelPlane PixelPlane::FromView(const runtime::PlaneView& view) {
  PixelPlane plane;
  // A default plane has null base and row, which CursorAt treats as absent.
  if (view.storage == nullptr) return plane;
  plane.base = plane.row = view.storage;
  plane.rect = view.rect;
  plane.format = view.format;
  return plane;
}

const PixelPlane* PixelPlane::Opaque() {
  // The buffers' own opaque constant, so that a buffer whose layout makes a
  // plane opaque is recognised as such.
  static const PixelPlane plane = ConstantPlane(runtime::PixelBuffer::OpaquePlane().storage);
  return &plane;
}

const PixelPlane* PixelPlane::Zero() {
  // The plane's storage pointer is writable in type only: nothing writes
  // a shared constant (IsSharedConstant), and the plane and its byte are
  // read-only memory.
  static constexpr PixelPlane plane = ConstantPlane(const_cast<uint8_t*>(&kZeroCell));
  return &plane;
}

PixelPlane* PixelPlane::MakeMask(runtime::ArenaAllocator& arena, const IntRect& area) {
  // The differences are taken in 64 bits because x1 - x0 can overflow int32 (for example INT32_MAX
  // - INT32_MIN). A reversed area is clamped to width 0.
  const int64_t width = std::max<int64_t>(int64_t{area.x1} - area.x0, 0);
  const int64_t height = std::max<int64_t>(int64_t{area.y1} - area.y0, 0);
  // There is at least one byte: an area of {0, 0, 0, 5} gives width 0 and so 1 byte, so storage
  // always points at real arena memory.
  const size_t bytes = static_cast<size_t>(std::max<int64_t>(width * height, 1));
  auto* storage = static_cast<uint8_t*>(arena.Alloc(bytes));
  std::memset(storage, 0, bytes);
  auto* mask = runtime::NewInArena<PixelPlane>(arena);
  mask->row = mask->base = storage;
  mask->rect = area;
  mask->format = runtime::PixelFormatDesc{1, 0, 0, 1, static_cast<int32_t>(width), 1, 0};
  return mask;
}

PixelPlane* PixelPlane::MakeConstant(runtime::ArenaAllocator& arena, uint8_t value) {
  // Its cell is its own arena byte, not a shared constant, so IsSharedConstant is false and
  // readers such as PlaneCopies copy and move it like any other plane.
  auto* cell = static_cast<uint8_t*>(arena.Alloc(1));
  *cell = value;
  auto* plane = static_cast<PixelPlane*>(arena.Alloc(sizeof(PixelPlane)));
  *plane = ConstantPlane(cell);
  return plane;
}

PixelTriple PixelTriple::OfBuffer(runtime::ArenaAllocator& arena, const runtime::PixelBuffer& buffer) {
  PixelTriple planes;
  const runtime::PlaneView* views[3] = {&buffer.shape, &buffer.alpha, &buffer.colour};
  const PixelPlane** slots[3] = {&planes.shape, &planes.alpha, &planes.colour};
  for (int k = 0; k < 3; ++k) {
    if (!views[k]->IsPresent()) continue;
    // Returning the static plane here, rather than a fresh view of the same byte, is what keeps
    // pointer tests like shape == Opaque() true for such buffers.
    if (views[k]->storage == PixelPlane::Opaque()->base) {
      *slots[k] = PixelPlane::Opaque();
      continue;
    }
    auto* plane = static_cast<PixelPlane*>(arena.Alloc(sizeof(PixelPlane)));
    *plane = PixelPlane::FromView(*views[k]);
    *slots[k] = plane;
  }
  return planes;
}

PixelTriple PixelTriple::CreateScratch(runtime::LibraryContext* context, runtime::ArenaAllocator& arena,
                                       const PixelLayout& layout, const IntRect& area) {
  PixelLayout oneRow = layout;
  oneRow.constantInY = true;
  // An empty or reversed column range still gets one column, so the scratch buffer is never zero
  // wide; x0 = x1 = 7 gives columns 7 to 8.
  const IntRect columns{area.x0, 0, area.x1 > area.x0 ? area.x1 : area.x0 + 1, 1};
  auto* buffer = runtime::NewInArena<runtime::PixelBuffer>(arena, context, &arena, columns, oneRow, true);
  return OfBuffer(arena, *buffer);
}

bool PixelTriple::SameBuffers(const PixelTriple& a, const PixelTriple& b) {
  // This check is one-sided: planes absent from a are skipped, and extra planes in b are not
  // looked at. Only base pointers are compared, not formats.
  for (int k = 0; k < 3; ++k) {
    const PixelPlane* p = a.Plane(k);
    if (p == nullptr) continue;
    const PixelPlane* q = b.Plane(k);
    if (q == nullptr || q->base != p->base) return false;
  }
  return true;
}

bool PixelTriple::IsInterleavedBgra() const {
  // The colour must be read from the very storage holding alpha, so both channels lie in one
  // 4-byte pixel.
  return alpha != nullptr && colour != nullptr && FormatIs(alpha->format, 1, 3, 0, 4) &&
         colour->format.Is3x2Tag4() && alpha->base == colour->base;
}
bool PixelTriple::IsZeroAlphaBgrx() const {
  return PixelPlane::IsAbsentOrZero(shape) && PixelPlane::IsAbsentOrZero(alpha) && colour != nullptr &&
         colour->format.Is3x2Tag4();
}
bool PixelTriple::IsZeroAlphaConstBgr() const {
  return PixelPlane::IsAbsentOrZero(shape) && PixelPlane::IsAbsentOrZero(alpha) && colour != nullptr &&
         colour->format.Is3x2Tag0();
}
bool PixelTriple::IsOpaqueConstBgr() const {
  return PixelPlane::IsAbsentOrOpaque(shape) && PixelPlane::IsAbsentOrOpaque(alpha) && colour != nullptr &&
         colour->format.Is3x2Tag0();
}
bool PixelTriple::IsOpaquePackedRgb() const {
  return PixelPlane::IsAbsentOrOpaque(shape) && PixelPlane::IsAbsentOrOpaque(alpha) && colour != nullptr &&
         colour->format.IsPackedRgb();
}

}  // namespace raster
