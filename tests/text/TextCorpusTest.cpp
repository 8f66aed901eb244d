// The text of the corpus's first pages against pdftotext's: both split
// into words at white space and compared as sequences (2 × the longest
// common subsequence over the two lengths). Pages where pdftotext finds
// text are compared; a page scoring under kGoodSimilarity must be a known
// difference, listed below with its reason. The comparison runs in the
// normal build only; the sweep that plays the same pages for crashes and
// hangs runs in both. One probe process serves a whole group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pdf/CorpusFiles.h"
#include "tests/pdf/ProbeRunner.h"
#include "tests/support/FormFeedPages.h"
#include "tests/support/WordSequences.h"

namespace {

// Pages of each file compared.
constexpr int kPages = 5;
// A page with fewer words in pdftotext's text is no text page.
constexpr size_t kMinWords = 10;
// A page passes at this score or above. By the header's formula, 100 words on each side with a
// longest common subsequence of 96 score 2 × 96 / 200 = 0.96 and pass; one of 94 scores 0.94 and
// fails unless the page is listed below. On short pages a single moved word can cost a tenth, as
// some listed reasons note.
constexpr double kGoodSimilarity = 0.95;

// The words of `text`, split at white space. The directional embedding
// and override marks (U+202A-U+202E, UTF-8 E2 80 AA-AE) that pdftotext
// wraps right-to-left lines and the numbers in them with are invisible
// format characters, no text: they are dropped.
std::vector<std::string> Words(const std::string& text) {
  std::string plain;
  // Dropping marks only shrinks the text, so the input's size is enough and `plain` never
  // reallocates.
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound check keeps all three bytes inside the string; a mark ending exactly at the end
    // still matches, since then i + 2 is size - 1. Other E2 80 sequences, such as an en dash (E2
    // 80 93), fall outside AA-AE and are copied unchanged.
    if (i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x80' &&
        static_cast<unsigned char>(text[i + 2]) >= 0xAA && static_cast<unsigned char>(text[i + 2]) <= 0xAE) {
      // Together with the loop's ++i this steps over the whole three-byte mark; for a mark at i =
      // 4, the next byte read is at 7.
      i += 2;
      continue;
    }
    // Everything else, including other multibyte UTF-8 sequences, is copied one byte at a time, so
    // they stay intact.
    plain += text[i];
  }
  std::vector<std::string> words;
  // The stream's >> splits at the C locale's white space (space, tab, newline, vertical tab, form
  // feed, carriage return). Non-ASCII spaces such as U+00A0 therefore stay inside a word, in both
  // tools' text alike.
  std::istringstream in(plain);
  std::string word;
  while (in >> word) words.push_back(word);
  // Empty text, or text of white space and marks only, gives no words; such a page is then skipped
  // as under kMinWords, or on our side scores against nothing.
  return words;
}

// Pages split at the form feeds both tools end pages with.
std::vector<std::string> Pages(const std::string& text) { return testsupport::FormFeedPages(text); }

// Whether the document is one the library cannot open (an unsupported
// feature). Text in fonts that cannot be drawn is extracted all the same,
// through their widths and Unicode maps, so such pages are compared too.
bool BeyondTheLibraryYet(const std::string& path, size_t page) {
  // `page` is 1-based here, since the caller passes page + 1. The probe's listing of the page's
  // fonts is captured from its output.
  const std::string fonts =
      pdftest::RunProbe("fonts '" + path + "' " + std::to_string(page), true).out;
  // A font line marked " (runtime " counts the page as beyond the library. Empty output, as from a
  // probe that failed, gives false, so the low score is still reported.
  return fonts.find(" (runtime ") != std::string::npos;
}

// Pages known to differ, "folder/file.pdf:page" with the reason.
const std::map<std::string, std::string>& KnownTextDifferences() {
  // Names missing from the glyph list give no character unless the font
  // shows what they stand for. Here the numbers are glyph indices (of the
  // original font for g18 at code 2, of the subset's order for G1, G2 at
  // codes 1, 3), and the programs are bare CFF with no Unicode map: the
  // file does not tell the characters. pdftotext reads the numbers as
  // characters (g481 as U+01E1, G43 as '+'), which are not the text either.
  static const char* const kNames =
      "the font's glyph names (g18, G43, ...) number glyphs, not characters, and neither a ToUnicode map nor the "
      "CFF program tells their text";
  // The shared reasons below are plain strings so several keys can name the same one; each map
  // entry copies its text into its own std::string.
  static const char* const kOcr =
      "an OCR text layer of a form, each word scaled by a text matrix of its own (a block of its own): the words "
      "read row by row as pdftotext's lines do, but pdftotext puts the form's line codes (010, 020, ...) and the "
      "header's fields into other blocks, read in another order";
  static const char* const kRawCodes =
      "a composite font with Identity encoding and no ToUnicode map: pdftotext prints the character codes as text, "
      "we give no text for codes without Unicode";
  static const char* const kFormulas =
      "formulas built from positioned pieces (raised exponents, stacked fractions, accents): pdftotext splits and "
      "orders them by its own layout analysis";
  static const char* const kOblique =
      "text set at an angle or along a curve: pdftotext's layout analysis cuts its strings into pieces, we "
      "read each string whole";
  static const char* const kCropped =
      "printer's marks (file name, line numbers, pass) outside the crop box: we extract what the page shows, "
      "pdftotext the whole media box";
  // Built once on the first call and kept for the run. Keys use 1-based pages, matching the key
  // built in the test. The map is consulted only for pages under kGoodSimilarity, so an entry for
  // a page that now passes is simply never read.
  static const std::map<std::string, std::string> known = {
      {"pdf/SimFang-variant.pdf:1",
       "Chinese shown through a WinAnsi font, two codes a character: the comma's string steps back over the one "
       "before it by most of a code's width, which reads as text going back (a new block); the Type 3 glyph "
       "that ends the line (code A, drawn as \"!\") pdftotext reads as a line of its own before it"},
      {"pdf/Type3WordSpacing.pdf:1",
       "six lines, each set one line above the one before (T* after a negative leading) and each a block of its "
       "own: pdftotext merges the letters of neighbouring lines into columns by position, we read the lines from "
       "the top"},
      {"pdf/issue19971.pdf:2",
       "comment labels beside the list that pdftotext reads between its lines"},
      {"jbig2/issue12963.pdf:1",
       "an OCR text layer as on the next pages, and form fields' values (from their widgets' appearances) that we "
       "read where they stand, at the top, and pdftotext among the OCR layer's words"},
      {"jbig2/issue12963.pdf:2", kOcr},
      {"jbig2/issue12963.pdf:3",
       "an OCR text layer as on page 2, and rows of underscores tracked out by character spacing, which we read as "
       "one word each and pdftotext splits into single underscores"},
      {"jbig2/issue12963.pdf:5", kOcr},
      {"pdf/bug1146106.pdf:1", kRawCodes},
      {"pdf/bug1529502.pdf:1", kFormulas},
      {"pdf/bug1669099.pdf:1",
       "the footer's three-column address grid, which pdftotext orders otherwise; and pdftotext keeps the ligatures "
       "U+FB01 and U+FB00 that we fold into their letters"},
      {"pdf/bug1873345.pdf:1",
       "a side note: pdftotext interleaves its lines with those of the paragraph beside it, we read it as a block of "
       "its own, and we join the paragraph's hyphenated imple- mentation"},
      {"pdf/bug1937438_from_word.pdf:1", kFormulas},
      {"pdf/bug1997343.pdf:1",
       "soft hyphens at line ends: pdftotext keeps U+00AD in the word, we fold it away; and formulas that pdftotext "
       "splits and orders by its own layout analysis"},
      {"pdf/bug2009627.pdf:1", kFormulas},
      {"pdf/bug2025674.pdf:1", kFormulas},
      {"pdf/bug900822.pdf:1",
       "a line drawn one letter a show in a monospaced font, the letters abutting: pdftotext parts its words by its "
       "own spacing statistics (\"T es t\"), we read the letters as they stand"},
      {"pdf/canvas.pdf:1",
       "a cheat sheet in two columns of small tables (name, type, default) set on one baseline grid: where a "
       "blank crosses both columns we read their rows across, as a form's, and each method's return type with its "
       "name (\"void save( )\"); pdftotext reads some rows across and some columns down, by its own analysis, and "
       "a table's return types before its names"},
      {"pdf/canvas.pdf:2",
       "a cheat sheet in two columns of small tables set on one baseline grid: the two top sections' heads and "
       "attribute rows stand on shared rows and we read them across; pdftotext reads the first rows across and "
       "then each column's tables in its own order"},
      {"pdf/complex_ttf_font.pdf:1", kRawCodes},
      {"pdf/issue11656.pdf:1",
       "a Hebrew line drawn in pieces from right to left, which we read as one line with its section number "
       "\"15(ב)(4)\" before \"לחוק\": pdftotext orders the number's pieces and brackets otherwise "
       "(\"(15ב)(\" and \")4לחוק\"), and moves the comma of the line \"החוטים, אני\" onto the word after it"},
      {"pdf/issue13211.pdf:1",
       "Thai text and formulas built from positioned pieces (vector arrows over letters, exponents): pdftotext "
       "merges and splits them by position, we keep each string's characters together"},
      {"pdf/issue14497.pdf:1", kOblique},
      {"pdf/issue17492.pdf:1",
       "a form field whose appearance selects /Helvetica with an empty Resources dictionary: we read and draw "
       "its words (\"Several Other Jobs\") in the standard face, as mutool draws them; pdftotext drops them "
       "(\"Unknown font tag\") and reads the checkbox marks of the row above in another order"},
      {"pdf/issue14847.pdf:5",
       "a running head \"C – H\" set with space glyphs: pdftotext joins it into one word, we keep the spaces"},
      {"pdf/issue15096.pdf:1",
       "form fields' values (from their widgets' appearances): we read each beside its label, where it stands; "
       "pdftotext reads them after the page's text"},
      {"pdf/issue16500.pdf:1",
       "a list box beside the lines \"++\" to \"|||\": we read its options where it stands, among those lines; "
       "pdftotext reads them after the page's text"},
      {"pdf/issue19182.pdf:1",
       "a form's title row \"( ) Company Secretary (Natural Person)\" with the field's labels below it: we read "
       "the title whole, then the labels and the value; pdftotext puts the Chinese label inside the title's "
       "parentheses"},
      {"pdf/issue19802.pdf:1",
       "the ToUnicode stream is compressed but has no Filter: pdftotext decodes the codes as garbage, we read the "
       "font's own cmap"},
      {"pdf/issue2948.pdf:1", kOblique},
      {"pdf/issue5874.pdf:1",
       "Urdu in scattered fragments (a letter or a word a string, set about the page): we read them as blocks, "
       "column by column, pdftotext row by row from the right, joining fragments of a row into one line"},
      {"pdf/issue6127.pdf:3",
       "a list beside a braced side note, whose first item carries a small italic aside over three lines: with no "
       "clear gap to part them we read the aside's last lines and the second and third items after the rest of "
       "the list, and pdftotext interleaves the items with the side note's lines"},
      {"pdf/issue6387.pdf:1",
       "rows of tracking samples, each with its label to the left and a caption above: we read each label with "
       "its sample; pdftotext reads the first two samples before the first labels"},
      {"pdf/issue840.pdf:1",
       "a festival timetable of twelve stage columns: we read each stage's bands top to bottom, pdftotext reads "
       "bands of neighbouring stages across; the title, day names and stage heads touch with no gap between: we "
       "read the row of day names and the row of stage heads before the columns, pdftotext each with its column"},
      {"pdf/issue840.pdf:2",
       "a timetable of bands and their times in four stage columns a day: we read each band with its time, "
       "pdftotext a stage's column of bands, then the column of their times"},
      {"pdf/issue9949.pdf:1",
       "a rotated line that pdftotext cuts into pieces, whose small raised continuation starts right at its last "
       "letter, which we join to it (\"ipsumdolor\")"},
      {"pdf/javauninstall-7r.pdf:1",
       "Japanese lines with gaps where product names are left out: we read each line's pieces in order, "
       "pdftotext reads the next line's opening bracket before the rest of the first line"},
      {"pdf/pdfjs_wikipedia.pdf:1",
       "an article beside an info box: we read the article's column, then the box; pdftotext breaks the paragraph "
       "\"Many web applications ...\" at its links and reads the box's first rows into its middle"},
      {"pdf/prefilled_f1040.pdf:1",
       "a tax form: we read each numbered line (filing status 1 to 5, income lines) whole, with its dot leaders "
       "and line number; pdftotext splits the lines and reads the leaders, numbers and labels of neighbouring "
       "lines in blocks of their own"},
      {"pdf/prefilled_f1040.pdf:2",
       "a tax form's second page: we read each numbered line whole, with its dot leaders and line number; "
       "pdftotext reads the leaders, numbers and labels in blocks of their own"},
      {"pdf/rotated.pdf:1", kOblique},
      {"ccitt/freeculture.pdf:3", kCropped},
      {"ccitt/freeculture.pdf:4", kCropped},
      {"ccitt/freeculture.pdf:5", kCropped},
      {"pdf/160F-2019.pdf:1",
       "a form in two halves (numbered lines 1 to 28 on the left, sections H to K on the right) whose rows share "
       "blanks: both we and pdftotext read pieces of the two halves in turn, in different orders"},
      {"pdf/TAMReview.pdf:2", kNames},
      {"pdf/TAMReview.pdf:3", kNames},
      {"pdf/TAMReview.pdf:4", kNames},
      {"pdf/TAMReview.pdf:5", kNames},
      {"pdf/annotation-text-widget.pdf:1",
       "a comb field, its letters a to z each drawn in a cell of its own: we read them as one line where the field "
       "stands, pdftotext reads the first letter there and the others as blocks after the page's text"},
      {"pdf/blendmode.pdf:1",
       "the footer \"Powered by TCPDF\" at the bottom of the page: we read it last, pdftotext right after the "
       "title"},
      {"pdf/bug946506.pdf:1", kOblique},
      {"pdf/chrome-text-selection-markedContent.pdf:1",
       "two columns of paragraphs beside a side panel of tables: we read the left column, then the right, so the "
       "sentence that runs over the column break reads whole (\"small upward\" \"pressures\"); pdftotext reads "
       "the right column's first paragraph after the lead and the panel's tables by its own analysis"},
      {"pdf/font_ascent_descent.pdf:1", kNames},
      {"pdf/knockout_groups_test.pdf:3",
       "four panels, each a caption, a picture and two labels to the left of the picture on its rows: the picture "
       "parts the caption from the labels, and we read each panel's labels down its column, where pdftotext reads "
       "the labels of the two panels side by side row by row"},
      {"pdf/issue11045.pdf:1",
       "subscripts: a tenth of an em inside X_NP that pdftotext reads as a space and we do not, and the slanted "
       "P's room before the closing parenthesis, which we read as a space and pdftotext does not"},
      {"pdf/issue12295.pdf:1",
       "a heart-rate report: we read the chart's time axis as one row and its scale as one column, and the "
       "header's values beside their labels; pdftotext splits the axis, reads the scale around the chart's title "
       "and the header's values after all the labels"},
      {"pdf/issue13226.pdf:1",
       "soft hyphens: space glyphs whose marked content's ActualText is U+00AD; pdftotext puts U+00AD inside "
       "the word, we fold it away and give the word whole"},
      {"pdf/issue16316.pdf:1", "the crop box shows a small part of the page: we extract what the page shows, pdftotext the whole media box"},
      {"pdf/issue18117.pdf:1",
       "a UTF-8 ToUnicode map whose four-byte entries pdftotext refuses (\"Invalid entry in bfchar\"): it "
       "leaves out the ideographs beyond the BMP that we read"},
      {"pdf/issue18823.pdf:1",
       "three one-digit labels scattered over the page (7 at the top right, 1 lower at the left, 5 below): "
       "pdftotext reads them top to bottom, we take the left one first"},
      {"pdf/issue20232.pdf:1",
       "a drawing's title block (a grid of small cells) with labels in the left margin: we and pdftotext read the "
       "grid's cells column by column, in different orders"},
      {"pdf/issue20324.pdf:1",
       "a table of heads over bodies beside a list: we read the table row by row (the heads, then the bodies), "
       "pdftotext reads the first column with the list and the other columns after it"},
      {"pdf/issue20489.pdf:1",
       "a schematic's sheet: zone letters down both margins, numbers along the top, pin labels and a title block "
       "grid; we read the margins' letters as columns, pdftotext reads each zone letter with its twin across the "
       "sheet"},
      {"pdf/issue7454.pdf:1",
       "a table whose first cells span several rows, with raised asterisks after words: we read it column by "
       "column, the first column's cells first, and give the asterisks as words of their own; pdftotext reads "
       "the first row's second cell with the header and joins the asterisks to their words"},
      {"pdf/knockout_groups_test.pdf:2",
       "four panels, each captioned by three lines on the same rows as the panel beside it: we read each row of "
       "captions across both panels (a blank parts the rows), pdftotext reads the first row across and each "
       "panel's other two lines down"},
      {"pdf/resetform.pdf:1",
       "a short page of form fields: we read the field \"A\" on the left before the column \"D E F\" beside it, "
       "pdftotext after it; on a page of ten words that one move costs a tenth"},
      {"pdf/checkbox-bad-appearance.pdf:1",
       "a check box whose appearance stream has no BBox: it is not drawn, so we read nothing of it; pdftotext "
       "reads its check mark"},
      {"pdf/issue1350.pdf:1",
       "a voucher's two columns of notes with a note for the merchant under the left one: we read the note after "
       "the left column, pdftotext reads it into the middle of the right column's list"},
      {"pdf/issue12823.pdf:1",
       "a short page of headings with an emoji before each: we read the flag emoji before its heading, where it "
       "stands, pdftotext after it; on a page of a few dozen words that one move costs a tenth"},
      // Non-embedded composite fonts without ToUnicode, between words in
      // embedded ones: pdftotext prints their codes inside the words.
      {"pdf/issue6127.pdf:1", kRawCodes},
      {"pdf/issue6127.pdf:2", kRawCodes},
      {"pdf/ThuluthFeatures.pdf:1", kRawCodes},
  };
  // A reference to the static map, so repeated lookups in the page loop do not rebuild it.
  return known;
}

// The parameter is a corpus group index; one probe process extracts every file of the group.
class TextCorpusTest : public ::testing::TestWithParam<int> {};

TEST_P(TextCorpusTest, PagesReadAsPdftotextReadsThem) {
  // The shell's `command -v` exits nonzero when pdftotext is not on the PATH.
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    // Under continuous integration a missing reference tool is a failure, so the comparison cannot
    // silently stop running there; locally the test is skipped.
    if (pdftest::UnderContinuousIntegration()) FAIL() << "pdftotext is missing";
    GTEST_SKIP() << "no pdftotext";
  }
  // Each group runs as one test instance, so a failure names the group and the printed keys name
  // the page.
  const std::vector<std::string> files = pdftest::CorpusGroup(GetParam());
  std::string list;
  // Each path is wrapped in single quotes so the shell passes paths with spaces as one argument.
  for (const std::string& file : files) list += " '" + pdftest::CorpusDir() + "/" + file + "'";
  // The timeout grows with the group: 30 seconds a file, so a group of 4 files gets 120. The
  // probe's stderr is discarded; if it is killed partway, the output ends early and the count
  // check below reports it.
  const std::string ours = pdftest::RunCommand("timeout " + std::to_string(30 * files.size()) + " '" +
                                               std::string(FOLVANE_BINARY_DIR) + "/tools/probe' each text all " +
                                               std::to_string(kPages) + " --" + list + " 2>/dev/null")
                               .out;
  // The probe's output of each file ends with its "each:" line.
  std::vector<std::string> perFile;
  // `start` walks the probe's output; each file's text is the span from `start` up to its "each: "
  // line, and the next file begins after that line.
  size_t start = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // Searching from `start` takes the markers in order, so the Nth chunk belongs to the Nth file
    // given on the command line.
    const size_t mark = ours.find("each: ", start);
    // Fewer markers than files leaves perFile short, which the assertion below turns into one
    // failure for the group.
    if (mark == std::string::npos) break;
    // The chunk stops before "each: ", so the marker line never counts as words of the file's last
    // page.
    perFile.push_back(ours.substr(start, mark - start));
    const size_t lineEnd = ours.find('\n', mark);
    // A last marker with no newline after it moves `start` to the end; any later find then returns
    // npos and the loop stops.
    start = lineEnd == std::string::npos ? ours.size() : lineEnd + 1;
  }
  // ASSERT stops the test here: without one chunk a file, chunks and files would be paired
  // wrongly.
  ASSERT_EQ(perFile.size(), files.size()) << "the probe did not finish the group";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string path = pdftest::CorpusDir() + "/" + files[i];
    // pdftotext reads the same first kPages pages and writes to stdout ("-"); -q keeps its
    // warnings out, and each file gets its own 60-second limit.
    const std::string reference =
        pdftest::RunCommand("timeout 60 pdftotext -q -l " + std::to_string(kPages) + " '" + path + "' - 2>/dev/null")
            .out;
    // Both texts split at form feeds, so page N of each side lines up by index.
    const std::vector<std::string> theirs = Pages(reference);
    const std::vector<std::string> mine = Pages(perFile[i]);
    // The loop runs over pdftotext's pages: a page we emit beyond its count is never scored, and
    // one we miss is scored against no words.
    for (size_t page = 0; page < theirs.size(); ++page) {
      const std::vector<std::string> expected = Words(theirs[page]);
      // Pages with fewer than kMinWords words in the reference are not text pages and are not
      // compared; an image-only page scores nothing either way.
      if (expected.size() < kMinWords) continue;
      // A page missing from our output counts as empty, which by the header's formula scores 2 × 0
      // / (0 + n) = 0 and must then be listed or beyond the library.
      const std::vector<std::string> got = page < mine.size() ? Words(mine[page]) : std::vector<std::string>{};
      const double similarity = testsupport::WordSimilarity(got, expected);
      // The key is "folder/file.pdf:page" with a 1-based page, the form the known-differences
      // table uses.
      const std::string key = files[i] + ":" + std::to_string(page + 1);
      // A score line is printed for every compared page, passing or not, with both word counts, so
      // a run's log shows how close each page stands to the threshold.
      std::printf("text-similarity %s %.4f %zu %zu\n", key.c_str(), similarity, got.size(), expected.size());
      // Passing pages never reach the table or the probe, so the extra probe run below happens
      // only for low, unlisted pages.
      if (similarity >= kGoodSimilarity) continue;
      if (KnownTextDifferences().count(key) != 0) continue;
      // EXPECT rather than ASSERT keeps the loop going, so one run reports every failing page of
      // the group together with its score.
      EXPECT_TRUE(BeyondTheLibraryYet(path, page + 1)) << key << " scores " << similarity;
    }
  }
}

// The comparison runs over the reference corpus groups; each group becomes one instance named by
// CorpusGroupName.
INSTANTIATE_TEST_SUITE_P(Corpus, TextCorpusTest, ::testing::ValuesIn(pdftest::ReferenceCorpusGroups()),
                         pdftest::CorpusGroupName);
// In a build where the group list is empty, gtest would report the suite as uninstantiated; this
// marks that as allowed.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TextCorpusTest);

// Each instance plays one group's first pages and checks only that extraction finishes, not what
// text it gives.
class TextCorpusSweep : public ::testing::TestWithParam<int> {};

// Every group's first pages extract without a crash, a sanitizer report
// or a hang.
TEST_P(TextCorpusSweep, PagesExtractWithoutCrashOrHang) {
  std::vector<std::string> paths;
  // The probe is given full paths under the corpus directory, in the group's order, so statuses[i]
  // matches paths[i].
  for (const std::string& file : pdftest::CorpusGroup(GetParam())) paths.push_back(pdftest::CorpusDir() + "/" + file);
  // The probe runs the same "text all" command over the first kPages pages that the comparison
  // uses.
  const pdftest::SweepResult result =
      pdftest::SweepWithProbe("text all " + std::to_string(kPages), paths, 60);
  // A process status of 0 or 1 passes; anything higher is reported as a crash, hang or sanitizer
  // error for the whole group.
  EXPECT_LE(result.processStatus, 1) << "the probe crashed, hung or reported a sanitizer error";
  // Each file's own status must be non-negative; a negative one fails only that file, named by its
  // path.
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_GE(result.statuses[i], 0) << paths[i];
}

// The sanitizer build extracts the first pages in the combined sweep.
INSTANTIATE_TEST_SUITE_P(Corpus, TextCorpusSweep, ::testing::ValuesIn(pdftest::NormalBuildCorpusGroups()),
                         pdftest::CorpusGroupName);
// As for the comparison, a build whose group list is empty leaves this suite uninstantiated
// without a gtest error.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TextCorpusSweep);

}  // namespace
