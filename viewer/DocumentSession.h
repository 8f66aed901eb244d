#pragma once
// What the viewer keeps of its documents between commands: the document
// shown and the one being opened, their paths, the numbering that tells
// one open from another, the open job's state, the jobs that read the
// shown document's bookmarks and information, and the viewer's listeners.
//
// The session opens documents: it runs the open job, answers the job's
// requests (the password prompt, what to do after a wrong password, the
// messages of a failed open) and takes the document the job installs; the
// viewer is then told to show it. The session owns what an open leaves
// behind and frees it.
#include <cstdint>

#include "pdf/OpenJob.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/ThreadHandle.h"
#include "streams/DataSource.h"

namespace runtime {
class HostServices;
class ListLink;
}  // namespace runtime

namespace viewer {

class BookmarkTree;
class MessageBoxes;
class OpenDocument;

// Wrong passwords before the session stops asking.
inline constexpr uint32_t kPasswordAttempts = 3;

// What the session asks of the viewer that shows its documents.
class DocumentShower {
 public:
  // The open job installed its document in `opening`, the document being
  // opened: it is to take the shown one's place (ShowOpening), with its
  // page view and bookmarks, and the open to end (EndOpen). What fails
  // before the place is taken leaves the shown document as it was.
  virtual void ShowInstalled(OpenDocument& opening) = 0;

 protected:
  ~DocumentShower() = default;
};

class DocumentSession final : public pdf::OpenJobViewer {
 public:
  // Messages and the password prompt are shown through `messages` and
  // `host`; `shower` shows the documents that are opened.
  DocumentSession(runtime::LibraryContext* context, runtime::HostServices* host, MessageBoxes& messages,
                  DocumentShower& shower)
      : context_(context), host_(host), messages_(messages), shower_(shower) {}
  ~DocumentSession();
  DocumentSession(const DocumentSession&) = delete;
  DocumentSession& operator=(const DocumentSession&) = delete;

  // Opens the file at `path` on an open job and pumps the scheduler until
  // the job ends, however it ends. 1 when the document was installed or is
  // the one shown already; 0 for an empty path or a failed open, which
  // leaves the shown document as it was (the user is told why). With
  // `source` the document's bytes come from it in place of the file
  // (`path` still names the document); when they arrive over time and the
  // job waits for them, the pump ends with 0 and the job installs the
  // document once its bytes are there.
  int32_t Open(const char16_t* path, streams::DataStoreRef source = {});

  // The documents: the one shown and the one being opened (null: none).
  OpenDocument* Shown() const { return shown_; }
  // Test seam: tests check the document being opened.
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
  pdf::OpenState& OpenState() { return openState_; }
  // The open ended; `succeeded` when a document was installed.
  void EndOpen(bool succeeded);
  // Test seam: tests check how the last open ended.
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
  // Test seam: tests check the listeners' notification.
  runtime::ListLink*& Listeners() { return listeners_; }
  uint8_t& ListenersPending() { return listenersPending_; }
  void NotifyListeners();

 private:
  // The open job's side, reached through its interface. The job of the
  // document being opened, or a handle for a job with no document to
  // belong to.
  runtime::ThreadHandle& OpenJobHandle() override;
  pdf::OpenState& GetOpenState() override { return openState_; }
  // Takes the opened document into the document being opened, and has the
  // viewer show it; without an open that asked for it nobody would own it,
  // and it goes.
  void InstallDocument(pdf::Document* document) override;
  // Asks for the document password on the main stack. True when the user
  // cancelled; false when a password was stored in `output`.
  bool RequestPassword(runtime::OwnedBuffer* output) override;
  // Under kPasswordAttempts wrong passwords: ask again. At the last one,
  // tells the user the document cannot be decrypted and marks the open as
  // failed.
  bool OnPasswordRejected(uint32_t attempts) override;
  // Text `index` of the UI string table under the viewer's caption.
  void ShowLocalizedMessage(uint32_t index) override;
  // Tells the user why the open of `path` failed, when an error ended it
  // and nobody has told them yet.
  void ReportOpenFailure(const char16_t* path);

  void SetOwnedPath(const char16_t*& field, const char16_t* path);

  runtime::LibraryContext* context_;
  runtime::HostServices* host_;
  MessageBoxes& messages_;
  DocumentShower& shower_;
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
