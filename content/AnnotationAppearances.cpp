/*
 * Plays a page's annotation appearances through the page's content handler. PaintAll walks the
 * Annots array, charges work for each entry, offers each entry to an optional decoration, and
 * plays the normal appearance of the rest through Place inside a confined run, so an error ends
 * only its own annotation. Place works out the appearance's matrix, gets its parsed program, sets
 * up the form frame and plays the form nested. PaintAllButLinks is PaintAll with a decoration that
 * claims every link and draws nothing.
 */
#include "content/AnnotationAppearances.h"

#include "content/ContentOwner.h"
#include "content/FormProgram.h"
#include "pdf/Annotation.h"
#include "pdf/ArrayReaders.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"

namespace content {

using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {
// Work charged per annotation looked at.
constexpr int32_t kAnnotationWork = 500;

class LinksLeftOut final : public AnnotationDecoration {
 public:
  // Returning true for a link claims it without drawing anything, so its appearance is never
  // played.
  bool Paint(ContentHandler&, const ObjectHandle& annotation, const runtime::Matrix&) override {
    return pdf::Annot::IsLink(annotation);
  }
};
}  // namespace

void AnnotationAppearances::Place(ContentHandler& handler, const ObjectHandle& form, const ObjectHandle& annotation,
                                  const runtime::Matrix& base) {
  bool empty = false;
  const runtime::Matrix matrix = pdf::AppearanceForm::Matrix(form, annotation, handler.State().ctm, base, empty);
  // When the box is empty, nothing is drawn and no program is parsed.
  if (empty) return;
  pdf::Document* document = handler.Page().document;
  if (document == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  // The same appearance drawn on several annotations is parsed once.
  const FormProgram program(*document, handler.Page().forms, form, nullptr);
  ContentMachine* machine = &program.Machine();
  FormFrame frame;
  frame.group = runtime::Dictionary::Get(form, "Group");
  frame.box = pdf::ReadRectArray(runtime::Dictionary::GetArray(form, "BBox"));
  // An annotation in a layer that is off is not painted; so is an
  // appearance form in one.
  frame.optional = runtime::Dictionary::Get(annotation, "OC");
  // The annotation's OC takes precedence; the form's OC is used only when the annotation has none.
  if (frame.optional.IsNull()) frame.optional = runtime::Dictionary::Get(form, "OC");
  handler.PlayNestedSaved(*machine, &machine->Program().Resources(), &matrix, &frame);
}

uint32_t AnnotationAppearances::PaintAll(ContentHandler& handler, const ObjectHandle& page,
                                         const runtime::Matrix& base, AnnotationDecoration* decoration) {
  const ObjectHandle annots = runtime::Dictionary::Get(page, "Annots");
  // A missing Annots entry, or one of another type, counts as no annotations.
  if (annots.Tag() != ObjectTag::kArray) return 0;
  uint32_t played = 0;
  {
    // One run around all of them: an error ends its own annotation and is
    // kept until the others have played.
    ContentHandler::RunLevel level(handler);
    const uint32_t count = runtime::Array::Count(annots);
    for (uint32_t i = 0; i < count; ++i) {
      // Work is charged before the entry is checked, so non-dictionaries and skipped entries cost
      // work too.
      runtime::ChargeWork(handler.Owner(), kAnnotationWork);
      handler.PlayConfined([&] {
        const ObjectHandle annotation = runtime::Array::Get(annots, i);
        if (annotation.Tag() != ObjectTag::kDictionary) return;
        if (decoration != nullptr && decoration->Paint(handler, annotation, base)) return;
        if (!pdf::Annot::IsViewable(annotation)) return;
        const ObjectHandle form = pdf::Annot::NormalAppearance(annotation);
        if (form.IsNull()) return;
        // The count is raised before Place, so an appearance that fails still counts as played.
        ++played;
        Place(handler, form, annotation, base);
      });
    }
  }
  // Raised only after the RunLevel scope above has closed.
  handler.RaiseConfinedError();
  return played;
}

uint32_t AnnotationAppearances::PaintAllButLinks(ContentHandler& handler, const ObjectHandle& page,
                                                 const runtime::Matrix& base) {
  LinksLeftOut links;
  return PaintAll(handler, page, base, &links);
}

}  // namespace content
