#include "text/TextPage.h"

#include "content/AnnotationAppearances.h"
#include "content/ContentOwner.h"
#include "content/ContentStream.h"
#include "content/PageMachine.h"
#include "pdf/Document.h"
#include "pdf/Page.h"
#include "pdf/PageBoxes.h"
#include "pdf/PageTree.h"
#include "runtime/errors/ErrorTrap.h"

namespace text {

TextPage TextPage::Load(runtime::LibraryContext* owner, pdf::Document& document, int32_t pageIndex,
                        content::FontSource* fonts, TextFontSource* textFonts) {
  const runtime::ObjectReference reference = pdf::PageTree::FindPageRef(document, pageIndex);
  TextPage text;
  text.owner = owner;
  text.page = document.GetObject(reference.number, reference.generation);
  const pdf::PageBoxes boxes = pdf::PageBoxes::Read(text.page);
  text.info.document = &document;
  text.info.fonts = fonts;
  text.resources = pdf::Page::GetResources(text.page).resources;
  text.visibleBox = boxes.box;
  text.fonts = textFonts;
  text.width = runtime::FixedToIntCeil(runtime::FixedSubSat(boxes.box.x1, boxes.box.x0));
  text.height = runtime::FixedToIntCeil(runtime::FixedSubSat(boxes.box.y1, boxes.box.y0));
  return text;
}

namespace {

// Plays the appearances of the annotations after the page's content: the
// text drivers read what the painter draws of them, less the links.
void PlayAnnotations(const TextPage& text, content::ContentHandler& handler) {
  runtime::LibraryContext* owner = text.owner;
  handler.ResetState(&text.resources);
  // Each annotation's failure ended only that annotation, and the others
  // have played: the text gathered stays and the failure is dropped, so a
  // broken appearance never costs the page its text.
  runtime::TryCatch(
      owner,
      [&] {
        content::ContentStream::CatchTextExtractStop(owner, [&] {
          content::AnnotationAppearances::PaintAllButLinks(handler, text.page, text.info.matrix);
        });
      },
      [&](const runtime::ErrorRecord& error) {
        return runtime::PassOnIf(handler.EndsPlay(error) || error.IsRuntime(runtime::kOutOfMemory));
      });
}

}  // namespace

void TextPage::Play(content::ContentHandler& handler) const {
  bool ranToEnd = false;
  {
    content::ContentMachine* machine = content::PageMachine::NewMachine(*info.document, page);
    if (machine == nullptr) runtime::ThrowRuntime(runtime::kOutOfMemory);
    content::MachineHolder holder(owner, machine);
    runtime::TryCatch(
        owner, [&] { ranToEnd = content::ContentStream::RunCatchingTextExtractStop(*machine, handler); },
        [&](const runtime::ErrorRecord& error) {
          // A page whose content failed part way still shows its annotations,
          // as the painter draws them over what the page drew; its error is
          // reported after them. Running out of memory ends the whole play.
          if (!handler.EndsPlay(error) && !error.IsRuntime(runtime::kOutOfMemory)) PlayAnnotations(*this, handler);
          return runtime::kPassOn;
        });
  }
  // After a stop the consumer has what it wanted: the annotations are not
  // played.
  if (ranToEnd) PlayAnnotations(*this, handler);
}

}  // namespace text
