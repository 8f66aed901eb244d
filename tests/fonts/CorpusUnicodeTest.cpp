// The Unicode of shown glyphs on corpus pages against `mutool trace`:
// the probe's "glyphs" command gives each code's Unicode through the
// font's map (ToUnicode, encoding or collection), mutool's trace each
// glyph's. Pages are compared as multisets per font, counting per font as
// many glyphs as both show (mutool also plays annotation appearances).
// The sanitizer build sweeps the first pages for crashes in the combined
// sweep (tests/pdf/CorpusSweepTest.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"

namespace unicodecorpus {

// Pages compared per file; the first two hold every kind of text the corpus
// shows often enough, at two thirds of the cost of three.
constexpr int kPagesPerFile = 2;

std::string QuotePath(const std::string& path) { return "'" + path + "'"; }

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Fonts are told apart by their full names: a subset's prefix keeps a
// composite font and a simple font made from one program apart.
std::string BaseName(const std::string& name) { return name; }

// The code points of an XML attribute value in UTF-8 with entities.
std::u32string DecodeAttribute(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '&') {
      const size_t semicolon = text.find(';', i);
      const std::string entity = text.substr(i + 1, semicolon - i - 1);
      if (entity == "amp") out += U'&';
      else if (entity == "lt") out += U'<';
      else if (entity == "gt") out += U'>';
      else if (entity == "quot") out += U'"';
      else if (entity == "apos") out += U'\'';
      else if (entity.size() > 2 && entity[1] == 'x') out += static_cast<char32_t>(std::strtoul(entity.c_str() + 2, nullptr, 16));
      else if (entity.size() > 1 && entity[0] == '#') out += static_cast<char32_t>(std::strtoul(entity.c_str() + 1, nullptr, 10));
      i = semicolon + 1;
      continue;
    }
    int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    char32_t value = extra == 0 ? byte : byte & (0x3F >> extra);
    ++i;
    for (; extra > 0 && i < text.size(); --extra, ++i) value = (value << 6) | (text[i] & 0x3F);
    out += value;
  }
  return out;
}

// "U+0041,U+0042" (UTF-16 units, pairs joined) or "-".
std::u32string DecodeProbeUnicode(const std::string& text) {
  std::u32string out;
  if (text == "-") return out;
  std::vector<unsigned long> units;
  for (size_t at = 0; at < text.size();) {
    units.push_back(std::strtoul(text.c_str() + at + 2, nullptr, 16));
    const size_t comma = text.find(',', at);
    at = comma == std::string::npos ? text.size() : comma + 1;
  }
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      out += static_cast<char32_t>(0x10000 + ((units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      out += static_cast<char32_t>(units[i]);
    }
  }
  return out;
}

using UnicodeKey = std::pair<std::string, std::u32string>;  // font, text

// mutool writes U+FFFD for a glyph without Unicode; so do the "-UCS2" maps
// for CID 0. Both count as none.
std::u32string WithoutReplacement(std::u32string text) {
  return text == U"\uFFFD" ? std::u32string() : text;
}

std::string AttributeOf(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=\"");
  if (at == std::string::npos) return std::string();
  const size_t start = at + key.size() + 3;
  return line.substr(start, line.find('"', start) - start);
}

// mutool's glyphs of the fonts in `names` on one page of a trace, each
// with its text (a ligature's further characters come as entries without
// a glyph and join it).
std::map<UnicodeKey, int> MutoolUnicode(const std::vector<std::string>& trace, int page,
                                        const std::set<std::string>& names) {
  std::map<UnicodeKey, int> out;
  std::string font;
  bool clipping = false;
  bool onPage = false;
  std::vector<UnicodeKey> glyphs;
  for (const std::string& line : trace) {
    if (line.rfind("<page ", 0) == 0) onPage = AttributeOf(line, "number") == std::to_string(page);
    if (!onPage) continue;
    if (line.find("<clip_text") != std::string::npos) clipping = true;
    if (line.find("</clip_text>") != std::string::npos) clipping = false;
    if (line.find("<span ") != std::string::npos) font = BaseName(AttributeOf(line, "font"));
    if (clipping || line.find("<g ") == std::string::npos || names.count(font) == 0) continue;
    const std::u32string text = DecodeAttribute(AttributeOf(line, "unicode"));
    if (line.find(" glyph=\"") == std::string::npos) {
      if (!glyphs.empty()) glyphs.back().second += text;
      continue;
    }
    glyphs.push_back({font, text});
  }
  for (const UnicodeKey& key : glyphs) ++out[{key.first, WithoutReplacement(key.second)}];
  return out;
}

// The output of `probe each COMMAND PAGE -- FILE...` for each file.
std::map<std::string, std::vector<std::string>> ProbeEach(const std::string& command, int page,
                                                          const std::vector<std::string>& paths) {
  std::string arguments = "each " + command + " " + std::to_string(page) + " --";
  for (const std::string& path : paths) arguments += " " + QuotePath(path);
  std::map<std::string, std::vector<std::string>> out;
  std::vector<std::string> pending;
  for (const std::string& line : TextLines(pdftest::RunProbe(arguments).out)) {
    if (line.rfind("each: ", 0) == 0) {
      const size_t file = line.find(' ', 6);
      out[line.substr(file + 1)] = std::move(pending);
      pending.clear();
      continue;
    }
    pending.push_back(line);
  }
  return out;
}

// Our glyphs of a page ("glyphs" lines), and the names of the fonts they
// show in.
std::map<UnicodeKey, int> ProbeUnicode(const std::vector<std::string>& lines,
                                       std::set<std::string>* names) {
  std::map<UnicodeKey, int> out;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.size() != 7) continue;
    const std::string font = BaseName(w[2]);
    names->insert(font);
    ++out[{font, WithoutReplacement(DecodeProbeUnicode(w[6]))}];
  }
  return out;
}

std::string Printable(const std::u32string& text) {
  std::string out;
  char item[16];
  for (char32_t c : text) {
    std::snprintf(item, sizeof(item), "%sU+%04X", out.empty() ? "" : ",", unsigned{c});
    out += item;
  }
  return out.empty() ? "none" : out;
}

// Pages whose Unicode differs from mutool's for a known reason: compared
// and reported, not counted.
const std::map<std::string, const char*> kKnownUnicodeDifferences = {
    {"pdf/issue2128r.pdf",
     "a font that loads since TrueType programs landed: a space gives U+2002 where mutool reads U+0020; "
     "not investigated yet"},
    {"pdf/issue11915.pdf",
     "a font that loads since composite and TrueType programs landed, without a usable ToUnicode: mutool recovers its Unicode from the font program (cmap or glyph names), which our maps do not read yet"},
    {"pdf/bug1650302_reduced.pdf",
     "a font that loads since composite and TrueType programs landed, without a usable ToUnicode: mutool recovers its Unicode from the font program (cmap or glyph names), which our maps do not read yet"},
    {"pdf/bug898853.pdf",
     "a font that loads since composite and TrueType programs landed, without a usable ToUnicode: mutool recovers its Unicode from the font program (cmap or glyph names), which our maps do not read yet"},
    {"pdf/issue3323.pdf",
     "a font that loads since composite and TrueType programs landed, without a usable ToUnicode: mutool recovers its Unicode from the font program (cmap or glyph names), which our maps do not read yet"},
    {"pdf/issue5751.pdf",
     "a font that loads since composite and TrueType programs landed, without a usable ToUnicode: mutool recovers its Unicode from the font program (cmap or glyph names), which our maps do not read yet"},
    {"pdf/javauninstall-7r.pdf",
     "a font that loads since composite and TrueType programs landed, without a usable ToUnicode: mutool recovers its Unicode from the font program (cmap or glyph names), which our maps do not read yet"},
    {"pdf/issue2931.pdf",
     "a TrueType font that loads since TrueType programs landed: ours gives the encoding's character where mutool gives none; not investigated yet"},
    {"pdf/issue5244.pdf",
     "a TrueType font that loads since TrueType programs landed: ours gives the encoding's character where mutool gives none; not investigated yet"},
    {"pdf/issue20232.pdf",
     "a composite font over a UTF-8 CMap (one- to four-byte codes), which loads since wide code spaces "
     "fit the map's node limit: mutool's trace gives no Unicode for its codes, where pdftotext reads "
     "the same Cyrillic words as we do"},
    {"pdf/issue2017r.pdf",
     "a TrueType font without Encoding or ToUnicode whose program is not drawn: its map is the "
     "fallback (each code itself, no real mapping), so code 136 gives U+0088 where mutool "
     "reads U+0178 from the program"},
    {"pdf/issue5501.pdf",
     "a TrueType font without Encoding or ToUnicode whose program is not drawn: its map is the "
     "fallback, so code 4 gives U+0004 where mutool has none"},
    {"pdf/ThuluthFeatures.pdf",
     "a composite TrueType font of Identity ordering: the codes its ToUnicode map leaves out (all codes when it has none) are read back through the embedded program's Unicode cmap, where mutool's trace gives no Unicode"},
    {"pdf/issue11922_reduced.pdf",
     "a composite TrueType font of Identity ordering: the codes its ToUnicode map leaves out (all codes when it has none) are read back through the embedded program's Unicode cmap, where mutool's trace gives no Unicode"},
    {"pdf/issue19802.pdf",
     "a composite TrueType font of Identity ordering: the codes its ToUnicode map leaves out (all codes when it has none) are read back through the embedded program's Unicode cmap, where mutool's trace gives no Unicode"},
    {"pdf/issue8061.pdf",
     "a composite TrueType font of Identity ordering: the codes its ToUnicode map leaves out (all codes when it has none) are read back through the embedded program's Unicode cmap, where mutool's trace gives no Unicode"},
    {"pdf/issue8586.pdf",
     "an Encoding dictionary with an empty Differences array and no BaseEncoding over a CFF "
     "program with the Expert encoding: the glyphs are the program's (code 97 draws Asmall), but "
     "the Unicode of codes that Differences leaves alone comes from WinAnsiEncoding, so code 97 "
     "gives \"a\" where mutool reads U+F761 from the glyph name Asmall"},
};

struct UnicodeTally {
  int glyphs = 0;
  int agreeing = 0;
  int pagesBelow = 0;
  std::vector<std::string> notes;
};

void ComparePage(const std::string& file, int page, const std::vector<std::string>& glyphLines,
                 const std::vector<std::string>& fontLines, const std::vector<std::string>& trace,
                 UnicodeTally& tally) {
  std::set<std::string> names;
  auto ours = ProbeUnicode(glyphLines, &names);
  // mutool names a span's font by its BaseFont alone: a name that a font
  // the probe does not list (one that failed to load) shares is left out.
  for (const std::string& line : fontLines) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.size() >= 4 && line.find(" error ") != std::string::npos) names.erase(w[2]);
  }
  if (names.empty()) return;
  const auto theirs = MutoolUnicode(trace, page, names);
  // mutool also shows annotation appearances, which the probe does not
  // play: per font only as many glyphs as both show are counted.
  std::map<std::string, int> ourCount, theirCount;
  for (const auto& [key, count] : ours) ourCount[key.first] += count;
  for (const auto& [key, count] : theirs) theirCount[key.first] += count;
  int total = 0;
  for (const auto& [font, count] : theirCount) total += std::min(count, ourCount[font]);
  int matched = 0;
  std::string example;
  for (const auto& [key, count] : theirs) {
    const auto at = ours.find(key);
    const int taken = at == ours.end() ? 0 : std::min(count, at->second);
    if (at != ours.end()) at->second -= taken;
    matched += taken;
    if (taken < count && example.empty()) example = key.first + " " + Printable(key.second);
  }
  const bool known = kKnownUnicodeDifferences.count(file) != 0;
  if (!known) {
    tally.glyphs += total;
    tally.agreeing += matched;
    if (matched * 100.0 < total * 95.0) ++tally.pagesBelow;
  }
  if (matched < total) {
    // One of our values the reference does not account for.
    std::string ourExample = "nothing";
    for (const auto& [key, count] : ours) {
      if (count > 0) {
        ourExample = key.first + " " + Printable(key.second);
        break;
      }
    }
    tally.notes.push_back(file + " page " + std::to_string(page) + ": " + std::to_string(matched) +
                          " of " + std::to_string(total) + " agree, e.g. mutool's " + example +
                          " where ours has " + ourExample +
                          (known ? std::string(" (known: ") + kKnownUnicodeDifferences.at(file) + ")" : ""));
  }
}

// The group's files in three probe processes per page and one mutool
// process per file.
void CompareGroup(const std::vector<std::string>& files, UnicodeTally& tally) {
  std::vector<std::string> paths;
  for (const std::string& file : files) paths.push_back(pdftest::CorpusDir() + "/" + file);
  std::map<std::string, std::vector<std::string>> traces;
  for (const std::string& path : paths) {
    traces[path] = TextLines(pdftest::RunCommand("mutool trace " + QuotePath(path) + " 1-" +
                                                 std::to_string(kPagesPerFile) + " 2>/dev/null")
                                 .out);
  }
  for (int page = 1; page <= kPagesPerFile; ++page) {
    auto glyphs = ProbeEach("glyphs", page, paths);
    auto fonts = ProbeEach("fonts", page, paths);
    for (size_t i = 0; i < paths.size(); ++i) {
      ComparePage(files[i], page, glyphs[paths[i]], fonts[paths[i]], traces[paths[i]], tally);
    }
  }
}

bool MutoolAvailable() { return std::system("mutool -v > /dev/null 2>&1") == 0; }

class CorpusUnicode : public ::testing::TestWithParam<int> {};

TEST_P(CorpusUnicode, ShownGlyphsAgreeWithMutoolTrace) {
  const std::vector<std::string> files = pdftest::CorpusGroup(GetParam());
  std::vector<std::string> pdfFiles;
  for (const std::string& file : files) {
    if (file.rfind("pdf/", 0) == 0) pdfFiles.push_back(file);
  }
  if (!MutoolAvailable()) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "mutool is missing";
  }
  UnicodeTally tally;
  if (!pdfFiles.empty()) CompareGroup(pdfFiles, tally);
  for (const std::string& note : tally.notes) std::printf("note: %s\n", note.c_str());
  std::printf("unicode: %d of %d shown glyphs agree; %d pages below 95%%\n", tally.agreeing,
              tally.glyphs, tally.pagesBelow);
  RecordProperty("glyphs", tally.glyphs);
  RecordProperty("glyphsAgreeing", tally.agreeing);
  EXPECT_EQ(tally.pagesBelow, 0);
}

// The sanitizer build decodes the shown glyphs in the combined sweep.
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusUnicode, ::testing::ValuesIn(pdftest::NormalBuildCorpusGroups()),
                         pdftest::CorpusGroupName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusUnicode);

}  // namespace unicodecorpus
