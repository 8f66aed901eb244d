// Message boxes of the viewer: statements and yes-or-no questions, shown on
// the main stack whichever thread asks.
#include "viewer/Viewer.h"

#include <cstdint>

#include "resources/UIStringTable.h"
#include "runtime/containers/ListLink.h"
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

namespace viewer {
namespace {

using runtime::CleanupNode;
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
  void Run(LibraryContext*) override { Viewer::RunMessageBox(&request); }
  MessageRequest request;
};

// The poster's reference to a queued task. When an error (a kill, say)
// unwinds the poster before the main thread ran the task, the task leaves
// the queue too: it points at a request in the poster's dead frame.
struct TaskHolder {
  CleanupNode node;  // first: the cleanup finds the holder from it
  runtime::Task* task;

  TaskHolder(LibraryContext* context, runtime::Task* held) : task(held) {
    node.Register(context, &Cleanup);
  }
  ~TaskHolder() { Cleanup(&node); }
  static void Cleanup(CleanupNode* raw) {
    auto* self = reinterpret_cast<TaskHolder*>(raw);
    if (runtime::Task* held = self->task) {
      self->task = nullptr;
      if (held->backLink != nullptr) {
        held->Unqueue();
        held->Release();  // the queue's reference
      }
      held->Release();
    }
    raw->Unlink();
  }
};

}  // namespace

const char16_t* Viewer::Text(uint32_t index) const {
  return resources::GetUIString(languageIndex, index);
}

void Viewer::RunOnMain(LibraryContext* context, MessageRequest* request) {
  runtime::Scheduler* scheduler = context != nullptr ? context->scheduler : nullptr;
  if (scheduler == nullptr || scheduler->OnMainThread()) {
    RunMessageBox(request);
    return;
  }
  TaskHolder holder(context, runtime::NewObject<MessageTask>(context, context, *request));
  scheduler->PostTask(holder.task);
  holder.task->done.Wait();
  auto* task = static_cast<MessageTask*>(holder.task);
  if (task->failed) {
    const runtime::ErrorRecord error = task->error;
    TaskHolder::Cleanup(&holder.node);
    runtime::ThrowError(context, error);
  }
  request->result = task->request.result;
}

void Viewer::RunMessageBox(MessageRequest* request) {
  request->result = request->defaultResult;
  Viewer* viewer = request->viewer;
  if (viewer == nullptr) return;
  // Only keys that were busy come back busy: a question asked while idle
  // must not leave the viewer showing Cancel and the wait cursor.
  const bool restoreBusyKeys = request->swapSoftKeys && viewer->busySoftKeys;
  if (request->swapSoftKeys) viewer->RestoreMainSoftKeys();
  runtime::MessageBoxDialog* box =
      viewer->host != nullptr ? viewer->host->CreateMessageBox() : nullptr;
  if (box != nullptr) {
    box->SetText(request->text);
    box->SetStyle(request->style);
    box->SetTitle(request->title);
    {
      const ModalMark mark(viewer->currentModal, box);
      request->result = box->RunModal();
    }
    viewer->host->DestroyMessageBox(box);
  }
  if (restoreBusyKeys) viewer->ShowCancelSoftKeys();
}

void Viewer::ShowMessage(const char16_t* text, const char16_t* title) {
  MessageRequest request{this, text, title, kMessageStatement, false, 0, 0};
  // A message that cannot be shown is no reason to fail the work that
  // wanted to show it; a cancellation still goes on.
  runtime::RunIgnoringErrors(context, [&] { RunOnMain(context, &request); });
}

bool Viewer::Ask(uint32_t index) {
  MessageRequest request{this, Text(index), Text(kTextSearchProgress), kMessageQuestion,
                         true, 0, 0};
  runtime::RunIgnoringErrors(context, [&] { RunOnMain(context, &request); });
  return request.result == kAnswerYes;
}

void Viewer::ShowLocalizedMessage(uint32_t index) { ShowMessage(Text(index), caption); }

void Viewer::ShowMatchCount(int32_t count) {
  char16_t number[kNumberUnits];
  const size_t numberLength = runtime::IntToWideString(count, number, kNumberUnits) - number;
  const char16_t* pattern = Text(kTextFoundMatches);
  const size_t patternLength = runtime::WideStrLen(pattern);
  const uint64_t units = static_cast<uint64_t>(patternLength) + numberLength + 1;
  if (units > kMaxTextUnits) runtime::ThrowRuntime(runtime::kOverflow);
  runtime::OwnedBufferPtr block(context, context->memory.Allocate(units * sizeof(char16_t)));
  auto* text = static_cast<char16_t*>(block.Get());
  if (text == nullptr) return;  // no memory: the count is not worth an error

  // The number replaces the first "%d"; a text without one gets it at the end.
  size_t insertAt = patternLength;
  size_t resumeAt = patternLength;
  for (size_t i = 0; i + 1 < patternLength; ++i) {
    if (pattern[i] == u'%' && pattern[i + 1] == u'd') {
      insertAt = i;
      resumeAt = i + 2;
      break;
    }
  }
  char16_t* out = text;
  for (size_t i = 0; i < insertAt; ++i) *out++ = pattern[i];
  for (size_t i = 0; i < numberLength; ++i) *out++ = number[i];
  for (size_t i = resumeAt; i < patternLength; ++i) *out++ = pattern[i];
  *out = u'\0';
  ShowMessage(text, Text(kTextSearchProgress));
}

void Viewer::ShowSearchError() {
  RestoreMainSoftKeys();
  runtime::ListLink::NotifyListTwoPass(listeners, &listenersPending);
  ShowMessage(Text(kTextSearchFailed), Text(kTextSearchProgress));
  searchFailed = true;
}

bool Viewer::AskResumeFromStart() { return Ask(kTextResumeFromStart); }
bool Viewer::AskResumeFromEnd() { return Ask(kTextResumeFromEnd); }


}  // namespace viewer
