/*
 * Writes the page-number box's text as the one-based page, a slash and the page count, then hands
 * it to CallSetTextOnMain for the chrome's edit.
 */
#include "viewer/PageNumberBox.h"

#include "runtime/host/HostControls.h"
#include "runtime/objects/WideString.h"
#include "runtime/threads/MainStackCalls.h"
#include "viewer/ViewerChrome.h"

namespace viewer {

void PageNumberBox::Update(int32_t page, uint32_t flags) {
  flags_ = flags;
  if (!forceText_ && page == shownPage_) return;
  shownPage_ = page;
  runtime::HostEdit* edit = chrome_.PageNumberEdit();
  if (!documentOpen_ || edit == nullptr) return;
  // Page INT32_MAX is shown as it is, since adding one would overflow.
  const int32_t shown = page < INT32_MAX ? page + 1 : page;
  char16_t* end = runtime::IntToWideString(shown, text_, kPageNumberTextUnits);
  const size_t left = kPageNumberTextUnits - static_cast<size_t>(end - text_);
  if (left >= 2) {
    *end++ = u'/';
    const int32_t count = pageCount_ < INT32_MAX ? static_cast<int32_t>(pageCount_) : INT32_MAX;
    runtime::IntToWideString(count, end, left - 1);
  }
  runtime::SetTextRecord record{edit, text_};
  runtime::CallSetTextOnMain(context_, &record);
  // The rewrite request is cleared only once text was set, so an update while no document is open
  // or without an edit leaves it pending.
  forceText_ = false;
}

}  // namespace viewer
