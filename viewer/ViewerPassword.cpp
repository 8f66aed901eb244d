// The document password prompt: a host dialog run on the main stack for the
// open job, which may be killed while the dialog is up.
#include "viewer/Viewer.h"

#include <cstdint>

#include "runtime/errors/CleanupHolder.h"
#include "runtime/host/HostDialogs.h"
#include "runtime/host/HostServices.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/objects/PdfDocEncoding.h"
#include "runtime/objects/WideString.h"
#include "runtime/threads/MainStackCalls.h"
#include "runtime/threads/Scheduler.h"

namespace viewer {
namespace {

using runtime::LibraryContext;

// Gives a host dialog back however the code that uses it ends.
class PasswordDialogHolder : public runtime::CleanupHolder<PasswordDialogHolder> {
 public:
  PasswordDialogHolder(LibraryContext* context, runtime::HostServices* owner,
                       runtime::TextEntryDialog* held)
      : host(owner), dialog(held) {
    Hold(context);
  }
  ~PasswordDialogHolder() { Release(); }

  void Release() {
    if (dialog != nullptr) host->DestroyPasswordDialog(dialog);
    dialog = nullptr;
    LeaveChain();
  }

  runtime::HostServices* host;
  runtime::TextEntryDialog* dialog;
};

// A password prompt made for a cooperative thread. It lives in the
// context's memory, counted by the asking thread and the main stack: the
// asker may be killed while the dialog is up, and what was typed then goes
// into this record's own buffer, which the asker copies out only when it
// is still there to take it.
struct PasswordPrompt {
  PasswordPrompt(LibraryContext* owner, Viewer* viewer)
      : context(owner), typed(owner, owner, 0), request{viewer, &typed, false} {}
  LibraryContext* context;
  runtime::OwnedBuffer typed;
  PasswordRequest request;
  uint32_t references = 2;  // the asker's and the main stack's

  static void Release(PasswordPrompt* prompt) {
    if (--prompt->references == 0) runtime::DestroyAndFree(prompt->context, prompt);
  }
};

// One user's reference to a password prompt, given up however that user's
// code ends.
class PromptReference : public runtime::CleanupHolder<PromptReference> {
 public:
  PromptReference(LibraryContext* context, PasswordPrompt* held) : prompt(held) { Hold(context); }
  ~PromptReference() { Release(); }

  void Release() {
    if (prompt != nullptr) PasswordPrompt::Release(prompt);
    prompt = nullptr;
    LeaveChain();
  }

  PasswordPrompt* prompt;
};

void RunPasswordPromptOnMain(void* argument) {
  auto* prompt = static_cast<PasswordPrompt*>(argument);
  PromptReference mainReference(prompt->context, prompt);
  Viewer::RunPasswordDialog(&prompt->request);
}

}  // namespace

bool Viewer::RequestPassword(runtime::OwnedBuffer* output) {
  PromptReference asker(context_, runtime::NewObject<PasswordPrompt>(context_, context_, this));
  // The main stack's reference is taken over by the call there.
  runtime::CallOnThreadStack(context_->scheduler, context_, &RunPasswordPromptOnMain, asker.prompt);
  const PasswordRequest& request = asker.prompt->request;
  if (!request.entered) return true;
  if (output != nullptr) {
    const runtime::OwnedBuffer& typed = asker.prompt->typed;
    output->Resize(typed.Count());
    for (uint32_t i = 0; i < typed.Count(); ++i) (*output)[i] = typed[i];
  }
  return false;
}

bool Viewer::OnPasswordRejected(uint32_t attempts) {
  if (attempts < kPasswordAttempts) return true;
  messages_.ShowMessage(Text(kTextCannotDecrypt), Text(kTextError));
  session_.EndOpen(false);
  return false;
}

void Viewer::RunPasswordDialog(PasswordRequest* request) {
  request->entered = false;
  Viewer* viewer = request->viewer;
  if (viewer == nullptr || viewer->host_ == nullptr) return;
  runtime::TextEntryDialog* dialog = viewer->host_->CreatePasswordDialog();
  if (dialog == nullptr) return;
  PasswordDialogHolder holder(viewer->context_, viewer->host_, dialog);
  dialog->Initialise(viewer);
  dialog->SetItemText(runtime::kPasswordPromptResource, viewer->Text(kTextEnterPassword));
  dialog->Attach(runtime::kPasswordAttachMode);
  int32_t result = 0;
  {
    const ModalDialogs::Scope scope(viewer->messages_.Modals(), dialog);
    result = dialog->RunModal();
  }
  if (result != runtime::kTextEntryAccepted || request->output == nullptr) return;

  const char16_t* typed = dialog->GetText();
  const size_t length = runtime::WideStrLen(typed);
  if (length >= UINT32_MAX) runtime::ThrowRuntime(runtime::kOverflow);
  runtime::OwnedBuffer& output = *request->output;
  output.Resize(static_cast<uint32_t>(length + 1));
  // Passwords are compared as PDFDocEncoding bytes: a character that
  // encoding holds at another byte (the euro sign at 0xA0) must become that
  // byte, or such passwords could never match.
  for (size_t i = 0; i < length; ++i) output[i] = runtime::UnicodeToPdfDocByte(typed[i]);
  output[length] = 0;
  request->entered = true;
}


}  // namespace viewer
