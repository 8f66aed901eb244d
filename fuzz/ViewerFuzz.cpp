// libFuzzer entry: the viewer on a hostile file. The viewer application
// runs over the recording host (the device's memory budget, a 240 x 320
// screen), opens the input as a second start hands it a file, draws, and
// then takes a few commands as the shell posts them (zoom, fit, turn,
// page, scroll, the reflow and continuous views), drawing after each. The
// input's last kCommands bytes, mixed with its size, choose the commands,
// so that a run is the same for the same input. The host's memory budget
// is the device's, or a half, a quarter or an eighth of it as the input's
// length chooses, so that the viewer runs out of memory while opening,
// drawing and reflowing, not only on the largest pages. The cooperative
// threads get at most kMaxTurns scheduler passes after each step; an error
// must end as an error record (a message), never as a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "platform/Files.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/host/ApplicationServices.h"
#include "runtime/host/HostWindow.h"
#include "tools/viewer-sim/RecordingHost.h"
#include "viewer/MenuTree.h"
#include "viewer/PageView.h"
#include "viewer/ViewerApp.h"

namespace {

constexpr size_t kCommands = 4;
constexpr int kMaxTurns = 200;

// What one byte of the input asks for.
void RunStep(viewer::ViewerApp& app, uint8_t byte) {
  static constexpr uint32_t kMenuCommands[] = {
      viewer::kCmdZoomIn,     viewer::kCmdZoomOut,       viewer::kCmdFitWidth,  viewer::kCmdFitScreen,
      viewer::kCmdRotateRight, viewer::kCmdRotateLeft,   viewer::kCmdNextPage,  viewer::kCmdPreviousPage,
      viewer::kCmdFirstPage,  viewer::kCmdLastPage,      viewer::kCmdSinglePage, viewer::kCmdContinuous,
      viewer::kCmdReflow,     viewer::kCmdFullScreen,
  };
  constexpr uint32_t kMenuCount = sizeof kMenuCommands / sizeof kMenuCommands[0];
  const uint32_t choice = byte % (kMenuCount + 4);
  if (choice < kMenuCount) {
    app.Handle(viewer::CommandEvent(kMenuCommands[choice]));
    return;
  }
  static constexpr viewer::ScrollDirection kDirections[] = {viewer::ScrollDirection::kDown, viewer::ScrollDirection::kUp,
                                                            viewer::ScrollDirection::kRight,
                                                            viewer::ScrollDirection::kLeft};
  app.Handle({.kind = (byte & 0x80) != 0 ? viewer::InputKind::kScrollPage : viewer::InputKind::kScrollLine,
              .id = static_cast<uint32_t>(kDirections[choice - kMenuCount]),
              .source = app.viewer.Chrome().PageViewWindow()});
}

// Runs the viewer's threads until every page is drawn, at most kMaxTurns
// passes.
void Draw(viewer::ViewerApp& app) {
  int turns = 0;
  const viewer::Viewer& v = app.viewer;
  while (v.HasPendingRequests() && turns < kMaxTurns) {
    app.scheduler.RunUntil([&] { return !v.HasPendingRequests() || ++turns >= kMaxTurns; });
    app.scheduler.RunPendingTasks();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size <= kCommands || size > (1u << 22)) return 0;
  // The viewer opens files by path: the input goes to a file of this
  // process's own.
  static const std::string path = "/tmp/folvane-viewer-fuzz-" + std::to_string(getpid()) + ".pdf";
  // Removed when the process ends.
  static const struct Removal {
    ~Removal() { std::remove(path.c_str()); }
  } removal;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) return 0;
  static const std::u16string devicePath = platform::DevicePathFromHost(path);

  viewersim::RecordingHost host;
  host.memoryBudget = runtime::kHostMemoryBudget >> (size % 4);
  std::unique_ptr<viewer::ViewerApp> app(new (std::nothrow) viewer::ViewerApp(&host, viewer::kOptionPocketPc));
  if (app == nullptr) return 0;
  host.scheduler = &app->scheduler;
  if (!runtime::TryCatch(&app->context, [&] {
        app->OpenInitialDocument(nullptr);
        runtime::HostRect container{};
        if (app->viewer.Chrome().MainContainer() != nullptr) app->viewer.Chrome().MainContainer()->GetRect(&container);
        app->Handle({.kind = viewer::InputKind::kSize,
                     .x = container.right - container.left,
                     .y = container.bottom - container.top,
                     .source = app->viewer.Chrome().MainContainer()});
        app->Handle(viewer::OpenEvent(devicePath.c_str()));
        Draw(*app);
        for (size_t i = 0; i < kCommands; ++i) {
          RunStep(*app, static_cast<uint8_t>(data[size - 1 - i] ^ (size >> (8 * i))));
          Draw(*app);
        }
      }, runtime::TakeAnyError)) {
    // The viewer reports its errors itself; what passes it is still a
    // record, which ends the input.
  }
  app.reset();
  host.scheduler = nullptr;
  return 0;
}
