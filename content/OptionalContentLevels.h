#pragma once
// The marked-content sequences a handler is inside, and whether one of them
// hides its content (its optional-content group is off). Painters and text
// collectors keep one each, so that what is not painted is not extracted,
// searched or reflowed either.
#include <cstdint>

namespace content {

class OptionalContentLevels {
 public:
  // A `BMC`/`BDC` opens a sequence.
  void Begin() {
    if (depth_ < UINT32_MAX) ++depth_;
  }
  // An `EMC` ends the innermost one; one without its opening is ignored.
  void End() {
    if (depth_ == 0) return;
    if (hiddenAt_ == depth_) hiddenAt_ = 0;
    --depth_;
  }
  // The sequence just opened belongs to optional content that is off:
  // everything up to its end is hidden.
  void HideInnermost() {
    if (hiddenAt_ == 0) hiddenAt_ = depth_;
  }
  bool Hidden() const { return hiddenAt_ != 0; }
  // The sequences open (0: none).
  uint32_t Depth() const { return depth_; }

  // A form's sequences end with the form, balanced or not: the levels as
  // they stood come back when the scope ends, by return or by error.
  class Scope {
   public:
    explicit Scope(OptionalContentLevels& levels)
        : levels_(levels), depth_(levels.depth_), hiddenAt_(levels.hiddenAt_) {}
    ~Scope() { levels_.depth_ = depth_, levels_.hiddenAt_ = hiddenAt_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    OptionalContentLevels& levels_;
    uint32_t depth_;
    uint32_t hiddenAt_;
  };

 private:
  uint32_t depth_ = 0;
  // The depth of the outermost sequence that is off; 0: everything shows.
  uint32_t hiddenAt_ = 0;
};

}  // namespace content
