/*
 * Reads an image dictionary in two calls. ReadLayout comes first and sets the size, image-mask
 * flag, mask kind and bits per component. The caller then sets components and indexed. ReadArrays
 * then stores the colour-key ranges or the non-default decode pairs in the caller's arena.
 * ImageEntry hides the one difference between inline and XObject dictionaries: an inline
 * dictionary is searched by the row's name pair, an XObject dictionary only by the full key.
 */
#include "content/ImageInfo.h"

#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/objects/KeyNameTable.h"

namespace content {

using runtime::Array;
using runtime::Dictionary;
using runtime::Fixed;
using runtime::KeyRow;
using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

ObjectHandle ImageEntry(const ObjectHandle& dictionary, KeyRow row, bool abbreviations) {
  if (abbreviations) return Dictionary::GetByNamePair(dictionary, row);
  return Dictionary::Get(dictionary, runtime::KeyNames(row).full);
}

int32_t PositiveSize(const ObjectHandle& dictionary, KeyRow row, bool abbreviations) {
  const ObjectHandle value = ImageEntry(dictionary, row, abbreviations);
  // A non-integer, or a value below 1, is malformed, so a zero width never reaches RowBytes.
  if (!value->Is(ObjectTag::kInteger) || value->AsInteger() < 1) runtime::ThrowMalformed();
  return value->AsInteger();
}

bool ValidImageBits(int32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16; }

// The n numbers of a decode array, or the integers of a colour key, as
// 16.16 values: a number beyond 16.16 saturates.
Fixed NumberAt(const ObjectHandle& array, uint32_t i) {
  const ObjectHandle value = Array::Get(array, i);
  if (!value->IsNumber()) runtime::ThrowMalformed();
  return value->AsNumber();
}

}  // namespace

uint64_t ImageInfo::RowBytes() const {
  // Example: width 10, 1 bit and 3 components give 30 bits, and (30 + 7) / 8 is 4 bytes.
  if (width <= 0 || bitsPerComponent <= 0 || components <= 0) return 0;
  return (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(bitsPerComponent) *
              static_cast<uint32_t>(components) +
          7) /
         8;
}

void ImageInfo::ReadLayout(ImageInfo& info, const ObjectHandle& dictionary, bool abbreviations, bool softMaskInData) {
  info.width = PositiveSize(dictionary, KeyRow::kWidth, abbreviations);
  info.height = PositiveSize(dictionary, KeyRow::kHeight, abbreviations);
  const ObjectHandle imageMask = ImageEntry(dictionary, KeyRow::kImageMask, abbreviations);
  // A mistyped ImageMask is malformed, but a mistyped Interpolate is simply read as false.
  if (!imageMask.IsNull() && !imageMask->Is(ObjectTag::kBoolean)) runtime::ThrowMalformed();
  info.imageMask = !imageMask.IsNull() && imageMask->AsBoolean();
  const ObjectHandle interpolate = ImageEntry(dictionary, KeyRow::kInterpolate, abbreviations);
  info.interpolate = interpolate->Is(ObjectTag::kBoolean) && interpolate->AsBoolean();
  info.maskKind = kNoMask;
  info.mask = ObjectHandle();
  // An image mask is fixed at 1 bit and 1 component; its BitsPerComponent and mask entries are
  // never read.
  if (info.imageMask) {
    info.bitsPerComponent = 1;
    info.components = 1;
    return;
  }
  const ObjectHandle softMask = Dictionary::Get(dictionary, "SMask");
  const ObjectHandle mask = Dictionary::Get(dictionary, "Mask");
  // The order decides the kind. The data's own soft mask comes first, and it leaves mask empty.
  // Then an "SMask" dictionary, then a "Mask" array as a colour key. Any other non-null "Mask"
  // counts as a stencil.
  if (softMaskInData && Dictionary::GetIntegerOr(dictionary, "SMaskInData", 0) != 0) {
    info.maskKind = kSoftMask;
  } else if (softMask.Tag() == ObjectTag::kDictionary) {
    info.maskKind = kSoftMask;
    info.mask = softMask;
  } else if (mask.Tag() == ObjectTag::kArray) {
    info.maskKind = kColorKeyMask;
  } else if (!mask.IsNull()) {
    info.maskKind = kStencilMask;
    info.mask = mask;
  }
  const ObjectHandle bits = ImageEntry(dictionary, KeyRow::kBitsPerComponent, abbreviations);
  if (!bits.IsNull() && !bits->Is(ObjectTag::kInteger)) runtime::ThrowMalformed();
  // A missing BitsPerComponent defaults to 8.
  info.bitsPerComponent = bits.IsNull() ? 8 : bits->AsInteger();
  if (!ValidImageBits(info.bitsPerComponent)) runtime::ThrowMalformed();
}

void ImageInfo::ReadArrays(ImageInfo& info, const ObjectHandle& dictionary, bool abbreviations,
                           runtime::ArenaAllocator& arena) {
  // The component count must be 1 to 32 before any pairs are read; 3 components give count 6.
  if (info.components < 1 || info.components > kMaxComponents) runtime::ThrowMalformed();
  const uint32_t count = 2 * static_cast<uint32_t>(info.components);
  info.decode = nullptr;
  info.colorKey = nullptr;
  info.inverted = false;
  if (info.maskKind == kColorKeyMask) {
    const ObjectHandle ranges = Dictionary::Get(dictionary, "Mask");
    // Colour-key ranges must be exactly 2 x components long, unlike Decode.
    if (Array::Count(ranges) != count) runtime::ThrowMalformed();
    auto* key = static_cast<int32_t*>(arena.Alloc(count * sizeof(int32_t)));
    for (uint32_t i = 0; i < count; ++i) {
      const ObjectHandle value = Array::Get(ranges, i);
      if (!value->IsNumber()) runtime::ThrowMalformed();
      // Real numbers in the ranges are floored to integers.
      key[i] = value->Is(ObjectTag::kInteger) ? value->AsInteger() : runtime::FixedToIntFloor(value->AsNumber());
    }
    info.colorKey = key;
    return;
  }
  const ObjectHandle array = ImageEntry(dictionary, KeyRow::kDecode, abbreviations);
  Fixed pairs[2 * kMaxComponents];
  bool given = !array.IsNull();
  if (given) {
    // Decode may be longer than count; the values past count are ignored.
    if (array.Tag() != ObjectTag::kArray || Array::Count(array) < count) runtime::ThrowMalformed();
    for (uint32_t i = 0; i < count; ++i) pairs[i] = NumberAt(array, i);
  }
  // The default pair, in the domain the pairs are given in.
  Fixed low = 0, high = runtime::kFixedOne;
  // The Indexed default high value is 2^bits - 1 with bits capped at 8: 4 bits give 15, and 16
  // bits give 255.
  if (info.indexed) high = runtime::FixedFromInt((1 << (info.bitsPerComponent > 8 ? 8 : info.bitsPerComponent)) - 1);
  if (info.imageMask) {
    // Coverage: a sample decoding to 0 is painted.
    if (!given) {
      pairs[0] = runtime::kFixedOne;
      pairs[1] = 0;
      given = true;
    } else {
      // The pairs become coverage pairs. Decode [0 1] becomes [1 0], which sets inverted; Decode
      // [1 0] becomes [0 1], the default, so it is dropped.
      pairs[0] = runtime::kFixedOne - pairs[0];
      pairs[1] = runtime::kFixedOne - pairs[1];
    }
  }
  if (!given) return;
  bool isDefault = true;
  bool allInverted = true;
  for (uint32_t i = 0; i < count; i += 2) {
    isDefault = isDefault && pairs[i] == low && pairs[i + 1] == high;
    allInverted = allInverted && pairs[i] == high && pairs[i + 1] == low;
  }
  // Default pairs leave decode null; colorKey is already null.
  if (isDefault) return;
  auto* kept = static_cast<Fixed*>(arena.Alloc(count * sizeof(Fixed)));
  for (uint32_t i = 0; i < count; ++i) kept[i] = pairs[i];
  info.decode = kept;
  // Inverted is never set for Indexed images, even when every pair is reversed.
  info.inverted = allInverted && !info.indexed;
}

}  // namespace content
