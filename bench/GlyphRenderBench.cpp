// Every glyph of NimbusSans-Regular (.otf and .t1, fonts-urw-base35) at 16
// pixels per em, hinted, as a coverage record through RenderGlyph, and the
// same through FreeType (FT_Load_Glyph + FT_Render_Glyph) in the same run.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/GlyphBenchSupport.h"
#include "fonts/FontProgramFile.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/TransientBlocks.h"

namespace {

// Argument 0 selects the OpenType file; any other value selects the Type 1 file of the same face.
const char* FontPath(int64_t which) {
  return which == 0 ? "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"
                    : "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
}

void BM_RenderGlyph(benchmark::State& state) {
  const std::vector<uint8_t> bytes = benchsupport::ReadFontFile(FontPath(state.range(0)));
  // ReadFontFile yields no bytes when the file cannot be opened, so an empty buffer means the font
  // is absent.
  if (bytes.empty()) {
    state.SkipWithError("font file missing");
    return;
  }
  // Starts at glyph 0, so every glyph the program reports is rendered.
  benchsupport::RenderEveryGlyphAt16Px(state, 0, [&](runtime::LibraryContext* context) {
    return fonts::OpenFontProgram(context, bytes);
  });
}

void BM_FreeTypeRender(benchmark::State& state) {
  const std::vector<uint8_t> bytes = benchsupport::ReadFontFile(FontPath(state.range(0)));
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  // FreeType reads the face straight from `bytes`, so the buffer must outlive the face; it does,
  // because it is released only after FT_Done_Face.
  if (bytes.empty() || FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) {
    state.SkipWithError("font file missing");
    FT_Done_FreeType(library);
    return;
  }
  // A width of 0 tells FreeType to use the height, giving 16 pixels per em.
  FT_Set_Pixel_Sizes(face, 0, 16);
  for (auto _ : state) {
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
      FT_Load_Glyph(face, static_cast<FT_UInt>(g), FT_LOAD_DEFAULT);
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  // Records the glyph count, so per-glyph time can be derived as it is for the shared renderer.
  state.counters["glyphs"] = static_cast<double>(face->num_glyphs);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace

BENCHMARK(BM_RenderGlyph)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTypeRender)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
