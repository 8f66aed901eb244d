#include "viewer/Viewer.h"

#include <cstdint>

#include "resources/UIStringTable.h"
#include "runtime/host/HostControls.h"
#include "runtime/host/HostServices.h"
#include "runtime/host/HostWindow.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/objects/WideString.h"
#include "runtime/threads/CoThread.h"
#include "runtime/threads/MainStackCalls.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/threads/ThreadHandle.h"
#include "viewer/RenderRegion.h"
#include "viewer/PageView.h"
#include "viewer/ViewerText.h"

namespace viewer {

using runtime::LibraryContext;

Viewer::Viewer(LibraryContext* libraryContext, runtime::HostServices* hostServices, uint32_t optionWord,
               runtime::RecordCache* layoutRecords)
    : context_(libraryContext),
      host_(hostServices),
      layoutRecords_(layoutRecords),
      chrome_(libraryContext, hostServices, optionWord),
      options_(optionWord) {
  optionQuickZoom_ = (options_ & kOptionQuickZoom) != 0;
  optionPocketPc_ = (options_ & kOptionPocketPc) != 0;
  optionReflow_ = (options_ & kOptionReflow) != 0;
  optionFullScreen_ = (options_ & kOptionFullScreen) != 0;
  optionNoSinglePage_ = (options_ & kOptionNoSinglePage) != 0;
  if (host_ != nullptr) {
    messages_.SetLanguage(host_->GetLanguageIndex());
    context_->memory.SetBudget(host_->GetMemoryBudget());
  }
}

void Viewer::Quit() {
  // The page view's drawing threads and an open in progress may still run
  // after this (the quit can come from a dialog nested in another open's
  // password prompt, and a hand-over waiting for that dialog is opened
  // after it): they must not tell a destroyed window to repaint. The
  // documents themselves cannot go here, as the prompt's own open job is
  // still on the stack; they go with the viewer.
  if (renderRegion_ != nullptr) renderRegion_->DetachWindow();
  chrome_.DestroyControls();
  if (host_ != nullptr) host_->Quit();
}

Viewer::~Viewer() {
  // The scheduler's hooks must not reach a viewer that is going.
  if (context_->viewer == &pump_) context_->viewer = nullptr;
  CloseDocuments();
  chrome_.DestroyControls();
  chrome_.ReleasePictures();
  pump_.SetLongOperation(nullptr);
}

void Viewer::Start(const char16_t* path) {
  chrome_.CreateControls(messages_.Caption());
  if (!IsEmptyText(path)) session_.SetInitialPath(path);
  host_->ShowSplash(kSplashMilliseconds, messages_.Caption());
  pump_.ArmStartTimer(kSplashMilliseconds);
  messages_.SetLanguage(host_->GetLanguageIndex());
  BuildMenuTree();
  host_->CreateMenuBar(menu_.Root());
  LayoutToWorkArea();
}

void Viewer::BuildMenuTree() {
  const int32_t pages = pageView_ != nullptr ? pageView_->State().pageCount : 0;
  menu_.Build(messages_.Language(), options_, pages, busyLabel_);
}

void Viewer::SetLanguage(uint32_t language) {
  messages_.SetLanguage(language);
  BuildMenuTree();
  pump_.CreateMenuBar(menu_.Root());
}

void Viewer::LayoutToWorkArea() {
  int32_t width = 0, height = 0;
  if (chrome_.MoveToWorkArea(&width, &height)) Relayout(width, height);
}

void Viewer::StartTimerFired() { ChooseAndOpenDocument(true, session_.InitialPath()); }

// ---------------------------------------------------------------------------
// What the shell's driver and the tools ask

bool Viewer::HasPendingRequests() const { return pageView_ != nullptr && pageView_->HasPendingWork(); }

bool Viewer::IsIdle() const {
  // The work timer exists exactly while cooperative work can run.
  return pump_.StartTimer() == nullptr && pump_.WorkTimer() == nullptr && !HasPendingRequests();
}

PageView* Viewer::OwnPageView() const {
  return ownsPageView_ ? static_cast<PageView*>(pageView_) : nullptr;
}

PageViewState Viewer::ViewState() const { return pageView_ != nullptr ? pageView_->State() : PageViewState{}; }

void Viewer::StandInPageView(PageViewCommands* commands, PenTarget* pen) {
  // The viewer's own page view stays the one shown while it exists.
  if (ownsPageView_) return;
  pageView_ = commands;
  penTarget_ = pen;
}

}  // namespace viewer
