/*
 * Forwards get-rect, set-rect and set-text requests for a host window to the main thread's stack
 * through RunOnMainStack, which raises any error again on the calling thread.
 */
#include "runtime/threads/MainStackCalls.h"

#include "runtime/host/HostWindow.h"
#include "runtime/threads/Scheduler.h"

namespace runtime {

void CallGetRectOnMain(LibraryContext* context, SetRectRecord* record) {
  if (record == nullptr || record->window == nullptr) return;
  // Only the record pointer is captured, so the rectangle GetRect writes into the record is there
  // for the caller after control returns.
  RunOnMainStack(context, [record] { record->window->GetRect(&record->rect); });
}

void CallSetRectOnMain(LibraryContext* context, SetRectRecord* record) {
  if (record == nullptr || record->window == nullptr) return;
  RunOnMainStack(context, [record] { record->window->SetRect(record->rect); });
}

void CallSetTextOnMain(LibraryContext* context, SetTextRecord* record) {
  if (record == nullptr || record->window == nullptr) return;
  RunOnMainStack(context, [record] { record->window->SetText(record->text); });
}

}  // namespace runtime
