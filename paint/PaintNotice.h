#pragma once

#include <cstdint>

// What the painter leaves unpainted and tells its paint target about. Each
// kind travels to a host as a feature note: a flag, the kind and a variant.
namespace paint {

enum class PaintNotice : uint8_t {
  kImageNotPainted = 1,     // an image that uses an unsupported feature
  kUndrawableFont = 2,      // text in a font that cannot be drawn
  kPatternNotPainted = 3,   // a pattern that yields no paint
  kSoftMaskNotApplied = 4,  // a soft mask that could not be applied
  kTextInSubstitute = 5,    // text drawn in a substitute: the font's own program could not be read
};

// One more than the largest kind: the size of a table indexed by kind.
inline constexpr uint32_t kPaintNoticeKinds = 6;

// The feature note a notice stands for.
struct PaintNoticeNote {
  uint32_t flag;
  uint32_t kind;
  uint32_t variant;
};

constexpr PaintNoticeNote NoteOf(PaintNotice notice) {
  switch (notice) {
    case PaintNotice::kImageNotPainted:
      return {0, 1, 2};
    case PaintNotice::kUndrawableFont:
      return {0, 2, 1};
    case PaintNotice::kPatternNotPainted:
      return {0, 3, 3};
    case PaintNotice::kSoftMaskNotApplied:
      return {0, 4, 3};
    case PaintNotice::kTextInSubstitute:
      return {0, 2, 2};
  }
  return {0, 0, 0};
}

}  // namespace paint
