// libFuzzer entry: stroking arbitrary paths (any 16.16 coordinates, curves,
// closes) with a style and matrix taken from the first bytes, and reading
// the coverage back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/PaintObject.h"
#include "raster/PathEdges.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"

namespace {

int32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The header fills bytes 0-31 (width, miter, cap, join, three dash words, dash count, offset,
  // scale, shift); 40 bytes leave room for one 8-byte point.
  if (size < 40) return 0;
  static runtime::LibraryContext context;
  runtime::ArenaAllocator arena(&context, 1 << 16, 4096);
  runtime::TryCatch(&context, [&] {
        runtime::StrokeStyle style(&context);
        style.width = Word(data);
        style.miterLimit = Word(data + 4);
        style.lineCap = data[8] % 4;
        style.lineJoin = data[9] % 4;
        const runtime::Fixed dashes[3] = {Word(data + 10), Word(data + 14), Word(data + 18)};
        // Between none and three of the dash words are used, as byte 22 modulo 4 chooses.
        style.SetDash({dashes, static_cast<size_t>(data[22] % 4)}, Word(data + 23));
        // A scale of 0x10000 (1.0) shifted by 4 gives 0x1000, one sixteenth.
        const runtime::Matrix matrix{Word(data + 27) >> (data[31] % 16), 0, 0,
                                     Word(data + 27) >> (data[31] % 16), 0, 0};
        raster::StoredPath path(arena);
        // At most 256 points, read in 8-byte steps while a whole point remains.
        for (size_t i = 32; i + 8 <= size && i < 32 + 8 * 256; i += 8) {
          const runtime::FixedPoint p{Word(data + i), Word(data + i + 4)};
          // The low three bits of x ^ y pick the step: 0 moves, 1 curves with swapped and halved
          // controls, 2 closes, and 3 to 7 draw lines.
          switch ((p.x ^ p.y) & 7) {
            case 0:
              path.MoveTo(p);
              break;
            case 1:
              path.CurveTo(p, {p.y, p.x}, {p.x / 2, p.y});
              break;
            case 2:
              path.Close();
              break;
            default:
              path.LineTo(p);
              break;
          }
        }
        raster::ScanConverter* coverage =
            raster::PaintObject::CreateStroke(&context, arena, {0, 0, 64, 64}, path.Points(), style, matrix);
        for (int32_t y = 0; y < 64; ++y) {
          coverage->BeginRow(y);
          // CoverageRun returns the next x, and the row is done once that reaches 64.
          for (int32_t x = 0; x < 64;) x = coverage->CoverageRun(x, 64);
        }
      }, runtime::TakeAnyError);
  return 0;
}
