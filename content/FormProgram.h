#pragma once
// The program of a form XObject (a form drawn by Do, an annotation's
// appearance, a tiling pattern's cell) for one play: from the document's
// form cache when the page has one, so that a form drawn again is not
// parsed again; else parsed for this play alone.
#include "content/ContentMachine.h"
#include "content/ContentOwner.h"
#include "content/FormCache.h"
#include "runtime/objects/ObjectHandle.h"

namespace pdf {
class Document;
}

namespace content {

class FormProgram {
 public:
  // `form` is the stream dictionary; `enclosing` the resources around it
  // (null: none), which a form without resources of its own draws with.
  // kOutOfMemory when memory cannot hold the program.
  FormProgram(pdf::Document& document, FormCache* forms, const runtime::ObjectHandle& form,
              const runtime::ObjectHandle* enclosing);
  FormProgram(const FormProgram&) = delete;
  FormProgram& operator=(const FormProgram&) = delete;

  ContentMachine& Machine() const { return *machine_; }

 private:
  FormCache::Ref cached_;
  MachineHolder parsed_;
  ContentMachine* machine_ = nullptr;
};

}  // namespace content
