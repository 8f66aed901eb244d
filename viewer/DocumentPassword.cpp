// The document password prompt: a host dialog run on the main stack for the
// open job, which may be killed while the dialog is up.
#include "viewer/DocumentSession.h"

#include <cstdint>

#include "runtime/errors/ScopedCleanup.h"
#include "runtime/host/HostDialogs.h"
#include "runtime/host/HostServices.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/objects/PdfDocEncoding.h"
#include "runtime/objects/WideString.h"
#include "runtime/threads/MainStackCalls.h"
#include "runtime/threads/Scheduler.h"
#include "viewer/MessageBoxes.h"
#include "viewer/ModalDialogs.h"

namespace viewer {
namespace {

using runtime::LibraryContext;

// What the password dialog needs, and what it leaves: the typed password
// and whether one was entered.
struct PasswordRequest {
  runtime::HostServices* host = nullptr;
  MessageBoxes* messages = nullptr;
  // Handed to the dialog as its owner.
  void* owner = nullptr;
  // Receives the password bytes and a terminating NUL.
  runtime::OwnedBuffer* output = nullptr;
  bool entered = false;
};

// A password prompt made for a cooperative thread. It lives in the
// context's memory, counted by the asking thread and the main stack: the
// asker may be killed while the dialog is up, and what was typed then goes
// into this record's own buffer, which the asker copies out only when it
// is still there to take it.
struct PasswordPrompt {
  PasswordPrompt(LibraryContext* owner, runtime::HostServices* host, MessageBoxes* messages, void* dialogOwner)
      : context(owner), typed(owner, owner, 0), request{host, messages, dialogOwner, &typed, false} {}
  LibraryContext* context;
  runtime::OwnedBuffer typed;
  PasswordRequest request;
  uint32_t references = 2;  // the asker's and the main stack's

  static void Release(PasswordPrompt* prompt) {
    if (--prompt->references == 0) runtime::DestroyAndFree(prompt->context, prompt);
  }
};

// On the main stack: runs the password dialog.
void RunPasswordDialog(LibraryContext* context, PasswordRequest* request) {
  request->entered = false;
  runtime::HostServices* host = request->host;
  if (host == nullptr) return;
  runtime::TextEntryDialog* dialog = host->CreatePasswordDialog();
  if (dialog == nullptr) return;
  // The dialog goes back to the host however this ends.
  runtime::ScopedCleanup dialogBack(context, [host, dialog] { host->DestroyPasswordDialog(dialog); });
  dialog->Initialise(request->owner);
  dialog->SetItemText(runtime::kPasswordPromptResource, request->messages->Text(kTextEnterPassword));
  dialog->Attach(runtime::kPasswordAttachMode);
  int32_t result = 0;
  {
    const ModalDialogs::Scope scope(request->messages->Modals(), dialog);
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

void RunPasswordPromptOnMain(void* argument) {
  auto* prompt = static_cast<PasswordPrompt*>(argument);
  runtime::ScopedCleanup mainReference(prompt->context, [prompt] { PasswordPrompt::Release(prompt); });
  RunPasswordDialog(prompt->context, &prompt->request);
}

}  // namespace

bool DocumentSession::RequestPassword(runtime::OwnedBuffer* output) {
  auto* prompt = runtime::NewObject<PasswordPrompt>(context_, context_, host_, &messages_, this);
  // The asker's reference, given up however this ends; the main stack's
  // reference is taken over by the call there.
  runtime::ScopedCleanup asker(context_, [prompt] { PasswordPrompt::Release(prompt); });
  runtime::CallOnThreadStack(context_->scheduler, context_, &RunPasswordPromptOnMain, prompt);
  const PasswordRequest& request = prompt->request;
  if (!request.entered) return true;
  if (output != nullptr) {
    const runtime::OwnedBuffer& typed = prompt->typed;
    output->Resize(typed.Count());
    for (uint32_t i = 0; i < typed.Count(); ++i) (*output)[i] = typed[i];
  }
  return false;
}

bool DocumentSession::OnPasswordRejected(uint32_t attempts) {
  if (attempts < kPasswordAttempts) return true;
  messages_.ShowMessage(messages_.Text(kTextCannotDecrypt), messages_.Text(kTextError));
  EndOpen(false);
  return false;
}

}  // namespace viewer
