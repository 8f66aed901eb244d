#pragma once
// The colour state of one document's rendering: the device spaces (built on
// first use and kept), the caches of CIE-based and ICC-based spaces and of
// shading functions built from the document's objects, and the scratch arena the colour-space
// parser reads arrays in. Cache keys are positions of the document's
// objects, so a context serves one document.
#include <cstdint>
#include <optional>

#include "color/ColorSpace.h"
#include "color/PdfFunction.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/memory/ArenaScope.h"
#include "runtime/caches/ObjectCache.h"
#include "runtime/objects/ObjectHandle.h"

namespace runtime {
struct ThreadState;
}

namespace streams {
class StreamOpener;
}

namespace color {

class ColorSpaceOperands;

// Counting policy of counted objects held by cost caches.
template <class T>
struct CountedObjectCount {
  static void CountUp(T* target) { target->AddRef(); }
  static bool CountDown(T* target) { return target->DropRef(); }
  static uint32_t Count(const T* target) { return target->RefCount(); }
  static void Destroy(runtime::LibraryContext* context, T* target) { runtime::DestroyAndFree(context, target); }
};

class ColorContext {
 public:
  // Where a cached space was read from: the parsed dictionary's (or
  // stream's) indirect object and position, and what was asked of it.
  struct SpaceKey {
    uint64_t position = 0;
    uint32_t objectNumber = 0;
    uint32_t variant = 0;
    bool operator<(const SpaceKey& other) const {
      if (position != other.position) return position < other.position;
      if (objectNumber != other.objectNumber) return objectNumber < other.objectNumber;
      return variant < other.variant;
    }
  };
  using SpaceCache = runtime::ObjectCache<ColorSpace, SpaceKey, CountedObjectCount<ColorSpace>>;
  using SpaceBuilder = streams::Ref<ColorSpace> (*)(ColorContext& colors, const runtime::ObjectHandle& object,
                                                    uint32_t variant);
  using FunctionCache = runtime::ObjectCache<PdfFunction, SpaceKey, CountedObjectCount<PdfFunction>>;

  // `streams` opens the streams of colour spaces, functions and shadings
  // (the document they come from); it may be null for spaces made of names
  // only.
  ColorContext(runtime::LibraryContext* context, streams::StreamOpener* streams);
  ColorContext(const ColorContext&) = delete;
  ColorContext& operator=(const ColorContext&) = delete;

  runtime::LibraryContext* Context() const { return context_; }
  streams::StreamOpener* Streams() const { return streams_; }

  // One use of the scratch arena by the colour-space parser, rolled back
  // when the use ends: the context's own arena while no other thread uses
  // it, else an arena of the use's own. A parse yields inside (an object
  // read from the file) and another thread's parse runs meanwhile: a scope
  // it opened on the shared arena would roll back over, and reuse, the
  // operands the first parse still reads.
  class ScratchUse {
   public:
    explicit ScratchUse(ColorContext& colors);
    ~ScratchUse();
    ScratchUse(const ScratchUse&) = delete;
    ScratchUse& operator=(const ScratchUse&) = delete;

    // Operands over an array of the document, kept until the use ends.
    // kMalformed without a document or for a value that is no array.
    color::ColorSpaceOperands* OperandsOver(const runtime::ObjectHandle& array);

   private:
    runtime::ArenaAllocator& Claim();

    ColorContext& colors_;
    const runtime::ThreadState* previousUser_;
    bool shared_ = false;
    std::optional<runtime::ArenaAllocator> own_;
    runtime::ArenaScope scope_;
  };

  // The device spaces: calibrated gray and RGB (D50, gamma 2.2) and the
  // built-in CMYK printer profile.
  streams::Ref<ColorSpace> DeviceGray();
  streams::Ref<ColorSpace> DeviceRgb();
  streams::Ref<ColorSpace> DeviceCmyk();

  // The space `build` makes of `object` (a dictionary or stream of the
  // document), kept in `cache` under the object's position and `variant`.
  // Objects without a position (not parsed from the file) are built each
  // time.
  streams::Ref<ColorSpace> CachedSpace(SpaceCache& cache, const runtime::ObjectHandle& object, uint32_t variant,
                                       SpaceBuilder build);
  SpaceCache& CieCache() { return cieSpaces_; }
  SpaceCache& IccCache() { return iccSpaces_; }

  // The function `object` (a function's dictionary or stream) describes,
  // kept under the object's position: a page that paints one shading many
  // times reads its samples or compiles its program once. An object
  // without a position is built each time. kMalformed as Function::Create.
  PdfFunctionRef CachedFunction(const runtime::ObjectHandle& object);

  // How deep colour-space parses are nested right now (see ColorSpace::Parse).
  uint32_t parseDepth = 0;

 private:
  runtime::LibraryContext* context_;
  streams::StreamOpener* streams_;
  runtime::ArenaAllocator scratch_;
  // The thread whose parse uses scratch_ now; null: none.
  const runtime::ThreadState* scratchUser_ = nullptr;
  streams::Ref<ColorSpace> deviceGray_;
  streams::Ref<ColorSpace> deviceRgb_;
  streams::Ref<ColorSpace> deviceCmyk_;
  SpaceCache cieSpaces_;
  SpaceCache iccSpaces_;
  FunctionCache functions_;
};

}  // namespace color
