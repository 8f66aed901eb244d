#include "color/TriangleMeshDecoders.h"

#include <algorithm>

#include "runtime/errors/ErrorTrap.h"

namespace color {

int FreeFormMesh::NextVertex(MeshVertex& vertex) {
  // A remainder shorter than one vertex (a trailing line end, say) ends the
  // mesh like the end of the data does.
  if (!input_.Holds(input_.FlagBits() + input_.PointBits() + input_.ColourBits())) return kEnd;
  const uint32_t flag = input_.ReadFlag();
  input_.ReadPoint(vertex.x, vertex.y);
  input_.ReadColour(vertex.values);
  input_.Align();
  input_.Charge();
  return static_cast<int>(flag & 0xFF);
}

LatticeMesh::LatticeMesh(MeshInput& input, runtime::ArenaAllocator& arena, int32_t verticesPerRow)
    : input_(input), perRow_(verticesPerRow) {
  // A row needs at least one byte per vertex, so no sane stream has more
  // vertices per row than this; the bound keeps the row arrays small.
  constexpr int32_t kMaxPerRow = 1 << 16;
  if (verticesPerRow < 2 || verticesPerRow > kMaxPerRow) runtime::ThrowRuntime(runtime::kMalformed);
  // The row arrays are far larger than the data of a vertex: the data must
  // hold both rows before they are allocated.
  if (!input.Holds(2 * static_cast<uint64_t>(verticesPerRow) * VertexBytes() * 8))
    runtime::ThrowRuntime(runtime::kMalformed);
  rowA_ = static_cast<MeshVertex*>(arena.Alloc(sizeof(MeshVertex) * static_cast<size_t>(verticesPerRow)));
  rowB_ = static_cast<MeshVertex*>(arena.Alloc(sizeof(MeshVertex) * static_cast<size_t>(verticesPerRow)));
  ReadRow(rowA_);
  ReadRow(rowB_);
}

void LatticeMesh::ReadRow(MeshVertex* row) {
  for (int32_t i = 0; i < perRow_; ++i) ReadVertex(row[i]);
}

void LatticeMesh::ReadVertex(MeshVertex& vertex) {
  vertex = MeshVertex{};
  input_.ReadVertex(vertex);
  input_.Charge();
}

uint64_t LatticeMesh::VertexBytes() const { return (input_.PointBits() + input_.ColourBits() + 7) / 8; }

int LatticeMesh::NextVertex(MeshVertex& vertex) {
  if (next_ == 2 * perRow_) {
    // A remainder shorter than a row ends the mesh; the rows before it
    // stay painted. Each vertex is checked as it comes, so that a long row
    // is never buffered whole.
    if (ended_) return kEnd;
    std::swap(rowA_, rowB_);
    for (int32_t i = 0; i < perRow_; ++i) {
      if (!input_.Holds(VertexBytes() * 8)) {
        ended_ = true;
        return kEnd;
      }
      ReadVertex(rowB_[i]);
    }
    next_ = 0;
  }
  const int32_t i = next_++;
  vertex = (i % 2 == 0 ? rowA_ : rowB_)[i / 2];
  return i == 0 ? 0 : 1;
}

VertexColourConverter::VertexColourConverter(const ShadingDict& dict, ColorSpace& target, int32_t intent)
    : dict_(dict), indexed_(dict.space->IsIndexed()) {
  converter_ = dict.space->MakeConverterFixed(target, intent, 0, false);
  if (!converter_) runtime::ThrowRuntime(runtime::kOutOfMemory);
}

void VertexColourConverter::Convert(Fixed* values) const {
  Fixed source[kMaxMeshValues];
  if (dict_.functions.IsPresent()) {
    dict_.functions.Evaluate(source, values);
  } else {
    std::copy(values, values + dict_.Components(), source);
  }
  if (indexed_) source[0] = static_cast<Fixed>((static_cast<int64_t>(source[0]) + 0x8000) & ~int64_t{0xFFFF});
  converter_->ConvertPixel(values, 1, source, 1);
}

}  // namespace color
