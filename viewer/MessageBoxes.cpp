// Message boxes of the viewer: statements and yes-or-no questions, shown on
// the main stack whichever thread asks.
#include "viewer/MessageBoxes.h"

#include <cstdint>
#include <utility>

#include "resources/UIStringTable.h"
#include "runtime/errors/ScopedCleanup.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostDialogs.h"
#include "runtime/host/HostServices.h"
#include "runtime/memory/OwnedBufferPtr.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/objects/WideString.h"
#include "runtime/threads/MainStackCalls.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/Task.h"
#include "viewer/ViewerText.h"
#include "viewer/WorkPump.h"

namespace viewer {
namespace {

using runtime::LibraryContext;

// Units of a decimal 32-bit number, sign and terminator included, with room
// to spare.
constexpr size_t kNumberUnits = 25;

// The task a cooperative thread queues for the main thread to show a
// message box. It holds its own copy of the request: the poster may be
// killed while the box is up, and the answer is then written here, not
// into the poster's dead frame. The poster takes the answer from the task.
class MessageTask : public runtime::Task {
 public:
  MessageTask(LibraryContext* context, const MessageRequest& message)
      : Task(context), request(message) {}
  void Run(LibraryContext*) override { MessageBoxes::RunMessageBox(&request); }
  MessageRequest request;
};

// `pattern` with its first `marker` replaced by `insert` (a pattern
// without one gets it at the end), in a block of the context's memory that
// `block` takes; null when there is no memory for it.
const char16_t* ComposeText(LibraryContext* context, runtime::OwnedBufferPtr& block, const char16_t* pattern,
                            const char16_t* marker, const char16_t* insert, size_t insertLength) {
  const size_t patternLength = runtime::WideStrLen(pattern);
  const size_t markerLength = runtime::WideStrLen(marker);
  const uint64_t units = static_cast<uint64_t>(patternLength) + insertLength + 1;
  if (units > kMaxTextUnits) runtime::ThrowRuntime(runtime::kOverflow);
  block.Reset(context->memory.Allocate(units * sizeof(char16_t)));
  auto* text = static_cast<char16_t*>(block.Get());
  if (text == nullptr) return nullptr;
  size_t insertAt = patternLength;
  size_t resumeAt = patternLength;
  for (size_t i = 0; markerLength != 0 && i + markerLength <= patternLength; ++i) {
    size_t same = 0;
    while (same < markerLength && pattern[i + same] == marker[same]) ++same;
    if (same == markerLength) {
      insertAt = i;
      resumeAt = i + markerLength;
      break;
    }
  }
  char16_t* out = text;
  for (size_t i = 0; i < insertAt; ++i) *out++ = pattern[i];
  for (size_t i = 0; i < insertLength; ++i) *out++ = insert[i];
  for (size_t i = resumeAt; i < patternLength; ++i) *out++ = pattern[i];
  *out = u'\0';
  return text;
}

}  // namespace

const char16_t* MessageBoxes::Text(uint32_t index) const {
  return resources::GetUIString(languageIndex_, index);
}

void MessageBoxes::RunOnMain(LibraryContext* context, MessageRequest* request) {
  runtime::Scheduler* scheduler = context != nullptr ? context->scheduler : nullptr;
  if (scheduler == nullptr || scheduler->OnMainThread()) {
    RunMessageBox(request);
    RestoreBusyKeys(request);
    return;
  }
  auto* task = runtime::NewObject<MessageTask>(context, context, *request);
  // The poster's reference. When an error (a kill, say) unwinds the poster
  // before the main thread ran the task, the task leaves the queue too: it
  // points at a request in the poster's dead frame.
  runtime::ScopedCleanup reference(context, [task] {
    if (task->backLink != nullptr) {
      task->Unqueue();
      task->Release();  // the queue's reference
    }
    task->Release();
  });
  scheduler->PostTask(task);
  task->done.Wait();
  if (task->failed) {
    const runtime::ErrorRecord error = task->error;
    reference.Release();
    runtime::ThrowError(context, error);
  }
  request->result = task->request.result;
  request->busyKeysHidden = task->request.busyKeysHidden;
  request->shown = task->request.shown;
  RestoreBusyKeys(request);
}

void MessageBoxes::RestoreBusyKeys(const MessageRequest* request) {
  if (request->busyKeysHidden && request->boxes != nullptr) request->boxes->pump_.ShowCancelSoftKeys();
}

void MessageBoxes::RunMessageBox(MessageRequest* request) {
  request->result = request->defaultResult;
  MessageBoxes* boxes = request->boxes;
  if (boxes == nullptr) return;
  // Only keys that were busy come back busy: a question asked while idle
  // must not leave the viewer showing Cancel and the wait cursor.
  request->busyKeysHidden = request->swapSoftKeys && boxes->pump_.BusySoftKeysShown();
  if (request->swapSoftKeys) boxes->pump_.RestoreMainSoftKeys();
  runtime::MessageBoxDialog* box = boxes->host_ != nullptr ? boxes->host_->CreateMessageBox() : nullptr;
  if (box != nullptr) {
    box->SetText(request->text);
    box->SetStyle(request->style);
    box->SetTitle(request->title);
    {
      const ModalDialogs::Scope scope(boxes->modals_, box);
      request->result = box->RunModal();
    }
    boxes->host_->DestroyMessageBox(box);
    request->shown = true;
  }
}

bool MessageBoxes::ShowMessage(const char16_t* text, const char16_t* title) {
  MessageRequest request{this, text, title, kMessageStatement, false, 0, 0};
  // A message that cannot be shown is no reason to fail the work that
  // wanted to show it; a cancellation still goes on.
  runtime::RunIgnoringErrors(context_, [&] { RunOnMain(context_, &request); });
  return request.shown;
}

void MessageBoxes::ShowLater(uint32_t index, bool fileError) {
  waiting_ = index;
  waitingFileError_ = fileError;
  pump_.StartWorkTimer();
}

bool MessageBoxes::ShowWaiting(const char16_t* path) {
  const uint32_t index = std::exchange(waiting_, 0);
  if (index == 0) return false;
  // A count that still cannot be shown waits again by itself.
  if (index == kTextFoundMatches) return ShowMatchCount(waitingCount_);
  // The search's failure is said under the search's title, as at first.
  const bool shown = waitingFileError_           ? ShowFileError(index, path)
                     : index == kTextSearchFailed ? ShowMessage(Text(index), Text(kTextSearchProgress))
                                                  : ShowLocalizedMessage(index);
  if (!shown) ShowLater(index, waitingFileError_);
  return shown;
}

bool MessageBoxes::Ask(uint32_t index) {
  MessageRequest request{this, Text(index), Text(kTextSearchProgress), kMessageQuestion,
                         true, 0, 0};
  runtime::RunIgnoringErrors(context_, [&] { RunOnMain(context_, &request); });
  return request.result == kAnswerYes;
}

bool MessageBoxes::ShowLocalizedMessage(uint32_t index) { return ShowMessage(Text(index), caption_); }

bool MessageBoxes::ShowMatchCount(int32_t count) {
  char16_t number[kNumberUnits];
  const size_t numberLength = runtime::IntToWideString(count, number, kNumberUnits) - number;
  runtime::OwnedBufferPtr block(context_);
  const char16_t* text = ComposeText(context_, block, Text(kTextFoundMatches), u"%d", number, numberLength);
  // No room for the count or its box: it waits, since a search that ends
  // without a word would pass for one still going.
  if (text == nullptr || !ShowMessage(text, Text(kTextSearchProgress))) {
    waitingCount_ = count;
    ShowLater(kTextFoundMatches);
    return false;
  }
  return true;
}

bool MessageBoxes::ShowFileError(uint32_t index, const char16_t* path) {
  // The name without its folders: the message has a handheld's width.
  const char16_t* name = path != nullptr ? path : u"";
  for (const char16_t* p = name; *p != u'\0'; ++p) {
    if ((*p == u'\\' || *p == u'/') && p[1] != u'\0') name = p + 1;
  }
  runtime::OwnedBufferPtr block(context_);
  const char16_t* text = ComposeText(context_, block, Text(index), u"%1!s!", name, runtime::WideStrLen(name));
  return ShowMessage(text != nullptr ? text : Text(index), Text(kTextError));
}

bool MessageBoxes::AskResumeFromStart() { return Ask(kTextResumeFromStart); }
bool MessageBoxes::AskResumeFromEnd() { return Ask(kTextResumeFromEnd); }


}  // namespace viewer
