// The probe's document commands, run as a program: what they print, and
// the error line and exit status on failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/pdf/PdfTestSupport.h"
#include "tests/pdf/ProbeRunner.h"

namespace {

using Result = pdftest::ProbeResult;

// Tests that compare an error line pass true for mergeErrors and then read that line from out,
// because the probe writes its error lines to the error stream.
Result Probe(const std::string& arguments, bool mergeErrors = false) {
  return pdftest::RunProbe(arguments, mergeErrors);
}

// Each test below that runs on the shared document puts this path in place of the FILE
// placeholder.
const std::string kFixture = pdftest::FixturePath("xref_chain.pdf");

// Each check uses find, so it only needs the line to appear somewhere; extra lines and their order
// do not matter, and the trailer check matches only its opening.
TEST(ProbeTest, Info) {
  const Result result = Probe("info " + kFixture);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("version: 1.5\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("encrypted: no\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("objects: 22\n"), std::string::npos) << result.out;
  // The printed trailer is expected to start as a cross-reference stream dictionary, so info has
  // to read that form of table.
  EXPECT_NE(result.out.find("trailer: << /Type /XRef"), std::string::npos) << result.out;
}

// Output is compared exactly. An object prints with a trailing newline, and a stream dictionary is
// followed by "stream". Decoded stream bytes print as they are with nothing added, and --raw
// prints hex ending in '>'. Generation 1 of object 12 and object 3 both print null.
TEST(ProbeTest, ObjectsAndStreams) {
  const struct {
    const char* arguments;
    const char* expected;
  } cases[] = {
      {"object FILE 13", "<< /InStream 1 /S (compressed) >>\n"},
      {"object FILE 12 1", "null\n"},
      {"object FILE 3", "null\n"},
      {"object FILE 7", "<< /Length 9 /Filter [/FlateDecode] >>\nstream\n"},
      {"stream FILE 6", "BT /F1 12 Tf (Hi) Tj ET"},
      {"stream FILE 6 0 --raw", "4254202f4631203132205466202848692920546a204554>"},
      {"stream FILE 7", "Q"},
  };
  for (const auto& c : cases) {
    std::string arguments = c.arguments;
    // Every case holds FILE. If one did not, find would return npos and replace would throw
    // std::out_of_range.
    arguments.replace(arguments.find("FILE"), 4, kFixture);
    const Result result = Probe(arguments);
    EXPECT_EQ(result.status, 0) << c.arguments;
    EXPECT_EQ(result.out, c.expected) << c.arguments;
  }
}

// A runtime failure exits with status 1 and prints its meaning and code: a missing file gives
// runtime 1, and a non-PDF file or a non-stream object passed to stream gives runtime 2. An
// argument that cannot be read as a number exits with 2, and only its status is checked.
TEST(ProbeTest, ErrorsGoToStderrWithTheirMeaningDomainAndCode) {
  const struct {
    const char* arguments;
    const char* expected;
    int status;
  } cases[] = {
      {"info /nonexistent/file.pdf", "probe: value out of range or read failure (runtime 1)\n", 1},
      {"info SOURCE/tests/pdf/CMakeLists.txt", "probe: malformed file (runtime 2)\n", 1},
      {"stream FILE 13", "probe: malformed file (runtime 2)\n", 1},
      {"object FILE x", nullptr, 2},
  };
  for (const auto& c : cases) {
    std::string arguments = c.arguments;
    // Unlike the loop above, FILE is optional here, so the replacement is guarded.
    if (const size_t at = arguments.find("FILE"); at != std::string::npos) {
      arguments.replace(at, 4, kFixture);
    }
    // SOURCE becomes FOLVANE_SOURCE_DIR so that a real file from the tree, which is not a PDF,
    // gets read.
    if (const size_t at = arguments.find("SOURCE"); at != std::string::npos) {
      arguments.replace(at, 6, FOLVANE_SOURCE_DIR);
    }
    const Result result = Probe(arguments, true);
    EXPECT_EQ(result.status, c.status) << c.arguments;
    // A null expectation skips the text check and leaves only the status check.
    if (c.expected != nullptr) {
      EXPECT_EQ(result.out, c.expected) << c.arguments;
    }
  }
}

TEST(ProbeTest, EncryptedDocuments) {
  std::string dir;
  pdftest::EncryptedCases(&dir);
  // The leading space lets each case be written as "info" + file with no separator.
  const std::string file = " " + dir + "/r3_40_user.pdf";
  const struct {
    std::string arguments;
    std::string expected;
    int status;
  } cases[] = {
      {"info" + file + " --password own",
       "security: Standard R3, 40-bit key, permissions 0xFFFFFFFC\nauthorised: owner\n", 0},
      {"info" + file + " --password usr",
       "security: Standard R3, 40-bit key, permissions 0xFFFFF0C0\nauthorised: user\n", 0},
      {"info" + file, "authorised: no\n", 0},
      {"object" + file + " 5 --password usr", "<< /Title (Secret title 42) >>\n", 0},
      {"stream" + file + " 6 --password own", "BT /F1 12 Tf 72 720 Td (Hidden text) Tj ET\n", 0},
      {"object" + file + " 5", "probe: wrong password\n", 3},
      {"info " + dir + "/aes_empty.pdf", "probe: encryption not supported (runtime 5)\n", 1},
  };
  for (const auto& c : cases) {
    const Result result = Probe(c.arguments, true);
    EXPECT_EQ(result.status, c.status) << c.arguments;
    // The expected text is matched as a substring, because info prints further lines around the
    // security ones.
    EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.arguments << "\n" << result.out;
  }
}

// Every page on its line, a page that fails reported on its own, and a
// damaged value read in place said once on its page's line.
TEST(ProbeTest, Pages) {
  pdftest::PdfWriter writer;
  // Object 2 passes /Rotate -90 down to page 1, which shows as 270. Page 2's Rotate 45 is read as
  // 0, with a note. Page 3 sets its own box and Rotate 0. Page 4 has a three-number MediaBox and
  // fails alone. Page 5's parents 8 and 9 point at each other. With no box given, 612 by 792 is
  // used, and the crop box copies the media box.
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Count 5 /Rotate -90 /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /CropBox [10 10 300 400] >>")
      .Object(4, "<< /Type /Page /Parent 2 0 R /Rotate 45 >>")
      .Object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100.5 50] /Rotate 0 >>")
      .Object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612] >>")
      .Object(7, "<< /Type /Page /Parent 8 0 R >>")
      .Object(8, "<< /Type /Pages /Parent 9 0 R /Kids [7 0 R] >>")
      .Object(9, "<< /Type /Pages /Parent 8 0 R /Kids [8 0 R] >>")
      .ClassicTable("/Root 1 0 R");
  // The process id in the name keeps concurrent runs from writing the same temporary file.
  const std::string path = ::testing::TempDir() + "probe_pages_" + std::to_string(getpid()) + ".pdf";
  {
    // The inner block closes the stream, so the bytes are flushed before the probe opens the file.
    std::ofstream out(path, std::ios::binary);
    out << writer.Text();
  }
  const Result result = Probe("pages " + path);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "pages: 5\n"
            "page 1: media 0.00 0.00 595.00 842.00 crop 10.00 10.00 300.00 400.00 rotate 270\n"
            "page 2: media 0.00 0.00 612.00 792.00 crop 0.00 0.00 612.00 792.00 rotate 0"
            " (rotation between quarter turns read as the one below)\n"
            "page 3: media 0.00 0.00 100.50 50.00 crop 0.00 0.00 100.50 50.00 rotate 0\n"
            "page 4: malformed file (runtime 2)\n"
            "page 5: media 0.00 0.00 612.00 792.00 crop 0.00 0.00 612.00 792.00 rotate 0"
            " (parent chain loops: defaults taken)\n");
  // Only EXPECT checks come before this line, so the file is removed even when one of them fails.
  std::remove(path.c_str());
}

// A file of a few hundred bytes that claims 2^31 objects and 1000 pages:
// every command walks what the file holds, not what it claims.
TEST(ProbeTest, HostileCountsAreBoundedByTheFile) {
  const std::string path =
      ::testing::TempDir() + "probe_hostile_" + std::to_string(getpid()) + ".pdf";
  {
    std::ofstream out(path, std::ios::binary);
    out << pdftest::HostileLinearizedFile();
  }
  // Counts newline characters, so a final line without a newline is not counted.
  const auto lines = [](const std::string& text) {
    size_t count = 0;
    for (char c : text) count += c == '\n' ? 1 : 0;
    return count;
  };
  // The file lists objects up to 9: ten object numbers.
  const struct {
    const char* arguments;
    const char* expected;
    size_t lines;
  } cases[] = {
      {"objects", "9 0 << /Linearized 1", 9},
      // The linearisation dictionary's 1000 pages disagree with the page
      // tree's one: the file is read as not linearised.
      {"pages", "pages: 1\npage 1: media 0.00 0.00 612.00 792.00", 2},
      {"pages --count", "pages: 1\n", 1},
      {"pages --linearized", "not linearized\n", 1},
  };
  // The path goes right after the command word, so "pages --count" becomes "pages <path> --count"
  // and "objects" becomes "objects <path>".
  for (const auto& c : cases) {
    const std::string command = std::string(c.arguments);
    const size_t space = command.find(' ');
    const std::string arguments = space == std::string::npos
                                      ? command + " " + path
                                      : command.substr(0, space) + " " + path + command.substr(space);
    const Result result = Probe(arguments);
    EXPECT_EQ(result.status, 0) << c.arguments;
    EXPECT_NE(result.out.find(c.expected), std::string::npos) << c.arguments << "\n" << result.out;
    // The line count holds each command's output to what the file contains, whatever its
    // dictionaries claim.
    EXPECT_EQ(lines(result.out), c.lines) << c.arguments << "\n" << result.out;
  }
  std::remove(path.c_str());
}

// The combined sweep: every command on every file in one process, the
// commands' own output dropped and a verdict per file and command on the
// error stream, in order; a malformed sweep line is refused whole.
TEST(ProbeTest, SweepRunsEveryCommandOnEveryFile) {
  const std::string missing = "/nonexistent/file.pdf";
  // The quoted commands come before "--" and the files after it. Without merging, only the exit
  // status is left to check, and it is the highest status of the six runs.
  const Result quiet = Probe("sweep 'pages --count' 'object 13' 'object x' -- " + kFixture + " " + missing);
  EXPECT_EQ(quiet.status, 2) << "the worst status of the sweep";
  EXPECT_EQ(quiet.out, "") << "the commands' output is dropped";

  const Result merged = Probe("sweep 'pages --count' 'object 13' 'object x' -- " + kFixture + " " + missing, true);
  std::string verdicts;
  std::istringstream lines(merged.out);
  // rfind at position 0 tests for a prefix, so only the verdict lines are kept.
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("sweep: ", 0) == 0) verdicts += line + "\n";
  }
  // Verdicts come file by file, with the commands in their given order on each file. Each verdict
  // gives the command's own status: the missing file gives 1 and the unreadable number gives 2.
  EXPECT_EQ(verdicts, "sweep: 0 " + kFixture + " :: pages --count\n" +
                          "sweep: 0 " + kFixture + " :: object 13\n" +
                          "sweep: 2 " + kFixture + " :: object x\n" +
                          "sweep: 1 " + missing + " :: pages --count\n" +
                          "sweep: 1 " + missing + " :: object 13\n" +
                          "sweep: 2 " + missing + " :: object x\n");
  // Each verdict follows what its command wrote to the error stream.
  EXPECT_LT(merged.out.find("probe: value out of range"), merged.out.find("sweep: 1 " + missing)) << merged.out;

  // The refused lines include one with no command, one without "--", a blank command, "--seconds
  // 0" and one with no files. Each must exit with status 2 before any command runs, so no verdict
  // line appears.
  for (const char* refused : {"sweep -- FILE", "sweep info FILE", "sweep 'each info' -- FILE", "sweep ' ' -- FILE",
                              "sweep --seconds 0 info -- FILE", "sweep info --"}) {
    std::string arguments = refused;
    // The last form has no FILE, so the replacement is guarded.
    if (const size_t at = arguments.find("FILE"); at != std::string::npos) arguments.replace(at, 4, kFixture);
    const Result result = Probe(arguments, true);
    EXPECT_EQ(result.status, 2) << refused;
    EXPECT_EQ(result.out.find("sweep: "), std::string::npos) << refused << "\n" << result.out;
  }
}

// The tests' side of the sweep names the file and command of each fault
// and none where a command only failed cleanly.
TEST(ProbeTest, SweepFaultsNameTheFileAndCommand) {
  const std::string missing = "/nonexistent/file.pdf";
  // Five of the six runs fail: "object x" on both files, and "pages --count" and "info" on the
  // missing file. Only the two "object x" runs are reported, the kFixture one first, and its text
  // begins with its exit status.
  const std::vector<pdftest::SweepFault> faults =
      pdftest::SweepCommands({"pages --count", "object x", "info"}, {kFixture, missing}, 30);
  ASSERT_EQ(faults.size(), 2u);
  EXPECT_EQ(faults[0].file, kFixture);
  EXPECT_EQ(faults[0].command, "object x");
  EXPECT_EQ(faults[0].what.rfind("status 2", 0), 0u) << faults[0].what;
  EXPECT_EQ(faults[1].file, missing);
  EXPECT_EQ(faults[1].command, "object x");
}

}  // namespace
