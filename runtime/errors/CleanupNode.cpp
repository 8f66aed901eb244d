/*
 * Keeps a doubly linked cleanup list in which each node's backLink points at the pointer holding
 * it, either a list head or the previous node's next. A node therefore unlinks in constant time
 * from whichever list it is on.
 */
#include "runtime/errors/CleanupNode.h"

#include "runtime/threads/ThreadState.h"

namespace runtime {

CleanupNode* CleanupNode::Register(LibraryContext*, CleanupFunction function) {
  cleanup = function;
  if (backLink == nullptr) {
    ThreadState& state = CurrentThreadState();
    next = state.cleanupHead;
    // The old head is now held by this node's next field.
    if (next != nullptr) next->backLink = &next;
    backLink = &state.cleanupHead;
    state.cleanupHead = this;
  }
  return this;
}

void CleanupNode::LinkInto(CleanupNode** head, CleanupFunction function) {
  cleanup = function;
  // Leaving any list first lets LinkInto move a node between lists.
  Unlink();
  next = *head;
  if (next != nullptr) next->backLink = &next;
  backLink = head;
  *head = this;
}

void CleanupNode::Unlink() {
  if (backLink == nullptr) return;
  *backLink = next;
  if (next != nullptr) next->backLink = backLink;
  backLink = nullptr;
  next = nullptr;
}

void RunCleanupsDownTo(CleanupNode* stopAt) {
  ThreadState& state = CurrentThreadState();
  // stopAt is a head saved earlier, so only nodes registered since then run.
  while (state.cleanupHead != nullptr && state.cleanupHead != stopAt) {
    CleanupNode* node = state.cleanupHead;
    if (node->cleanup != nullptr) node->cleanup(node);
    // A cleanup must unlink its node; never call one twice.
    if (state.cleanupHead == node) node->Unlink();
  }
}

}  // namespace runtime
