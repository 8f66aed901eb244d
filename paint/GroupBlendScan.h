#pragma once
// Whether the content drawn with a resource dictionary may blend with what
// lies below it in other than the Normal way: a parameter set with a blend
// mode, or a form that is a transparency group of its own, among its
// resources or those of the forms and Type 3 fonts it names. An isolated
// group at full opacity whose content cannot blend paints the same
// straight into the layer below as through a layer of its own.
#include "runtime/objects/ObjectHandle.h"

namespace runtime {
class LibraryContext;
}

namespace paint {

// True also when the scan cannot tell: a resource that fails to load, forms
// nested deeper than a few levels, or more entries than it looks at.
bool ContentMayBlend(runtime::LibraryContext* context, const runtime::ObjectHandle& resources);

}  // namespace paint
