/*
 * Keeps a singly linked first-in-first-out list of posted items and wakes receivers through an
 * auto-reset event; lastLink points at the link the next append writes.
 */
#include "runtime/threads/MessageQueue.h"

#include "runtime/memory/TransientBlocks.h"

namespace runtime {

MessageQueue::MessageQueue(LibraryContext* owner) : event(owner), context(owner) {}

MessageQueue::~MessageQueue() {
  while (QueuedItem* item = Take()) DestroyAndFree(context, item);
}

void MessageQueue::Post(QueuedItem*& pending) {
  QueuedItem* item = pending;
  pending = nullptr;
  if (item != nullptr) {
    item->nextItem = nullptr;
    *lastLink = item;
    lastLink = &item->nextItem;
  }
  event.Set();
}

QueuedItem* MessageQueue::Take() {
  QueuedItem* item = first;
  if (item == nullptr) return nullptr;
  first = item->nextItem;
  // Once the queue is emptied, lastLink goes back to first, or the next Post would write into the
  // taken item's link.
  if (first == nullptr) lastLink = &first;
  item->nextItem = nullptr;
  return item;
}

QueuedItem* MessageQueue::WaitForItem() {
  // A set left over from items already taken is consumed and waited past.
  while (first == nullptr) event.Wait();
  return Take();
}

}  // namespace runtime
