// Marked content with an "ActualText": the text stands for the glyphs shown
// inside the sequence (a ligature's letters, a hyphen or a zero-width space
// drawn as some other glyph), for extraction and search alike.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/text/ProbeTextSupport.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"

namespace {

std::string ActualTextStream(const std::string& data, const std::string& entries = "") {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string WriteActualTextFixture() {
  const std::string content =
      // A ligature's glyph, spoken as its letters, inside a word.
      "BT /F1 10 Tf 72 700 Td (Of) Tj /Span << /ActualText (fi) >> BDC (X) Tj EMC (ce) Tj ET "
      // UTF-16 text over two strings; the second gives nothing of its own.
      "BT /F1 10 Tf 72 686 Td (Caf) Tj /Span << /ActualText <FEFF00E9> >> BDC (e) Tj (') Tj EMC ET "
      // An empty text hides the glyphs; the words around it stay.
      "BT /F1 10 Tf 72 672 Td (Kept ) Tj /Artifact << /ActualText () >> BDC (Decoration) Tj EMC ( words) Tj ET "
      // The outer text replaces everything inside, inner texts included.
      "BT /F1 10 Tf 72 658 Td /Span << /ActualText (Outer) >> BDC (a) Tj /Span << /ActualText (Inner) >> BDC "
      "(b) Tj EMC (c) Tj EMC ( after) Tj ET "
      // Named in the resources' Properties; a marked point in between
      // does not end the sequence.
      "BT /F1 10 Tf 72 644 Td /Span /P1 BDC /Mark MP (zz) Tj EMC ( end) Tj ET "
      // A form that leaves its sequence open: it ends with the form.
      "/Fm Do BT /F1 10 Tf 72 616 Td (Outside) Tj ET "
      // The page leaves one open: the annotation after it is not inside.
      "BT /F1 10 Tf 72 602 Td /Span << /ActualText (Last) >> BDC (q) Tj ET";
  const std::string fontResources = "/Resources << /Font << /F1 10 0 R >> >>";
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 10 0 R >> "
                 "/XObject << /Fm 5 0 R >> /Properties << /P1 << /ActualText (Named) >> >> >> /Annots [6 0 R] >>")
      .Object(4, ActualTextStream(content))
      .Object(5, ActualTextStream("BT /F1 10 Tf 72 630 Td /Span << /ActualText (Form) >> BDC (w) Tj ET",
                                  "/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + fontResources))
      .Object(6, "<< /Type /Annot /Subtype /FreeText /Rect [72 560 300 580] /AP << /N 7 0 R >> >>")
      .Object(7, ActualTextStream("BT /F1 10 Tf 2 5 Td (Note) Tj ET",
                                  "/Type /XObject /Subtype /Form /BBox [0 0 228 20] " + fontResources))
      .Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
      .ClassicTable("/Root 1 0 R");
  return texttest::WriteTempPdf("actual_text", writer.Text());
}

TEST(ActualTextTest, TheSequencesTextStandsForItsGlyphs) {
  const std::string path = WriteActualTextFixture();
  const pdftest::ProbeResult text = pdftest::RunProbe("text '" + path + "' 1");
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(texttest::JoinedWords(text.out), "Office Caf\xC3\xA9 Kept words Outer after Named end Form Outside Last Note") << text.out;

  // Search reads the same characters: the word as spoken is found, the
  // glyphs' own codes are not.
  const pdftest::ProbeResult office = pdftest::RunProbe("find '" + path + "' Office");
  EXPECT_NE(office.out.find("match 1 "), std::string::npos) << office.out;
  const pdftest::ProbeResult decoration = pdftest::RunProbe("find '" + path + "' Decoration");
  EXPECT_NE(decoration.out.find("matches: 0"), std::string::npos) << decoration.out;
  std::remove(path.c_str());
}

}  // namespace
