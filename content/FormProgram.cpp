/*
 * Gets a form's machine from exactly one of two sources. With a cache, ForForm fills cached_, and
 * the machine lives while that Ref is held. Without one, ParseAlone builds a machine that parsed_
 * owns for this play alone.
 */
#include "content/FormProgram.h"

#include "content/ContentStream.h"
#include "pdf/Document.h"
#include "runtime/errors/ErrorTrap.h"

namespace content {

namespace {

ContentMachine* ParseAlone(pdf::Document& document, const runtime::ObjectHandle& form,
                           const runtime::ObjectHandle* enclosing) {
  ContentMachine* machine = ContentOwner::NewMachine(document, form, enclosing);
  if (machine == nullptr) runtime::ThrowRuntime(runtime::kOutOfMemory);
  return machine;
}

}  // namespace

FormProgram::FormProgram(pdf::Document& document, FormCache* forms, const runtime::ObjectHandle& form,
                         const runtime::ObjectHandle* enclosing)
    : parsed_(document.Context(), forms != nullptr ? nullptr : ParseAlone(document, form, enclosing)) {
  // parsed_ is null whenever a cache is given.
  machine_ = forms != nullptr ? &ContentStream::ForForm(cached_, *forms, document, form, enclosing) : parsed_.Get();
}

}  // namespace content
