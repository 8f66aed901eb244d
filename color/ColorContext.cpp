/*
 * Holds one document's colour state. It builds the device spaces on first use and keeps them. It
 * caches spaces and functions under the position and object number of the dictionary they were
 * read from. It also lends the shared scratch arena to one thread's parse at a time and gives any
 * other thread an arena of its own.
 */
#include "color/ColorContext.h"

#include "color/ColorSpaceRecord.h"
#include "color/EmbeddedProfiles.h"
#include "color/IccProfile.h"
#include "color/DocumentArrayOperands.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/ThreadState.h"
#include "streams/MemoryDataSource.h"

namespace color {

namespace {

// The white point of the device spaces (D50) and their gamma 2.2.
constexpr Fixed kDeviceWhite[3] = {0xF6D5, 0x10000, 0xD32D};
constexpr Fixed kDeviceBlack[3] = {0, 0, 0};
// Gamma 2.2 in 16.16, used for all three device RGB channels and for device gray.
constexpr Fixed kDeviceGamma = 0x23333;
// The colorant columns of the device RGB space.
constexpr Fixed kDeviceRed[3] = {0x6FA2, 0x38F5, 0x390};
constexpr Fixed kDeviceGreen[3] = {0x6299, 0xB784, 0x18DA};
constexpr Fixed kDeviceBlue[3] = {0x24A0, 0xF84, 0xB6CF};

// The block of a parse's own scratch arena, taken only while another
// thread's parse holds the shared one: an array's operands and the few
// sub-arrays read under them.
constexpr uint32_t kOwnScratchBlock = 1024;

}  // namespace

ColorContext::ColorContext(runtime::LibraryContext* context, streams::StreamOpener* streams)
    : context_(context), streams_(streams), scratch_(context, 4096, 1024), cieSpaces_(context),
      iccSpaces_(context), functions_(context) {}

// The members initialise in declaration order, so previousUser_ is saved before Claim overwrites
// scratchUser_, and scope_ opens last on the arena Claim chose.
ColorContext::ScratchUse::ScratchUse(ColorContext& colors)
    : colors_(colors), previousUser_(colors.scratchUser_), scope_(Claim()) {}

ColorContext::ScratchUse::~ScratchUse() {
  // Only a use that took the shared arena gives it back. It restores the outer user, so a nested
  // use of the same thread leaves the outer claim in place. A use with its own arena never touched
  // scratchUser_.
  if (shared_) colors_.scratchUser_ = previousUser_;
}

runtime::ArenaAllocator& ColorContext::ScratchUse::Claim() {
  const runtime::ThreadState* self = &runtime::CurrentThreadState();
  if (colors_.scratchUser_ == nullptr || colors_.scratchUser_ == self) {
    // Free, or this thread's own nested parse: scopes of one thread nest.
    shared_ = true;
    colors_.scratchUser_ = self;
    return colors_.scratch_;
  }
  // Another thread holds the shared arena, so this use builds a private arena, which lives as long
  // as the use.
  own_.emplace(colors_.context_, kOwnScratchBlock, kOwnScratchBlock / 4);
  return *own_;
}

color::ColorSpaceOperands* ColorContext::ScratchUse::OperandsOver(const runtime::ObjectHandle& array) {
  // Without a stream opener there is no document to read operands from, so this is malformed
  // before the array is looked at.
  if (colors_.streams_ == nullptr) runtime::ThrowRuntime(runtime::kMalformed);
  runtime::ArenaAllocator& arena = *scope_.arena;
  // The operands sit in the use's arena and vanish when its scope rolls back.
  return runtime::NewInArena<DocumentArrayOperands>(arena, array, arena);
}

streams::Ref<ColorSpace> ColorContext::DeviceGray() {
  // Built once; every later call returns the same space.
  if (!deviceGray_) deviceGray_ = IccProfile::SynthesiseGray(context_, kDeviceWhite, kDeviceBlack, kDeviceGamma);
  return deviceGray_;
}

streams::Ref<ColorSpace> ColorContext::DeviceRgb() {
  if (!deviceRgb_) {
    const Fixed gammas[3] = {kDeviceGamma, kDeviceGamma, kDeviceGamma};
    deviceRgb_ = IccProfile::SynthesiseRgb(context_, kDeviceWhite, kDeviceBlack, kDeviceRed, kDeviceGreen,
                                           kDeviceBlue, gammas, true);
  }
  return deviceRgb_;
}

streams::Ref<ColorSpace> ColorContext::DeviceCmyk() {
  if (!deviceCmyk_) {
    auto source = streams::MakeRef<streams::MemoryDataSource>(context_, GetEmbeddedCmykProfile(),
                                                              GetEmbeddedCmykProfileSize());
    deviceCmyk_ = IccProfile::Parse(context_, source);
  }
  return deviceCmyk_;
}

// The caller owns `holder`. The embedded profile is parsed into it once and returned from it after
// that.
streams::Ref<IccProfile> IccProfile::BuiltinRgb(runtime::LibraryContext* context, streams::Ref<IccProfile>& holder) {
  if (!holder) {
    auto source = streams::MakeRef<streams::MemoryDataSource>(context, GetEmbeddedRgbProfile(),
                                                              GetEmbeddedRgbProfileSize());
    holder = IccProfile::Parse(context, source);
  }
  return holder;
}

streams::Ref<ColorSpace> ColorContext::CachedSpace(SpaceCache& cache, const runtime::ObjectHandle& object,
                                                   uint32_t variant, SpaceBuilder build) {
  const runtime::ContainerRecord* record =
      object->Is(runtime::ObjectTag::kDictionary) ? object->payload.list->Record() : nullptr;
  // Only a dictionary with a file record is cached. Any other object is built fresh on each call.
  if (record == nullptr) return build(*this, object, variant);
  // `variant` is part of the key, so one object asked for in different ways gets a separate entry
  // for each.
  const SpaceKey key{record->startPosition, record->objectNumber, variant};
  SpaceCache::Ref cached = cache.Get(key, [&] {
    streams::Ref<ColorSpace> built = build(*this, object, variant);
    // A build that yields no space is stored with size 0.
    const uint32_t size = built ? built->MemorySize() : 0;
    // The cache holds counted references of its own kind: hand the first
    // count over.
    return SpaceCache::Built{SpaceCache::Ref::Adopt(context_, built.Detach()), size};
  });
  if (cached) {
    // The space is linked to its cache entry whenever that entry can be found.
    if (runtime::CacheEntry* entry = cache.Cache().Find(&key)) cached->SetCacheEntry(entry);
  }
  return streams::Ref<ColorSpace>(cached.Get());
}

PdfFunctionRef ColorContext::CachedFunction(const runtime::ObjectHandle& object) {
  // Unlike CachedSpace, this resolves an indirect reference first, so the key is the position of
  // the object it points to.
  const runtime::ObjectHandle resolved = object.Resolved();
  const runtime::ContainerRecord* record =
      resolved->Is(runtime::ObjectTag::kDictionary) ? resolved->payload.list->Record() : nullptr;
  if (record == nullptr) return Function::Create(context_, resolved, streams_);
  // Functions have no variants, so every function key uses 0.
  const SpaceKey key{record->startPosition, record->objectNumber, 0};
  FunctionCache::Ref cached = functions_.Get(key, [&] {
    PdfFunctionRef built = Function::Create(context_, resolved, streams_);
    const uint32_t size = built->ByteSize();
    return FunctionCache::Built{FunctionCache::Ref::Adopt(context_, built.Detach()), size};
  });
  return PdfFunctionRef(cached.Get());
}

}  // namespace color
