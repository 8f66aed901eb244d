/*
 * Reads a shading dictionary's common entries into ShadingDict, and the Domain, Extend, Coords and
 * Matrix of the function-based, axial and radial types into their parameter records, leaving the
 * defaults where an optional entry is absent. ShadingFunctions gathers the Function entry, one
 * function or an array of them, checks its arity and evaluates it at a point or over a span.
 * Entries checked here throw kMalformed when wrongly typed or too short.
 */
#include "color/ShadingDict.h"

#include "color/ColorContext.h"
#include "color/FunctionEvaluator.h"
#include "color/SampledFunction.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {
namespace {

using runtime::Dictionary;
using runtime::ObjectHandle;
using runtime::ObjectTag;

// An optional array entry: null when absent; kMalformed when present as
// anything but an array of at least `count` elements.
ObjectHandle OptionalArrayOf(const ObjectHandle& dictionary, const char* key, uint32_t count) {
  const ObjectHandle array = Dictionary::GetOptionalArray(dictionary, key);
  // Only the array's length is checked here; each element's type is left to the function that
  // reads it.
  if (!array.IsNull() && runtime::Array::Count(array) < count) runtime::ThrowRuntime(runtime::kMalformed);
  return array;
}

Fixed NumberAt(const ObjectHandle& array, uint32_t index) { return runtime::Array::Get(array, index)->AsNumber(); }

// A coordinate keeps an integer's whole value, where a 16.16 number would
// clamp it at 32767; a real comes as the parser stored it.
double CoordinateAt(const ObjectHandle& array, uint32_t index) {
  const ObjectHandle value = runtime::Array::Get(array, index);
  if (value->Is(ObjectTag::kInteger)) return value->AsInteger();
  return runtime::FixedToDouble(value->AsNumber());
}

bool BooleanAt(const ObjectHandle& array, uint32_t index) {
  const ObjectHandle value = runtime::Array::Get(array, index);
  // Extend elements must be booleans; no other object is taken as true or false.
  if (!value->Is(ObjectTag::kBoolean)) runtime::ThrowRuntime(runtime::kMalformed);
  return value->AsBoolean();
}

// Absent entries keep what the caller set: for the parameter records t0 0, t1 1.0 and both flags
// false.
void ReadDomainAndExtend(const ObjectHandle& shading, Fixed& t0, Fixed& t1, bool& extend0, bool& extend1) {
  const ObjectHandle domain = OptionalArrayOf(shading, "Domain", 2);
  if (!domain.IsNull()) {
    t0 = NumberAt(domain, 0);
    t1 = NumberAt(domain, 1);
  }
  const ObjectHandle extend = OptionalArrayOf(shading, "Extend", 2);
  if (!extend.IsNull()) {
    extend0 = BooleanAt(extend, 0);
    extend1 = BooleanAt(extend, 1);
  }
}

}  // namespace

// ---- ShadingFunctions ----

template <class Make>
void ShadingFunctions::ParseWith(const ObjectHandle& value, Make&& make) {
  // Indirect references are resolved first; a lone dictionary counts as one function.
  const ObjectHandle resolved = value.Resolved();
  if (resolved->Is(ObjectTag::kDictionary)) {
    functions_[count_++] = make(resolved);
    return;
  }
  if (!resolved->Is(ObjectTag::kArray)) runtime::ThrowRuntime(runtime::kMalformed);
  const uint32_t count = runtime::Array::Count(resolved);
  // Keeps one array's functions within the kMaxArity slots of functions_.
  if (count == 0 || count > PdfFunction::kMaxArity) runtime::ThrowRuntime(runtime::kMalformed);
  for (uint32_t i = 0; i < count; ++i) {
    const ObjectHandle element = runtime::Array::Get(resolved, i);
    // Nested arrays and other objects as elements are kMalformed.
    if (!element->Is(ObjectTag::kDictionary)) runtime::ThrowRuntime(runtime::kMalformed);
    functions_[count_++] = make(element);
  }
}

void ShadingFunctions::Parse(runtime::LibraryContext* context, const ObjectHandle& value,
                             streams::StreamOpener* opener) {
  ParseWith(value, [&](const ObjectHandle& object) { return Function::Create(context, object, opener); });
}

void ShadingFunctions::Parse(ColorContext& colors, const ObjectHandle& value) {
  ParseWith(value, [&](const ObjectHandle& object) { return colors.CachedFunction(object); });
}

void ShadingFunctions::CheckArity(int32_t components, uint32_t inputs) const {
  if (count_ == 0 || components < 1) runtime::ThrowRuntime(runtime::kMalformed);
  // With one component and one function of one output, both forms hold. In either form every
  // function's input count must equal `inputs`.
  const bool single = count_ == 1 && functions_[0]->Outputs() == static_cast<uint32_t>(components);
  bool perComponent = count_ == static_cast<uint32_t>(components);
  for (uint32_t i = 0; i < count_; ++i) {
    if (functions_[i]->Inputs() != inputs) runtime::ThrowRuntime(runtime::kMalformed);
    perComponent = perComponent && functions_[i]->Outputs() == 1;
  }
  if (!single && !perComponent) runtime::ThrowRuntime(runtime::kMalformed);
}

void ShadingFunctions::Evaluate(Fixed* outputs, const Fixed* inputs, FunctionEvaluator::Precision precision) const {
  // kSampled selects the sampled evaluator, any other precision the fixed one.
  const auto evaluate =
      precision == FunctionEvaluator::kSampled ? FunctionEvaluator::EvaluateSampled : FunctionEvaluator::EvaluateFixed;
  if (count_ == 1) {
    evaluate(*functions_[0], inputs, outputs);
    return;
  }
  // Per-component functions each write one value, function i at outputs + i.
  for (uint32_t i = 0; i < count_; ++i) evaluate(*functions_[i], inputs, outputs + i);
}

SampledFunction* ShadingFunctions::SingleSampled(uint32_t outputs) const {
  // TypeCode is checked before the static_cast, so only a sampled function is cast.
  if (count_ != 1 || functions_[0]->TypeCode() != PdfFunction::kSampled || functions_[0]->Outputs() != outputs)
    return nullptr;
  return &static_cast<SampledFunction&>(*functions_[0]);
}

void ShadingFunctions::EvaluateSpan(Fixed* outputs, uint32_t outputStride, const Fixed* inputs, uint32_t stride,
                                    uint32_t count, FunctionEvaluator::Precision precision) const {
  // One sampled function, the common form of function-based shadings,
  // runs the span itself.
  if (SampledFunction* sampled = SingleSampled(outputStride)) {
    // Taken only when outputStride equals the function's output count, so each point's outputs
    // follow the last with no gap; precision is not passed on here.
    sampled->EvaluateFixedSpan(inputs, stride, count, outputs);
    return;
  }
  for (uint32_t p = 0; p < count; ++p) Evaluate(outputs + p * outputStride, inputs + p * stride, precision);
}

// ---- ShadingReader ----

void ShadingReader::ParseDict(ShadingDict& dict, ColorContext& colors, bool ignoreBackground,
                              const ObjectHandle& resources, const ObjectHandle& shading) {
  const ObjectHandle space = Dictionary::Get(shading, "ColorSpace");
  // A space that resolves to nothing leaves dict.space empty and n 0, which skips the count check
  // and Background.
  if (space.IsNull()) runtime::ThrowRuntime(runtime::kMalformed);
  dict.space = ColorSpace::FromObject(colors, space, resources);
  const int32_t n = dict.Components();
  // The bound keeps background and the functions' outputs within arrays of kMaxComponents.
  if (dict.space && (n < 1 || static_cast<uint32_t>(n) > ShadingDict::kMaxComponents))
    runtime::ThrowRuntime(runtime::kMalformed);
  if (!ignoreBackground && dict.space) {
    const ObjectHandle background = Dictionary::GetOptionalArray(shading, "Background");
    if (!background.IsNull()) {
      // One number per component of the space.
      for (int32_t c = 0; c < n; ++c) dict.background[c] = NumberAt(background, static_cast<uint32_t>(c));
      dict.hasBackground = true;
    }
  }
  const ObjectHandle bbox = Dictionary::GetOptionalArray(shading, "BBox");
  if (!bbox.IsNull()) {
    dict.bbox = {NumberAt(bbox, 0), NumberAt(bbox, 1), NumberAt(bbox, 2), NumberAt(bbox, 3)};
    dict.hasBBox = true;
  }
  dict.antiAlias = Dictionary::GetBooleanOr(shading, "AntiAlias", false);
  const ObjectHandle function = Dictionary::Get(shading, "Function");
  // Without a Function entry dict.functions stays empty and IsPresent is false.
  if (!function.IsNull()) dict.functions.Parse(colors, function);
}

FunctionBasedParams ShadingReader::ReadFunctionBased(const ObjectHandle& shading) {
  FunctionBasedParams params;
  // Four numbers, x0, x1, y0, y1, each pair defaulting to 0 and 1.
  const ObjectHandle domain = OptionalArrayOf(shading, "Domain", 4);
  if (!domain.IsNull()) {
    params.x0 = NumberAt(domain, 0);
    params.x1 = NumberAt(domain, 1);
    params.y0 = NumberAt(domain, 2);
    params.y1 = NumberAt(domain, 3);
  }
  // Six numbers; without them the matrix keeps its default.
  const ObjectHandle matrix = OptionalArrayOf(shading, "Matrix", 6);
  if (!matrix.IsNull()) {
    params.matrix = {NumberAt(matrix, 0), NumberAt(matrix, 1), NumberAt(matrix, 2),
                     NumberAt(matrix, 3), NumberAt(matrix, 4), NumberAt(matrix, 5)};
  }
  return params;
}

AxialParams ShadingReader::ReadAxial(const ObjectHandle& shading) {
  AxialParams params;
  // Coords in order x0, y0, x1, y1, read as doubles through CoordinateAt.
  const ObjectHandle coords = Dictionary::GetArray(shading, "Coords");
  params.x0 = CoordinateAt(coords, 0);
  params.y0 = CoordinateAt(coords, 1);
  params.x1 = CoordinateAt(coords, 2);
  params.y1 = CoordinateAt(coords, 3);
  ReadDomainAndExtend(shading, params.t0, params.t1, params.extend0, params.extend1);
  return params;
}

RadialParams ShadingReader::ReadRadial(const ObjectHandle& shading) {
  RadialParams params;
  // Coords in order x0, y0, r0, x1, y1, r1.
  const ObjectHandle coords = Dictionary::GetArray(shading, "Coords");
  params.x0 = CoordinateAt(coords, 0);
  params.y0 = CoordinateAt(coords, 1);
  params.r0 = CoordinateAt(coords, 2);
  params.x1 = CoordinateAt(coords, 3);
  params.y1 = CoordinateAt(coords, 4);
  params.r1 = CoordinateAt(coords, 5);
  ReadDomainAndExtend(shading, params.t0, params.t1, params.extend0, params.extend1);
  return params;
}

}  // namespace color
