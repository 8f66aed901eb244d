#pragma once
// Keeps an object that is opened for a while (a device or a band being
// drawn into) and makes sure it is closed exactly once: by Close, or by
// the cleanup chain when an error passes the owner first.
#include <cstdint>

#include "runtime/errors/CleanupHolder.h"
#include "runtime/memory/LibraryContext.h"

namespace raster {

class Activatable {
 public:
  virtual ~Activatable() = default;
  virtual void CloseActive(uint32_t a, uint32_t b) = 0;

  bool active = false;
};

class ActivationOwner : public runtime::CleanupHolder<ActivationOwner> {
 public:
  ActivationOwner(runtime::LibraryContext* context, Activatable* attached) : attached_(attached) {
    Hold(context);
  }
  ~ActivationOwner() { Release(); }

  // Closes the attached object with (a, b) when it is active and marks it
  // inactive; then leaves the cleanup chain. Repeating it does nothing.
  void Close(uint32_t a, uint32_t b) {
    if (attached_ != nullptr && attached_->active) {
      attached_->active = false;  // first: a close that throws is not repeated
      attached_->CloseActive(a, b);
    }
    LeaveChain();
  }
  bool IsLinked() const { return IsHeld(); }

 private:
  friend class runtime::CleanupHolder<ActivationOwner>;
  void Release() { Close(0, 0); }

  Activatable* attached_;
};

}  // namespace raster
