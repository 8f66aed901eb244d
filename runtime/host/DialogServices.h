#pragma once
// The host's modal dialogs as the viewer asks for them: the text box, find,
// go to page, zoom, the password prompt, document properties and the
// message box. Each Create returns a complete dialog or null; each dialog
// goes back to its matching Destroy.
#include <cstdint>

namespace runtime {

class TextBoxDialog;
class FindDialog;
class GoToPageDialog;
class ZoomDialog;
class PropertiesDialog;

// A message box as the library uses it.
class MessageBoxDialog {
 public:
  virtual ~MessageBoxDialog() = default;
  virtual void SetText(const char16_t* text) = 0;
  // 1: one OK button; 2: Yes and No.
  virtual void SetStyle(uint32_t style) = 0;
  virtual void SetTitle(const char16_t* title) = 0;
  // Runs modally; returns the pressed button (kMessageBoxYes for yes).
  virtual int32_t RunModal() = 0;
};
inline constexpr int32_t kMessageBoxYes = 206;

// A dialog that asks for one line of text (the password dialog).
class TextEntryDialog {
 public:
  virtual ~TextEntryDialog() = default;
  virtual void Initialise(void* viewer) = 0;
  // Sets the text of the dialog item with resource id `resourceId`.
  virtual void SetItemText(uint32_t resourceId, const char16_t* text) = 0;
  virtual void Attach(uint32_t mode) = 0;
  // Runs modally; kTextEntryAccepted when the user accepted.
  virtual int32_t RunModal() = 0;
  // The typed text, zero-terminated; valid until the dialog is destroyed.
  virtual const char16_t* GetText() const = 0;
};
inline constexpr int32_t kTextEntryAccepted = 201;
inline constexpr uint32_t kPasswordPromptResource = 1701;
inline constexpr uint32_t kPasswordAttachMode = 103;

class DialogServices {
 public:
  virtual ~DialogServices() = default;

  virtual TextBoxDialog* CreateTextBox() = 0;
  virtual void DestroyTextBox(TextBoxDialog* dialog) = 0;
  virtual FindDialog* CreateFindDialog() = 0;
  virtual void DestroyFindDialog(FindDialog* dialog) = 0;
  virtual GoToPageDialog* CreateGoToPageDialog() = 0;
  virtual void DestroyGoToPageDialog(GoToPageDialog* dialog) = 0;
  virtual ZoomDialog* CreateZoomDialog() = 0;
  virtual void DestroyZoomDialog(ZoomDialog* dialog) = 0;
  virtual TextEntryDialog* CreatePasswordDialog() = 0;
  virtual void DestroyPasswordDialog(TextEntryDialog* dialog) = 0;
  virtual PropertiesDialog* CreatePropertiesDialog() = 0;
  virtual void DestroyPropertiesDialog(PropertiesDialog* dialog) = 0;
  virtual MessageBoxDialog* CreateMessageBox() = 0;
  virtual void DestroyMessageBox(MessageBoxDialog* box) = 0;
};

}  // namespace runtime
