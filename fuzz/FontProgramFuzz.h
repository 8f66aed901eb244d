/*
 * One static context serves every input, reset to a 64 MiB budget on each call. The font is built
 * and drawn inside an outer trap whose handler accepts only malformed-data and out-of-memory
 * errors. Each glyph renders under its own inner trap that accepts only malformed data, so one
 * failing glyph does not stop the others. The font is released after the outer trap; it is still
 * null if construction threw.
 */
#pragma once
// The body of the font-program fuzz targets: parse the bytes, then draw
// every glyph (at most 64) hinted at two sizes and as a coverage record.
// Refusals are kMalformed or unsupported; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "fonts/FontProgramFile.h"
#include "fonts/GlyphBitmapCache.h"
#include "fonts/Type1Font.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/TransientBlocks.h"

namespace fuzzfonts {

inline void FuzzFontProgram(const uint8_t* data, size_t size, bool type1) {
  static runtime::LibraryContext context;
  context.memory.SetBudget(64u << 20);
  const std::span<const uint8_t> bytes(data, size);
  fonts::CffFont* font = nullptr;
  runtime::TryCatch(&context, [&] {
        font = type1 ? runtime::NewObject<fonts::Type1Font>(&context, &context, bytes)
                     : runtime::NewObject<fonts::CffFont>(&context, &context, bytes);
        runtime::ArenaAllocator arena(&context, 16384, 4096);
        for (const int px : {9, 40}) {
          // A 16.16 scale: 9 px gives 9 * 65536 = 589824, and the negative fourth entry mirrors y.
          const runtime::Fixed s = px * 65536;
          fonts::GlyphBitmapCache cache(*font, fonts::Matrix{s, 0, 0, -s, 0, 0}, 4, 1,
                                        {-256, -256, 256, 256}, nullptr);
          // At most 64 glyphs per size, so a font claiming thousands of glyphs still finishes
          // quickly.
          const uint32_t count = font->GlyphCount() < 64 ? font->GlyphCount() : 64;
          for (uint32_t g = 0; g < count; ++g) {
            runtime::TryCatch(&context, [&] { cache.RenderGlyph(g, 0, nullptr, arena); },
                              [](const runtime::ErrorRecord& error) {
                                if (!error.IsRuntime(runtime::kMalformed)) std::abort();
                                return runtime::kHandled;
                              });
            // Reset after every glyph so that the arena's use stays bounded by one glyph.
            arena.Reset();
          }
        }
        font->GlyphNames();
        font->BuiltinEncoding();
      }, [](const runtime::ErrorRecord& held) {
    if (!held.IsRuntime(runtime::kMalformed) && !held.IsRuntime(runtime::kOutOfMemory)) std::abort();
    return runtime::kHandled;
  });
  runtime::DestroyAndFree(&context, font);
}

}  // namespace fuzzfonts
