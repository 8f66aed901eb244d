#include "runtime/errors/ErrorTrap.h"

#include <cstdio>

#include "platform/Process.h"

namespace runtime {
namespace {

[[noreturn]] void EndProcessUncaught(const ErrorRecord* record) {
  if (record != nullptr) {
    std::fprintf(stderr, "fatal: uncaught error %s %u\n",
                 record->domain != nullptr ? record->domain : "(null)", record->code);
  } else {
    std::fprintf(stderr, "fatal: error rethrown with none held\n");
  }
  platform::ExitProcess(-1);
}

}  // namespace

void ErrorTrap::ReleaseRecord(ErrorTrap*) {}

void ErrorTrap::CopyRecord(LibraryContext*, ErrorTrap* destination, const ErrorTrap* source) {
  // Copying a record registers nothing, so the chain head stays as it is.
  destination->held_ = source->held_;
}

ErrorTrap::ErrorTrap(LibraryContext* owner) : context_(owner) {
  ThreadState& state = CurrentThreadState();
  enclosing_ = state.currentTrap;
  savedHead_ = state.cleanupHead;
  state.currentTrap = this;
}

ErrorTrap::~ErrorTrap() noexcept(false) {
  if (closed_) return;
  // Left without Close: a handler returned early, or the scope is being
  // unwound by an error passing through to an outer trap.
  const bool holding = releaseHeld_ != nullptr && !inBody_;
  const bool unwinding = std::uncaught_exceptions() > uncaughtAtOpen_;
  if (holding && !unwinding) {
    const bool cancelled = holdsRecord_ != 0 && held_.IsRuntime(kCancelled);
    // An error the handler did not take goes on as Close would send it; a
    // cancellation goes on even when taken, or a killed job would run on
    // to its end inside Kill.
    if (handled_ == 0 || cancelled) RethrowToOuterFrame(this, true);
    releaseHeld_(this);
    releaseHeld_ = nullptr;
  }
  ThreadState& state = CurrentThreadState();
  if (state.currentTrap == this) state.currentTrap = enclosing_;
  closed_ = true;
}

void ErrorTrap::TakeForeignException(uint32_t code) {
  inBody_ = false;
  // The frames in between are unwound; nodes registered in the body that
  // their destructors did not unlink run now, as a throw would run them.
  RunCleanupsDownTo(savedHead_);
  ThreadState& state = CurrentThreadState();
  state.currentTrap = this;
  StoreError(ErrorRecord{kRuntimeDomain, code, 0});
}

void ErrorTrap::StoreError(const ErrorRecord& record) {
  releaseHeld_ = &ReleaseRecord;
  copyHeld_ = &CopyRecord;
  held_ = record;
  handled_ = 0;
  auxWord_ = 0;
  holdsRecord_ = 1;
}

void ErrorTrap::Close() {
  if (closed_) return;
  if (releaseHeld_ != nullptr && handled_ == 0) {
    RethrowToOuterFrame(this, true);
  }
  if (releaseHeld_ != nullptr) {
    releaseHeld_(this);
    releaseHeld_ = nullptr;
  }
  closed_ = true;
  ThreadState& state = CurrentThreadState();
  if (state.currentTrap == this) state.currentTrap = enclosing_;
}

void ErrorTrap::Rethrow() { RethrowToOuterFrame(this, false); }

void UnwindCleanupsAndJump(ErrorTrap* target) {
  RunCleanupsDownTo(target->savedHead_);
  throw ErrorTrap::Jump{target};
}

void RethrowToOuterFrame(ErrorTrap* current, bool releaseCurrent) {
  ErrorTrap* outer = current->enclosing_;
  while (outer != nullptr && outer->releaseHeld_ != nullptr) outer = outer->enclosing_;
  if (current->releaseHeld_ == nullptr) EndProcessUncaught(nullptr);
  if (outer == nullptr) EndProcessUncaught(current->holdsRecord_ ? &current->held_ : nullptr);

  outer->releaseHeld_ = current->releaseHeld_;
  outer->copyHeld_ = current->copyHeld_;
  current->copyHeld_(current->context_, outer, current);
  outer->holdsRecord_ = current->holdsRecord_;
  outer->auxWord_ = current->auxWord_;
  outer->handled_ = 0;

  if (releaseCurrent) {
    current->releaseHeld_(current);
    current->releaseHeld_ = nullptr;
    current->closed_ = true;
  } else {
    current->handled_ = 1;
    RunCleanupsDownTo(current->savedHead_);
    current->Close();
  }
  CurrentThreadState().currentTrap = outer;
  UnwindCleanupsAndJump(outer);
}

void ThrowError(LibraryContext*, const ErrorRecord& record) {
  ThreadState& state = CurrentThreadState();
  ErrorTrap* trap = state.currentTrap;
  if (trap == nullptr) EndProcessUncaught(&record);
  if (trap->handled_ == 0 && trap->inBody_) {
    trap->StoreError(record);
    UnwindCleanupsAndJump(trap);
  }
  // Raised by a handler: the new error replaces the held one and goes to
  // the next trap outward, since this trap no longer catches.
  if (trap->releaseHeld_ != nullptr) trap->releaseHeld_(trap);
  trap->releaseHeld_ = nullptr;
  trap->handled_ = 0;
  trap->StoreError(record);
  RethrowToOuterFrame(trap, false);
}

void ThrowRuntime(uint32_t code, uint8_t flag) {
  ThrowError(nullptr, ErrorRecord{kRuntimeDomain, code, flag});
}

}  // namespace runtime
