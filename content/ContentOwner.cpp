/*
 * Builds the content machines for owners that carry their own stream, such as forms, patterns and
 * glyph procedures, and frees them. MakeMachine chooses the resources and builds the machine
 * inside BuildOrNone, so running out of memory yields null instead of an error. NewMachine opens
 * the owner's own stream data and gives the machine an opener for that stream.
 * MachineHolder::Release destroys the held machine and leaves the cleanup chain.
 */
#include "content/ContentOwner.h"

#include "pdf/Document.h"
#include "pdf/ResourceScope.h"
#include "pdf/StreamObject.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/memory/TransientBlocks.h"

namespace content {

using runtime::ObjectHandle;

ContentMachine* ContentOwner::MakeMachine(pdf::Document& document, const ObjectHandle& owner,
                                          streams::DataStreamRef content,
                                          const ObjectHandle* enclosing) {
  runtime::LibraryContext* context = document.Context();
  return BuildOrNone(context, [&] {
    ObjectHandle own;
    if (owner.Tag() == runtime::ObjectTag::kDictionary) {
      own = runtime::Dictionary::Get(owner, "Resources").Resolved();
    }
    // Resources of the wrong kind are read as none: the content may still
    // draw what needs no resources.
    const ObjectHandle resources =
        own.IsNull() || own.Tag() == runtime::ObjectTag::kDictionary
            ? pdf::ResourceScope(enclosing, owner).Resources()
            : (enclosing != nullptr ? *enclosing : ObjectHandle());
    ContentMachine* machine = runtime::NewObject<ContentMachine>(
        context, context, &document, std::move(content), resources);
    // An owner that is no dictionary, or whose StructParents is no non-negative integer, gets -1.
    machine->SetStructParents(ContentProgram::StructParentsOf(owner));
    return machine;
  });
}

ContentMachine* ContentOwner::NewMachine(pdf::Document& document, const ObjectHandle& owner,
                                         const ObjectHandle* enclosing) {
  ContentMachine* machine =
      MakeMachine(document, owner, pdf::StreamObject::OpenDataStream(document, owner), enclosing);
  if (machine != nullptr) {
    // Set only on a built machine: null means memory ran out and nothing is left to configure.
    machine->SetReopen(
        [](pdf::Document& from, const ObjectHandle& stream) { return pdf::StreamObject::OpenDataStream(from, stream); },
        owner);
  }
  return machine;
}

void MachineHolder::Release() {
  runtime::DestroyAndFree(context_, machine_);
  machine_ = nullptr;
  LeaveChain();
}

}  // namespace content
