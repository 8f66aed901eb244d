// Colour-space values of a PDF file (family names, arrays, names of the
// resources' "ColorSpace" entries) turned into colour spaces.
#include <cstring>
#include <string_view>

#include "color/CieColorSpace.h"
#include "color/ColorContext.h"
#include "color/ColorSpace.h"
#include "color/ColorSpaceFamily.h"
#include "color/ColorSpaceRecord.h"
#include "color/IccBasedColorSpace.h"
#include "color/IdentityFunction.h"
#include "color/IndexedColorSpace.h"
#include "color/TintColorSpace.h"
#include "color/ColorSpaceOperands.h"
#include "color/DocumentArrayOperands.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

using color::ColorSpaceOperands;
using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

// Resource names lead to arrays whose elements may name resources again
// (an Indexed base, a tint space's alternate); a crafted cycle of them
// ends here.
constexpr uint32_t kMaxColorSpaceNesting = 16;

// Counts the colour-space parses in progress on the context's depth counter. The destructor undoes
// the increment on every exit, exceptions included. A throw in the constructor comes before the
// increment, and an unconstructed guard runs no destructor, so the count stays balanced.
class NestingGuard {
 public:
  explicit NestingGuard(uint32_t& depth) : depth_(depth) {
    if (depth_ >= kMaxColorSpaceNesting) runtime::ThrowRuntime(runtime::kMalformed);
    ++depth_;
  }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  uint32_t& depth_;
};

// Element i of `array` as a name (parsed with no array) or as an array
// (parsed by its element 0), under `forbidden`; any other type is
// malformed.
ColorSpaceRecord ParseElement(ColorContext& colors, ColorSpaceOperands& array, uint32_t i,
                              const ObjectHandle& resources, uint32_t flags, int32_t forbidden) {
  const ObjectTag type = array.TypeAt(i);
  if (type == ObjectTag::kName) {
    return ColorSpace::Parse(colors, array.NameAt(i), resources, flags, nullptr, forbidden);
  }
  if (type == ObjectTag::kArray) {
    ColorSpaceOperands* inner = array.SubArrayAt(i);
    // A null source is reported as kOutOfMemory rather than as a malformed array.
    if (inner == nullptr) runtime::ThrowRuntime(runtime::kOutOfMemory);
    return ColorSpace::Parse(colors, inner->NameAt(0), resources, flags, inner, forbidden);
  }
  runtime::ThrowRuntime(runtime::kMalformed);
}

// The Default space standing in for `row`, or an empty result.
ResolvedColorSpace DefaultFor(ColorContext& colors, const ColorSpaceFamily::Row& row, const ObjectHandle& resources,
                              uint32_t flags) {
  // The fallback result: a null space tells Resolve to build the family itself.
  ResolvedColorSpace none;
  none.space = nullptr;
  const ObjectHandle value = runtime::Dictionary::GetNested(resources, "ColorSpace", row.defaultKey);
  // Anything but a non-empty array gives no Default space.
  if (!value->Is(ObjectTag::kArray) || runtime::Array::Count(value) == 0) return none;
  ResolvedColorSpace resolved;
  // Only out of memory, malformed and unsupported errors raised while reading the Default are
  // marked handled; other errors are not handled here.
  const bool done = runtime::TryCatch(
      colors.Context(),
      [&] {
        ColorContext::ScratchUse scratch(colors);
        ColorSpaceOperands* operands = scratch.OperandsOver(value);
        const std::string_view family = operands->NameAt(0);
        // A Default whose array names the same family, e.g. DefaultRGB = [/DeviceRGB], would lead
        // Resolve straight back into this row. It is skipped, leaving resolved empty.
        if (family == row.name) return;
        // A Default may not be Separation or DeviceN, and kResolvingDefault marks this resolution
        // as one of a Default.
        const uint32_t defaultFlags =
            (flags & ~uint32_t{ColorSpace::kAllowTintSpaces}) | ColorSpace::kResolvingDefault;
        resolved = ColorSpace::Resolve(colors, family, operands, resources, defaultFlags);
      },
      [](const runtime::ErrorRecord& error) {
        return runtime::HandledIf(error.IsRuntime(runtime::kOutOfMemory) || error.IsRuntime(runtime::kMalformed) ||
                                  error.IsRuntime(runtime::kUnsupported));
      });
  // After a handled error there is no Default, and Resolve builds the family's own space instead.
  if (!done) return none;
  // The substitute must have the component count of the family it replaces, e.g. three for
  // DefaultRGB; a mismatch falls back to the device family.
  if (!resolved.space || resolved.componentCount != row.defaultCount) return none;
  return resolved;
}

// Device and CIE spaces report their own component count, which the record carries alongside the
// space.
ResolvedColorSpace DeviceResolution(streams::Ref<ColorSpace> space) {
  ResolvedColorSpace resolved;
  resolved.componentCount = space->ComponentCount();
  resolved.space = std::move(space);
  return resolved;
}

// Declared here so Resolve can hand it to the CIE cache; it is defined at the end of this
// namespace's code below.
streams::Ref<ColorSpace> BuildCieSpace(ColorContext& colors, const ObjectHandle& parameters, uint32_t variant);

}  // namespace

ColorSpaceRecord ColorSpace::Parse(ColorContext& colors, std::string_view family, const ObjectHandle& resources,
                                   uint32_t flags, ColorSpaceOperands* array, int32_t forbidden) {
  // Every nested parse adds a level, so a cycle through arrays ends with kMalformed at depth 16.
  // An example is /CS0 = [/Indexed /CS0 255 <...>], where each Indexed base names CS0 again.
  NestingGuard guard(colors.parseDepth);
  // Bit kResolvingDefault and any undefined bits are dropped; only the three permissions reach the
  // family lookup and the nested parses.
  flags &= kAllowAbbreviations | kAllowTintSpaces | kSixteenBitSamples;
  const int32_t kind = ColorSpaceFamily::FromName(family, (flags & kAllowAbbreviations) != 0);
  // Family classes are bits, so one test rejects any forbidden class, e.g. an Indexed base that is
  // itself Indexed or a Pattern.
  if ((kind & forbidden) != 0) runtime::ThrowRuntime(runtime::kMalformed);
  switch (kind) {
    case ColorSpaceFamily::kBaseless:
    case ColorSpaceFamily::kSeparationLike: {
      ColorSpaceRecord record =
          ColorSpaceRecord::FromResolved(ColorSpaceRecord::kOrdinary, Resolve(colors, family, array, resources, flags));
      // allNone follows the built space, so a Separation whose colorant is None gives a record
      // that marks nothing.
      record.allNone = record.space && record.space->MarksNothing();
      return record;
    }
    case ColorSpaceFamily::kIndexed: {
      // Element 1 is the base, element 2 is hival and element 3 is the lookup table. A count of 2
      // or 3 passes this check, and the missing element then raises kMalformed when it is read.
      if (array == nullptr || array->Count() < 2) runtime::ThrowRuntime(runtime::kMalformed);
      const ColorSpaceRecord base = ParseElement(colors, *array, 1, resources, flags,
                                                 ColorSpaceFamily::kPattern | ColorSpaceFamily::kIndexed);
      // A parse that yields no space object cannot serve as a base.
      if (base.kind != ColorSpaceRecord::kOrdinary || !base.space) runtime::ThrowRuntime(runtime::kMalformed);
      const int32_t hival = array->IntAt(2);
      streams::Ref<IndexedColorSpace> indexed;
      // Element 3 becomes the lookup table. A string is read directly; any other type goes to
      // FromStream.
      if (array->TypeAt(3) == ObjectTag::kString) {
        const auto [first, end] = array->StringAt(3);
        indexed = IndexedColorSpace::FromString(colors.Context(), base.space, hival, first, end);
      } else {
        indexed = IndexedColorSpace::FromStream(colors.Context(), base.space, hival, array->StreamAt(3),
                                                colors.Streams());
      }
      ColorSpaceRecord record = ColorSpaceRecord::Empty(ColorSpaceRecord::kIndexed);
      record.space = std::move(indexed);
      record.table = kUnitComponentTable;
      return record;
    }
    case ColorSpaceFamily::kPattern: {
      ColorSpaceRecord record = ColorSpaceRecord::Empty(ColorSpaceRecord::kPattern);
      // A bare Pattern, or [/Pattern] alone, has no underlying space; the empty record leaves
      // space null and hasUnderlying false.
      if (array == nullptr || array->Count() < 2) return record;
      const ColorSpaceRecord underlying =
          ParseElement(colors, *array, 1, resources, flags, ColorSpaceFamily::kPattern);
      // An Indexed underlying space is accepted, and its table is carried into the Pattern record.
      if (underlying.kind != ColorSpaceRecord::kOrdinary && underlying.kind != ColorSpaceRecord::kIndexed) {
        runtime::ThrowRuntime(runtime::kMalformed);
      }
      record.space = underlying.space;
      record.componentCount = underlying.componentCount;
      record.table = underlying.table;
      record.hasUnderlying = true;
      return record;
    }
    case ColorSpaceFamily::kUnknown: {
      const ObjectHandle value = runtime::Dictionary::GetNested(resources, "ColorSpace", family);
      // Adding kUnknown forbids a second resource name at the next level. A ColorSpace entry that
      // names another resource name, or an array whose family is one, throws at once. Cycles
      // through array elements are left to the nesting guard.
      const int32_t inner = forbidden | ColorSpaceFamily::kUnknown;
      if (value->Is(ObjectTag::kName)) {
        // The name's bytes live in the value's store, which `value` keeps.
        return Parse(colors, value->AsName().View(), resources, flags, nullptr, inner);
      }
      // An absent entry, or a value that is neither a name nor an array, is malformed.
      if (!value->Is(ObjectTag::kArray)) runtime::ThrowRuntime(runtime::kMalformed);
      ColorContext::ScratchUse scratch(colors);
      ColorSpaceOperands* operands = scratch.OperandsOver(value);
      return Parse(colors, operands->NameAt(0), resources, flags, operands, inner);
    }
    default:
      runtime::ThrowRuntime(runtime::kMalformed);
  }
}

ResolvedColorSpace ColorSpace::Resolve(ColorContext& colors, std::string_view family, ColorSpaceOperands* array,
                                       const ObjectHandle& resources, uint32_t flags) {
  const ColorSpaceFamily::Row* row = ColorSpaceFamily::Find(family, (flags & kAllowAbbreviations) != 0);
  // A name with no row, or a row with no factory, cannot be built here and is malformed.
  if (row == nullptr || row->factory == ColorSpaceFamily::Factory::kNone) runtime::ThrowRuntime(runtime::kMalformed);
  // The Default is looked up before the family's own space is built. When it exists and fits, the
  // family itself is never built.
  if (row->defaultCount != 0 && !resources.IsNull()) {
    ResolvedColorSpace substitute = DefaultFor(colors, *row, resources, flags);
    if (substitute.space) return substitute;
  }
  // Rows that need tint permission fail when kAllowTintSpaces is clear, as it is for a Default or
  // for a tint space's alternate.
  if (row->needsTintPermission && (flags & kAllowTintSpaces) == 0) runtime::ThrowRuntime(runtime::kMalformed);
  using Factory = ColorSpaceFamily::Factory;
  switch (row->factory) {
    case Factory::kDeviceGray:
      return DeviceResolution(colors.DeviceGray());
    case Factory::kDeviceRgb:
      return DeviceResolution(colors.DeviceRgb());
    case Factory::kDeviceCmyk:
      return DeviceResolution(colors.DeviceCmyk());
    case Factory::kCalGray:
    case Factory::kCalRgb:
    case Factory::kLab: {
      // The CIE families take their parameter dictionary from element 1, so a bare name is
      // malformed.
      if (array == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
      const ObjectHandle parameters = array->DictionaryAt(1);
      const uint32_t code = row->factory == Factory::kCalGray ? CieColorSpace::kCalGray
                            : row->factory == Factory::kCalRgb ? CieColorSpace::kCalRgb
                                                                 : CieColorSpace::kLab;
      // The cache word packs the CIE code in its low byte and the 16-bit flag at 0x100, e.g. kLab
      // | 0x100 for 16-bit Lab. The same dictionary read both ways therefore gets two cache
      // entries.
      const bool sixteenBit = row->factory == Factory::kLab && (flags & kSixteenBitSamples) != 0;
      return DeviceResolution(colors.CachedSpace(colors.CieCache(), parameters, code | (sixteenBit ? 0x100u : 0u),
                                                 BuildCieSpace));
    }
    case Factory::kIccBased:
      return IccBasedColorSpace::Parse(colors, array, resources, flags);
    case Factory::kTint:
      if (array == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
      return ParseWithFunction(colors, *array, resources, flags);
    default:
      runtime::ThrowRuntime(runtime::kMalformed);
  }
}

ResolvedColorSpace ColorSpace::ParseWithFunction(ColorContext& colors, ColorSpaceOperands& array,
                                                 const ObjectHandle& resources, uint32_t flags) {
  // The alternate space takes neither abbreviations nor tint spaces.
  const ColorSpaceRecord alternate =
      ParseElement(colors, array, 2, resources, flags & kSixteenBitSamples,
                   ColorSpaceFamily::kPattern | ColorSpaceFamily::kIndexed | ColorSpaceFamily::kSeparationLike);
  // colorants becomes the tint space's component count, and all marks the single colorant All,
  // which needs no tint transform.
  int32_t colorants = 0;
  bool all = false;
  // Colorants all named "None" are never marked on any output.
  bool none = false;
  const ObjectTag namesType = array.TypeAt(1);
  if (namesType == ObjectTag::kName) {
    colorants = 1;
    all = array.NameAt(1) == "All";
    none = array.NameAt(1) == "None";
  } else if (namesType == ObjectTag::kArray) {
    const uint32_t count = array.CountOfArrayAt(1);
    // Names beyond PdfFunction::kMaxArity could not be inputs of a tint transform, so they are
    // malformed.
    if (count == 0 || count > PdfFunction::kMaxArity) runtime::ThrowRuntime(runtime::kMalformed);
    colorants = static_cast<int32_t>(count);
    // All counts only as a sole colorant, while None must name every colorant. For example, [/None
    // /None] gives none true and [/None /Cyan] gives false.
    all = count == 1 && array.NameInArrayAt(1, 0) == "All";
    none = true;
    for (uint32_t i = 0; i < count && none; ++i) none = array.NameInArrayAt(1, i) == "None";
  } else {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  PdfFunctionRef function;
  // Unless the colorant is All, element 3 is required and must be either the name Identity or a
  // function dictionary.
  if (!all) {
    const ObjectTag transformType = array.TypeAt(3);
    if (transformType == ObjectTag::kName) {
      if (array.NameAt(3) != "Identity") runtime::ThrowRuntime(runtime::kMalformed);
      // The identity transform is built for the colorant count.
      function = IdentityFunction::Create(colors.Context(), static_cast<uint32_t>(colorants));
    } else if (transformType == ObjectTag::kDictionary) {
      function = Function::Create(colors.Context(), array.DictionaryAt(3), colors.Streams());
    } else {
      runtime::ThrowRuntime(runtime::kMalformed);
    }
  }
  // A parse that gave no alternate space fails here, after the transform has been read.
  if (!alternate.space) runtime::ThrowRuntime(runtime::kMalformed);
  ResolvedColorSpace resolved;
  // The tint space holds the alternate and the transform, with the All and None flags passed along
  // to it.
  resolved.space = streams::MakeRef<TintColorSpace>(colors.Context(), colorants, alternate.space, std::move(function), all,
                                                   none);
  resolved.componentCount = colorants;
  return resolved;
}

streams::Ref<ColorSpace> ColorSpace::FromObject(ColorContext& colors, const ObjectHandle& object,
                                                const ObjectHandle& resources) {
  // References are resolved first, so an indirect name or array is handled like a direct one.
  const ObjectHandle value = object.Resolved();
  if (value->Is(ObjectTag::kName)) {
    // Only the space is kept. A Pattern without an underlying space gives an empty reference, and
    // the record's other fields are dropped.
    return Parse(colors, value->AsName().View(), resources, kAllowAbbreviations | kAllowTintSpaces).space;
  }
  if (!value->Is(ObjectTag::kArray)) runtime::ThrowRuntime(runtime::kMalformed);
  ColorContext::ScratchUse scratch(colors);
  ColorSpaceOperands* operands = scratch.OperandsOver(value);
  return Parse(colors, operands->NameAt(0), resources, kAllowAbbreviations | kAllowTintSpaces, operands).space;
}

namespace {

streams::Ref<ColorSpace> BuildCieSpace(ColorContext&, const ObjectHandle& parameters, uint32_t variant) {
  // Unpacks the cache word as Resolve packed it: the low byte is the CIE code and bit 0x100 is the
  // 16-bit Lab flag.
  return CieColorSpace::Parse(parameters, static_cast<int32_t>(variant & 0xFF), (variant & 0x100) != 0);
}

}  // namespace

}  // namespace color
