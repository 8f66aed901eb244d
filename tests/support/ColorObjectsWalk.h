/*
 * WalkColorObjects drives the walk. It reads the object count inside a trap, fetches each object
 * by number and, for a dictionary, runs one trapped block that hands colour-space values to a
 * local helper and function values to WalkFunction. Every build and exercise goes through
 * TryColorWork, so a bad object only adds to the shared WalkResult, and the walk moves on to the
 * next object. ExerciseSpace and ExerciseFunction feed inputs at three levels and never read the
 * outputs; their use is in running the conversion and evaluation code.
 */
#pragma once
// Walks every object of a document for colour spaces and functions:
// "ColorSpace" resource entries, images' and shadings' colour spaces,
// shading functions and any dictionary with a FunctionType. Each is built
// inside a trap, then exercised: spaces convert a few pixels into the
// target, functions evaluate at a few inputs. For the corpus sweep and the
// fuzz entry: nothing may crash, hang or fail with another code than the
// ones a malformed, unsupported or too large object gives.
#include <algorithm>
#include <cstdint>
#include <string>

#include "color/ColorContext.h"
#include "color/ColorSpace.h"
#include "color/FunctionEvaluator.h"
#include "color/ImageColorSpace.h"
#include "color/PdfFunction.h"
#include "pdf/Document.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace colorwalk {

// Counters shared by the whole walk. The spaces and functions counts rise before their trapped
// build, so they count attempts rather than successes.
struct WalkResult {
  uint32_t spaces = 0;
  uint32_t functions = 0;
  uint32_t failures = 0;
  // Failures of another kind than runtime codes 0, 1, 2 and 5, as text.
  std::string unexpected;
};

// Runs `body` in a trap; a failure is counted (cancellation passes on).
template <class Body>
bool TryColorWork(runtime::LibraryContext* context, WalkResult& result, const char* what, uint32_t object,
                  Body&& body) {
  // Cancellation is passed on so that the walk stops instead of counting it. Every other error is
  // counted and handled, and the returned flag tells the caller whether the body finished.
  return runtime::TryCatch(context, body, [&](const runtime::ErrorRecord& held) {
    if (held.IsRuntime(runtime::kCancelled)) return runtime::kPassOn;
    ++result.failures;
    const bool expected = held.IsRuntime(runtime::kOutOfMemory) || held.IsRuntime(runtime::kOverflow) ||
                          held.IsRuntime(runtime::kMalformed) || held.IsRuntime(runtime::kUnsupported);
    if (!expected) {
      result.unexpected += std::string(what) + " of object " + std::to_string(object) + ": " + held.domain + " " +
                           std::to_string(held.code) + "\n";
    }
    return runtime::kHandled;
  });
}

inline void ExerciseSpace(color::ColorSpace& space, color::ColorSpace& target) {
  const int32_t count = space.ComponentCount();
  // The 32-entry stack arrays bound the component count. A space with no components or more than
  // 32 is skipped rather than overrunning them.
  if (count <= 0 || count > 32) return;
  color::ColorConverterPtr bytes = space.MakeConverter8(target, 1, 0, false);
  color::ColorConverterPtr fixed = space.MakeConverterFixed(target, 1, 0, false);
  // Each pass sets every component to the same level, 0, 128 or 255. A converter that came back
  // null is skipped.
  for (uint32_t level : {0u, 128u, 255u}) {
    uint8_t in[32];
    uint8_t out[32];
    runtime::Fixed inFixed[32];
    runtime::Fixed outFixed[32];
    for (int32_t c = 0; c < count; ++c) {
      in[c] = static_cast<uint8_t>(level);
      inFixed[c] = color::ByteToFixed(level);
    }
    if (bytes) bytes->ConvertPixel(out, 1, in, 1);
    if (fixed) fixed->ConvertPixel(outFixed, 1, inFixed, 1);
  }
}

inline void ExerciseFunction(const color::PdfFunctionRef& function) {
  color::FunctionEvaluator evaluator(function);
  for (uint32_t level : {0u, 128u, 255u}) {
    uint8_t in[32];
    uint8_t out[32];
    runtime::Fixed inFixed[32];
    runtime::Fixed outFixed[32];
    // All 32 inputs are filled because the function's own input count is not read here.
    for (uint32_t i = 0; i < 32; ++i) {
      in[i] = static_cast<uint8_t>(level);
      inFixed[i] = color::ByteToFixed(level);
    }
    evaluator.EvalBytes(out, 1, in, 1);
    evaluator.EvalFixed(outFixed, sizeof(runtime::Fixed), inFixed, sizeof(runtime::Fixed));
  }
}

inline void WalkFunction(runtime::LibraryContext* context, pdf::Document& document, WalkResult& result,
                         uint32_t object, const runtime::ObjectHandle& value) {
  // Counted before the trap, so a function that fails to build still counts.
  ++result.functions;
  TryColorWork(context, result, "function", object, [&] {
    ExerciseFunction(color::Function::Create(context, value, &document));
  });
}

inline void WalkColorObjects(runtime::LibraryContext* context, pdf::Document& document, color::ColorSpace& target,
                             uint32_t maxObjects, WalkResult& result) {
  using runtime::Dictionary;
  using runtime::ObjectHandle;
  using runtime::ObjectTag;
  color::ColorContext colors(context, &document);
  uint32_t end = 0;
  // If the count itself fails, the walk ends with that failure recorded. The loop starts at 1, so
  // object 0 is never visited, and `end` is excluded.
  if (!TryColorWork(context, result, "object count", 0, [&] { end = std::min(document.ObjectCount(), maxObjects); })) {
    return;
  }
  for (uint32_t number = 1; number < end; ++number) {
    ObjectHandle object;
    if (!TryColorWork(context, result, "object", number, [&] {
          uint32_t generation = 0;
          // Any generation is accepted, and the one found is discarded.
          object = document.GetObjectAnyGeneration(number, &generation);
        })) continue;
    if (!object->Is(ObjectTag::kDictionary)) continue;
    // When `bits` is above 0, the image parser is used with that depth; otherwise the general
    // builder is used. A space that builds to null is counted but not exercised.
    auto space = [&](const char* what, const ObjectHandle& value, const ObjectHandle& resources, int32_t bits) {
      ++result.spaces;
      TryColorWork(context, result, what, number, [&] {
        streams::Ref<color::ColorSpace> built =
            bits > 0 ? color::ImageColorSpace::Parse(colors, value, resources, 0, bits, nullptr).record.space
                     : color::ColorSpace::FromObject(colors, value, resources);
        if (built) ExerciseSpace(*built, target);
      });
    };
    // The per-space and per-function calls have their own traps. This outer trap catches failures
    // in the lookups and the iteration, which skip the rest of this object's checks.
    TryColorWork(context, result, "dictionary", number, [&] {
      const ObjectHandle resources = Dictionary::Get(object, "ColorSpace");
      // A ColorSpace dictionary with no Subtype beside it marks a resource dictionary. Each entry
      // is built with this object as its resources.
      if (resources->Is(ObjectTag::kDictionary) && Dictionary::Get(object, "Subtype").IsNull()) {
        for (runtime::DictionaryIterator it(resources); !it.AtEnd(); it.Next()) {
          const Dictionary::Entry entry = it.GetEntry();
          space("resource colour space", entry.value, object, 0);
        }
      }
      const ObjectHandle subtype = Dictionary::Get(object, "Subtype");
      const ObjectHandle imageSpace = Dictionary::Get(object, "ColorSpace");
      if (subtype->Is(ObjectTag::kName) && subtype->AsName().Equals("Image") && !imageSpace.IsNull()) {
        const ObjectHandle bits = Dictionary::Get(object, "BitsPerComponent");
        // A missing or non-integer BitsPerComponent defaults to 8. An integer of 0 or less sends
        // the space to the general builder instead.
        space("image colour space", imageSpace, ObjectHandle(), bits->Is(ObjectTag::kInteger) ? bits->AsInteger() : 8);
      }
      if (!Dictionary::Get(object, "ShadingType").IsNull()) {
        // The shading's ColorSpace is passed even when it is absent; the null value then reaches
        // the builder inside the trap.
        space("shading colour space", imageSpace, ObjectHandle(), 0);
        const ObjectHandle functions = Dictionary::Get(object, "Function");
        if (functions->Is(ObjectTag::kArray)) {
          // At most 32 array entries are walked for each shading.
          for (uint32_t i = 0; i < runtime::Array::Count(functions) && i < 32; ++i) {
            WalkFunction(context, document, result, number, runtime::Array::Get(functions, i));
          }
        } else if (!functions.IsNull()) {
          WalkFunction(context, document, result, number, functions);
        }
      }
      // Any dictionary carrying FunctionType is built as a function, whatever its other entries.
      if (!Dictionary::Get(object, "FunctionType").IsNull()) WalkFunction(context, document, result, number, object);
    });
  }
}

}  // namespace colorwalk
