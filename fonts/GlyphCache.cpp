/*
 * Looks up a font program's sized glyph source by the 2 x 2 part of its matrix. On a miss it
 * builds one from that matrix and hands it to the cache with its byte size.
 */
#include "fonts/GlyphCache.h"

#include "fonts/FontProgram.h"
#include "fonts/SizedGlyphSource.h"
#include "runtime/memory/TransientBlocks.h"

namespace fonts {

GlyphCache::GlyphCache(runtime::LibraryContext* context, runtime::CostCache::CostFunction cost)
    : sources_(context, cost) {}

GlyphCache::~GlyphCache() { sources_.Cache().Destroy(); }

GlyphCache::Ref GlyphCache::Get(FontProgram& font, const runtime::Matrix& matrix) {
  // The translation is left out of the key, so text at any position with the same size and slant
  // shares one source.
  const GlyphCacheKey key{matrix.a, matrix.b, matrix.c, matrix.d};
  runtime::LibraryContext* context = font.Context();
  return sources_.Get(key, [&] {
    SizedGlyphSource* source = runtime::NewObject<SizedGlyphSource>(context, font, matrix);
    return Sources::Built{Ref::Adopt(context, source), source->ByteSize()};
  });
}

}  // namespace fonts
