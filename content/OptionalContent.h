#pragma once
// Whether content in an optional-content group (a layer) shows on screen:
// the group's state in the document's default configuration, or a
// membership dictionary's verdict over its groups. Content in a group that
// is off is neither painted nor extracted as text; its graphics-state
// changes still apply.
#include "runtime/objects/ObjectHandle.h"

namespace pdf {
class Document;
}

namespace content {

struct OptionalContent {
  // A group ("Type" /OCG) or a membership dictionary ("Type" /OCMD), as a
  // `BDC /OC` sequence or an XObject's "OC" entry names it. Anything else
  // (none, a broken entry, a document without configurations) shows.
  static bool Visible(pdf::Document& document, const runtime::ObjectHandle& properties);
};

}  // namespace content
