#pragma once
// The dialogs and message boxes the viewer runs modally. Each runs inside a
// Scope on the stack of the code that runs it; the scopes chain to the one
// they ran inside of, so that when a dialog ends, the one still waiting
// for the user is the innermost again.
#include <variant>

namespace runtime {
class HostDialog;
class MessageBoxDialog;
class TextEntryDialog;
}  // namespace runtime

namespace viewer {

class ModalDialogs {
 public:
  using Dialog = std::variant<runtime::HostDialog*, runtime::MessageBoxDialog*, runtime::TextEntryDialog*>;

  class Scope {
   public:
    // A null dialog (one the host could not make) runs nothing: no scope.
    template <class T>
    Scope(ModalDialogs& dialogs, T* dialog) : dialogs_(dialogs), outer_(dialogs.innermost_), dialog_(dialog) {
      if (dialog != nullptr) dialogs.innermost_ = this;
    }
    ~Scope() { dialogs_.innermost_ = outer_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    friend class ModalDialogs;
    ModalDialogs& dialogs_;
    const Scope* outer_;
    Dialog dialog_;
  };

  ModalDialogs() = default;
  ModalDialogs(const ModalDialogs&) = delete;
  ModalDialogs& operator=(const ModalDialogs&) = delete;

  bool Empty() const { return innermost_ == nullptr; }

 private:
  const Scope* innermost_ = nullptr;
};

}  // namespace viewer
