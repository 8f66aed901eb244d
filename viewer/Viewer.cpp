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
#include "viewer/PageView.h"
#include "viewer/ViewerText.h"

namespace viewer {

using runtime::LibraryContext;

Viewer::Viewer(LibraryContext* libraryContext, runtime::HostServices* hostServices,
               uint32_t optionWord)
    : context(libraryContext), host(hostServices), options(optionWord) {
  optionQuickZoom = (options & kOptionQuickZoom) != 0;
  optionToolbar = (options & kOptionToolbar) != 0;
  optionPocketPc = (options & kOptionPocketPc) != 0;
  optionReflow = (options & kOptionReflow) != 0;
  optionFullScreen = (options & kOptionFullScreen) != 0;
  optionNoSinglePage = (options & kOptionNoSinglePage) != 0;
  if (host != nullptr) {
    keepToolbarInFullScreen = host->GetKeepToolbarInFullScreen();
    languageIndex = host->GetLanguageIndex();
    context->memory.SetBudget(host->GetMemoryBudget());
    SetDisplayClass(host->GetScreenDpi());
  }
}

Viewer::~Viewer() {
  // The scheduler's hooks must not reach a viewer that is going.
  if (context->viewer == this) context->viewer = nullptr;
  CloseDocuments();
  DestroyHostControls();
  ReleaseButtonPictures();
  if (runtime::CoThread* job = longOperation) {
    longOperation = nullptr;
    runtime::ThreadHandle(context, job).Destroy();
  }
  // A timer left behind would call into a destroyed viewer.
  if (host != nullptr) {
    if (workTimer != nullptr) host->DestroyTimer(workTimer);
    if (startTimer != nullptr) host->DestroyTimer(startTimer);
  }
  workTimer = nullptr;
  startTimer = nullptr;
  if (initialPathBuffer_ != nullptr) context->memory.Free(initialPathBuffer_);
  initialPathBuffer_ = nullptr;
  initialPath = nullptr;
}

namespace {

// A control the host could not make ends the start.
template <class Control>
Control* Required(Control* control) {
  if (control == nullptr) runtime::ThrowRuntime(runtime::kOverflow);
  return control;
}

void StartTimerFired(void* viewer) { static_cast<Viewer*>(viewer)->OnStartTimer(); }
}  // namespace

void Viewer::CreateControls() {
  // Without a host there is nothing to make the controls with.
  if (host == nullptr) runtime::ThrowRuntime(runtime::kOverflow);
  host->SetPendingText(caption);
  mainContainer = Required(host->CreateViewWindow(nullptr, false));
  bookmarkTree = Required(host->CreateTreeView(mainContainer));
  if (optionPocketPc) {
    buttonBar = Required(host->CreateViewWindow(mainContainer, false));
    bookmarksButton = Required(host->CreateButton(buttonBar));
  }
  pageViewWindow = Required(host->CreateViewWindow(mainContainer, true));
  focusTarget = pageViewWindow;
  pageViewWindow->Focus();
  if (optionToolbar) {
    toolbar = Required(host->CreateViewWindow(mainContainer, false));
    fitWidthButton = Required(host->CreateButton(toolbar));
    pageNumberEdit = Required(host->CreateEdit(toolbar));
    pageNumberEdit->SetText(u"");
    findButton = Required(host->CreateButton(toolbar));
    zoomOutButton = Required(host->CreateButton(toolbar));
    zoomInButton = Required(host->CreateButton(toolbar));
  }
  host->SetActiveViewText();
}

void Viewer::Start(const char16_t* path) {
  CreateControls();
  if (!IsEmptyText(path)) {
    const size_t units = runtime::WideStrLen(path) + 1;
    if (units > kMaxTextUnits) runtime::ThrowRuntime(runtime::kOverflow);
    auto* copy = static_cast<char16_t*>(runtime::AllocOrThrow(context, units * sizeof(char16_t)));
    for (size_t i = 0; i < units; ++i) copy[i] = path[i];
    if (initialPathBuffer_ != nullptr) context->memory.Free(initialPathBuffer_);
    initialPathBuffer_ = copy;
    initialPath = copy;
  }
  host->ShowSplash(kSplashMilliseconds, caption);
  startTimer = host->CreateTimer(kSplashMilliseconds, this, &StartTimerFired);
  languageIndex = host->GetLanguageIndex();
  BuildMenuTree();
  host->CreateMenuBar(menu.Root());
  LayoutToWorkArea();
}

void Viewer::DestroyHostControls() {
  if (host == nullptr) return;
  auto button = [&](runtime::HostWindow*& control) {
    if (control != nullptr) host->DestroyButtonWindow(control);
    control = nullptr;
  };
  auto window = [&](runtime::HostWindow*& control) {
    if (control != nullptr) host->DestroyWindow(control);
    control = nullptr;
  };
  button(zoomInButton);
  button(zoomOutButton);
  button(findButton);
  if (pageNumberEdit != nullptr) host->DestroyEdit(pageNumberEdit);
  pageNumberEdit = nullptr;
  button(fitWidthButton);
  window(toolbar);
  window(pageViewWindow);
  button(bookmarksButton);
  window(buttonBar);
  if (bookmarkTree != nullptr) host->DestroyTreeView(bookmarkTree);
  bookmarkTree = nullptr;
  window(mainContainer);
  focusTarget = nullptr;
}

void Viewer::BuildMenuTree() {
  const int32_t pages = pageView_ != nullptr ? pageView_->State().pageCount : 0;
  menu.Build(languageIndex, options, pages, busyLabel);
}

void Viewer::SetLanguage(uint32_t language) {
  languageIndex = language;
  BuildMenuTree();
  CreateMenuBarGuarded(menu.Root());
}

bool Viewer::IsEffectiveFullScreen() const {
  return fullScreen && (optionPocketPc || !bookmarksShown);
}

void Viewer::SetFullScreen(bool on) {
  if (fullScreen == on) return;
  const bool before = IsEffectiveFullScreen();
  fullScreen = on;
  const bool after = IsEffectiveFullScreen();
  if (before == after || mainContainer == nullptr) return;
  // Full screen is a matter of looks: a host that fails it leaves the
  // windows as they were. A cancellation still goes on.
  runtime::TryCatch(
      context,
      [&] {
        runtime::RunOnMainStack(context, [&] {
          mainContainer->SetFullScreen(after);
          if (after && pageViewWindow != nullptr) pageViewWindow->Focus();
        });
      },
      [](const runtime::ErrorRecord& error) { return runtime::PassOnIf(error.IsRuntime(runtime::kCancelled)); });
}

void Viewer::LayoutToWorkArea() {
  if (host == nullptr || mainContainer == nullptr) return;
  runtime::HostRect area{};
  host->GetWorkArea(&area);
  runtime::HostRect current{};
  mainContainer->GetRect(&current);
  if (current.left != area.left || current.top != area.top || current.right != area.right ||
      current.bottom != area.bottom) {
    // The container's size message lays it out again.
    mainContainer->SetRect(area);
  } else {
    Relayout(current.right - current.left, current.bottom - current.top);
  }
}

void Viewer::OnStartTimer() {
  if (startTimer != nullptr) {
    runtime::HostTimer* timer = startTimer;
    startTimer = nullptr;
    runtime::RunOnMainStack(context, [&] { host->DestroyTimer(timer); });
  }
  ChooseAndOpenDocument(true, initialPath);
}

// ---------------------------------------------------------------------------
// What the shell's driver and the tools ask

bool Viewer::HasPendingRequests() const { return pageView_ != nullptr && pageView_->HasPendingWork(); }

bool Viewer::IsIdle() const {
  // The work timer exists exactly while cooperative work can run.
  return startTimer == nullptr && workTimer == nullptr && !HasPendingRequests();
}

PageView* Viewer::OwnPageView() const {
  return ownsPageView_ ? static_cast<PageView*>(pageView_) : nullptr;
}

PageViewState Viewer::ViewState() const { return pageView_ != nullptr ? pageView_->State() : PageViewState{}; }

void Viewer::StandInPageView(PageViewCommands* commands) {
  // The viewer's own page view stays the one shown while it exists.
  if (ownsPageView_) return;
  pageView_ = commands;
}

}  // namespace viewer
