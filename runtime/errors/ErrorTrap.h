#pragma once
// Error traps: the library's one error idiom, in two verbs.
//
//   const bool finished = runtime::TryCatch(
//       context, [&] { DoWork(); },
//       [&](const runtime::ErrorRecord& error) {
//         return runtime::HandledIf(error.IsRuntime(runtime::kMalformed));
//       });
//   if (!finished) ... the fall-back ...
//
// `TryCatch` runs the body in a trap. When an error reaches the trap the
// handler sees its record and decides: `kHandled` takes the error (the trap
// closes and TryCatch returns false), `kPassOn` sends it unchanged to the
// enclosing trap. The handler may tidy up before it decides; whatever must
// happen only after the error is gone belongs after TryCatch.
//
// `CatchAllExceptCancel` is the fall-back: it takes every error but the two
// that cancel work to be done again later.
//
// A bare `ErrorTrap` only protects work whose errors always pass on:
// `Run` returns false on the catch path, and `Close` or `Rethrow` sends the
// error outward after the caller has tidied up.
//
// ThrowError stores the record in the innermost trap, runs the cleanup chain
// down to the trap's saved head and then unwinds the C++ stack to the trap
// with a private exception that only traps catch, so that destructors of
// the frames in between run too.
//
// A standard exception thrown in a body (std::bad_alloc from a container)
// is taken by the innermost trap as kOutOfMemory, after the same cleanups:
// it never skips the cleanup chain or leaves a cooperative thread.
//
// A caller that leaves a trap's scope without closing it (an early
// `return`, `continue` or `break`) does not lose the error: the trap's end
// passes an error it did not take on to the enclosing trap, as Close does,
// and a cancellation always, taken or not.
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

#include "runtime/errors/CleanupNode.h"
#include "runtime/errors/ErrorRecord.h"
#include "runtime/errors/SkipRecord.h"
#include "runtime/threads/ThreadState.h"

namespace runtime {

class LibraryContext;
class ErrorTrap;

// A handler's decision about the error it was shown.
enum class Handling : uint8_t { kHandled, kPassOn };
inline constexpr Handling kHandled = Handling::kHandled;
inline constexpr Handling kPassOn = Handling::kPassOn;

constexpr Handling HandledIf(bool handled) { return handled ? kHandled : kPassOn; }
constexpr Handling PassOnIf(bool passOn) { return passOn ? kPassOn : kHandled; }

// Handlers for the common decisions, passed as TryCatch's last argument.
// Malformed data only: the caller has a fall-back for a broken part.
inline Handling TakeMalformed(const ErrorRecord& error) { return HandledIf(error.IsRuntime(kMalformed)); }
// Every error but cancellation and data not yet available, for a
// fall-back that loses nothing (a slower way to the same result).
inline Handling TakeAllButCancel(const ErrorRecord& error) { return PassOnIf(IsCancelOrNoDataError(error)); }
// As TakeAllButCancel, but running out of memory passes on too: for work
// whose failures are dropped while a shortage is the caller's to tell.
inline Handling TakeAllButCancelOrShortage(const ErrorRecord& error) {
  return PassOnIf(IsCancelOrNoDataError(error) || error.IsRuntime(kOutOfMemory));
}
// Every error, cancellation included: for the outermost frame of a thread
// or a window message, where nothing may pass.
inline Handling TakeAnyError(const ErrorRecord&) { return kHandled; }

template <class Body, class Handler>
bool TryCatch(LibraryContext* context, Body&& body, Handler&& handler);

[[noreturn]] void RethrowToOuterFrame(ErrorTrap* current, bool releaseCurrent);
[[noreturn]] void UnwindCleanupsAndJump(ErrorTrap* target);
[[noreturn]] void ThrowError(LibraryContext* context, const ErrorRecord& record);
// Shorthand for ThrowError of a runtime-domain record.
[[noreturn]] void ThrowRuntime(uint32_t code, uint8_t flag = 0);
// The one way to give up on malformed input (kMalformed).
[[noreturn]] inline void ThrowMalformed() { ThrowRuntime(kMalformed); }

class ErrorTrap {
 public:
  explicit ErrorTrap(LibraryContext* context = nullptr);
  // May pass a held error on (see above), hence not noexcept.
  ~ErrorTrap() noexcept(false);
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Runs the protected body. True: the body finished and the trap is closed.
  // False: an error was thrown to this trap, which now holds it.
  template <class Body>
  bool Run(Body&& body);

  bool HoldsRecord() const { return holdsRecord_ != 0; }
  const ErrorRecord& Held() const { return held_; }
  // Leaves the trap: releases an error a handler took, passes on one not
  // taken. A bare trap takes none: only TryCatch's handler does.
  void Close();
  // Passes the held error to the nearest enclosing trap that holds none.
  [[noreturn]] void Rethrow();

 private:
  friend void ThrowError(LibraryContext*, const ErrorRecord&);
  friend void RethrowToOuterFrame(ErrorTrap*, bool);
  friend void UnwindCleanupsAndJump(ErrorTrap*);
  template <class Body, class Handler>
  friend bool TryCatch(LibraryContext* context, Body&& body, Handler&& handler);

  using ReleaseFunction = void (*)(ErrorTrap* trap);
  using CopyFunction = void (*)(LibraryContext* context, ErrorTrap* destination, const ErrorTrap* source);

  // The private exception that carries control to a trap.
  struct Jump {
    ErrorTrap* target;
  };

  // Marks the held error as taken by the handler.
  void SetHandled() { handled_ = 1; }
  // Installs `record` as the held error (used by the throw routine).
  void StoreError(const ErrorRecord& record);
  // Catch path of a standard exception: holds (runtime, `code`) after the
  // cleanups registered in the body have run.
  void TakeForeignException(uint32_t code);
  static void ReleaseRecord(ErrorTrap* trap);
  static void CopyRecord(LibraryContext* context, ErrorTrap* destination, const ErrorTrap* source);

  LibraryContext* context_ = nullptr;
  ReleaseFunction releaseHeld_ = nullptr;
  CopyFunction copyHeld_ = nullptr;
  uint32_t auxWord_ = 0;
  ErrorRecord held_;
  uint8_t handled_ = 0;
  uint8_t holdsRecord_ = 0;
  ErrorTrap* enclosing_ = nullptr;
  CleanupNode* savedHead_ = nullptr;

  bool inBody_ = false;
  bool closed_ = false;
  // Exceptions in flight when the trap opened: more at its end means the
  // scope is being unwound, when nothing may be thrown from it.
  int uncaughtAtOpen_ = std::uncaught_exceptions();
};

template <class Body>
bool ErrorTrap::Run(Body&& body) {
  inBody_ = true;
  try {
    std::forward<Body>(body)();
  } catch (const Jump& jump) {
    if (jump.target != this) throw;
    inBody_ = false;
    return false;
  } catch (const std::bad_alloc&) {
    TakeForeignException(kOutOfMemory);
    return false;
  } catch (const std::exception&) {
    // Length and range errors of the standard containers come from sizes
    // they could not hold: out of memory as far as the library goes.
    TakeForeignException(kOutOfMemory);
    return false;
  }
  inBody_ = false;
  Close();
  return true;
}

// Runs `body` in a trap. Returns true when the body finished; false when an
// error reached the trap and `handler` (called with its record) took it. An
// error the handler passes on goes to the enclosing trap and TryCatch does
// not return.
template <class Body, class Handler>
bool TryCatch(LibraryContext* context, Body&& body, Handler&& handler) {
  ErrorTrap trap(context);
  if (trap.Run(std::forward<Body>(body))) return true;
  // Taken before the handler runs, so that an error the handler raises
  // itself replaces this one and goes outward.
  trap.SetHandled();
  if (std::forward<Handler>(handler)(trap.Held()) == kPassOn) trap.Rethrow();
  trap.Close();
  return false;
}

// The library's one catch-and-fall-back: runs `body` in a trap and swallows
// every error but the two that cancel work to be done again later, which it
// passes on: cancellation and data not yet available. Returns true when the
// body finished; false when it swallowed an error, which it first notes in
// the current thread's skip record, if any (see SkipRecord), so the caller
// only has its fall-back to write.
// `fallBack`, when given, is called with the error swallowed.
template <class Body, class FallBack>
bool CatchAllExceptCancel(LibraryContext* context, Body&& body, FallBack&& fallBack) {
  return TryCatch(context, std::forward<Body>(body), [&](const ErrorRecord& error) {
    if (IsCancelOrNoDataError(error)) return kPassOn;
    NoteSkipped(error);
    std::forward<FallBack>(fallBack)(error);
    return kHandled;
  });
}

template <class Body>
bool CatchAllExceptCancel(LibraryContext* context, Body&& body) {
  return CatchAllExceptCancel(context, std::forward<Body>(body), [](const ErrorRecord&) {});
}

}  // namespace runtime
