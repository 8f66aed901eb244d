// The probe's "text" command over a small generated file in a standard
// font: lines, blocks, reading order, broken words, pages and errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tests/text/ProbeTextSupport.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/WordSequences.h"

namespace {

// Page 1: a heading shown last, then two paragraphs, the first with a word
// broken at a line's end. Page 2: text in a font selected by a parameter
// set only.
std::string WriteTextFixture() {
  const std::string first =
      "BT /F1 11 Tf 72 700 Td (The first paragraph has an exam-) Tj 0 -13 Td (ple of a broken word.) Tj "
      "0 -40 Td (A second paragraph follows) Tj 0 -13 Td (after a wide space.) Tj ET "
      "BT /F1 20 Tf 72 740 Td (Heading) Tj ET";
  const std::string second = "BT /G1 gs 72 700 Td (Set by a parameter set) Tj ET";
  pdftest::PdfWriter writer;
  const std::string resources =
      " /Resources << /Font << /F1 9 0 R >> /ExtGState << /G1 << /Font [9 0 R 12] >> >> >>";
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R" + resources + " >>")
      .Object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R" + resources + " >>")
      .Object(5, "<< /Length " + std::to_string(first.size()) + " >>\nstream\n" + first + "\nendstream")
      .Object(6, "<< /Length " + std::to_string(second.size()) + " >>\nstream\n" + second + "\nendstream")
      .Object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
      .ClassicTable("/Root 1 0 R");
  const std::string path = testing::TempDir() + "probe_text_" + std::to_string(getpid()) + ".pdf";
  std::ofstream(path, std::ios::binary) << writer.Text();
  return path;
}

TEST(ProbeTextTest, PagesPrintInReadingOrderWithBrokenWordsJoined) {
  const std::string path = WriteTextFixture();
  const pdftest::ProbeResult page = pdftest::RunProbe("text '" + path + "' 1");
  EXPECT_EQ(page.status, 0);
  EXPECT_EQ(page.out,
            "Heading\n\nThe first paragraph has an example of a broken word.\n\n"
            "A second paragraph follows\nafter a wide space.\n");
  const pdftest::ProbeResult all = pdftest::RunProbe("text '" + path + "' all");
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.out.substr(all.out.find('\f')), "\f\nSet by a parameter set\n\f\n");
  EXPECT_EQ(pdftest::RunProbe("text '" + path + "' all 1").out.find("parameter"), std::string::npos);
  EXPECT_NE(pdftest::RunProbe("text '" + path + "' 3").status, 0);
  std::remove(path.c_str());
}

// A free-text annotation's appearance showing `text`, in the font of
// object 9.
std::string Appearance(const std::string& text) {
  const std::string content = "BT /F1 12 Tf 2 6 Td (" + text + ") Tj ET";
  return "<< /Type /XObject /Subtype /Form /BBox [0 0 300 20] /Resources << /Font << /F1 9 0 R >> >> /Length " +
         std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// A page with a layer that is on and layers that are off: text in a
// `BDC /OC` sequence of each, an off sequence nested in one that is on, a
// form whose "OC" names the off group, a membership dictionary that
// hides, and an annotation in each layer. Only the words that show are
// extracted, in the order pdftotext reads them.
TEST(ProbeTextTest, TextInLayersThatAreOffIsNotExtracted) {
  const std::string content =
      "/OC /On BDC BT /F1 12 Tf 72 700 Td (Visible layer words) Tj ET EMC "
      "/OC /Off BDC BT /F1 12 Tf 72 680 Td (Secret hidden words) Tj ET EMC "
      "/OC /On BDC /OC /Off BDC BT /F1 12 Tf 72 660 Td (Nested hidden words) Tj ET EMC "
      "BT /F1 12 Tf 72 640 Td (Still shown) Tj ET EMC "
      "/OC /AllOn BDC BT /F1 12 Tf 72 620 Td (Membership hidden words) Tj ET EMC "
      "/F Do BT /F1 12 Tf 72 600 Td (Closing line) Tj ET";
  const std::string form = "BT /F1 12 Tf 72 580 Td (Form hidden words) Tj ET";
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] >> >> >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [10 0 R 11 0 R] /Resources << /Font << /F1 9 0 R >> "
                 "/XObject << /F 7 0 R >> /Properties << /On 5 0 R /Off 6 0 R "
                 "/AllOn << /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >> >> >> >>")
      .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream")
      .Object(5, "<< /Type /OCG /Name (On) >>")
      .Object(6, "<< /Type /OCG /Name (Off) >>")
      .Object(7, "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /OC 6 0 R "
                 "/Resources << /Font << /F1 9 0 R >> >> /Length " + std::to_string(form.size()) +
                     " >>\nstream\n" + form + "\nendstream")
      .Object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
      .Object(10, "<< /Type /Annot /Subtype /FreeText /OC 6 0 R /Rect [72 500 372 520] /AP << /N 12 0 R >> >>")
      .Object(11, "<< /Type /Annot /Subtype /FreeText /OC 5 0 R /Rect [72 470 372 490] /AP << /N 13 0 R >> >>")
      .Object(12, Appearance("Annotation hidden words"))
      .Object(13, Appearance("Annotation in view"))
      .ClassicTable("/Root 1 0 R");
  const std::string path = texttest::WriteTempPdf("probe_layers", writer.Text());
  const pdftest::ProbeResult ours = pdftest::RunProbe("text '" + path + "' 1");
  const pdftest::ProbeResult theirs = pdftest::RunCommand("pdftotext -f 1 -l 1 '" + path + "' -");
  // Search reads the same characters: the hidden words are not found.
  const pdftest::ProbeResult secret = pdftest::RunProbe("find '" + path + "' Secret");
  const pdftest::ProbeResult closing = pdftest::RunProbe("find '" + path + "' Closing");
  std::remove(path.c_str());
  EXPECT_NE(secret.out.find("matches: 0"), std::string::npos) << secret.out;
  EXPECT_NE(closing.out.find("match 1 "), std::string::npos) << closing.out;
  ASSERT_EQ(ours.status, 0);
  ASSERT_EQ(theirs.status, 0);
  EXPECT_EQ(texttest::JoinedWords(ours.out), texttest::JoinedWords(theirs.out));
  EXPECT_EQ(ours.out.find("hidden"), std::string::npos) << ours.out;
  EXPECT_NE(ours.out.find("Closing"), std::string::npos) << ours.out;
  EXPECT_NE(ours.out.find("Annotation in view"), std::string::npos) << ours.out;
}

// The page model keeps its blocks in the order the page starts them: with
// --content-order the probe prints them so, the heading the page shows
// last coming last, as pdftotext reads the content in its raw order.
TEST(ProbeTextTest, BlocksInContentOrderComeAsThePageShowsThem) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftotext is missing";
    GTEST_SKIP() << "no pdftotext";
  }
  const std::string path = WriteTextFixture();
  const std::string raw = pdftest::RunCommand("pdftotext -raw -f 1 -l 1 '" + path + "' - 2>/dev/null").out;
  const pdftest::ProbeResult ours = pdftest::RunProbe("text '" + path + "' 1 --content-order");
  EXPECT_EQ(ours.status, 0);
  EXPECT_EQ(testsupport::WordsJoinedAtHyphens(ours.out), testsupport::WordsJoinedAtHyphens(raw)) << ours.out;
  std::remove(path.c_str());
}

// Soft hyphens inside words (code 0xAD named uni00AD: WinAnsi itself
// names it "hyphen") are no characters of the text: the words read whole in the page's text and in a search, as
// pdftotext's words do once the U+00AD it keeps is taken out.
TEST(ProbeTextTest, SoftHyphensInsideWordsAreLeftOut) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftotext is missing";
    GTEST_SKIP() << "no pdftotext";
  }
  const std::string content = "BT /F1 12 Tf 72 700 Td (Hyphen\xAD" "ation inside a sen\xAD" "tence) Tj ET";
  const std::string path = texttest::WriteTempPdf(
      "soft_hyphens",
      texttest::OneFontPage(content,
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                            "/WinAnsiEncoding /Differences [173 /uni00AD] >> >>"));
  std::string reference = pdftest::RunCommand("pdftotext '" + path + "' - 2>/dev/null").out;
  ASSERT_NE(reference.find("\xC2\xAD"), std::string::npos) << "pdftotext read no soft hyphen: " << reference;
  for (size_t at; (at = reference.find("\xC2\xAD")) != std::string::npos;) reference.erase(at, 2);
  EXPECT_EQ(texttest::JoinedWords(pdftest::RunProbe("text '" + path + "' 1").out), texttest::JoinedWords(reference));
  for (const char* word : {"Hyphenation", "sentence"}) {
    const pdftest::ProbeResult found = pdftest::RunProbe("find '" + path + "' " + word);
    EXPECT_NE(found.out.find("match 1 "), std::string::npos) << word << ": " << found.out;
  }
  std::remove(path.c_str());
}

// A drop cap: a large initial with three lines of small text beside it.
// The initial begins the first word of the paragraph, and the paragraph
// is one block, as mutool's XHTML reads the small text as one paragraph
// (it sets the initial apart, so the expected text is its paragraph with
// the initial put before its first word).
TEST(ProbeTextTest, ALargeInitialBeginsTheParagraphBesideIt) {
  if (std::system("command -v mutool >/dev/null 2>&1") != 0) {
    if (pdftest::UnderContinuousIntegration()) FAIL() << "mutool is missing";
    GTEST_SKIP() << "no mutool";
  }
  const std::string content =
      "BT /F1 40 Tf 72 672 Td (T) Tj ET BT /F1 10 Tf 100 700 Td (he quick brown fox jumps over the lazy dog and) Tj "
      "0 -12 Td (then runs away into the forest again where) Tj 0 -12 Td "
      "(nobody can find it any more because the trees) Tj ET";
  const std::string path = texttest::WriteTempPdf(
      "large_initial",
      texttest::OneFontPage(content,
                            "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"));
  const std::string xhtml = pdftest::RunCommand("mutool draw -q -F xhtml -o - '" + path + "' 2>/dev/null").out;
  const size_t open = xhtml.find("<p>he ");
  ASSERT_NE(open, std::string::npos) << "mutool read the paragraph otherwise: " << xhtml;
  const std::string paragraph = xhtml.substr(open + 3, xhtml.find("</p>", open) - open - 3);
  // One block: no empty line between the probe's lines.
  const std::string ours = pdftest::RunProbe("text '" + path + "' 1").out;
  EXPECT_EQ(ours.find("\n\n"), std::string::npos) << ours;
  EXPECT_EQ(texttest::JoinedWords(ours), "T" + texttest::JoinedWords(paragraph)) << ours;
  const pdftest::ProbeResult found = pdftest::RunProbe("find '" + path + "' 'The quick'");
  EXPECT_NE(found.out.find("match 1 "), std::string::npos) << found.out;
  std::remove(path.c_str());
}

}  // namespace
