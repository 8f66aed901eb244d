#include "pdf/OpenJob.h"

#include <span>
#include <utility>

#include "pdf/Document.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/OwnedBuffer.h"
#include "runtime/threads/Event.h"
#include "runtime/threads/RangeAvailability.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"
#include "streams/SubRangeStream.h"

namespace pdf {
namespace {

constexpr const char* kStandardHandler = "Standard";

}  // namespace

OpenJob::OpenJob(runtime::LibraryContext* context, OpenJobViewer* viewer,
                 streams::DataStoreRef file)
    : CoThread(context, kArenaBlockBytes, kArenaThreshold, runtime::kJobStackBytes),
      viewer_(viewer),
      file_(std::move(file)) {}

OpenJob::~OpenJob() {
  // The thread unwinds first: it may still use the document.
  Release();
  DropDocument();
}

void OpenJob::DropDocument() {
  if (document_ != nullptr) runtime::DestroyAndFree(file_->Context(), std::exchange(document_, nullptr));
}

OpenJob* OpenJob::Start(runtime::LibraryContext* context, OpenJobViewer* viewer,
                        streams::DataStoreRef file) {
  auto* job = runtime::NewObject<OpenJob>(context, context, viewer, std::move(file));
  viewer->OpenJobHandle().Reset(job);
  if (context->scheduler == nullptr) runtime::ThrowRuntime(runtime::kBeyondLimit);
  context->scheduler->StartThread(job);
  return job;
}

void OpenJob::InstallInViewer(OpenJobViewer* viewer, Document** document) {
  viewer->InstallDocument(std::exchange(*document, nullptr));
}

void OpenJob::Run(runtime::LibraryContext* context) {
  for (;;) {
    const bool opened = runtime::TryCatch(context, [&] { Open(context); }, [&](const runtime::ErrorRecord& error) {
      // A half-built document never reaches the viewer.
      DropDocument();
      // Bytes that have not arrived yet: the open starts over once more are
      // there, since the parse cannot resume where the bytes ran out.
      if (error.Is(runtime::kDataIoDomain, 0) && WaitForMoreData()) return runtime::kHandled;
      if (!error.IsRuntime(runtime::kCancelled)) {
        OpenState& state = viewer_->GetOpenState();
        state.failed = true;
        state.failure = Classify(context, error);
      }
      return runtime::kPassOn;
    });
    if (opened) return;
  }
}

OpenFailure OpenJob::Classify(runtime::LibraryContext* context, const runtime::ErrorRecord& error) {
  if (error.IsRuntime(runtime::kOutOfMemory)) return OpenFailure::kTooLarge;
  OpenFailure failure = OpenFailure::kUnreadable;
  // Looking at the file again may fail as well: then it cannot be read.
  runtime::CatchAllExceptCancel(context, [&] {
    if (file_->Lost()) return;
    uint8_t head[Document::kHeaderWindow + 3];
    streams::DataStreamRef stream = streams::MakeRef<streams::SubRangeStream>(context, file_, 0);
    const size_t length = stream->Read(head);
    if (file_->Lost()) return;
    failure = Document::FindHeader({head, length}) < 0 ? OpenFailure::kNotPdf : OpenFailure::kDamaged;
  });
  return failure;
}

bool OpenJob::WaitForMoreData() {
  runtime::RangeAvailability* availability = file_->Availability();
  if (availability == nullptr) return false;
  // Told of the next arrival; unlinked however the wait ends (a killed
  // job unwinds from the wait).
  struct Arrival final : runtime::RangeListener {
    explicit Arrival(runtime::LibraryContext* context) : arrived(context) {}
    void OnRangesAdded(runtime::RangeAvailability*) override { arrived.Set(); }
    runtime::Event arrived;
  } arrival(file_->Context());
  struct Flag {
    bool& flag;
    ~Flag() { flag = false; }
  } waiting{waitingForData_};
  waitingForData_ = true;
  availability->Listen(&arrival);
  arrival.arrived.Wait();
  return true;
}

bool OpenJob::Open(runtime::LibraryContext* context) {
  document_ = Document::Open(context, file_);

  // Encryption the handler cannot take (an unsupported revision or key
  // length) counts like any other that cannot be opened.
  bool authorised = false;
  bool supported = true;
  const auto setUp = [&](std::span<const uint8_t> password) {
    if (!runtime::TryCatch(
            context,
            [&] {
              authorised = document_->SetupSecurity(kStandardHandler, password);
              supported = document_->EncryptionSupported();
            },
            [](const runtime::ErrorRecord& error) {
              return runtime::HandledIf(error.IsRuntime(runtime::kUnsupported));
            })) {
      authorised = false;
      supported = false;
    }
  };

  // The empty password first: most protected documents open with it, and
  // then the user is never asked.
  setUp({});
  uint32_t attempts = 0;
  while (!authorised && supported) {
    runtime::OwnedBuffer password(context, context, 0);
    if (viewer_->RequestPassword(&password)) {
      viewer_->GetOpenState().notOpened = true;
      DropDocument();
      return false;
    }
    // The buffer ends with a NUL that is not part of the password.
    const uint32_t length = password.Count() != 0 ? password.Count() - 1 : 0;
    setUp({password.Data(), length});
    if (authorised || !supported) break;
    if (!viewer_->OnPasswordRejected(++attempts)) {
      viewer_->GetOpenState().failed = true;
      DropDocument();
      return false;
    }
  }
  if (!supported) {
    viewer_->ShowLocalizedMessage(kTextUnsupportedSecurity);
    viewer_->GetOpenState().failed = true;
    DropDocument();
    return false;
  }
  InstallInViewer(viewer_, &document_);
  return true;
}

}  // namespace pdf
