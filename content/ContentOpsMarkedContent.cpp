#include "content/ContentOps.h"

#include <algorithm>
#include <new>

#include "content/MarkedContentOp.h"
#include "pdf/Document.h"
#include "pdf/StructTree.h"
#include "pdf/TextString.h"
#include "runtime/objects/Dictionary.h"

// Marked-content operators: their MCID, structure element, optional
// content and "ActualText".
namespace content {

using runtime::ObjectHandle;
using runtime::ObjectTag;
using runtime::ObjectValue;

void ContentOps::FindStructElement(MarkedContentOp& object) {
  const int32_t structParents = program_.StructParents();
  pdf::Document* document = program_.GetDocument();
  if (structParents < 0 || document == nullptr) return;
  object.hasStructParents = true;
  object.structParents = structParents;
  if (!markedParentsLooked_) {
    markedParentsLooked_ = true;
    ObjectHandle parents = pdf::StructTree::FindMarkedParents(*document, structParents);
    if (!parents.IsNull()) {
      markedParents_ = runtime::NewInArena<ObjectHandle>(program_.Arena(), parents);
    }
  }
  if (markedParents_ == nullptr) return;
  ObjectHandle element = pdf::StructTree::ElementAt(*document, *markedParents_, object.mcid);
  if (!element.IsNull()) object.element = runtime::NewInArena<ObjectHandle>(program_.Arena(), element);
}

void ContentOps::KeepActualText(MarkedContentOp& object, const runtime::ByteString& text) {
  // Longer texts are cut: a glyph yields at most this many characters.
  constexpr uint32_t kMaxUnits = 255;
  uint32_t capacity = 0;
  pdf::PdfTextToUtf16(nullptr, &capacity, text);
  capacity = std::min(capacity, kMaxUnits + 1);
  auto* units = static_cast<char16_t*>(program_.Arena().Alloc(capacity * sizeof(char16_t)));
  pdf::PdfTextToUtf16(units, &capacity, text);
  uint32_t length = 0;
  while (length + 1 < capacity && units[length] != 0) ++length;
  object.hasActualText = true;
  object.actualText = units;
  object.actualTextLength = length;
}

void ContentOps::MarkedContent(std::string_view keyword) {
  // A sequence left out would leave its EMC unmatched: faults here still
  // end the page.
  operatorFault_ = false;
  const bool properties = keyword == "BDC" || keyword == "DP";
  Require(properties ? 2 : 1);
  auto* object = new (program_.Arena().Alloc(sizeof(MarkedContentOp))) MarkedContentOp;
  // Only a sequence's properties are used (for its MCID); a marked point's
  // are not, so whatever stands there is no reason to fail the page.
  if (keyword == "BDC") {
    const ObjectValue& operand = Operand(2, 1);
    ObjectHandle dictionary;
    if (operand.Is(ObjectTag::kName)) {
      dictionary = FindResource(program_.Resources(), "Properties", operand.AsName().View())
                       .Resolved();
    } else if (!operand.Is(ObjectTag::kDictionary)) {
      runtime::ThrowMalformed();
    }
    const ObjectValue* mcid = operand.Is(ObjectTag::kDictionary)
                                  ? runtime::Dictionary::FindByName(operand, "MCID")
                                  : (dictionary.Tag() == ObjectTag::kDictionary
                                         ? runtime::Dictionary::FindByName(dictionary.Value(),
                                                                           "MCID")
                                         : nullptr);
    // A sequence tagged /OC belongs to an optional-content group (a layer)
    // or a membership dictionary, named in the resources.
    if (dictionary.Tag() == ObjectTag::kDictionary && Operand(2, 0).Is(ObjectTag::kName) &&
        NameOperand(2, 0).View() == "OC") {
      object->optional = runtime::NewInArena<ObjectHandle>(program_.Arena(), dictionary);
    }
    const ObjectValue* actual = operand.Is(ObjectTag::kDictionary)
                                    ? runtime::Dictionary::FindByName(operand, "ActualText")
                                    : (dictionary.Tag() == ObjectTag::kDictionary
                                           ? runtime::Dictionary::FindByName(dictionary.Value(), "ActualText")
                                           : nullptr);
    if (actual != nullptr && actual->Is(ObjectTag::kString)) KeepActualText(*object, actual->AsString());
    if (keyword == "BDC" && mcid != nullptr && mcid->Is(ObjectTag::kInteger)) {
      object->hasMcid = true;
      object->mcid = mcid->AsInteger();
      FindStructElement(*object);
    }
  }
  const bool point = keyword == "MP" || keyword == "DP";
  RecordObject(object);
  if (point) {
    // A marked point is an empty marked sequence: begin, then end at once.
    const ProgramCursor start = Mark();
    program_.opcodes.PushBack(kOpEndMarked);
    Commit(kOpEndMarked, start);
  }
}

}  // namespace content
