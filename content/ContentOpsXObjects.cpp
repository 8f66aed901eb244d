#include "content/ContentOps.h"

#include <new>

#include "content/InlineImage.h"
#include "pdf/Document.h"
#include "pdf/TokenParser.h"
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
  ObjectHandle xobject = FindResource(machine_.Resources(), "XObject", name).Resolved();
  if (xobject.Tag() != ObjectTag::kDictionary) {
    operandCount_ = 0;  // a missing XObject draws nothing
    return;
  }
  ObjectHandle subtype = runtime::Dictionary::Get(xobject, "Subtype");
  const bool form = subtype.Tag() == ObjectTag::kName && subtype->AsName().Equals("Form");
  const ProgramCursor start = Mark();
  if (!form) {
    machine_.opcodes.PushBack(kOpImage);
    PushName(name);
    Commit(kOpImage, start);
    return;
  }
  machine_.opcodes.PushBack(kOpForm);
  PushName(name);
  runtime::Matrix matrix;
  ObjectHandle matrixArray = runtime::Dictionary::Get(xobject, "Matrix");
  if (matrixArray.Tag() == ObjectTag::kArray && matrixArray->AsArray().count == 6) {
    const runtime::ValueList& items = matrixArray->AsArray();
    Fixed values[6];
    for (uint32_t i = 0; i < 6; ++i) {
      if (!items.items[i].IsNumber()) runtime::ThrowMalformed();
      values[i] = items.items[i].AsNumber();
    }
    matrix = {values[0], values[1], values[2], values[3], values[4], values[5]};
  }
  for (Fixed value : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f}) {
    PushWord(static_cast<uint32_t>(value));
  }
  Fixed box[4] = {};
  ObjectHandle boxArray = runtime::Dictionary::Get(xobject, "BBox");
  if (boxArray.Tag() == ObjectTag::kArray && boxArray->AsArray().count == 4) {
    const runtime::ValueList& items = boxArray->AsArray();
    for (uint32_t i = 0; i < 4; ++i) {
      if (items.items[i].IsNumber()) box[i] = items.items[i].AsNumber();
    }
  }
  for (Fixed value : box) PushWord(static_cast<uint32_t>(value));
  Commit(kOpForm, start);
}

void ContentOps::InlineImage(pdf::TokenParser& parser) {
  CheckState(kPage | kPath);
  operandCount_ = 0;
  // The parameters live in the slice's value store, which outlasts the
  // image's reading; what the record keeps is copied out of it.
  runtime::ValueStore& store = parser.Store();
  const ObjectValue* parameters = new (store.Allocate(sizeof(ObjectValue)))
      ObjectValue(parser.ParseInlineImageParameters());
  const ObjectHandle handle(context_, parameters, &store, machine_.GetDocument());
  if (content::InlineImage* image = content::InlineImage::Create(machine_, handle, stream_)) {
    RecordObject(image);
  }
}

}  // namespace content
