/*
 * Holds a Separation or DeviceN space: its colorant count, its alternate space, its tint transform
 * and its All and None marks. The constructor checks that the transform's shape matches the
 * colorants and the alternate, so the converters built later can rely on that shape. Each
 * MakeConverter method builds either an All converter aimed straight at the target, or a tint
 * transform converter wrapped around the alternate's converter to the same target. MemorySize
 * reports what the space holds.
 */
#include "color/TintColorSpace.h"

#include "color/IndexedColorSpace.h"
#include "color/TintConverter.h"
#include "runtime/errors/ErrorTrap.h"

namespace color {

TintColorSpace::TintColorSpace(runtime::LibraryContext* context, int32_t colorants,
                               streams::Ref<ColorSpace> alternate, PdfFunctionRef function, bool all, bool none)
    : ColorSpace(context, colorants),
      alternate_(std::move(alternate)),
      function_(std::move(function)),
      all_(all),
      none_(none) {
  // The colorant count must lie in 1 .. kMaxArity, and an alternate is required even for All.
  if (colorants <= 0 || colorants > static_cast<int32_t>(PdfFunction::kMaxArity) || !alternate_) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  if (!function_) {
    // Only All may come without a transform; returning here skips the shape check, which would
    // have nothing to check.
    if (!all_) runtime::ThrowRuntime(runtime::kMalformed);
    return;
  }
  // A tint transform of another shape would read or write past the
  // components the converters hold.
  if (function_->Inputs() != static_cast<uint32_t>(colorants) ||
      function_->Outputs() != static_cast<uint32_t>(alternate_->ComponentCount())) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
}

ColorConverterPtr TintColorSpace::MakeConverter8(ColorSpace& target, int32_t intent, int32_t cacheMode,
                                                 bool linear) {
  // All uses neither the alternate nor the transform.
  if (all_) return NewConverter<AllSeparationConverter8>(Context(), target);
  ColorConverterPtr wrapped = alternate_->MakeConverter8(target, intent, cacheMode, linear);
  // When the alternate cannot convert to the target, the empty pointer is passed on as it is.
  if (!wrapped) return {};
  return NewConverter<TintTransformConverter8>(Context(), function_, std::move(wrapped));
}

ColorConverterPtr TintColorSpace::MakeConverterFixed(ColorSpace& target, int32_t intent, int32_t cacheMode,
                                                     bool linear) {
  if (all_) return NewConverter<AllSeparationConverterFixed>(Context(), target);
  ColorConverterPtr wrapped = alternate_->MakeConverterFixed(target, intent, cacheMode, linear);
  if (!wrapped) return {};
  return NewConverter<TintTransformConverterFixed>(Context(), function_, std::move(wrapped));
}

uint32_t TintColorSpace::MemorySize() const {
  uint32_t size = 56 + CountedReferenceCharge(*alternate_);
  // The function's own bytes are counted only when IsUnique is true.
  if (function_) size += 24 + (function_->IsUnique() ? function_->ByteSize() : 0);
  return size;
}

}  // namespace color
