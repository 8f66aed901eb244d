#include "runtime/threads/DrawScope.h"

#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/ThreadState.h"

namespace runtime {

DrawScope::DrawScope(Kind kind, const void* identity, uint32_t maxDepth)
    : kind_(kind), identity_(identity), outer_(nullptr), head_(&CurrentThreadState().drawScopes) {
  uint32_t depth = 0;
  for (const DrawScope* scope = *head_; scope != nullptr; scope = scope->outer_) {
    if (scope->kind_ != kind) continue;
    if (scope->identity_ == identity) ThrowRuntime(kStackExhausted);
    ++depth;
  }
  if (maxDepth != 0 && depth >= maxDepth) ThrowRuntime(kStackExhausted);
  outer_ = *head_;
  *head_ = this;
}

// Scopes end in the reverse order of their start on one thread; the chain
// head is the one of the thread the scope started on.
DrawScope::~DrawScope() { *head_ = outer_; }

uint32_t DrawScope::Depth(Kind kind) {
  uint32_t depth = 0;
  for (const DrawScope* scope = CurrentThreadState().drawScopes; scope != nullptr; scope = scope->outer_) {
    if (scope->kind_ == kind) ++depth;
  }
  return depth;
}

}  // namespace runtime
