/*
 * Owns the session's documents, paths and bookmarks, and frees each through the context. Opens are
 * numbered: BeginOpen resets the outcome and state and returns the next serial. SetOpening tags
 * the document being opened with that serial. ShowOpening moves the document into the shown slot,
 * records its serial as installed, and returns the previous shown document for the caller to free.
 */
#include "viewer/DocumentSession.h"

#include <utility>

#include "runtime/containers/ListLink.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/objects/WideString.h"
#include "viewer/BookmarkTree.h"
#include "viewer/OpenDocument.h"

namespace viewer {

DocumentSession::~DocumentSession() {
  // The jobs read the documents: they go first.
  infoJob_.Destroy();
  outlineJob_.Destroy();
  ReplaceBookmarks(nullptr);
  DestroyDocuments();
  ForgetPaths();
  SetOwnedPath(initialPath_, nullptr);
}

void DocumentSession::DestroyDocuments() {
  DestroyOpening();
  if (OpenDocument* shown = std::exchange(shown_, nullptr)) runtime::DestroyAndFree(context_, shown);
}

void DocumentSession::DestroyOpening() {
  if (OpenDocument* opening = std::exchange(opening_, nullptr)) runtime::DestroyAndFree(context_, opening);
}

uint32_t DocumentSession::BeginOpen() {
  openDone_ = false;
  openSucceeded_ = false;
  openState_ = pdf::OpenState{};
  return ++openSerial_;
}

void DocumentSession::SetOpening(OpenDocument* document, uint32_t serial) {
  // Destroying a document still being opened stops its job.
  DestroyOpening();
  opening_ = document;
  openingSerial_ = serial;
}

OpenDocument* DocumentSession::ShowOpening() {
  OpenDocument* previous = std::exchange(shown_, opening_);
  opening_ = nullptr;
  installedSerial_ = openingSerial_;
  return previous;
}

runtime::ThreadHandle& DocumentSession::OpenJobHandle() {
  // With no document being opened, the job still gets a handle: strayJob_.
  return opening_ != nullptr ? opening_->job : strayJob_;
}

void DocumentSession::EndOpen(bool succeeded) {
  openDone_ = true;
  openSucceeded_ = succeeded;
}

void DocumentSession::ShowKeptPath() {
  SetOwnedPath(shownPath_, keptPath_);
  SetOwnedPath(keptPath_, nullptr);
}

void DocumentSession::ForgetPaths() {
  SetOwnedPath(shownPath_, nullptr);
  SetOwnedPath(keptPath_, nullptr);
}

void DocumentSession::ReplaceBookmarks(BookmarkTree* tree) {
  if (BookmarkTree* old = std::exchange(bookmarks_, tree)) runtime::DestroyAndFree(context_, old);
}

void DocumentSession::NotifyListeners() { runtime::ListLink::NotifyListTwoPass(listeners_, &listenersPending_); }

void DocumentSession::SetOwnedPath(const char16_t*& field, const char16_t* path) {
  char16_t* copy = nullptr;
  // Null and empty paths both leave the field null.
  if (path != nullptr && path[0] != u'\0') {
    const size_t units = runtime::WideStrLen(path) + 1;
    // units counts the terminating NUL; an overlong path throws before anything is allocated or
    // freed.
    if (units > 0x7ffffffe) runtime::ThrowRuntime(runtime::kOverflow);
    copy = static_cast<char16_t*>(runtime::AllocOrThrow(context_, units * sizeof(char16_t)));
    for (size_t i = 0; i < units; ++i) copy[i] = path[i];
  }
  // The copy is made before the old string is freed, so a failed allocation keeps the old value,
  // and passing the field's own string copies it safely.
  if (field != nullptr) context_->memory.Free(const_cast<char16_t*>(field));
  field = copy;
}

}  // namespace viewer
