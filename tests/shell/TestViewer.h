#pragma once
// A stand-in for the application in the shell's tests: it names the active
// view window and counts what the shell asks of it.
#include "shell/AppState.h"
#include "shell/ShellHostWindow.h"

namespace shell::testing {

class TestViewer : public viewer::InputTarget {
 public:
  virtual ~TestViewer() = default;

  ShellHostWindow* active = nullptr;
  int modalBegins = 0;
  int modalEnds = 0;
  int typedPageRequests = 0;
  int bookmarkSelections = 0;

  viewer::InputReply Handle(const viewer::InputEvent& event) override {
    viewer::InputReply reply;
    switch (event.kind) {
      case viewer::InputKind::kModalBegin: ++modalBegins; break;
      case viewer::InputKind::kModalEnd: ++modalEnds; break;
      case viewer::InputKind::kTypedPage: ++typedPageRequests; break;
      case viewer::InputKind::kBookmarkSelected: ++bookmarkSelections; break;
      default: Record(event, reply); break;
    }
    return reply;
  }
  uint32_t ShownZoomBits() override { return 0; }
  runtime::HostWindow* ActiveView() override { return active; }

 protected:
  // The other events, for a stand-in that looks at them.
  virtual void Record(const viewer::InputEvent& /*event*/, viewer::InputReply& /*reply*/) {}
};

}  // namespace shell::testing
