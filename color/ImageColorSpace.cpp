/*
 * Turns an image's colour-space value into an ImageColorSpace. Parse accepts a document name or
 * array, or else takes the space from the image decoder's provider. ParseCol handles inline-image
 * operands. Both parse with tint spaces allowed, and set the 16-bit flag when samples have 16
 * bits. Checked then refuses every record that is not ordinary or Indexed, a missing space, or an
 * unsupported bit depth, and copies the component count and the Indexed flag from the record.
 */
#include "color/ImageColorSpace.h"

#include "color/ColorContext.h"
#include "color/ColorSpaceOperands.h"
#include "color/DocumentArrayOperands.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

bool ImageBitsSupported(int32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// Indexed when the space is, however it was named: a resource name of an
// inline image may stand for an Indexed space too.
ImageColorSpace Checked(ColorSpaceRecord record, int32_t bitsPerComponent) {
  // Only ordinary and Indexed records can describe image samples, so every other kind is refused
  // here.
  if (record.kind != ColorSpaceRecord::kOrdinary && record.kind != ColorSpaceRecord::kIndexed) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  if (!record.space || !ImageBitsSupported(bitsPerComponent)) runtime::ThrowRuntime(runtime::kMalformed);
  ImageColorSpace result;
  result.componentCount = record.componentCount;
  result.indexed = record.kind == ColorSpaceRecord::kIndexed;
  // Moved last, because componentCount and kind are read from the record before it is moved from.
  result.record = std::move(record);
  return result;
}

}  // namespace

ImageColorSpace ImageColorSpace::Parse(ColorContext& colors, const ObjectHandle& value, const ObjectHandle& resources,
                                       uint32_t flags, int32_t bitsPerComponent, Provider* provider) {
  const ObjectHandle space = value.Resolved();
  flags |= ColorSpace::kAllowTintSpaces;
  if (bitsPerComponent == 16) flags |= ColorSpace::kSixteenBitSamples;
  if (space->Is(ObjectTag::kName)) {
    const std::string_view family = space->AsName().View();
    return Checked(ColorSpace::Parse(colors, family, resources, flags),
                   bitsPerComponent);
  }
  if (space->Is(ObjectTag::kArray)) {
    ColorContext::ScratchUse scratch(colors);
    color::ColorSpaceOperands* operands = scratch.OperandsOver(space);
    const std::string_view family = operands->NameAt(0);
    return Checked(ColorSpace::Parse(colors, family, resources, flags, operands),
                   bitsPerComponent);
  }
  // The value is neither a name nor an array, so only a format that carries its own space can
  // supply one. Without a provider the value is malformed.
  if (provider == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  ColorSpaceRecord record;
  record.kind = ColorSpaceRecord::kOrdinary;
  record.space = provider->ProvideColorSpace(colors);
  if (!record.space) runtime::ThrowRuntime(runtime::kMalformed);
  record.componentCount = record.space->ComponentCount();
  record.table = kUnitComponentTable;
  return Checked(std::move(record), bitsPerComponent);
}

ImageColorSpace ImageColorSpace::ParseCol(ColorContext& colors, std::string_view family,
                                          color::ColorSpaceOperands* array, const ObjectHandle& resources,
                                          int32_t bitsPerComponent) {
  // Inline images may use abbreviated names, so abbreviations are always allowed here. In Parse
  // the caller's flags decide.
  const uint32_t flags = ColorSpace::kAllowAbbreviations | ColorSpace::kAllowTintSpaces |
                         (bitsPerComponent == 16 ? uint32_t{ColorSpace::kSixteenBitSamples} : 0);
  return Checked(ColorSpace::Parse(colors, family, resources, flags, array),
                 bitsPerComponent);
}

}  // namespace color
