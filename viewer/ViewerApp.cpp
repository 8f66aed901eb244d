#include "viewer/ViewerApp.h"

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

ViewerApp::ViewerApp(runtime::HostServices* host, uint32_t options)
    : viewer(PrepareContext(&context, host), host, options, &layoutRecords) {
  // The scheduler tells the viewer when cooperative work appears and goes;
  // the work timer follows (at construction only the main thread exists).
  context.viewer = &viewer.Pump();
  // Device fonts measure and draw their glyphs in the context's one
  // device context.
  context.deviceDc = screenDc.AsDeviceDc();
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
  const auto tell = [&] {
    // Not even the message had room: it waits for the work timer's next
    // tick, when memory may be back.
    if (!viewer.Messages().ShowLocalizedMessage(kTextOutOfMemory)) viewer.Messages().ShowLater(kTextOutOfMemory);
  };
  if (!runtime::TryCatch(&context, tell, runtime::TakeAnyError)) {
    // Not even that could be done: the failure stays on record.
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
  Handle(SimpleEvent(InputKind::kDataArrived));
}

void ViewerApp::ReleaseCachedMemory() { context.cacheManager.PurgeTo(0, true); }

void ViewerApp::Dispatch(const InputEvent& event, InputReply& reply) {
  runtime::HostWindow* source = event.source;
  switch (event.kind) {
    // The commands, the keys, the pen, the scroll bars, the controls'
    // input, the popups, another program's zoom, sizes, paints and more of
    // the document's bytes.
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
    case InputKind::kZoomSet:
    case InputKind::kSize:
    case InputKind::kPaint:
    case InputKind::kDataArrived: viewer.Handle(event, reply); return;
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
    case InputKind::kModalBegin: viewer.Pump().SuspendBusyCursor(); return;
    case InputKind::kModalEnd: viewer.Pump().ResumeBusyCursor(); return;
  }
}

}  // namespace viewer
