/*
 * Runs the text play of one page on a job thread of its own, trading control with the asking
 * thread. Continue wakes a paused play or starts a fresh thread whose PageJob calls RunPage, then
 * waits on paused_. The play sets paused_ from PauseAtRangeEnd or when RunPage ends. stored_,
 * ended_, hasError_ and error_ are written by the job thread before it sets paused_ and read by
 * the asker after that wait.
 */
#include "text/TextJob.h"

#include "text/TextExtractState.h"
#include "text/TextForwardingHandler.h"
#include "text/TextPage.h"
#include "runtime/threads/JobThread.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"

namespace text {

uint32_t TextJobClient::ClassifyWideGap() { return kWideGap; }

TextJob::TextJob(runtime::LibraryContext* owner, pdf::Document& document, int32_t pageIndex, content::FontSource* fonts,
                 TextFontSource* textFonts, TextJobClient& client, uint32_t option)
    : owner_(owner),
      document_(document),
      pageIndex_(pageIndex),
      fonts_(fonts),
      textFonts_(textFonts),
      client_(client),
      option_(option),
      paused_(owner),
      resume_(owner),
      thread_(owner) {}

// ended_ starts true and is cleared only when Continue starts a thread, so a job never started, or
// whose page has ended, is not running.
bool TextJob::IsRunning() const { return thread_.Get() != nullptr && !ended_; }

void TextJob::RunPage() {
  runtime::TryCatch(
      owner_,
      [&] {
        // Each play starts the page from its beginning, so a restart drops what the client
        // gathered before.
        client_.ClearResults();
        TextPage page = TextPage::Load(owner_, document_, pageIndex_, fonts_, textFonts_);
        TextForwardingHandler handler(page, pageIndex_, *this);
        page.Play(handler);
      },
      [&](const runtime::ErrorRecord& error) {
        // A killed job ends quietly: nobody waits for it any more.
        if (error.IsRuntime(runtime::kCancelled)) return runtime::kPassOn;
        client_.ClearResults();
        hasError_ = true;
        error_ = error;
        return runtime::kHandled;
      });
  ended_ = true;
  paused_.Set();
}

void TextJob::PauseAtRangeEnd(const runtime::TextPosition& position) {
  stored_ = position;
  if (const runtime::TextRange* range = client_.Range()) client_.RangeReached(*range);
  paused_.Set();
  resume_.Wait();
}

void TextJob::Continue() {
  runtime::TextPosition next;
  next.page = stored_.page;
  // Paused after operation 10 of a page, next is operation 11: a range from operation 11 to 20
  // resumes, and one starting at operation 5 restarts.
  next.operation = stored_.operation + 1;
  const runtime::TextRange* range = client_.Range();
  // The paused thread can go on only for a range that begins where the
  // play stands: one that starts earlier needs the page played again.
  const bool resumable = IsRunning() && range != nullptr && !runtime::TextPosition::Greater(next, range->end) &&
                         !runtime::TextPosition::Less(range->start, next);
  // Reset before waking or starting, so the wait below sees this run's signal and not the last
  // one.
  paused_.Reset();
  if (resumable) {
    resume_.Set();
  } else {
    ended_ = false;
    hasError_ = false;
    stored_ = runtime::TextPosition{};
    thread_.Reset(runtime::NewObject<runtime::JobThread>(owner_, owner_, &pageJob_, runtime::kJobStackBytes));
    resume_.Reset();
    owner_->scheduler->StartThread(thread_.Get());
  }
  paused_.Wait();
  // The error is copied out and hasError_ cleared before the thread is dropped and the error
  // raised here. ended_ is already true, so the next Continue starts the page afresh.
  if (hasError_) {
    hasError_ = false;
    const runtime::ErrorRecord error = error_;
    thread_.Destroy();
    runtime::ThrowError(owner_, error);
  }
}

}  // namespace text
