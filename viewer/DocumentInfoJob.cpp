/*
 * Fills the properties dialog from a job running on its own cooperative thread. Run keeps the
 * viewer busy for the whole read and hands pdf::DocInfo::Read a sink. The sink writes each field
 * it receives into the dialog control with that id, through a call made on the main stack.
 */
#include "viewer/DocumentInfoJob.h"

#include "pdf/DocInfo.h"
#include "pdf/InfoSink.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/BusyHold.h"
#include "viewer/Viewer.h"

namespace viewer {
namespace {

// Values go into the dialog's controls on the main stack.
class DialogInfoSink final : public pdf::InfoSink {
 public:
  DialogInfoSink(runtime::LibraryContext* context, runtime::PropertiesDialog* dialog)
      : context_(context), dialog_(dialog) {}
  void SetField(uint32_t id, const char16_t* text) override {
    // Dialog controls are set from the main stack, not from the job's thread; id and text are
    // captured by reference for that call.
    runtime::RunOnMainStack(context_, [&] { dialog_->SetItemText(id, text); });
  }

 private:
  runtime::LibraryContext* context_;
  runtime::PropertiesDialog* dialog_;
};

}  // namespace

DocumentInfoJob::DocumentInfoJob(runtime::LibraryContext* context, Viewer* viewer,
                                 pdf::Document& document, runtime::PropertiesDialog* dialog)
    : CoThread(context, runtime::kJobArenaBlockBytes, runtime::kJobArenaThreshold,
               runtime::kJobStackBytes),
      viewer_(viewer),
      document_(document),
      dialog_(dialog) {}

void DocumentInfoJob::Run(runtime::LibraryContext* context) {
  // The hold lasts for the whole of Run, so the busy state covers the entire read and ends when
  // Run's scope ends.
  BusyHold busy(&viewer_->Pump(), kBusyLongOperation);
  DialogInfoSink sink(context, dialog_);
  pdf::DocInfo::Read(document_, sink);
}

}  // namespace viewer
