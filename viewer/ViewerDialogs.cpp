// The viewer's small dialogs: the zoom dialog, the document properties,
// the go-to-page dialog and the About box, and the zoom another program
// sets or reads.
#include <cstdint>
#include <cstring>
#include <utility>

#include "runtime/host/HostDialogs.h"
#include "runtime/host/HostServices.h"
#include "runtime/memory/OwnedBufferPtr.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/objects/WideString.h"
#include "viewer/DocumentInfoJob.h"
#include "viewer/OpenDocument.h"
#include "viewer/ViewPositionMath.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerText.h"
#include "viewer/WideDecimal.h"
#include "viewer/ZoomPresets.h"

namespace viewer {
namespace {

// Columns of the UI string table.
constexpr uint32_t kTextEnterPageNumber = 35;
constexpr uint32_t kTextTotalPages = 36;
constexpr uint32_t kTextCurrentZoom = 37;

// Controls of the dialogs.
constexpr uint32_t kZoomLabel = 1501;
constexpr uint32_t kGoToPrompt = 1601;
constexpr uint32_t kGoToTotalLabel = 1602;
// The dialog shows the page count beside its label and starts its field
// with the current page number.
constexpr uint32_t kGoToPageCount = 1603;
constexpr uint32_t kGoToCurrentPage = 1604;

// The properties dialog: each label control with its text, followed by
// its value control.
struct PropertyRow {
  uint32_t label;
  uint32_t text;
  uint32_t value;
};
constexpr PropertyRow kPropertyRows[] = {
    {1401, 39, 1402}, {1403, 41, 1404}, {1405, 40, 1406}, {1407, 42, 1408}, {1409, 44, 1410}};
constexpr const char16_t* kPendingValue = u"...";

// Decimal text of a number, at most 25 units.
struct NumberText {
  explicit NumberText(int64_t value) {
    const int32_t shown = value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
    runtime::IntToWideString(shown, text, sizeof(text) / sizeof(text[0]));
  }
  char16_t text[25] = {};
};

}  // namespace

void Viewer::ShowZoomDialog() {
  if (pageView_ == nullptr || host_ == nullptr) return;
  runtime::ZoomDialog* dialog = host_->CreateZoomDialog();
  if (dialog == nullptr) return;
  dialog->SetTitle(messages_.Caption());
  dialog->SetItemText(kZoomLabel, Text(kTextCurrentZoom));
  dialog->SetSoftKeys(menu_.OkCancelPair());
  const int32_t percent = ZoomPercent(zoom_.Factor());
  dialog->SetPresets(kZoomPresetCount, kZoomPresets, SelectZoomPreset(percent), percent);
  int32_t result = 0;
  {
    const ModalDialogs::Scope scope(messages_.Modals(), dialog);
    result = dialog->RunModal();
  }
  const int32_t chosen = result == runtime::kDialogOk ? dialog->GetValue() : 0;
  host_->DestroyZoomDialog(dialog);
  if (result != runtime::kDialogOk) return;
  const runtime::Fixed zoom = ZoomFromPercent(chosen);
  RunPageViewRequest([this, zoom] { pageView_->SetZoom(kZoomExplicit, zoom); });
}

void Viewer::SetZoomFactor(uint32_t floatBits) {
  float factor = 0;
  std::memcpy(&factor, &floatBits, sizeof factor);
  runtime::Fixed zoom = 0;
  // A factor that is not a usable zoom (not finite, not positive) changes
  // nothing; others are held within the zoom limits.
  if (pageView_ == nullptr || !ZoomFromFloat(factor, zoom)) return;
  RunPageViewRequest([this, zoom] { pageView_->SetZoom(kZoomExplicit, zoom); });
}

void Viewer::ShowDetails() {
  if (pageView_ == nullptr || host_ == nullptr) return;
  runtime::PropertiesDialog* dialog = host_->CreatePropertiesDialog();
  if (dialog == nullptr) return;
  dialog->SetTitle(messages_.Caption());
  for (const PropertyRow& row : kPropertyRows) {
    dialog->SetItemText(row.label, Text(row.text));
    dialog->SetItemText(row.value, kPendingValue);
  }
  dialog->SetSoftKeys(menu_.OkOnly());
  if (session_.Shown() != nullptr && session_.Shown()->Document() != nullptr) {
    auto* job = runtime::NewObject<DocumentInfoJob>(context_, context_, this,
                                                    *session_.Shown()->Document(), dialog);
    session_.InfoJob().Reset(job);
    // The values the job reads before it first yields are there when the
    // dialog opens; the work timer fills in the rest.
    if (context_->scheduler != nullptr) context_->scheduler->StartThread(job);
  }
  {
    const ModalDialogs::Scope scope(messages_.Modals(), dialog);
    dialog->RunModal();
  }
  // A job still reading is killed; its busy state ends as it unwinds, so
  // the busy count is what it was before the command.
  session_.InfoJob().Destroy();
  host_->DestroyPropertiesDialog(dialog);
}

void Viewer::ShowGoToPageDialog() {
  if (pageView_ == nullptr || host_ == nullptr) return;
  for (;;) {
    runtime::GoToPageDialog* dialog = host_->CreateGoToPageDialog();
    if (dialog == nullptr) return;
    const PageViewState state = pageView_->State();
    dialog->SetTitle(messages_.Caption());
    dialog->SetItemText(kGoToPrompt, Text(kTextEnterPageNumber));
    dialog->SetItemText(kGoToTotalLabel, Text(kTextTotalPages));
    dialog->SetItemText(kGoToPageCount, NumberText(state.pageCount).text);
    dialog->SetItemText(kGoToCurrentPage, NumberText(int64_t{state.currentPage} + 1).text);
    dialog->SetSoftKeys(menu_.OkCancelPair());
    int32_t result = 0;
    {
      const ModalDialogs::Scope scope(messages_.Modals(), dialog);
      result = dialog->RunModal();
    }
    uint32_t message = 0;
    if (result == runtime::kDialogOk) {
      const uint32_t page = ParseWideDecimal(dialog->GetText());
      if (page < 1) {
        message = kTextPageNotPositive;
      } else if (page > static_cast<uint32_t>(state.pageCount)) {
        message = kTextPageTooLarge;
      } else {
        RunPageViewRequest([this, page] { pageView_->GoToPage(static_cast<int32_t>(page - 1), IfCurrent::kSkip); });
      }
    }
    // A number that cannot be used is explained, and the dialog asks again.
    if (message != 0) messages_.ShowLocalizedMessage(message);
    host_->DestroyGoToPageDialog(dialog);
    if (message == 0) return;
  }
}

void Viewer::ShowAbout() {
  runtime::TextBoxDialog* box = host_ != nullptr ? host_->CreateTextBox() : nullptr;
  if (box == nullptr) return;
  box->SetTitle(messages_.Caption());
  const char16_t* notice = Text(kTextLegalNotice);
  const char16_t* version = host_->GetVersionText(0);
  runtime::OwnedBufferPtr joined(context_, nullptr);
  const char16_t* text = notice;
  if (!IsEmptyText(version)) {
    const size_t noticeLength = runtime::WideStrLen(notice);
    const size_t versionLength = runtime::WideStrLen(version);
    const uint64_t units = uint64_t{noticeLength} + 4 + versionLength + 1;
    // Without memory for the joined text the notice shows alone.
    void* block =
        units <= kMaxTextUnits ? context_->memory.Allocate(units * sizeof(char16_t)) : nullptr;
    joined.Reset(block);
    if (auto* out = static_cast<char16_t*>(block)) {
      text = out;
      for (size_t i = 0; i < noticeLength; ++i) *out++ = notice[i];
      for (char16_t unit : {u'\r', u'\n', u'\r', u'\n'}) *out++ = unit;
      for (size_t i = 0; i < versionLength; ++i) *out++ = version[i];
      *out = u'\0';
    }
  }
  box->SetItemText(runtime::kTextBoxTextResource, text);
  box->SetSoftKeys(menu_.OkOnly());
  {
    const ModalDialogs::Scope scope(messages_.Modals(), box);
    box->RunModal();
  }
  host_->DestroyTextBox(box);
}

void Viewer::SetExplicitZoom(runtime::Fixed factor) {
  RunPageViewRequest([this, factor] { pageView_->SetZoom(kZoomExplicit, factor); });
}

}  // namespace viewer
