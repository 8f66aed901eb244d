#include "content/ContentOps.h"

#include <new>

#include "content/InlineImage.h"
#include "pdf/ArrayReaders.h"
#include "pdf/Document.h"
#include "pdf/TokenParser.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/objects/ValueStore.h"

// XObjects and inline images.
namespace content {

using runtime::Fixed;
using runtime::ObjectHandle;
using runtime::ObjectTag;
using runtime::ObjectValue;

void ContentOps::DoXObject() {
  CheckState(kPage | kPath);
  Require(1);
  const std::string_view name = NameOperand(1, 0).View();
  operatorFault_ = false;
  ObjectHandle xobject = FindResource(program_.Resources(), "XObject", name).Resolved();
  if (xobject.Tag() != ObjectTag::kDictionary) {
    operandCount_ = 0;  // a missing XObject draws nothing
    return;
  }
  ObjectHandle subtype = runtime::Dictionary::Get(xobject, "Subtype");
  const bool form = subtype.Tag() == ObjectTag::kName && subtype->AsName().Equals("Form");
  const ProgramCursor start = Mark();
  if (!form) {
    program_.opcodes.PushBack(kOpImage);
    PushName(name);
    Commit(kOpImage, start);
    return;
  }
  program_.opcodes.PushBack(kOpForm);
  PushName(name);
  // Items may be indirect numbers, as in every other reader of these
  // arrays; one that is no number makes the form malformed.
  runtime::Matrix matrix;
  const ObjectHandle matrixArray = runtime::Dictionary::Get(xobject, "Matrix").Resolved();
  if (matrixArray.Tag() == ObjectTag::kArray && matrixArray->AsArray().count == 6) {
    matrix = pdf::ReadMatrixArray(matrixArray);
  }
  for (Fixed value : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f}) {
    PushWord(static_cast<uint32_t>(value));
  }
  runtime::Rect bounds{};
  const ObjectHandle boxArray = runtime::Dictionary::Get(xobject, "BBox").Resolved();
  if (boxArray.Tag() == ObjectTag::kArray && boxArray->AsArray().count == 4) {
    bounds = pdf::ReadRectArray(boxArray);
  }
  const Fixed box[4] = {bounds.x0, bounds.y0, bounds.x1, bounds.y1};
  for (Fixed value : box) PushWord(static_cast<uint32_t>(value));
  Commit(kOpForm, start);
}

void ContentOps::InlineImage(pdf::TokenParser& parser) {
  CheckState(kPage | kPath);
  operandCount_ = 0;
  // The image's dictionary and data are read from the stream: a fault
  // there is one of the content, not of the operator.
  operatorFault_ = false;
  // The parameters live in the slice's value store, which outlasts the
  // image's reading; what the record keeps is copied out of it.
  runtime::ValueStore& store = parser.Store();
  const ObjectValue* parameters = new (store.Allocate(sizeof(ObjectValue)))
      ObjectValue(parser.ParseInlineImageParameters());
  const ObjectHandle handle(context_, parameters, &store, program_.GetDocument());
  if (content::InlineImage* image = content::InlineImage::Create(program_, handle, stream_)) {
    RecordObject(image);
  }
}

}  // namespace content
