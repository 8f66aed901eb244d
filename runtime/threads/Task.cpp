/*
 * Counts a task's references and unlinks it from the scheduler's queue, a doubly linked list where
 * backLink points at whichever pointer refers to the task.
 */
#include "runtime/threads/Task.h"

#include "runtime/memory/TransientBlocks.h"

namespace runtime {

Task::Task(LibraryContext* owner) : done(owner), context(owner) {}

Task::~Task() { Unqueue(); }

void Task::Release() {
  if (references_.Down()) DeleteSelf();
}

void Task::Unqueue() {
  if (backLink == nullptr) return;
  *backLink = nextTask;
  if (nextTask != nullptr) nextTask->backLink = backLink;
  nextTask = nullptr;
  backLink = nullptr;
}

void Task::DeleteSelf() { DestroyAndFree(context, this); }

}  // namespace runtime
