/*
 * Turns one extended graphics state dictionary into a flat ExtGState record, checking each value
 * as it is read and throwing a malformed error on the first bad one. Parse sets each given field
 * together with its flag in `present`, so a handler applying the record through Apply can tell
 * which parameters the dictionary set. SameEffect and EffectDigest let two parsed records be
 * compared by content rather than by address. Kind gives the operation code that plays these
 * records.
 */
#include "content/ExtGState.h"

#include <cstring>

#include "content/ContentHandler.h"
#include "content/ContentProgram.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/errors/CheckedSize.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/geometry/StrokeStyle.h"

namespace content {

using runtime::Fixed;
using runtime::ObjectHandle;
using runtime::ObjectTag;

namespace {

// A mode's index in this list is its code, so "Normal" must stay first: every fallback below
// yields 0.
constexpr std::string_view kBlendModes[] = {
    "Normal", "Multiply", "Screen", "Overlay", "Darken", "Lighten",
    "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
};

Fixed RequireNumber(const ObjectHandle& value) {
  if (!value->IsNumber()) runtime::ThrowMalformed();
  return value->AsNumber();
}

// The operators accept caps and joins 0-2 only; a parameter set may not
// slip another value past them.
int32_t RequireStyleIndex(const ObjectHandle& value) {
  const int32_t index = value->AsInteger();
  // Rejects, for example, a cap of 3 or -1 here rather than passing it on to the handler.
  if (index < 0 || index > 2) runtime::ThrowMalformed();
  return index;
}

Fixed RequireNonNegative(const ObjectHandle& value) {
  const Fixed number = RequireNumber(value);
  if (number < 0) runtime::ThrowMalformed();
  return number;
}

}  // namespace

// The match is exact and case-sensitive: "Multiply" gives 1 and true, while "multiply" gives 0 and
// false.
bool ParseBlendModeName(std::string_view name, uint32_t& mode) {
  for (uint32_t i = 0; i < std::size(kBlendModes); ++i) {
    if (kBlendModes[i] == name) {
      mode = i;
      return true;
    }
  }
  mode = 0;
  return false;
}

// A name or an array of names is accepted and anything else throws. Because each miss resets
// `mode` to 0, an array with no known name, or an empty array, gives Normal.
uint32_t BlendModeOf(const ObjectHandle& value) {
  uint32_t mode = 0;
  if (value.Tag() == ObjectTag::kName) {
    ParseBlendModeName(value->AsName().View(), mode);
  } else if (value.Tag() == ObjectTag::kArray) {
    // Modes in order of preference: the first one known wins.
    const uint32_t count = runtime::Array::Count(value);
    for (uint32_t i = 0; i < count; ++i) {
      const ObjectHandle item = runtime::Array::Get(value, i);
      // The search stops at the first known name, so ["Foo" "Screen" "Darken"] gives 2 (Screen).
      if (ParseBlendModeName(item->AsName().View(), mode)) break;
    }
  } else {
    runtime::ThrowMalformed();
  }
  return mode;
}

// Codes are Perceptual 0, RelativeColorimetric 1, Saturation 2 and AbsoluteColorimetric 3.
uint8_t RenderingIntentCode(std::string_view name) {
  if (name == "Perceptual") return 0;
  if (name == "Saturation") return 2;
  if (name == "AbsoluteColorimetric") return 3;
  return 1;  // RelativeColorimetric, and the fallback for unknown intents
}

bool ExtGState::SameEffect(const ExtGState& other) const {
  if (dashCount != other.dashCount) return false;
  // Dash lengths are compared value by value, because each parse puts them in its own arena block,
  // so two equal patterns never share a pointer.
  for (uint32_t i = 0; i < dashCount; ++i) {
    if (dashLengths[i] != other.dashLengths[i]) return false;
  }
  return std::memcmp(present, other.present, sizeof(present)) == 0 && lineWidth == other.lineWidth &&
         lineCap == other.lineCap && lineJoin == other.lineJoin && miterLimit == other.miterLimit &&
         dashPhase == other.dashPhase && alphaIsShape == other.alphaIsShape && fillAlpha == other.fillAlpha &&
         strokeAlpha == other.strokeAlpha && fontObject == other.fontObject &&
         fontGeneration == other.fontGeneration && fontDocument == other.fontDocument && fontSize == other.fontSize &&
         textKnockout == other.textKnockout && blendMode == other.blendMode &&
         strokeOverprint == other.strokeOverprint && fillOverprint == other.fillOverprint && intent == other.intent &&
         softMaskNone == other.softMaskNone;
}

// Mixes only some of the fields that SameEffect compares, each by xor then multiply. Records of
// the same effect therefore get equal digests, but equal digests do not prove the same effect, so
// SameEffect still has to confirm.
uint32_t ExtGState::EffectDigest() const {
  uint32_t digest = 2166136261u;
  const auto mix = [&](uint32_t value) { digest = (digest ^ value) * 16777619u; };
  for (const uint8_t flag : present) mix(flag);
  mix(static_cast<uint32_t>(lineWidth));
  mix(static_cast<uint32_t>(fillAlpha));
  mix(static_cast<uint32_t>(strokeAlpha));
  mix(fontObject);
  mix(static_cast<uint32_t>(fontSize));
  mix(blendMode);
  mix(dashCount);
  return digest;
}

// Keys that are absent leave their fields and flags untouched. A throw partway through leaves the
// fields read before it already set.
void ExtGState::Parse(runtime::ArenaAllocator& arena, const ObjectHandle& dictionary,
                      runtime::ReferenceResolver* document) {
  auto get = [&](std::string_view key) { return runtime::Dictionary::Get(dictionary, key); };
  if (ObjectHandle value = get("LW"); !value.IsNull()) {
    lineWidth = RequireNonNegative(value);
    present[kLineWidth] = 1;
  }
  if (ObjectHandle value = get("LC"); !value.IsNull()) {
    lineCap = RequireStyleIndex(value);
    present[kLineCap] = 1;
  }
  if (ObjectHandle value = get("LJ"); !value.IsNull()) {
    lineJoin = RequireStyleIndex(value);
    present[kLineJoin] = 1;
  }
  if (ObjectHandle value = get("ML"); !value.IsNull()) {
    miterLimit = RequireNonNegative(value);
    present[kMiterLimit] = 1;
  }
  if (ObjectHandle value = get("D"); !value.IsNull()) {
    // [lengths phase]; an empty lengths array is a solid line.
    const ObjectHandle pair = value.AsArray();
    dashPhase = RequireNumber(runtime::Array::Get(pair, 1));
    const ObjectHandle lengths = runtime::Array::GetArrayAt(pair, 0);
    const uint32_t count = runtime::Array::Count(lengths);
    // Too long to be drawn dashed: solid (see StrokeStyle::kMaxDashes), and
    // its lengths are checked but not kept.
    const bool solid = count > runtime::StrokeStyle::kMaxDashes;
    // A pattern with more than StrokeStyle::kMaxDashes lengths is stored as count 0 with null
    // lengths, as an empty array is.
    Fixed* stored = nullptr;
    if (count != 0 && !solid) {
      stored = static_cast<Fixed*>(arena.Alloc(
          runtime::MultiplySizeChecked(arena.Context(), count, sizeof(Fixed))));
    }
    // The sum is 64-bit so that many large lengths cannot overflow. [0 0] sums to 0 and throws,
    // while [] is a solid line.
    int64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const Fixed length = RequireNonNegative(runtime::Array::Get(lengths, i));
      if (stored != nullptr) stored[i] = length;
      sum += length;
    }
    // Dashes that add up to nothing would never advance along the path.
    if (count != 0 && sum == 0) runtime::ThrowMalformed();
    dashCount = solid ? 0 : count;
    dashLengths = stored;
    present[kDash] = 1;
  }
  if (ObjectHandle value = get("RI"); !value.IsNull()) {
    intent = RenderingIntentCode(value->AsName().View());
    present[kIntent] = 1;
  }
  ObjectHandle fillOverprintValue = get("op");
  ObjectHandle strokeOverprintValue = get("OP");
  // With "op" given, the stroke is set only if "OP" is also given. With only "OP", for example OP
  // true, both fill and stroke become true.
  if (!fillOverprintValue.IsNull()) {
    fillOverprint = fillOverprintValue->AsBoolean();
    present[kFillOverprint] = 1;
    if (!strokeOverprintValue.IsNull()) {
      strokeOverprint = strokeOverprintValue->AsBoolean();
      present[kStrokeOverprint] = 1;
    }
  } else if (!strokeOverprintValue.IsNull()) {
    // Without "op" the fill follows "OP".
    strokeOverprint = strokeOverprintValue->AsBoolean();
    fillOverprint = strokeOverprint;
    present[kStrokeOverprint] = 1;
    present[kFillOverprint] = 1;
  }
  if (ObjectHandle value = get("BM"); !value.IsNull()) {
    blendMode = BlendModeOf(value);
    present[kBlendMode] = 1;
  }
  if (ObjectHandle value = get("AIS"); !value.IsNull()) {
    alphaIsShape = value->AsBoolean();
    present[kAlphaIsShape] = 1;
  }
  if (ObjectHandle value = get("ca"); !value.IsNull()) {
    fillAlpha = RequireNumber(value);
    present[kFillAlpha] = 1;
  }
  if (ObjectHandle value = get("CA"); !value.IsNull()) {
    strokeAlpha = RequireNumber(value);
    present[kStrokeAlpha] = 1;
  }
  if (ObjectHandle value = get("Font"); !value.IsNull()) {
    // [reference size]: the font must be an indirect object, which is what
    // the font layer caches fonts by.
    const runtime::ValueList& items = value->AsArray();
    // The first item is checked on the raw list so that the reference is seen before anything
    // resolves it.
    if (items.count < 2 || !items.items[0].Is(ObjectTag::kReference)) runtime::ThrowMalformed();
    const runtime::ObjectReference reference = items.items[0].AsReference();
    fontSize = RequireNumber(runtime::Array::Get(value, 1));
    fontObject = reference.number;
    fontGeneration = reference.generation;
    // The resolver is kept so that SameEffect tells apart fonts with the same object number from
    // different documents.
    fontDocument = document;
    present[kFont] = 1;
  }
  if (ObjectHandle value = get("SMask"); !value.IsNull()) {
    // The name "None" sets softMaskNone but no present flag. A dictionary sets only the flag, and
    // the mask itself is not kept in this record.
    if (value.Tag() == ObjectTag::kName) {
      if (!value->AsName().Equals("None")) runtime::ThrowMalformed();
      softMaskNone = true;
    } else if (value.Tag() == ObjectTag::kDictionary) {
      present[kSoftMask] = 1;
    } else {
      runtime::ThrowMalformed();
    }
  }
  if (ObjectHandle value = get("TK"); !value.IsNull()) {
    textKnockout = value->AsBoolean();
    present[kTextKnockout] = 1;
  }
}

// The record does not change the handler itself; the handler decides what applying each present
// parameter means.
void ExtGState::Apply(ContentHandler& handler) const { handler.ApplyExtGState(*this); }

uint8_t ExtGState::Kind() const { return kOpExtGState; }

}  // namespace content
