#pragma once
// What a piece of work left out and why: the errors that CatchAllExceptCancel
// swallowed while the record was the current thread's. A render owns one
// and installs it for as long as it runs (SkipRecordScope), so that a page
// missing a part always says why, without a process-wide list.
#include <cstdint>

#include "runtime/errors/ErrorRecord.h"
#include "runtime/threads/ThreadState.h"

namespace runtime {

struct SkipRecord {
  // Errors swallowed; the first of them.
  uint32_t count = 0;
  ErrorRecord first{};
  // Whether any of them was running out of memory: the work then left out
  // a part that would be there with more memory, so what it made is not
  // the whole result, whatever error came first.
  bool outOfMemory = false;

  void Note(const ErrorRecord& error) {
    if (count == 0) first = error;
    if (count != UINT32_MAX) ++count;
    if (error.IsRuntime(kOutOfMemory)) outOfMemory = true;
  }
};

// Notes `error` in the current thread's record, if there is one. For work
// that keeps going past a failure without a trap of its own (a decoder that
// hands back the part it could read, say).
inline void NoteSkipped(const ErrorRecord& error) {
  if (SkipRecord* skips = CurrentThreadState().skips) skips->Note(error);
}

// Makes `record` the current thread's record for the scope's life (the
// enclosing one comes back at its end). A render runs on a cooperative
// thread of its own, so the record is the render's even while other
// threads run between its slices.
class SkipRecordScope {
 public:
  explicit SkipRecordScope(SkipRecord* record)
      : state_(CurrentThreadState()), saved_(state_.skips) {
    state_.skips = record;
  }
  ~SkipRecordScope() { state_.skips = saved_; }
  SkipRecordScope(const SkipRecordScope&) = delete;
  SkipRecordScope& operator=(const SkipRecordScope&) = delete;

 private:
  ThreadState& state_;
  SkipRecord* saved_;
};

}  // namespace runtime
