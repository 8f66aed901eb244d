#pragma once
// The viewer's message boxes, statements and yes-or-no questions, shown on
// the main stack whichever thread asks; the texts of the UI string table in
// the viewer's language; and the typed stack of the dialogs and boxes that
// run modally.
#include <cstdint>

#include "runtime/memory/LibraryContext.h"
#include "viewer/ModalDialogs.h"

namespace runtime {
class HostServices;
}  // namespace runtime

namespace viewer {

class MessageBoxes;
class WorkPump;

// Message-box styles and the answer of a yes-or-no question.
inline constexpr uint32_t kMessageStatement = 1;
inline constexpr uint32_t kMessageQuestion = 2;
inline constexpr int32_t kAnswerYes = 206;

// Columns of the UI string table that the requests show.
inline constexpr uint32_t kTextEnterPassword = 34;
inline constexpr uint32_t kTextCannotDecrypt = 59;
inline constexpr uint32_t kTextFoundMatches = 74;
inline constexpr uint32_t kTextResumeFromStart = 77;
inline constexpr uint32_t kTextResumeFromEnd = 78;
inline constexpr uint32_t kTextSearchProgress = 79;
inline constexpr uint32_t kTextSearchFailed = 80;
// A page number typed into the page box or the go-to-page dialog that
// lies past the last page, or below 1.
inline constexpr uint32_t kTextPageTooLarge = 64;
inline constexpr uint32_t kTextPageNotPositive = 65;
// A request that ran out of memory: the document needs more than the
// device has, not a damaged file.
inline constexpr uint32_t kTextOutOfMemory = 84;
// The title of the messages that tell of a failure.
inline constexpr uint32_t kTextError = 58;
// A file that could not be opened, by the reason, and one that can no
// longer be read while its pages are drawn; "%1!s!" stands for the file's
// name.
inline constexpr uint32_t kTextNotPdf = 85;
inline constexpr uint32_t kTextDamaged = 86;
inline constexpr uint32_t kTextTooLarge = 87;
inline constexpr uint32_t kTextUnreadable = 88;
inline constexpr uint32_t kTextNoLongerReadable = 89;

// The product title: the splash, the menu bar's owner and every dialog.
inline constexpr const char16_t* kViewerTitle = u"Vantrel Folvane Zo";

struct MessageRequest {
  MessageBoxes* boxes = nullptr;
  const char16_t* text = u"";
  const char16_t* title = u"";
  uint32_t style = kMessageStatement;
  // Show the main soft keys while the box is up (the busy ones otherwise
  // stay, with a Cancel the box would not answer).
  bool swapSoftKeys = false;
  int32_t defaultResult = 0;
  int32_t result = 0;
  // Set when the box took busy keys away: they come back once the asker
  // has its answer, not when the box closes, since an asker killed while
  // the box was up (another document opened) would never take them down.
  bool busyKeysHidden = false;
  // Set when the box was shown.
  bool shown = false;
};

class MessageBoxes {
 public:
  // A box swaps the soft keys through `pump`.
  MessageBoxes(runtime::LibraryContext* context, runtime::HostServices* host, WorkPump& pump)
      : context_(context), host_(host), pump_(pump) {}

  // Runs a message box on the main stack: at once on the main thread;
  // from a cooperative thread by a task for the main thread, which this
  // thread waits for. An error raised there is raised again here.
  static void RunOnMain(runtime::LibraryContext* context, MessageRequest* request);
  // On the main stack: shows the box and stores the pressed button in the
  // request (the default result when there are no boxes or no box). Busy
  // keys it hides stay hidden: RunOnMain shows them again for the asker.
  static void RunMessageBox(MessageRequest* request);

  // A statement under `title`; one that cannot be shown is dropped (a
  // cancellation still goes on). True when it was shown.
  bool ShowMessage(const char16_t* text, const char16_t* title);
  // Text `index` under the caption.
  bool ShowLocalizedMessage(uint32_t index);
  // Text `index`, its "%1!s!" replaced by the name of the file at `path`
  // (a device path), under the title "Error".
  bool ShowFileError(uint32_t index, const char16_t* path);
  // A message that could not be shown for want of memory (text `index`
  // under the caption, or as a file error) waits to be shown again at the
  // work timer's next tick, when memory may be back; a later one replaces
  // it.
  void ShowLater(uint32_t index, bool fileError = false);
  bool HasWaiting() const { return waiting_ != 0; }
  // Shows the waiting message, a file error naming `path`; true when it
  // was shown (it no longer waits).
  bool ShowWaiting(const char16_t* path);
  // "Found %d match(es)" with the count, under "Search Progress"; one that
  // cannot be shown waits (ShowLater). True when it was shown.
  bool ShowMatchCount(int32_t count);
  // The questions at either end of the document; true for yes.
  bool AskResumeFromStart();
  bool AskResumeFromEnd();

  // Text `index` of the UI string table in the viewer's language.
  const char16_t* Text(uint32_t index) const;
  uint32_t Language() const { return languageIndex_; }
  void SetLanguage(uint32_t language) { languageIndex_ = language; }
  // The application's caption, the title of its messages and dialogs.
  const char16_t* Caption() const { return caption_; }
  void SetCaption(const char16_t* caption) { caption_ = caption; }

  // The dialogs and message boxes running modally, innermost first.
  ModalDialogs& Modals() { return modals_; }
  const ModalDialogs& Modals() const { return modals_; }

 private:
  // Question `index` under "Search Progress", with the main soft keys.
  bool Ask(uint32_t index);
  // Shows again the busy keys the request's box hid.
  static void RestoreBusyKeys(const MessageRequest* request);

  runtime::LibraryContext* context_;
  runtime::HostServices* host_;
  WorkPump& pump_;
  // Row of the UI string table.
  uint32_t languageIndex_ = 0;
  const char16_t* caption_ = kViewerTitle;
  ModalDialogs modals_;
  // The text of the message waiting to be shown again (0: none).
  uint32_t waiting_ = 0;
  bool waitingFileError_ = false;
  // The count of a waiting "Found %d match(es)".
  int32_t waitingCount_ = 0;
};

}  // namespace viewer
