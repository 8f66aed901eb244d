/*
 * Resolves an "ICCBased" colour space array to a space and its component count. Parse looks up the
 * profile of the array's stream in the context's ICC cache, building it through
 * IccBasedStream::Parse on a miss. When that build throws one of the handled errors, FallBack
 * resolves the stream's "Alternate" entry instead, or a device space chosen from "N".
 * IccBasedStream::Parse reads "Range", opens the stream's data, parses the profile and checks it
 * against "N" and "Range".
 */
#include "color/IccBasedColorSpace.h"

#include "color/ColorContext.h"
#include "color/ContextArray.h"
#include "color/IccProfile.h"
#include "color/ColorSpaceOperands.h"
#include "color/DocumentArrayOperands.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "streams/FilterChainBuilder.h"
#include "streams/StreamDataStore.h"

namespace color {

using runtime::Dictionary;
using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

// Adapts IccBasedStream::Parse to the builder signature CachedSpace expects; the trailing value is
// not used.
streams::Ref<ColorSpace> BuildIccProfileSpace(ColorContext& colors, const ObjectHandle& stream, uint32_t) {
  return IccBasedStream::Parse(colors, stream);
}

// The component count is read before the move, while `space` still holds the reference.
ResolvedColorSpace ResolvedOf(streams::Ref<ColorSpace> space) {
  ResolvedColorSpace resolved;
  resolved.componentCount = space->ComponentCount();
  resolved.space = std::move(space);
  return resolved;
}

// The space standing in for an unusable profile.
ResolvedColorSpace FallBack(ColorContext& colors, const ObjectHandle& stream, uint32_t flags) {
  const ObjectHandle alternate = Dictionary::Get(stream, "Alternate");
  // Only the sixteen-bit-sample flag passes on to the alternate's resolution.
  const uint32_t kept = flags & ColorSpace::kSixteenBitSamples;
  ResolvedColorSpace resolved;
  // The alternate resolves without the resources: a Default space must not
  // stand in for the alternate of the very profile it may be.
  const ObjectHandle noResources;
  if (alternate->Is(ObjectTag::kName)) {
    resolved = ColorSpace::Resolve(colors, alternate->AsName().View(), nullptr, noResources, kept);
  } else if (alternate->Is(ObjectTag::kArray)) {
    ColorContext::ScratchUse scratch(colors);
    color::ColorSpaceOperands* operands = scratch.OperandsOver(alternate);
    resolved = ColorSpace::Resolve(colors, operands->NameAt(0), operands, noResources, kept);
  } else if (alternate.IsNull()) {
    // Without an "Alternate", "N" of 1, 3 or 4 picks the device space; any other count is
    // kMalformed.
    switch (Dictionary::GetInteger(stream, "N")) {
      case 1:
        return ResolvedOf(colors.DeviceGray());
      case 3:
        return ResolvedOf(colors.DeviceRgb());
      case 4:
        return ResolvedOf(colors.DeviceCmyk());
      default:
        runtime::ThrowRuntime(runtime::kMalformed);
    }
  } else {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  // An alternate is accepted only when its component count equals "N", e.g. a DeviceRGB alternate
  // needs "N" of 3.
  if (Dictionary::GetInteger(stream, "N") != resolved.componentCount) runtime::ThrowRuntime(runtime::kMalformed);
  return resolved;
}

}  // namespace

ResolvedColorSpace IccBasedColorSpace::Parse(ColorContext& colors, color::ColorSpaceOperands* array,
                                             const ObjectHandle&, uint32_t flags) {
  if (array == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  const ObjectHandle stream = array->StreamAt(1);
  ResolvedColorSpace resolved;
  // Cache key 0 with the stream. Only kUnsupported, kOutOfMemory and kMalformed are handled, and
  // none is while a Default space is being resolved; `built` is false only for a handled error.
  const bool built = runtime::TryCatch(
      colors.Context(),
      [&] { resolved = ResolvedOf(colors.CachedSpace(colors.IccCache(), stream, 0, BuildIccProfileSpace)); },
      [&](const runtime::ErrorRecord& error) {
        const bool usable = error.IsRuntime(runtime::kUnsupported) || error.IsRuntime(runtime::kOutOfMemory) ||
                            error.IsRuntime(runtime::kMalformed);
        return runtime::HandledIf(usable && (flags & ColorSpace::kResolvingDefault) == 0);
      });
  if (built) return resolved;
  return FallBack(colors, stream, flags);
}

streams::Ref<ColorSpace> IccBasedStream::Parse(ColorContext& colors, const ObjectHandle& stream) {
  runtime::LibraryContext* context = colors.Context();
  if (colors.Streams() == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  const ObjectHandle range = Dictionary::GetOptionalArray(stream, "Range");
  ContextArray<Fixed> ranges;
  // "Range" is read into numbers before the stream is opened, so its count can be checked once the
  // profile is known.
  if (!range.IsNull()) {
    const uint32_t count = runtime::Array::Count(range);
    ranges.Allocate(context, count);
    for (uint32_t i = 0; i < count; ++i) ranges[i] = runtime::Array::Get(range, i)->AsNumber();
  }
  auto source = streams::MakeRef<streams::StreamDataStore>(context, colors.Streams()->OpenStream(stream));
  IccProfileRef profile = IccProfile::Parse(context, source);
  if (Dictionary::GetInteger(stream, "N") != profile->ComponentCount()) runtime::ThrowRuntime(runtime::kMalformed);
  if (!range.IsNull()) {
    // Two numbers per component: a three-channel profile needs six.
    if (ranges.Count() != 2 * static_cast<uint32_t>(profile->ComponentCount())) {
      runtime::ThrowRuntime(runtime::kMalformed);
    }
    profile->SetRange({ranges.Data(), ranges.Count()});
  }
  return profile;
}

}  // namespace color
