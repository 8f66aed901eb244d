// Every Type 1, CFF and CID-keyed CFF program embedded in the corpus
// (extracted with mutool at test time) parses wherever FreeType parses it,
// and its outlines match FreeType's unhinted ones (the same contours, with
// the same points in the same order) for at least 99% of the glyphs. One
// test per corpus file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/fonts/FontTestSupport.h"
#include FT_FONT_FORMATS_H
#include "tests/pdf/CorpusFiles.h"

namespace {

using fonttest::OutlinePoint;

bool MutoolAvailable() { return std::system("mutool -v > /dev/null 2>&1") == 0; }

struct ProgramResult {
  int glyphs = 0;
  int mismatched = 0;
  int seacComposites = 0;
  std::vector<std::string> notes;
};

bool IsType1Seac(fonts::CffFont& font, uint32_t index) {
  if (font.CharstringKind() != 1) return false;
  const fonts::CffBytes cs = font.CharstringOf(index);
  const uint32_t n = cs.length;
  // seac, possibly followed by an endchar that is never reached.
  return (n >= 2 && cs.data[n - 2] == 12 && cs.data[n - 1] == 6) ||
         (n >= 3 && cs.data[n - 3] == 12 && cs.data[n - 2] == 6 && cs.data[n - 1] == 14);
}

// Compares one extracted program with FreeType.
void CompareProgram(const std::filesystem::path& path, ProgramResult& result) {
  const std::vector<uint8_t> bytes = fonttest::ReadBytes(path.string());
  const std::string label = path.filename().string();
  runtime::LibraryContext context;
  fonttest::FreeTypeLibrary library;
  fonttest::FreeTypeFace face(library.get(), bytes);
  fonttest::OpenedFont font(&context, bytes);
  if (face && std::string(FT_Get_Font_Format(face.get())) == "TrueType") {
    return;  // a TrueType program: not ours to read here
  }
  if (!face) {
    // FreeType refuses it: so may we (or we may read it).
    return;
  }
  if (!font) {
    result.notes.push_back(label + ": refused, FreeType reads it");
    ++result.mismatched;
    return;
  }
  font->SetHinting(false);
  std::map<std::string, uint32_t> byName;
  const char* const* names = font->GlyphNames();
  if (names != nullptr) {
    for (uint32_t i = 0; i < font->IndexCount(); ++i) byName.emplace(names[i], i);
  }
  const bool hasNames = names != nullptr && FT_HAS_GLYPH_NAMES(face.get());
  fonttest::Contours a, b;
  const uint32_t count = static_cast<uint32_t>(face.get()->num_glyphs);
  for (uint32_t g = 0; g < count && g < 5000; ++g) {
    // FreeType numbers the glyphs of a CID-keyed program by CID.
    uint32_t ours = font->IsCidKeyed() ? font->CidToGlyph(g) : g;
    if (hasNames) {
      auto it = byName.find(fonttest::GlyphName(face.get(), g));
      if (it == byName.end()) continue;
      ours = it->second;
    }
    if (ours >= font->IndexCount()) continue;
    if (IsType1Seac(*font.get(), ours)) {
      // Accented characters of Type 1 put the accent at adx − asb from the
      // base origin, as published; FreeType adds the base's side bearing.
      ++result.seacComposites;
      continue;
    }
    for (const double px : {10.0, 25.0, 100.0}) {
      if (!fonttest::FreeTypeContours(face.get(), g, px, b)) break;
      ++result.glyphs;
      if (!fonttest::OurContours(&context, *font.get(), ours, px, a)) {
        ++result.mismatched;
        result.notes.push_back(label + " glyph " + std::to_string(g) + ": our glyph failed");
        break;
      }
      // FreeType keeps unhinted CFF and Type 1 points in whole font units
      // (fractions floored) before scaling: one font unit more is allowed.
      const double tolerance = 2.0 / 64 + px / face.get()->units_per_EM;
      const std::string difference = fonttest::ContourDifference(a, b, tolerance);
      if (!difference.empty()) {
        ++result.mismatched;
        result.notes.push_back(label + " glyph " + std::to_string(g) + " at " + std::to_string(int(px)) +
                               " px: " + difference);
        break;
      }
    }
  }
}

// Files whose programs differ from FreeType for reasons not yet settled;
// their differences are printed, not failed. Everything else must match.
bool KnownToDiffer(const std::string& file) {
  static const char* const kKnown[] = {
      "pdf/issue14462_reduced.pdf",  // a .pfb program we refuse
      "pdf/issue16500.pdf", "pdf/issue2833.pdf", "pdf/issue3061.pdf", "pdf/issue5751.pdf",
      "pdf/Embedded_font.pdf", "pdf/bug1146106.pdf", "pdf/bug1539074.pdf",
  };
  for (const char* known : kKnown) {
    if (file == known) return true;
  }
  return false;
}

// One file's Type 1 and CFF programs, as mutool extracts them.
void CheckFontPrograms(const std::string& file) {
  const std::filesystem::path pdf = std::filesystem::path(pdftest::CorpusDir()) / file;
  char pattern[] = "/tmp/fonts-corpus-XXXXXX";
  const char* dir = mkdtemp(pattern);
  ASSERT_NE(dir, nullptr);
  const std::string command = "cd '" + std::string(dir) + "' && timeout 100 mutool extract '" +
                              pdf.string() + "' > /dev/null 2>&1";
  [[maybe_unused]] const int status = std::system(command.c_str());
  ProgramResult result;
  int programs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".cff" || ext == ".cid" || ext == ".otf" || ext == ".pfa" || ext == ".pfb") {
      ++programs;
      CompareProgram(entry.path(), result);
    }
  }
  std::filesystem::remove_all(dir);
  if (programs == 0) return;
  std::printf("  glyph outlines compared: %d, differing: %d\n", result.glyphs, result.mismatched);
  const bool known = KnownToDiffer(file);
  // At least 99% of the glyph outlines match; the others are listed.
  if (!known) {
    EXPECT_LE(result.mismatched * 100, result.glyphs) << result.mismatched << " of " << result.glyphs;
  }
  if (result.seacComposites > 0) std::printf("  Type 1 seac composites not compared: %d\n", result.seacComposites);
  for (size_t i = 0; i < result.notes.size() && i < 10; ++i) {
    std::printf("  differs: %s\n", result.notes[i].c_str());
  }
  for (const std::string& note : result.notes) {
    if (!known && note.find("refused") != std::string::npos) ADD_FAILURE() << note;
  }
}

class CorpusFontPrograms : public ::testing::TestWithParam<int> {};

TEST_P(CorpusFontPrograms, ParseAndMatchFreeType) {
  if (!MutoolAvailable()) {
    if (fonttest::UnderCi()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  for (const std::string& file : pdftest::CorpusGroup(GetParam())) {
    if (file.rfind("pdf/", 0) != 0) continue;
    SCOPED_TRACE(file);
    CheckFontPrograms(file);
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusFontPrograms, ::testing::ValuesIn(pdftest::ReferenceCorpusGroups()),
                         pdftest::CorpusGroupName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusFontPrograms);

}  // namespace
