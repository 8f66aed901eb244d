#pragma once
// Stack records that set part of an object for the length of a scope and put
// the old value back when the scope ends or an error unwinds past it: the
// painter's matrix, five-word and two-word state.
#include <cstdint>

#include "runtime/geometry/InverseBounds.h"
#include "runtime/geometry/Matrix.h"
#include "runtime/errors/ScopeGuards.h"

namespace raster {

template <class T>
class ScopedRestore : public runtime::RestoreGuard<T> {
 public:
  // Saves *place, then writes `value` into it.
  ScopedRestore(runtime::LibraryContext* context, T* place, const T& value)
      : runtime::RestoreGuard<T>(context, place) {
    *place = value;
  }
};

struct FiveWords {
  int32_t words[5];
};
struct TwoWords {
  int32_t words[2];
};

using ScopedRestore24 = ScopedRestore<runtime::Matrix>;
using ScopedRestore20 = ScopedRestore<FiveWords>;
using ScopedRestore8 = ScopedRestore<TwoWords>;

// Saves a target's clip rectangle; putting it back (at scope end, when a
// throw passes, or by Restore) also brings the target's inverse bounds up
// to date.
class ScopedClipRestore : public runtime::CleanupHolder<ScopedClipRestore> {
 public:
  ScopedClipRestore(runtime::LibraryContext* context, runtime::InverseBounds* target)
      : target_(target), saved_(target->rect) {
    Hold(context);
  }
  ~ScopedClipRestore() { Release(); }

  void Restore() { Release(); }

 private:
  friend class runtime::CleanupHolder<ScopedClipRestore>;
  void Release() {
    if (!IsHeld()) return;
    target_->rect = saved_;
    target_->Recompute();
    LeaveChain();
  }

  runtime::InverseBounds* target_;
  runtime::Rect saved_;
};

}  // namespace raster
