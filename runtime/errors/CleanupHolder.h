#pragma once
// The base of every object that must be released when an error unwinds past
// it. The holder owns its cleanup node, so neither the object's layout nor a
// cast tells the chain where the object starts.
//
//   class Lease : public CleanupHolder<Lease> {
//    public:
//     Lease(LibraryContext* context, Pool* pool) : pool_(pool) { Hold(context); }
//     ~Lease() { Release(); }
//    private:
//     friend class CleanupHolder<Lease>;
//     void Release() { if (pool_) pool_->GiveBack(); pool_ = nullptr; LeaveChain(); }
//     Pool* pool_;
//   };
//
// A throw that passes calls the holder's `Release`, and so does its
// destructor: one function for both ends. `Release` must be harmless when
// repeated (the destructor of a holder whose cleanup ran then does nothing).
// A holder whose throw-time work differs from its scope-end work defines
// `ReleaseOnUnwind` as well; the chain then calls that one instead.
#include "runtime/errors/CleanupNode.h"

namespace runtime {

template <class T>
class CleanupHolder : private CleanupNode {
 public:
  CleanupHolder(const CleanupHolder&) = delete;
  CleanupHolder& operator=(const CleanupHolder&) = delete;

 protected:
  CleanupHolder() = default;
  // Never leaves a node of a dead object on a chain, should the holder's own
  // destructor not have released it.
  ~CleanupHolder() { Unlink(); }

  // Links the holder at the head of the current thread's chain (a holder
  // linked already stays where it is).
  void Hold(LibraryContext* context) { Register(context, &ReleaseFromChain); }
  // Links the holder at the head of a private list (an arena scope's
  // destructors) instead of the thread's chain.
  void HoldIn(CleanupNode** head) { LinkInto(head, &ReleaseFromChain); }
  void LeaveChain() { Unlink(); }
  // Forgets the links of a node whose chain was dropped whole (a slot that
  // is about to be used afresh), without touching the chain it was on.
  void ForgetLinks() {
    next = nullptr;
    backLink = nullptr;
  }
  bool IsHeld() const { return IsLinked(); }

 private:
  static void ReleaseFromChain(CleanupNode* node) {
    // The node is this holder's base, so the conversion is checked by the
    // compiler rather than assumed from a layout.
    T* self = static_cast<T*>(static_cast<CleanupHolder*>(node));
    if constexpr (requires { self->ReleaseOnUnwind(); }) {
      self->ReleaseOnUnwind();
    } else {
      self->Release();
    }
    node->Unlink();
  }
};

}  // namespace runtime
