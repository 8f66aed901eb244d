// Glyph names outside the glyph list in a simple font's Differences, as
// TeX and font tools write them: ligatures named by their components
// ("f_i", "f_f_i"), "uniXXXX…" and "uXXXX…" values, variants after a period.
// The probe's text, its reflowed lines and its search read the letters
// pdftotext reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/text/ProbeTextSupport.h"

namespace {

TEST(GlyphNameTextTest, NamesOutsideTheListKeepTheirLetters) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftotext is missing";
    GTEST_SKIP() << "no pdftotext";
  }
  // Codes 1 to 9 name: f_i, f_f_i, uni0066006C (fl), f_f, T_h, a.sc,
  // uni00410042 (AB), s_t.alt, u1F600.
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (En\\001n l'e\\004et \\002cace ra\\003e) Tj 0 -16 Td "
      "(\\005e c\\006t \\007 bu\\010le sm\\011le) Tj ET";
  const std::string path = texttest::WriteTempPdf(
      "glyph_names",
      texttest::OneFontPage(content,
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                            "/WinAnsiEncoding /Differences [1 /f_i /f_f_i /uni0066006C /f_f /T_h /a.sc /uni00410042 "
                            "/s_t.alt /u1F600] >> >>"));
  const std::string reference = pdftest::RunCommand("pdftotext '" + path + "' - 2>/dev/null").out;
  const std::string words = texttest::JoinedWords(reference);
  ASSERT_NE(words.find("Enfin"), std::string::npos) << "pdftotext read otherwise: " << reference;
  EXPECT_EQ(texttest::JoinedWords(pdftest::RunProbe("text '" + path + "' 1").out), words);
  // Reflow lays out the same letters.
  EXPECT_EQ(texttest::JoinedWords(pdftest::RunProbe("reflow '" + path + "' 1 --width 2000").out), words);
  // Search finds every word pdftotext reads.
  std::istringstream in(words);
  for (std::string word; in >> word;) {
    if (word.find('\'') != std::string::npos) continue;
    const pdftest::ProbeResult found = pdftest::RunProbe("find '" + path + "' '" + word + "'");
    EXPECT_NE(found.out.find("match 1 "), std::string::npos) << word << ": " << found.out;
  }
  std::remove(path.c_str());
}

}  // namespace
