#include "content/PageMachine.h"

#include "content/ContentOwner.h"
#include "pdf/Document.h"
#include "pdf/Page.h"
#include "runtime/memory/TransientBlocks.h"

namespace content {

ContentMachine* PageMachine::MakeMachine(pdf::Document& document, const runtime::ObjectHandle& page,
                                  streams::DataStreamRef content) {
  runtime::LibraryContext* context = document.Context();
  return ContentOwner::BuildOrNone(context, [&] {
    ContentMachine* machine = runtime::NewObject<ContentMachine>(
        context, context, &document, std::move(content), pdf::Page::GetResources(page).resources);
    machine->SetStructParents(ContentProgram::StructParentsOf(page));
    return machine;
  });
}

ContentMachine* PageMachine::NewMachine(pdf::Document& document, const runtime::ObjectHandle& page) {
  ContentMachine* machine = MakeMachine(document, page, pdf::Page::GetContents(document, page));
  if (machine != nullptr) {
    machine->SetReopen(&pdf::Page::GetContents, page);
    // A page's program is played by one player at a time (a band, an
    // area): a large one is read again rather than held.
    machine->AllowDroppingPlayed();
  }
  return machine;
}

}  // namespace content
