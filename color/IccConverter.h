#pragma once
// Converters from an ICC profile to another through an IccTransform: the
// 8-bit converter with its direct-mapped pixel cache, and the 16.16
// converter with its input ranges.
#include <cstdint>

#include "color/ColorConverter.h"
#include "color/ContextArray.h"
#include "color/IccProfile.h"
#include "color/IccTransform.h"

namespace color {

class MatrixStage;

class IccConverter8 final : public ColorConverter {
 public:
  // Rows of the pixel cache: 512 for three inputs, 2048 for four (more
  // once many colours have been converted, see kGrowAfterConversions),
  // else 256.
  static constexpr uint32_t kRowsForThreeInputs = 512;
  static constexpr uint32_t kRowsForFourInputs = 2048;
  static constexpr uint32_t kRows = 256;
  // The row of a four-input key. Its bits are mixed, not taken from the
  // low bits of each byte: a smooth CMYK gradient steps one component by
  // one at a time, and rows picked by low bits would hold only the few
  // colours that differ there, so each image row would evict what the row
  // above it left for the next. The mix keeps the key 0 in row 0 and only
  // there, as the empty rows need (see the constructor).
  static constexpr uint32_t kFourInputShift = 21;
  static constexpr uint32_t FourInputRow(uint32_t key, uint32_t shift = kFourInputShift) {
    return (key * 0x9E3779B1u) >> shift;
  }
  static_assert(kRowsForFourInputs == 1u << (32 - kFourInputShift));
  // A four-input converter whose grid has converted this many colours
  // (a large smooth shading or photograph: tens of thousands of colours,
  // each row's met again by the row below) grows its cache to
  // kGrownRowsForFourInputs rows, when the memory is there. Fewer rows
  // keep too few of a row's colours for the row below, and small drawings
  // would pay for the larger table's memory without using it.
  static constexpr uint32_t kGrowAfterConversions = 8192;
  static constexpr uint32_t kGrownFourInputShift = 18;
  static constexpr uint32_t kGrownRowsForFourInputs = 1u << (32 - kGrownFourInputShift);
  // Cache misses of a rectangle run through the chain in batches of this
  // many pixels.
  static constexpr uint32_t kBatch = 256;
  // Once the rectangles converted so far (this one included) hold this many
  // pixels, the leading curves are tabulated for every input byte.
  static constexpr int64_t kWholeLeadingPixels = 4096;
  // Once they hold this many, the trailing curves are tabulated (see
  // trailing_): a table whose channels share one curve (the common case)
  // costs about as much to build as running that many missed colours
  // through the curves, and a photograph drawn small misses most of its
  // pixels. Never for one input, whose 256 colours the pixel cache holds at
  // once. A large
  // image arrives a row at a time: counting across calls lets its rows
  // share the tables that one large rectangle would build. The trailing
  // table is the transform's, built once for all its converters.
  static constexpr int64_t kWholeTrailingPixels = 16384;

  // Takes the transform from `source` to `destination` (reused when the
  // source's last one fits, else built and kept there).
  IccConverter8(runtime::LibraryContext* context, IccProfile& source, IccProfile& destination, int32_t intent,
                int32_t cacheMode, bool linear);

  void ConvertRect(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1) override;
  void ConvertPixel(void* destination, int32_t destinationStep, const void* source, int32_t sourceStep) override;
  // Four inputs and three outputs: the transform builds its grid on the
  // first conversion of any size, so that shadings can ask for it before
  // their first pixel.
  void PrepareForPixels(int64_t count) override;
  void EncodePixel(void* destination, int32_t destinationStep, const void* source, int32_t sourceStep) override;
  void DecodePixel(void* destination, int32_t destinationStep, const void* source, int32_t sourceStep) override;

  IccTransform& Transform() const { return *transform_; }

 private:
  // Four inputs and three outputs: has the transform build its grid the
  // first time (once, whether or not the memory is there); true when the
  // grid is there to use.
  bool GridFor();
  void Convert(uint8_t* out, int32_t outStep, const uint8_t* in, int32_t inStep);
  template <uint32_t kInputs>
  void ConvertRows(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1);
  // The rectangle loop for a chain that is, after the leading curves, one
  // matrix and then the trailing curves, with both tables built: each miss
  // runs the matrix in place and reads its bytes from the trailing table.
  void ConvertRowsMatrix(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0, int32_t y0,
                         int32_t x1, int32_t y1);
  // The rectangle loop for four inputs and three outputs when the
  // transform has its grid: misses are interpolated from the grid.
  void ConvertRowsGrid(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0, int32_t y0, int32_t x1,
                       int32_t y1);
  // The grid loop's first pass over `count` pixels of a row: see
  // ConvertRowsGrid. Returns how many pixels missed the cache, their keys
  // and outputs in `missedKeys` and `missedOut`.
  template <bool kPacked>
  uint32_t ProbeGridCache(uint8_t* out, int32_t outStep, int32_t outPixel, const uint8_t* in, int32_t inStep,
                          int32_t inPixel, int32_t count, uint32_t* missedKeys, uint8_t** missedOut) const;
  // Grows the four-input cache to kGrownRowsForFourInputs rows, empty,
  // where the memory context allows; else leaves it as it is.
  void GrowFourInputCache();
  // Pixels of the two loops above that wait in the batch for the chain
  // (or its trailing curves), with the keys and rows they will claim.
  struct Pending {
    uint8_t* out[kBatch];
    uint32_t keys[kBatch];
    uint32_t rows[kBatch];
    uint32_t count = 0;
    // Adds a pixel; true when the batch is full.
    bool Add(uint8_t* pixel, uint32_t key, uint32_t row) {
      out[count] = pixel;
      keys[count] = key;
      rows[count] = row;
      return ++count == kBatch;
    }
  };
  // Claims the pending pixels' rows and writes the bytes of their batch
  // vectors (three outputs) to the rows and the pixels; empties `pending`.
  void StorePending(Pending& pending, int32_t outStep);
  // Takes the transform's table of the trailing curves (built on the first
  // call of any converter of the transform) when the chain ends in them.
  void TabulateTrailing();
  // Writes the bytes of `count` batch vectors that ran the chain up to the
  // trailing curves: from the table where every value lies in [0, 1.0],
  // through the curves themselves for the others, after the table's. Each
  // pixel's cache row takes its key with its bytes, so that a row two of
  // the batch share ends with the key and the bytes of one colour.
  void TrailingToBytes(uint32_t count, uint8_t* const* pending, int32_t componentStep, const uint32_t* keys,
                       const uint32_t* rows);
  // The value of input channel c for byte b after the chain's leading
  // one-channel curves, computed on first use.
  Fixed LeadingCurves(uint32_t c, uint32_t b);
  uint32_t inputs_;
  uint32_t outputs_;
  IccTransformRef transform_;
  // A row of the pixel cache: the input bytes of the colour it holds as
  // its key, and its output bytes. Side by side, a probe reads one cache
  // line, not one for the key and another for the bytes.
  struct CacheRow {
    uint32_t key;
    uint8_t bytes[kMaxColorChannels];
  };
  ContextArray<CacheRow> cache_;
  // Four inputs: the shift of FourInputRow for the cache's rows, and the
  // colours the grid has converted so far.
  uint32_t rowShift_ = kFourInputShift;
  uint64_t gridConversions_ = 0;
  ContextArray<Fixed> ranges_;
  // The chain's leading curves, tabulated per input byte, and where the
  // rest of the chain starts.
  const IccStage* rest_ = nullptr;
  ContextArray<Fixed> leading_;
  uint64_t leadingFilled_[kMaxColorChannels][4] = {};
  bool leadingComplete_ = false;
  // Pixels of the rectangles ConvertRect was given so far.
  int64_t rectPixels_ = 0;
  // The chain's trailing run of one-channel stages (output curves and the
  // clamp), where it has one, and, once a large rectangle asks for it, the
  // byte it gives for every 16.16 value in [0, 1.0], per output channel
  // (kTrailingEntries each): exact, as every such value is tabulated.
  const IccStage* tail_ = nullptr;
  // The matrix between the leading and the trailing curves, when that is
  // all the chain holds and it has three inputs and three outputs.
  const MatrixStage* matrix_ = nullptr;
  // The transform's trailing-curve table (see IccTransform::TrailingTable)
  // once this converter has asked for it; null before, or when the
  // transform has none to give.
  const uint8_t* trailing_ = nullptr;
  // The profile converted from, whose cache entry is charged the trailing
  // table when this converter builds it.
  streams::Ref<IccProfile> profile_;
  // kBatch vectors, then kBatch more for values the table does not cover.
  ContextArray<Fixed> batch_;
};

class IccConverterFixed final : public ColorConverter {
 public:
  IccConverterFixed(runtime::LibraryContext* context, IccProfile& source, IccProfile& destination, int32_t intent,
                    int32_t cacheMode, bool linear);

  void ConvertPixel(void* destination, int32_t destinationStep, const void* source, int32_t sourceStep) override;
  // ConvertPixel's results, the pixels of a row run through the chain a
  // few dozen at a time (see IccTransform::EvaluateMany).
  void ConvertRect(const ColorBuffer& destination, const ColorBuffer& source, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1) override;
  void EncodePixel(void* destination, int32_t destinationStep, const void* source, int32_t sourceStep) override;
  void DecodePixel(void* destination, int32_t destinationStep, const void* source, int32_t sourceStep) override;

  IccTransform& Transform() const { return *transform_; }

 private:
  // The chain's input vector of one pixel: each component on [0, 1.0].
  void Normalise(const Fixed* in, int32_t sourceStep, Fixed* v) const;

  uint32_t inputs_;
  uint32_t outputs_;
  IccTransformRef transform_;
  // (minimum, maximum) per input; empty when inputs are taken as [0, 1.0].
  ContextArray<Fixed> ranges_;
  // The values each input's [0, 1.0] stands for, when not its range (Lab).
  const Fixed* encoding_ = nullptr;
};

}  // namespace color
