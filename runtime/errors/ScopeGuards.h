#pragma once
// Small registered guards for state that a scope changes and must put back
// however it ends. Each registers a cleanup node, so a throw that passes
// does the same work as the destructor (the cleanup runs first and unlinks;
// the destructor then finds nothing to do).
//
//   RestoreGuard<int32_t> depth(context, &parser->depth);
//   ++parser->depth;                       // back to its old value on exit
#include <cstdint>
#include <type_traits>

#include "runtime/errors/CleanupHolder.h"

namespace runtime {

// Saves a word (or byte, or pointer) and writes it back when the scope
// ends. With kNegate, writes back the saved value's logical negation (a
// flag that a scope must leave flipped however it ends).
template <class T, bool kNegate = false>
class RestoreGuard : public CleanupHolder<RestoreGuard<T, kNegate>> {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  RestoreGuard(LibraryContext* context, T* place) : place_(place), saved_(*place) {
    this->Hold(context);
  }
  ~RestoreGuard() { Release(); }

 private:
  friend class CleanupHolder<RestoreGuard>;
  void Release() {
    if (!this->IsHeld()) return;
    if constexpr (kNegate) {
      *place_ = static_cast<T>(!saved_);
    } else {
      *place_ = saved_;
    }
    this->LeaveChain();
  }

  T* place_;
  T saved_;
};

// The cleanup of a node that owns nothing: it only leaves the chain.
inline void UnlinkOnly(CleanupNode* node) { node->Unlink(); }

}  // namespace runtime
