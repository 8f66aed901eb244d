#include "viewer/ViewerSearch.h"

#include <cstring>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/ThreadHandle.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/objects/WideString.h"
#include "viewer/SearchThread.h"
#include "viewer/Viewer.h"

namespace viewer {

using runtime::TextPosition;
using runtime::TextRange;

ViewerSearch::ViewerSearch(Viewer& viewer) : viewer_(viewer), text_(viewer.context_, viewer.context_, 0) {}

ViewerSearch::~ViewerSearch() { DropJob(); }

void ViewerSearch::DropJob() {
  // The thread walks the job: it goes first.
  if (SearchThread* thread = thread_) {
    viewer_.Pump().ForgetLongOperation(thread);
    runtime::ThreadHandle(viewer_.context_, thread).Destroy();
  }
  thread_ = nullptr;
  SearchJob* job = job_;
  job_ = nullptr;
  runtime::DestroyAndFree(viewer_.context_, job);
}

void ViewerSearch::SetSearch(const char16_t* text, const SearchOptions& options) {
  const uint32_t length = text != nullptr ? static_cast<uint32_t>(runtime::WideStrLen(text)) : 0;
  const uint32_t held = text_.Count() > 0 ? text_.Count() - 1 : 0;
  const bool sameText = length == held && (length == 0 || std::memcmp(text, text_.Data(), length * 2) == 0);
  if (!sameText) {
    // The viewer's pointer moves to the new copy before the old one goes.
    runtime::OwnedArray<char16_t> copy(viewer_.context_, viewer_.context_, length + 1);
    if (length != 0) std::memcpy(copy.Data(), text, length * sizeof(char16_t));
    copy[length] = u'\0';
    runtime::OwnedArray<char16_t>::Swap(copy, text_);
    failed_ = true;
  }
  if (options.matchCase != options_.matchCase || options.wholeWord != options_.wholeWord ||
      options.backwards != options_.backwards) {
    failed_ = true;
  }
  options_ = options;
}

TextPosition ViewerSearch::StartPosition() {
  const int32_t first = source->FirstVisiblePage();
  const int32_t last = source->LastVisiblePage();
  TextPosition start;
  if (options_.backwards) {
    start = SearchJob::DocumentEnd(last + 1);
  } else {
    start.page = first > 0 ? first : 0;
  }
  const TextRange* shown = source->HighlightedMatch();
  if (shown != nullptr && first >= 0 && shown->start.page >= first && shown->start.page <= last) {
    // Just past the match shown, so that it is not found again.
    start = shown->start;
    start.after = options_.backwards ? 0 : 1;
  }
  return start;
}

bool ViewerSearch::Settled() const { return thread_ == nullptr || thread_->IsIdle() || thread_->AtMatch(); }

void ViewerSearch::ThreadGone(const SearchThread* thread) {
  if (thread_ == thread) thread_ = nullptr;
}

void ViewerSearch::RunJob(SearchThread* thread) {
  SearchJob* const job = job_;
  if (job == nullptr) return;
  bool found = false;
  const bool ran = runtime::TryCatch(
      viewer_.context_,
      [&] {
        found = job->Resume(*this);
        if (thread == nullptr) return;
        // The match stays shown until Find Next resumes the thread.
        while (found) {
          thread->WaitForResume();
          found = job->Resume(*this);
        }
      },
      [&](const runtime::ErrorRecord& error) {
        if (!error.IsRuntime(runtime::kCancelled)) return runtime::kHandled;
        // Cancelled: no message, but the busy keys and their busy level go.
        viewer_.Pump().RestoreMainSoftKeys();
        return runtime::kPassOn;
      });
  if (!ran) {
    ShowError();
    return;
  }
  // Keys that cannot come back for want of memory do not keep the count
  // from being said.
  runtime::CatchAllExceptCancel(viewer_.context_, [&] { viewer_.Pump().RestoreMainSoftKeys(); });
  if (!found) viewer_.Messages().ShowMatchCount(static_cast<int32_t>(job->MatchCount()));
}

void ViewerSearch::Start() {
  runtime::LibraryContext* context = viewer_.context_;
  if (context->scheduler == nullptr) {
    RunJob(nullptr);
    return;
  }
  auto* thread = runtime::NewObject<SearchThread>(context, context, *this);
  viewer_.Pump().SetLongOperation(thread);
  thread_ = thread;
  context->scheduler->StartThread(thread);
}

void ViewerSearch::FindNext() {
  // A search that cannot start for want of memory is the command's to
  // tell (its trap shows the viewer's message): the user pressed Find and
  // must learn why nothing was found. Every other error is swallowed.
  runtime::TryCatch(viewer_.context_, [&] {
    if (!failed_ && job_ != nullptr && !job_->Done()) {
      // The job waiting at a match goes on; one whose thread was
      // cancelled is started afresh from the pages on screen. A job still
      // walking the pages, or waiting for the answer to its question (on
      // from the start?), goes on by itself: resuming it would skip its
      // next match, and busy keys shown under its question would stay
      // once it was answered.
      if (thread_ != nullptr && !thread_->IsIdle()) {
        if (thread_->AtMatch()) {
          viewer_.Pump().ShowCancelSoftKeys();
          thread_->Resume();
        }
        return;
      }
      if (viewer_.context_->scheduler == nullptr) {
        viewer_.Pump().ShowCancelSoftKeys();
        RunJob(nullptr);
        return;
      }
    }
    if (source == nullptr) return;
    const uint32_t length = text_.Count() > 0 ? text_.Count() - 1 : 0;
    const TextPosition start = StartPosition();
    SearchJob* job = runtime::NewObject<SearchJob>(viewer_.context_, viewer_.context_, source->SearchDocument(),
                                                   source->SearchFonts(), source->SearchTextFonts(), start,
                                                   text_.Data(), length, options_);
    DropJob();
    job_ = job;
    failed_ = false;
    viewer_.Pump().ShowCancelSoftKeys();
    // A search that could not start leaves no busy keys behind, and the
    // next Find Next starts afresh.
    runtime::TryCatch(viewer_.context_, [&] { Start(); }, [&](const runtime::ErrorRecord& error) {
      failed_ = true;
      viewer_.Pump().RestoreMainSoftKeys();
      return runtime::TakeAllButCancelOrShortage(error);
    });
  }, runtime::TakeAllButCancelOrShortage);
}

void ViewerSearch::ShowError() {
  failed_ = true;
  // Neither keys nor listeners that find no memory either keep the user
  // from being told.
  runtime::CatchAllExceptCancel(viewer_.context_, [&] {
    viewer_.Pump().RestoreMainSoftKeys();
    viewer_.Session().NotifyListeners();
  });
  MessageBoxes& messages = viewer_.Messages();
  if (!messages.ShowMessage(messages.Text(kTextSearchFailed), messages.Text(kTextSearchProgress))) {
    messages.ShowLater(kTextSearchFailed);
  }
}

bool ViewerSearch::AskResumeFromStart() { return viewer_.Messages().AskResumeFromStart(); }
bool ViewerSearch::AskResumeFromEnd() { return viewer_.Messages().AskResumeFromEnd(); }

void ViewerSearch::ShowMatch(const TextRange& match) {
  // The soft keys come back while the match is shown.
  viewer_.Pump().RestoreMainSoftKeys();
  if (source == nullptr) return;
  // As a page-view request, so that the view moved onto the match is laid
  // out, drawn and reported now rather than at the next command.
  if (viewer_.pageView_ == nullptr) {
    source->ShowMatch(match);
    return;
  }
  viewer_.RunPageViewRequest([this, match] {
    if (source != nullptr) source->ShowMatch(match);
  });
}

}  // namespace viewer
