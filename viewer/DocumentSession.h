#pragma once
// What the viewer keeps of its documents between commands: the document
// shown and the one being opened, their paths, the numbering that tells
// one open from another, the open job's state, the jobs that read the
// shown document's bookmarks and information, and the viewer's listeners.
// The viewer drives the opening and the installation; the session owns
// what they leave behind and frees it.
#include <cstdint>

#include "pdf/OpenJob.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/ThreadHandle.h"

namespace runtime {
class ListLink;
}  // namespace runtime

namespace viewer {

class BookmarkTree;
class OpenDocument;

class DocumentSession {
 public:
  explicit DocumentSession(runtime::LibraryContext* context) : context_(context) {}
  ~DocumentSession();
  DocumentSession(const DocumentSession&) = delete;
  DocumentSession& operator=(const DocumentSession&) = delete;

  // The documents: the one shown and the one being opened (null: none).
  OpenDocument* Shown() const { return shown_; }
  OpenDocument* Opening() const { return opening_; }
  // Drops the shown document and the one being opened.
  void DestroyDocuments();
  void DestroyOpening();

  // An open begins: it gets the next number, and its outcome and state
  // start afresh. Returns the number.
  uint32_t BeginOpen();
  // `document` is what the open numbered `serial` opens; a document still
  // being opened gives way.
  void SetOpening(OpenDocument* document, uint32_t serial);
  // The open numbered `serial` still has its document being opened.
  bool IsOpening(uint32_t serial) const { return openingSerial_ == serial && opening_ != nullptr; }
  bool OpeningIs(uint32_t serial) const { return openingSerial_ == serial; }
  // The document being opened becomes the shown one; the previously
  // shown one is returned for the caller to free once its successor is
  // in place.
  OpenDocument* ShowOpening();
  // The open numbered `serial` installed its document.
  bool Installed(uint32_t serial) const { return installedSerial_ == serial; }
  // The job of the document being opened, or a handle for a job with no
  // document to belong to.
  runtime::ThreadHandle& OpenJobHandle();
  pdf::OpenState& OpenState() { return openState_; }
  // The open ended; `succeeded` when a document was installed.
  void EndOpen(bool succeeded);
  bool OpenSucceeded() const { return openSucceeded_; }

  // The paths: of the document being opened (kept until it is installed),
  // of the shown one, and the one given at start. Each is an owned copy;
  // null or empty clears it.
  const char16_t* KeptPath() const { return keptPath_; }
  void KeepPath(const char16_t* path) { SetOwnedPath(keptPath_, path); }
  const char16_t* ShownPath() const { return shownPath_; }
  // The kept path becomes the shown one.
  void ShowKeptPath();
  void ForgetPaths();
  const char16_t* InitialPath() const { return initialPath_; }
  void SetInitialPath(const char16_t* path) { SetOwnedPath(initialPath_, path); }

  // The shown document's bookmarks (null: none) and the jobs that read its
  // outline and its information.
  BookmarkTree* Bookmarks() const { return bookmarks_; }
  // Takes `tree` (null: none) in place of the bookmarks, which are freed.
  void ReplaceBookmarks(BookmarkTree* tree);
  runtime::ThreadHandle& OutlineJob() { return outlineJob_; }
  runtime::ThreadHandle& InfoJob() { return infoJob_; }

  // The viewer's listeners and the pending flag of their two-pass
  // notification.
  runtime::ListLink*& Listeners() { return listeners_; }
  uint8_t& ListenersPending() { return listenersPending_; }
  void NotifyListeners();

 private:
  void SetOwnedPath(const char16_t*& field, const char16_t* path);

  runtime::LibraryContext* context_;
  OpenDocument* shown_ = nullptr;
  OpenDocument* opening_ = nullptr;
  pdf::OpenState openState_;
  // Set by the open job: it ended, and whether a document was installed.
  bool openDone_ = false;
  bool openSucceeded_ = false;
  // Opens are numbered; the being-opened holder and the last installation
  // say which open they belong to, so that an open nested in another's
  // password prompt cannot be taken for the outer one.
  uint32_t openSerial_ = 0;
  uint32_t openingSerial_ = 0;
  uint32_t installedSerial_ = 0;
  const char16_t* keptPath_ = nullptr;
  const char16_t* shownPath_ = nullptr;
  const char16_t* initialPath_ = nullptr;
  BookmarkTree* bookmarks_ = nullptr;
  runtime::ThreadHandle outlineJob_{context_};
  runtime::ThreadHandle infoJob_{context_};
  // A handle for an open job that has no document to belong to.
  runtime::ThreadHandle strayJob_{context_};
  runtime::ListLink* listeners_ = nullptr;
  uint8_t listenersPending_ = 0;
};

}  // namespace viewer
