// Opening a document: the file and its open job, the pump that waits for
// the job, what the user is told when the open fails, and the document the
// job hands over.
#include <cstdint>
#include <utility>

#include "pdf/OpenJob.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostServices.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/objects/WideString.h"
#include "runtime/threads/CoThread.h"
#include "runtime/threads/MainStackCalls.h"
#include "runtime/threads/Scheduler.h"
#include "streams/FileStream.h"
#include "viewer/DocumentSession.h"
#include "viewer/MessageBoxes.h"
#include "viewer/OpenDocument.h"
#include "viewer/ViewerText.h"

namespace viewer {
namespace {

// How long one turn of the open pump lets the scheduler run.
constexpr uint32_t kOpenPumpMilliseconds = 200;

}  // namespace

int32_t DocumentSession::Open(const char16_t* path, streams::DataStoreRef source) {
  // An empty path names no document: nothing is opened, whatever is shown.
  if (IsEmptyText(path)) return 0;
  const char16_t* shownPath = ShownPath();
  if (!IsEmptyText(shownPath) && runtime::WideStrCompare(path, shownPath) == 0) return 1;
  // The open job needs the scheduler run from the main thread. Inside
  // another open's password prompt (a call the main stack makes for that
  // job) nothing can run: the new open is refused and the one in progress
  // goes on undisturbed.
  runtime::Scheduler* scheduler = context_->scheduler;
  if (scheduler == nullptr || !scheduler->OnMainThread() || !scheduler->deferredDone) return 0;
  if (host_ != nullptr) runtime::RunOnMainStack(context_, [&] { host_->AddRecentFile(path); });
  KeepPath(path);

  const uint32_t serial = BeginOpen();
  const bool ran = runtime::TryCatch(context_, [&] {
    streams::DataStoreRef file = std::move(source);
    if (!file) file = streams::FileStream::Open(context_, path);
    auto* opening = runtime::NewObject<viewer::OpenDocument>(context_, context_, file);
    SetOpening(opening, serial);
    pdf::OpenJob::Start(context_, this, std::move(file));
    // The pump ends when this open's job ends for any reason (installed,
    // failed, cancelled, or replaced by another open made meanwhile), never
    // only when a document arrives: a job that is killed sets no flag.
    auto ended = [&] {
      if (!IsOpening(serial)) return true;
      runtime::CoThread* job = opening_->job.Get();
      return job == nullptr || job->IsIdle();
    };
    while (!ended()) {
      runtime::Scheduler::RunForMilliseconds(context_, kOpenPumpMilliseconds);
      // Nothing else can run: the job is waiting for something that will
      // not come from this pump.
      if (!ended() && scheduler->current->IsAlone()) break;
    }
  }, [&](const runtime::ErrorRecord& error) {
    // The file could not even be opened, or the open not begun.
    if (!error.IsRuntime(runtime::kCancelled)) {
      openState_.failure =
          error.IsRuntime(runtime::kOutOfMemory) ? pdf::OpenFailure::kTooLarge : pdf::OpenFailure::kUnreadable;
    }
    return runtime::kHandled;
  });
  const bool installed = Installed(serial);
  // A job that waits for bytes still to arrive stays: it installs the
  // document itself when they are there.
  const bool waiting = !installed && ran && IsOpening(serial) &&
                       opening_->job.Get() != nullptr &&
                       static_cast<pdf::OpenJob*>(opening_->job.Get())->WaitingForData();
  if (waiting) return 0;
  if (!installed) {
    // The failed open's remains go; the shown document stays.
    if (OpeningIs(serial)) DestroyOpening();
    EndOpen(false);
    KeepPath(nullptr);
    ReportOpenFailure(path);
  }
  return installed ? 1 : 0;
}

void DocumentSession::ReportOpenFailure(const char16_t* path) {
  // The shown document stays, but the user must learn that the file they
  // chose is not shown, and why.
  uint32_t text = 0;
  switch (std::exchange(openState_.failure, pdf::OpenFailure::kNone)) {
    case pdf::OpenFailure::kNone: return;  // nothing failed, or the user was told
    case pdf::OpenFailure::kNotPdf: text = kTextNotPdf; break;
    case pdf::OpenFailure::kDamaged: text = kTextDamaged; break;
    case pdf::OpenFailure::kTooLarge: text = kTextTooLarge; break;
    case pdf::OpenFailure::kUnreadable: text = kTextUnreadable; break;
  }
  // A message with no room even for itself says, once memory is back,
  // what kept it from being shown.
  if (!messages_.ShowFileError(text, path)) messages_.ShowLater(kTextOutOfMemory);
}

void DocumentSession::InstallDocument(pdf::Document* document) {
  if (opening_ == nullptr) {
    // No open asked for it: nobody would own it.
    runtime::DestroyAndFree(context_, document);
    return;
  }
  opening_->Install(document);
  shower_.ShowInstalled(*opening_);
}

void DocumentSession::ShowLocalizedMessage(uint32_t index) { messages_.ShowLocalizedMessage(index); }

}  // namespace viewer
