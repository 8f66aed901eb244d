#pragma once
// A counted reference to a shared library object. The holder registers a
// cleanup node from the moment it exists, so that an error thrown past it
// counts the target down exactly once: the cleanup releases and empties the
// holder, and the destructor that C++ unwinding runs afterwards finds
// nothing left to release.
//
// Where the count lives and how the target dies at zero differ by target
// type; a policy says so:
//   static void CountUp(T*);
//   static bool CountDown(T*);            // true when the count reached 0
//   static uint32_t Count(const T*);
//   static void Destroy(LibraryContext*, T*);
#include <cstdint>
#include <type_traits>
#include <utility>

#include "runtime/errors/CleanupHolder.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/TransientBlocks.h"

namespace runtime {

// The usual case: a `refCount` member, and destruction through the type's
// destructor (virtual where the type has one) followed by a free through
// the context.
template <class T>
struct MemberCount {
  static void CountUp(T* target) { target->refCount.Up(); }
  static bool CountDown(T* target) { return target->refCount.Down(); }
  static uint32_t Count(const T* target) { return target->refCount.Value(); }
  static void Destroy(LibraryContext* context, T* target) { DestroyAndFree(context, target); }
};

template <class T, class Policy = MemberCount<T>>
class CountedRef : public CleanupHolder<CountedRef<T, Policy>> {
 public:
  CountedRef() { this->Hold(nullptr); }
  ~CountedRef() {
    Release();
    this->LeaveChain();
  }

  // Takes over a reference the caller already holds (for example the first
  // count of a new object); nothing is counted up.
  static CountedRef Adopt(LibraryContext* context, T* target) {
    CountedRef ref;
    ref.target_ = target;
    ref.context_ = context;
    return ref;
  }
  // A new reference: the target is counted up.
  static CountedRef Share(LibraryContext* context, T* target) {
    if (target != nullptr) Policy::CountUp(target);
    return Adopt(context, target);
  }

  CountedRef(const CountedRef& other)
      : target_(other.target_), context_(other.context_) {
    if (target_ != nullptr) Policy::CountUp(target_);
    this->Hold(context_);
  }
  CountedRef(CountedRef&& other) noexcept
      : target_(std::exchange(other.target_, nullptr)), context_(other.context_) {
    this->Hold(context_);
  }
  CountedRef& operator=(const CountedRef& other) {
    // Up before down: assigning a holder to itself (or to another holder of
    // the same target) never destroys the target.
    T* incoming = other.target_;
    if (incoming != nullptr) Policy::CountUp(incoming);
    T* outgoing = std::exchange(target_, incoming);
    LibraryContext* outgoingContext = std::exchange(context_, other.context_);
    DropReference(outgoingContext, outgoing);
    return *this;
  }
  CountedRef& operator=(CountedRef&& other) noexcept {
    if (this == &other) return *this;
    T* outgoing = std::exchange(target_, std::exchange(other.target_, nullptr));
    LibraryContext* outgoingContext = std::exchange(context_, other.context_);
    DropReference(outgoingContext, outgoing);
    return *this;
  }

  // Counts the target down (destroying it at zero) and empties the holder.
  void Release() { DropReference(context_, std::exchange(target_, nullptr)); }
  // Gives the reference up without counting down; the caller now owns it.
  T* Detach() { return std::exchange(target_, nullptr); }

  T* Get() const { return target_; }
  T* operator->() const { return target_; }
  T& operator*() const { return *target_; }
  explicit operator bool() const { return target_ != nullptr; }
  LibraryContext* Context() const { return context_; }

 private:
  static void DropReference(LibraryContext* context, T* target) {
    if (target != nullptr && Policy::CountDown(target)) Policy::Destroy(context, target);
  }
  T* target_ = nullptr;
  LibraryContext* context_ = nullptr;
};

}  // namespace runtime
