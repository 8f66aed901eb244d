#include "raster/PipelineDriver.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <emmintrin.h>

#include "raster/BlendStage.h"
#include "raster/CoverageFillNode.h"
#include "raster/PathScanConverter.h"
#include "raster/VectorLevel.h"
#include "raster/WordFill.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/memory/CacheHint.h"

namespace raster {
namespace {

// Runs from this many pixels on are sent to a row output on their own.
constexpr int32_t kLongRun = 32;

static_assert(static_cast<uint32_t>(RunKind::kEmpty) == CoverageFillNode::kEmpty &&
              static_cast<uint32_t>(RunKind::kFull) == CoverageFillNode::kFull &&
              static_cast<uint32_t>(RunKind::kPartial) == CoverageFillNode::kPartial);

// Moves the collector row by row through the region and hands each row's
// inside intervals to `interval(y, x0, x1)`, then the row to `rowDone(y)`.
template <class Interval, class RowDone>
void EachRowInterval(RowCollector& collector, const PixelRegion& region, Interval interval, RowDone rowDone) {
  const IntRect& bounds = region.Bounds();
  collector.BeginRow(bounds.y0);
  for (int32_t y = bounds.y0; y < bounds.y1; ++y) {
    if (y != bounds.y0) collector.NextRow();
    const std::span<const int32_t> edges = region.RowEdges(y);
    for (size_t i = 0; i + 1 < edges.size(); i += 2) interval(y, edges[i], edges[i + 1]);
    rowDone(y);
  }
}

class NullWriter final : public SpanWriter {
 public:
  void WriteSpan(int32_t, int32_t) override {}
};

// Plane by plane, channel by channel; an absent source plane reads opaque.
class CopyPlanesWriter final : public SpanWriter {
 public:
  CopyPlanesWriter(const PixelTriple& target, const PixelTriple& source) {
    for (int k = 0; k < 3; ++k) {
      const PixelPlane* out = target.Plane(k);
      target_[k] = out != nullptr && !out->IsSharedConstant() ? out : nullptr;
      source_[k] = source.Plane(k) != nullptr ? source.Plane(k) : PixelPlane::Opaque();
    }
  }
  void WriteSpan(int32_t x0, int32_t x1) override {
    // A source that is one pixel for the whole span (a group's or a mask's
    // starting fill) is written once and its bytes repeated.
    if (x1 - x0 >= kRepeatMin) {
      uint8_t* first = nullptr;
      int32_t length = 0, stride = 0;
      if (RepeatsOnePixel(x0, first, length, stride)) {
        CopyPlanes(x0, x0 + 1);
        RepeatPixel(first, length, stride, x1 - x0);
        return;
      }
    }
    // A source laid out as the target, whose every pixel byte is written
    // (a group composited into a group of its kind), is one block of bytes.
    if (x1 - x0 >= 2) {
      uint8_t* to = nullptr;
      const uint8_t* from = nullptr;
      int32_t stride = 0;
      if (CopiesWholePixels(x0, to, from, stride)) {
        std::memmove(to, from, static_cast<size_t>(x1 - x0) * static_cast<size_t>(stride));
        return;
      }
    }
    CopyPlanes(x0, x1);
  }

 private:
  static constexpr int32_t kRepeatMin = 8;

  // Whether the written planes share one column step `stride` and the
  // bytes they write in pixel x0 are one unbroken run of `length` bytes
  // from `first`, each written by one channel only.
  bool WrittenRun(int32_t x0, uint8_t*& first, int32_t& length, int32_t& stride) const {
    // Addresses are compared as integers: the planes may be parts of one
    // buffer or of several.
    uintptr_t low = UINTPTR_MAX, high = 0;
    int32_t bytes = 0;
    first = nullptr;
    stride = 0;
    for (int k = 0; k < 3; ++k) {
      const SpanCursor d = CursorAt(target_[k], x0);
      if (d.count == 0) continue;
      if (d.columnStep <= 0 || (stride != 0 && d.columnStep != stride)) return false;
      stride = d.columnStep;
      for (int32_t c = 0; c < d.count; ++c) {
        const auto byte = reinterpret_cast<uintptr_t>(d.Channel(c));
        if (byte < low) {
          low = byte;
          first = d.Channel(c);
        }
        high = std::max(high, byte);
      }
      bytes += d.count;
    }
    if (first == nullptr || bytes > 64 || bytes > stride || high - low + 1 != static_cast<uintptr_t>(bytes)) {
      return false;
    }
    // The run must hold each written byte once: no plane writes over
    // another, and no byte of it belongs to a plane not written.
    uint64_t seen = 0;
    for (int k = 0; k < 3; ++k) {
      const SpanCursor d = CursorAt(target_[k], x0);
      for (int32_t c = 0; c < d.count; ++c) {
        const uint64_t bit = uint64_t{1} << (reinterpret_cast<uintptr_t>(d.Channel(c)) - low);
        if ((seen & bit) != 0) return false;
        seen |= bit;
      }
    }
    length = bytes;
    return true;
  }

  // Whether every written plane reads a source that does not change along
  // the row, and the bytes they write in one pixel are one unbroken run of
  // `length` bytes from `first`, the same for every pixel `stride` bytes on.
  bool RepeatsOnePixel(int32_t x0, uint8_t*& first, int32_t& length, int32_t& stride) const {
    if (!WrittenRun(x0, first, length, stride)) return false;
    for (int k = 0; k < 3; ++k) {
      if (CursorAt(target_[k], x0).count != 0 && CursorAt(source_[k], x0).columnStep != 0) return false;
    }
    return true;
  }

  // Whether the written bytes of each pixel are all its `stride` bytes,
  // and the source holds each channel at the same place in pixels of the
  // same size: the span is then the `stride` bytes of each pixel from
  // `from`, copied to `to`.
  bool CopiesWholePixels(int32_t x0, uint8_t*& to, const uint8_t*& from, int32_t& stride) const {
    int32_t bytes = 0;
    if (!WrittenRun(x0, to, bytes, stride) || bytes != stride) return false;
    const auto low = reinterpret_cast<uintptr_t>(to);
    const uint8_t* sourceFirst = nullptr;
    uintptr_t sourceLow = UINTPTR_MAX;
    for (int k = 0; k < 3; ++k) {
      const int32_t count = CursorAt(target_[k], x0).count;
      if (count == 0) continue;
      const SpanCursor s = CursorAt(source_[k], x0);
      if (s.columnStep != stride || s.count < count) return false;
      for (int32_t c = 0; c < count; ++c) {
        if (reinterpret_cast<uintptr_t>(s.Channel(c)) < sourceLow) {
          sourceLow = reinterpret_cast<uintptr_t>(s.Channel(c));
          sourceFirst = s.Channel(c);
        }
      }
    }
    for (int k = 0; k < 3; ++k) {
      const SpanCursor d = CursorAt(target_[k], x0);
      if (d.count == 0) continue;
      const SpanCursor s = CursorAt(source_[k], x0);
      for (int32_t c = 0; c < d.count; ++c) {
        if (reinterpret_cast<uintptr_t>(s.Channel(c)) - sourceLow != reinterpret_cast<uintptr_t>(d.Channel(c)) - low) {
          return false;
        }
      }
    }
    from = sourceFirst;
    return from != nullptr;
  }

  // Copies the first pixel's `length` bytes over the `n - 1` pixels after it.
  static void RepeatPixel(uint8_t* first, int32_t length, int32_t stride, int32_t n) {
    if (length == stride) {
      // The pixels touch: the filled part doubles with every copy.
      const size_t total = static_cast<size_t>(n) * static_cast<size_t>(stride);
      size_t filled = static_cast<size_t>(stride);
      while (filled < total) {
        const size_t step = std::min(filled, total - filled);
        std::memcpy(first + filled, first, step);
        filled += step;
      }
      return;
    }
    for (int32_t i = 1; i < n; ++i)
      std::memcpy(first + static_cast<ptrdiff_t>(i) * stride, first, static_cast<size_t>(length));
  }

  void CopyPlanes(int32_t x0, int32_t x1) {
    const int32_t n = x1 - x0;
    for (int k = 0; k < 3; ++k) {
      SpanCursor d = CursorAt(target_[k], x0);
      if (d.count == 0) continue;
      SpanCursor s = CursorAt(source_[k], x0);
      // The common layouts first: this writer ends most composites.
      if (d.count == 1) {
        uint8_t* out = d.Channel(0);
        const uint8_t* in = s.Channel(0);
        if (s.columnStep == 0 && d.columnStep == 1) {
          std::memset(out, *in, static_cast<size_t>(n));
        } else if (s.columnStep == 1 && d.columnStep == 1) {
          std::memcpy(out, in, static_cast<size_t>(n));
        } else if (s.columnStep == 0) {
          // One value (a group's starting shape or alpha) into every pixel:
          // read once, as a write may not change it.
          const uint8_t value = *in;
          for (int32_t i = 0; i < n; ++i) out[static_cast<ptrdiff_t>(i) * d.columnStep] = value;
        } else {
          for (int32_t i = 0; i < n; ++i) out[static_cast<ptrdiff_t>(i) * d.columnStep] = in[static_cast<ptrdiff_t>(i) * s.columnStep];
        }
        continue;
      }
      if (d.columnStep == 1 && (s.columnStep == 0 || s.columnStep == 1) && s.count >= d.count) {
        // Planes of one byte per pixel and channel (a pattern's cells drawn
        // over their area, cleared before they are): each channel's bytes
        // are one run.
        for (int32_t c = 0; c < d.count; ++c) {
          if (s.columnStep == 0) {
            std::memset(d.Channel(c), *s.Channel(c), static_cast<size_t>(n));
          } else {
            std::memmove(d.Channel(c), s.Channel(c), static_cast<size_t>(n));
          }
        }
        continue;
      }
      if (d.count == 3 && s.count >= 3) {
        uint8_t* out = d.Channel(0);
        const uint8_t* in = s.Channel(0);
        const ptrdiff_t dc = d.channelStep, sc = s.channelStep;
        for (int32_t i = 0; i < n; ++i, out += d.columnStep, in += s.columnStep) {
          out[0] = in[0];
          out[dc] = in[sc];
          out[2 * dc] = in[2 * sc];
        }
        continue;
      }
      if (d.count == 4 && s.count >= 4) {
        // CMYK groups, which start as the colour below them.
        uint8_t* out = d.Channel(0);
        const uint8_t* in = s.Channel(0);
        const ptrdiff_t dc = d.channelStep, sc = s.channelStep;
        for (int32_t i = 0; i < n; ++i, out += d.columnStep, in += s.columnStep) {
          const uint8_t c0 = in[0], c1 = in[sc], c2 = in[2 * sc], c3 = in[3 * sc];
          out[0] = c0;
          out[dc] = c1;
          out[2 * dc] = c2;
          out[3 * dc] = c3;
        }
        continue;
      }
      for (int32_t i = n; i > 0; --i, d.Next(), s.Next())
        for (int32_t c = 0; c < d.count; ++c) *d.Channel(c) = *s.Channel(c);
    }
  }

  const PixelPlane* target_[3];
  const PixelPlane* source_[3];
};

// One constant colour into 4-byte pixels, byte 3 the source's alpha:
// opaque fills, and the paper a page starts as. The alpha is one byte for
// the row, read once per span.
class FillConstBgrWriter final : public SpanWriter {
 public:
  FillConstBgrWriter(const PixelTriple& target, const PixelTriple& source)
      : target_(target.alpha), alpha_(source.alpha != nullptr ? source.alpha : PixelPlane::Opaque()) {
    const uint8_t* colour = CursorAt(source.colour, 0).pixel;
    pixel_[0] = colour[0];
    pixel_[1] = colour[1];
    pixel_[2] = colour[2];
  }
  // The colour plane holds one pixel for every row, the alpha one byte per
  // row.
  static bool Applies(const PixelTriple& source) {
    const PixelPlane* alpha = source.alpha;
    return source.colour != nullptr && source.colour->format.Is3x2Tag0() && source.colour->format.rowStep == 0 &&
           (alpha == nullptr || FormatIs(alpha->format, 1, 0, 0, 0));
  }
  void WriteSpan(int32_t x0, int32_t x1) override {
    pixel_[3] = *CursorAt(alpha_, x0).pixel;
    FillBytePixels32(CursorAt(target_, x0).pixel, pixel_, static_cast<size_t>(x1 - x0));
  }

 private:
  const PixelPlane* target_;
  const PixelPlane* alpha_;
  uint8_t pixel_[4];
};

// 4-byte pixels copied as they are.
class CopyBgraWriter final : public SpanWriter {
 public:
  CopyBgraWriter(const PixelTriple& target, const PixelTriple& source)
      : target_(target.alpha), source_(source.alpha) {}
  void WriteSpan(int32_t x0, int32_t x1) override {
    std::copy_n(CursorAt(source_, x0).pixel, size_t(x1 - x0) * 4, CursorAt(target_, x0).pixel);
  }

 private:
  const PixelPlane* target_;
  const PixelPlane* source_;
};

// Three colour bytes of any layout under an opaque alpha into 4-byte
// pixels, in one pass: an opaque image's row into the page.
class OpaqueColourBgraWriter final : public SpanWriter {
 public:
  OpaqueColourBgraWriter(const PixelTriple& target, const PixelTriple& source)
      : target_(target.alpha), source_(source.colour) {}
  static bool Applies(const PixelTriple& source) {
    return source.colour != nullptr && source.colour->format.Count() == 3 &&
           (source.alpha == nullptr || source.alpha->IsOpaqueConstant());
  }
  void WriteSpan(int32_t x0, int32_t x1) override {
    const SpanCursor s = CursorAt(source_, x0);
    const uint8_t* in = s.Channel(0);
    const ptrdiff_t step = s.channelStep, column = s.columnStep;
    uint8_t* out = CursorAt(target_, x0).pixel;
    int32_t i = x0;
    if (step == 1 && column == 3) {
      // Packed three-byte pixels (an image sampler's row): each read as a
      // word, turned and topped with the opaque alpha in one go. The last
      // pixel goes byte by byte, so no read passes the span.
      static_assert(std::endian::native == std::endian::little, "pixels read and written as words");
      for (; i + 1 < x1; ++i, in += 3, out += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, in, 4);
        pixel = (__builtin_bswap32(pixel) >> 8) | 0xff000000u;
        std::memcpy(out, &pixel, 4);
      }
    }
    for (; i < x1; ++i, in += column, out += 4) {
      out[0] = in[2 * step];
      out[1] = in[step];
      out[2] = in[0];
      out[3] = 255;
    }
  }

 private:
  const PixelPlane* target_;
  const PixelPlane* source_;
};

}  // namespace

SpanWriter* SpanWriter::Select(runtime::ArenaAllocator& arena, const PixelTriple& target,
                               const PixelTriple& source) {
  if (PixelTriple::SameBuffers(target, source)) return runtime::NewInArena<NullWriter>(arena);
  if (target.IsInterleavedBgraNoShape() && !target.alpha->IsSharedConstant()) {
    if (FillConstBgrWriter::Applies(source)) return runtime::NewInArena<FillConstBgrWriter>(arena, target, source);
    if (source.IsInterleavedBgra()) return runtime::NewInArena<CopyBgraWriter>(arena, target, source);
    if (OpaqueColourBgraWriter::Applies(source)) return runtime::NewInArena<OpaqueColourBgraWriter>(arena, target, source);
  }
  return runtime::NewInArena<CopyPlanesWriter>(arena, target, source);
}

PipelineWriter::PipelineWriter(runtime::ArenaAllocator& arena, const PixelTriple& target, PipelineNode* node,
                               RowCollector& collector)
    : target_(target),
      node_(node),
      writers_(arena, node->variantCount),
      fills_(arena, node->variantCount),
      inPlace_(arena, node->variantCount) {
  collector.AddPlanes(target_);
  if (node->collector == nullptr) {
    node->collector = &collector;
    node->CollectRowClients(collector);
  }
  // The variants that fill with one colour, as the fill writer takes them.
  const PixelTriple& planes = target_.Triple();
  const bool fillable = planes.IsInterleavedBgraNoShape() && !planes.alpha->IsSharedConstant();
  for (uint32_t v = 0; v < node->variantCount; ++v) {
    const PixelTriple& variant = node->variants[v];
    writers_.PushBack(SpanWriter::Select(arena, planes, variant));
    const bool inPlace = PixelTriple::SameBuffers(planes, variant);
    inPlace_.PushBack(inPlace ? 1 : 0);
    fills_.PushBack(fillable && !inPlace && FillConstBgrWriter::Applies(variant) ? CursorAt(variant.colour, 0).pixel
                                                                                   : nullptr);
  }
}

RowDriver* RowDriver::Create(runtime::ArenaAllocator& arena, PipelineNode* node, const PixelTriple& target,
                             DeviceRowOutput* output, PipelineNode* unchangedWhereZero) {
  return runtime::NewInArena<RowDriver>(arena, arena, node, target, target.IsInterleavedBgraNoShape(), output,
                                        unchangedWhereZero);
}

RowDriver::RowDriver(runtime::ArenaAllocator& arena, PipelineNode* node, const PixelTriple& target,
                     bool interleaved, DeviceRowOutput* output, PipelineNode* unchangedWhereZero)
    : node_(node),
      collector_(arena),
      writer_(arena, target, node, collector_),
      output_(interleaved ? output : nullptr),
      unchangedWhereZero_(unchangedWhereZero) {
  // A fill whose planes are this target's takes the one-pass loop.
  auto* fill = dynamic_cast<CoverageFillNode*>(node);
  if (fill != nullptr && interleaved && PixelTriple::SameBuffers(writer_.Target(), fill->Destination())) fill_ = fill;
}

void RowDriver::SendWritten(int32_t y, int32_t x0, int32_t x1) {
  if (x1 > x0) output_->RowWritten(y, x0, x1, CursorAt(writer_.Target().colour, x0).pixel);
}

namespace {

// n 4-byte pixels replaced, byte by byte, by what a translucent fill's
// table makes of them: the colour composited over them at the fill's alpha.
inline void OverPixelsByTable(uint8_t* out, const uint8_t* over, int32_t n) {
  for (int32_t i = 0; i < n; ++i, out += 4) {
    out[0] = over[out[0]];
    out[1] = over[256 + out[1]];
    out[2] = over[512 + out[2]];
    out[3] = over[768 + out[3]];
  }
}

// The same, four pixels at a time. Every byte of the table is
// k + Div255((255 - alpha) * b): the scaled colour (or, for the alpha byte,
// the alpha) plus what is left of the byte below, so the table's own first
// column gives k and its alpha byte the alpha. Div255's rounding is exact
// in 16-bit lanes as (t + 128) * 257 >> 16, the product being at most
// 255 * 255.
inline void OverPixelsWide(uint8_t* out, const uint8_t* over, int32_t n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i kept = _mm_set1_epi16(static_cast<int16_t>(255 - over[768]));
  const __m128i half = _mm_set1_epi16(128);
  const __m128i divide = _mm_set1_epi16(257);
  const __m128i added = _mm_setr_epi16(over[0], over[256], over[512], over[768], over[0], over[256], over[512], over[768]);
  auto composite = [&](__m128i bytes16) {
    const __m128i left = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(bytes16, kept), half), divide);
    return _mm_add_epi16(left, added);
  };
  int32_t i = 0;
  for (; i + 4 <= n; i += 4, out += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    const __m128i low = composite(_mm_unpacklo_epi8(pixels, zero));
    const __m128i high = composite(_mm_unpackhi_epi8(pixels, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
  }
  OverPixelsByTable(out, over, n - i);
}

inline void OverPixels(uint8_t* out, const uint8_t* over, int32_t n, bool wide) {
  if (wide) {
    OverPixelsWide(out, over, n);
  } else {
    OverPixelsByTable(out, over, n);
  }
}

// The same moved only part of the way, by one coverage byte per pixel: the
// pixel interpolated towards its composited value, as the general pipeline
// composites first and then interpolates by the coverage.
inline void LerpPixelsOver(uint8_t* out, const uint8_t* over, const uint8_t* mask, int32_t n) {
  for (int32_t i = 0; i < n; ++i, out += 4) {
    const int32_t m = mask[i];
    for (int32_t b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(Lerp255(out[b], over[256 * b + out[b]], m));
  }
}

}  // namespace

void RowDriver::RunFill(const PixelRegion& region) {
  PipelineNode* coverage = fill_->Coverage();
  // A scan converter's runs are read from it directly: its kinds are the
  // coverage's variants, empty, full and partial.
  ScanConverter* const converter = coverage->RunsOfConverter();
  const PixelPlane* mask = fill_->PartialMask();
  const PixelPlane* target = writer_.Target().alpha;
  const uint8_t* pixel = fill_->Pixel();
  const uint8_t* colour = fill_->Colour();
  const uint8_t* const over = fill_->Over();
  const bool wide = VectorLevelAllowed(VectorLevel::kSse);
  const uint32_t blueRed = ColourLanesBlueRed(colour), greenAlpha = ColourLanesGreenAlpha(colour);
  // A row's runs go to the output together, in batches of at most this many.
  constexpr uint32_t kBatch = 32;
  RowRun batch[kBatch];
  uint32_t batched = 0;
  // Pixels [x0, x1) of row y, from `pixels` (or, `filled`, all the colour).
  auto send = [&](int32_t y, int32_t x0, int32_t x1, const uint8_t* pixels, bool filled) {
    if (output_ == nullptr || x1 <= x0) return;
    if (batched == kBatch) {
      output_->RowRuns(y, batch, batched);
      batched = 0;
    }
    batch[batched++] = {x0, x1, filled ? colour : pixels, filled};
  };
  auto interval = [&](int32_t y, int32_t x, int32_t end) {
    // The runs the general loop would write, written the same way: empty
    // ones leave the target as it is, full ones take the colour, partial
    // ones move towards it by their coverage. Written pixels from `unsent`
    // on go to the output together; long full runs go as the colour and
    // empty runs not at all.
    // The target's pixels of the interval, 4 bytes each, from `first` on.
    const int32_t x0 = x;
    uint8_t* const first = CursorAt(target, x0).pixel;
    auto at = [&](int32_t p) { return first + static_cast<ptrdiff_t>(p - x0) * 4; };
    // The partial runs' coverage bytes, one per pixel, from `coverageFirst` on.
    const uint8_t* const coverageFirst = CursorAt(mask, x0).pixel;
    // The interval's pixels are asked for before the coverage of the row is
    // worked out, and the same pixels of the next row with them: a small
    // shape's rows are a stride apart, and each would otherwise wait for
    // memory.
    if (end > x0) {
      const auto bytes = static_cast<size_t>(end - x0) * 4;
      runtime::PrefetchForWrite(first, bytes);
      if (y + 1 < target->rect.y1) runtime::PrefetchForWrite(first + target->format.rowStep, bytes);
    }
    int32_t unsent = x;
    auto apply = [&](uint32_t variant, int32_t runEnd) __attribute__((always_inline)) {
      const int32_t n = runEnd - x;
      switch (variant) {
        case CoverageFillNode::kEmpty:
          if (unsent < x) send(y, unsent, x, at(unsent), false);
          unsent = runEnd;
          break;
        case CoverageFillNode::kFull:
          if (over != nullptr) {
            OverPixels(at(x), over, n, wide);
            break;
          }
          FillBytePixels32(at(x), pixel, static_cast<size_t>(n));
          if (n >= kLongRun) {
            if (unsent < x) send(y, unsent, x, at(unsent), false);
            send(y, x, runEnd, nullptr, true);
            unsent = runEnd;
          }
          break;
        case CoverageFillNode::kPartial: {
          uint8_t* out = at(x);
          if (over != nullptr)
            LerpPixelsOver(out, over, coverageFirst + (x - x0), n);
          else
            LerpPixelsToColour<false>(out, out, coverageFirst + (x - x0), n, blueRed, greenAlpha);
          break;
        }
      }
      x = runEnd;
    };
    // The runs of a prepared row from x on, as CoverageRun would hand them
    // out one by one: the shape's, then empty.
    auto applyRowRuns = [&](const ScanConverter::RowRunList& runs) __attribute__((always_inline)) {
      if (x >= runs.x0 && x < runs.x1) {
        uint32_t k = 0;
        while (runs.x0 + runs.starts[k + 1] <= x) ++k;
        for (; k < runs.count && x < end; ++k) {
          apply(static_cast<uint32_t>(runs.kinds[k]), std::min(end, runs.x0 + runs.starts[k + 1]));
        }
      }
      if (x < end && x >= runs.x1) apply(CoverageFillNode::kEmpty, end);
    };
    ScanConverter::RowRunList runs;
    if (converter != nullptr && x < end && converter->RowRuns(x, end, runs)) {
      // A converter's row within its shape's rows is read from its list
      // from the start, empty up to the shape.
      if (x < runs.x0) apply(CoverageFillNode::kEmpty, std::min(end, runs.x0));
      applyRowRuns(runs);
    }
    while (x < end) {
      int32_t reached;
      uint32_t variant;
      if (converter != nullptr) {
        reached = converter->CoverageRun(x, end);
        variant = static_cast<uint32_t>(converter->Kind());
      } else {
        reached = coverage->RunSpan(x, end);
        variant = coverage->currentVariant;
      }
      if (reached <= x) break;
      apply(variant, std::min(reached, end));
      // Once the converter has prepared the row, the rest of its runs are
      // read from its list.
      if (converter != nullptr && x < end && converter->PreparedRuns(runs)) applyRowRuns(runs);
    }
    if (unsent < x) send(y, unsent, x, at(unsent), false);
  };
  EachRowInterval(collector_, region, interval, [&](int32_t y) {
    if (batched != 0) output_->RowRuns(y, batch, batched);
    batched = 0;
  });
  PipelineNode::Release(node_, collector_);
}

void RowDriver::Run(const PixelRegion& region) {
  if (region.IsEmpty()) return;
  if (fill_ != nullptr && fill_->PartialMaskIsBytes()) {
    RunFill(region);
    return;
  }
  auto interval = [&](int32_t y, int32_t x, int32_t end) {
    // Written pixels from `unsent` on go to the output together, while
    // they are still in the cache; long runs of one colour go as that
    // colour, long runs left as they were not at all. Short ones cost
    // less to send with their neighbours than on their own.
    int32_t unsent = x;
    while (x < end) {
      const int32_t reached = node_->RunSpan(x, end);
      // A node that makes no progress ends the interval rather than hang.
      if (reached <= x) break;
      const int32_t runEnd = std::min(reached, end);
      writer_.Write(x, runEnd);
      // An empty mask run passes the target's own pixels through: it is
      // left out when long and, as that costs no extra send, whenever it
      // begins or ends what is still to be sent. A long run of one colour
      // is sent as that colour.
      const bool isLong = runEnd - x >= kLongRun;
      if (output_ != nullptr && (isLong || x == unsent || runEnd == end)) {
        const uint8_t* colour = isLong ? writer_.FillColour() : nullptr;
        const PixelPlane* mask = unchangedWhereZero_ != nullptr && writer_.InPlace()
                                     ? unchangedWhereZero_->variants[unchangedWhereZero_->currentVariant].shape
                                     : nullptr;
        if (colour != nullptr || (mask != nullptr && mask->IsZeroConstant())) {
          SendWritten(y, unsent, x);
          if (colour != nullptr) output_->RowFilled(y, x, runEnd, colour);
          unsent = runEnd;
        }
      }
      x = runEnd;
    }
    if (output_ != nullptr) SendWritten(y, unsent, x);
  };
  EachRowInterval(collector_, region, interval, [](int32_t) {});
  PipelineNode::Release(node_, collector_);
}

void PipelineDriver::PaintRegion(runtime::ArenaAllocator& arena, const PixelRegion& region,
                                 const PixelTriple& target, const PixelRegion* clip, PipelineNode* node,
                                 DeviceRowOutput* output, PipelineNode* unchangedWhereZero) {
  // What the paint sets up is rolled back with it; the nodes were made before.
  runtime::ArenaScope scope(arena);
  const PixelRegion* area = PaintArea(arena, region, target, clip);
  RowDriver::Create(arena, node, target, output, unchangedWhereZero)->Run(*area);
}

const PixelRegion* PipelineDriver::PaintArea(runtime::ArenaAllocator& arena, const PixelRegion& region,
                                             const PixelTriple& target, const PixelRegion* clip) {
  return PaintAreaWithin(arena, region, TargetLimit(target), clip);
}

IntRect PipelineDriver::TargetLimit(const PixelTriple& target) {
  // Nothing is written outside the target's own planes.
  IntRect limit = kUnboundedPixels;
  for (int k = 0; k < 3; ++k) {
    const PixelPlane* plane = target.Plane(k);
    if (plane != nullptr && !plane->IsSharedConstant()) limit = IntersectRects(limit, plane->rect);
  }
  return limit;
}

const PixelRegion* PipelineDriver::PaintAreaWithin(runtime::ArenaAllocator& arena, const PixelRegion& region,
                                                   const IntRect& limit, const PixelRegion* clip) {
  const PixelRegion* area = &region;
  // A rectangle within a rectangular clip (a page's small paints) is its
  // own intersection with it.
  const bool withinClip = clip == nullptr || (clip->IsRectangular() && !clip->IsEmpty() && region.IsRectangular() &&
                                              ContainsRect(clip->Bounds(), region.Bounds()));
  if (!withinClip) area = PixelRegion::Combine(arena, RegionCombine::kIntersection, *area, *clip);
  if (!ContainsRect(limit, area->Bounds()))
    area = PixelRegion::Combine(arena, RegionCombine::kIntersection, *area, *PixelRegion::FromRect(arena, limit));
  return area;
}

}  // namespace raster
