#include "viewer/ViewerApp.h"

#include <new>
#include <utility>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/HostControls.h"
#include "runtime/host/HostServices.h"

namespace viewer {
namespace {

// The library context as the application sets it up before the viewer
// reads the host's budget.
runtime::LibraryContext* PrepareContext(runtime::LibraryContext* context,
                                        runtime::HostServices* host) {
  runtime::MemoryContext& memory = context->memory;
  memory.softLimit = kAppSoftPurgeBytes;
  memory.hardLimit = runtime::kNoLimit;
  memory.largestCountedBlock = kAppLargeBlockBytes;
  memory.minimumPurge = kAppMinimumPurgeBytes;
  context->workBudget = runtime::kWorkBudget;
  context->threadingEnabled = true;
  context->host = host;
  return context;
}

}  // namespace

ViewerApp* ViewerApp::Create(runtime::HostServices* host, uint32_t options) {
  return new (std::nothrow) ViewerApp(host, options);
}

void ViewerApp::Destroy(ViewerApp* app) { delete app; }

ViewerApp::ViewerApp(runtime::HostServices* host, uint32_t options)
    : viewer(PrepareContext(&context, host), host, options) {
  // The scheduler tells the viewer when cooperative work appears and goes;
  // the work timer follows (at construction only the main thread exists).
  context.viewer = &viewer.Pump();
  // Device fonts measure and draw their glyphs in the context's one
  // device context.
  context.deviceDc = screenDc.AsDeviceDc();
  viewer.SetLayoutRecords(&layoutRecords);
}

ViewerApp::~ViewerApp() {
  context.viewer = nullptr;
  context.deviceDc = nullptr;
}

template <class Body>
void ViewerApp::Guarded(Body&& body) {
  // A window message has no caller to report an error to: the request
  // that failed ends, the application goes on.
  runtime::ErrorRecord held{};
  if (!runtime::TryCatch(&context, std::forward<Body>(body), [&](const runtime::ErrorRecord& error) {
        held = error;
        return runtime::kHandled;
      })) {
    // Cancellation (the library's or the viewer's own) is how a request is
    // meant to end early; anything else went unreported.
    if (held.IsRuntime(runtime::kOutOfMemory)) {
      ReportOutOfMemory();
    } else if (!runtime::IsCancelOrNoDataError(held) && !held.Is(runtime::kViewerDomain, runtime::kCancelled)) {
      ++unreportedFailures_;
      lastUnreportedFailure_ = held;
    }
  }
}

void ViewerApp::ReportOutOfMemory() {
  // What the caches hold goes first, so that the message itself has room;
  // the view stays as the failed request left it.
  ReleaseCachedMemory();
  ++outOfMemoryReports_;
  if (!runtime::TryCatch(&context, [&] { viewer.Messages().ShowLocalizedMessage(kTextOutOfMemory); }, runtime::TakeAnyError)) {
    // Not even the message could be shown: the failure stays on record.
    ++unreportedFailures_;
    lastUnreportedFailure_ = runtime::ErrorRecord{runtime::kRuntimeDomain, runtime::kOutOfMemory, 0};
  }
}

void ViewerApp::OpenInitialDocument(const char16_t* path) { viewer.Start(path); }

InputReply ViewerApp::Handle(const InputEvent& event) {
  InputReply reply;
  Guarded([&] { Dispatch(event, reply); });
  return reply;
}

int32_t ViewerApp::OpenFromSource(const char16_t* path, streams::DataStoreRef source) {
  int32_t opened = 0;
  Guarded([&] { opened = viewer.Session().Open(path, std::move(source)); });
  return opened;
}

void ViewerApp::OnDataArrived() {
  Guarded([&] { viewer.TakeArrivedData(); });
}

void ViewerApp::ReleaseCachedMemory() { context.cacheManager.PurgeTo(0, true); }

void ViewerApp::Dispatch(const InputEvent& event, InputReply& reply) {
  runtime::HostWindow* source = event.source;
  switch (event.kind) {
    // The commands, the keys, the pen, the scroll bars, the controls'
    // input, the popups and another program's zoom.
    case InputKind::kCommand:
    case InputKind::kKey:
    case InputKind::kToolbarButton:
    case InputKind::kControlFocus:
    case InputKind::kTypedPage:
    case InputKind::kBookmarkSelected:
    case InputKind::kScrollLine:
    case InputKind::kScrollPage:
    case InputKind::kScrollHorizontalTo:
    case InputKind::kScrollVerticalTo:
    case InputKind::kPenDown:
    case InputKind::kPenDoubleTap:
    case InputKind::kPenMove:
    case InputKind::kPenUp:
    case InputKind::kCaptureLost:
    case InputKind::kMenuPopup:
    case InputKind::kZoomSet: viewer.Handle(event, reply); return;
    case InputKind::kSize:
      // Only the main container's size lays the controls out again.
      if (source == nullptr || source != viewer.Chrome().MainContainer()) return;
      reply.value = 1;
      viewer.Relayout(event.x, event.y);
      return;
    case InputKind::kPaint: Paint(source, reply); return;
    case InputKind::kDrawButton:
      // The default drawing still runs after the picture (value 0).
      viewer.Chrome().DrawButton(source, event.id != 0);
      return;
    case InputKind::kRestoreFocus:
      if (runtime::HostWindow* target = viewer.Chrome().FocusTarget()) target->Focus();
      return;
    case InputKind::kBackground: viewer.Pump().SetBackgroundMode(event.id != 0); return;
    case InputKind::kReleaseMemory: ReleaseCachedMemory(); return;
    case InputKind::kOpenPath: reply.value = static_cast<uint32_t>(viewer.Session().Open(event.text)); return;
    case InputKind::kZoomQuery:
      // Before any page view the answer is 0, not the viewer's "none yet".
      if (viewer.HasPageView()) reply.value = viewer.Zoom().FloatBits();
      return;
    case InputKind::kModalBegin: viewer.Pump().SuspendBusyCursor(); return;
    case InputKind::kModalEnd: viewer.Pump().ResumeBusyCursor(); return;
    case InputKind::kActiveView: reply.window = viewer.Chrome().MainContainer(); return;
  }
}

void ViewerApp::Paint(runtime::HostWindow* window, InputReply& reply) {
  if (window == nullptr) return;
  // The page view paints its rendered cells (grey where none are ready);
  // the viewer opens and closes the window's surface, and the shell
  // validates the window even when the paint failed.
  if (window == viewer.Chrome().PageViewWindow()) {
    reply.value = 2;
    viewer.PaintWindow(window);
    return;
  }
  // The bars show their picture across their whole width.
  ViewerChrome& chrome = viewer.Chrome();
  const ChromeControl bar = chrome.WhichControl(window);
  if (bar != ChromeControl::kToolbar && bar != ChromeControl::kButtonBar) return;
  const ButtonImageHolder* images = chrome.PictureOf(window);
  if (images == nullptr || images->Normal() == nullptr) return;
  runtime::HostRect bounds{};
  window->GetRect(&bounds);
  const runtime::HostRect sourceRect{0, 0, images->Width(), images->Height()};
  const runtime::HostRect destination{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
  reply.value = window->DrawBitmap(*images->Normal(), sourceRect, destination) ? 1 : 0;
}

}  // namespace viewer
