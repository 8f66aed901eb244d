#pragma once
// Builds the machine that plays a content owner's stream: a form XObject,
// pattern or glyph procedure, with the resources it carries itself. Pages
// find theirs through the page tree instead (content::PageMachine).
//
//   ContentMachine* machine = ContentOwner::NewMachine(document, form, &pageResources);
//   if (machine == nullptr) ...  // no memory
//   MachineHolder holder(context, machine);
#include "content/ContentMachine.h"
#include "runtime/errors/CleanupHolder.h"
#include "runtime/objects/ObjectHandle.h"
#include "streams/DataStream.h"

namespace pdf {
class Document;
}

namespace content {

class ContentOwner {
 public:
  // A machine over `content` with `owner`'s own "Resources", or
  // `enclosing` (may be null) when it has none or they are no dictionary.
  // Null when memory runs out while it is built, with everything built so
  // far released; other errors are raised.
  static ContentMachine* MakeMachine(pdf::Document& document, const runtime::ObjectHandle& owner,
                                     streams::DataStreamRef content,
                                     const runtime::ObjectHandle* enclosing = nullptr);
  // MakeMachine over the owner's own stream data.
  static ContentMachine* NewMachine(pdf::Document& document, const runtime::ObjectHandle& owner,
                                    const runtime::ObjectHandle* enclosing = nullptr);

  // Runs `build` (which returns a machine built with NewObject); null when
  // it runs out of memory, any other error raised again.
  template <class Build>
  static ContentMachine* BuildOrNone(runtime::LibraryContext* context, Build&& build);
};

// Frees a machine however its playback ends.
class MachineHolder : public runtime::CleanupHolder<MachineHolder> {
 public:
  MachineHolder(runtime::LibraryContext* context, ContentMachine* machine)
      : context_(context), machine_(machine) {
    Hold(context);
  }
  ~MachineHolder() { Release(); }

  ContentMachine* Get() const { return machine_; }
  // Hands the machine over to another owner: it is no longer freed here.
  void Forget() { machine_ = nullptr; }

 private:
  friend class runtime::CleanupHolder<MachineHolder>;
  void Release();

  runtime::LibraryContext* context_;
  ContentMachine* machine_;
};

}  // namespace content

#include "runtime/errors/ErrorTrap.h"

namespace content {

template <class Build>
ContentMachine* ContentOwner::BuildOrNone(runtime::LibraryContext* context, Build&& build) {
  ContentMachine* machine = nullptr;
  if (!runtime::TryCatch(context, [&] { machine = build(); }, [](const runtime::ErrorRecord& error) {
        return runtime::HandledIf(error.IsRuntime(runtime::kOutOfMemory));
      })) {
    return nullptr;
  }
  return machine;
}

}  // namespace content
