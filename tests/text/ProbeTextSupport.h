#pragma once
// Test support for pages written at test time and read back through the
// probe's text: where the file goes, and the text as one line of words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/pdf/PdfTestSupport.h"

namespace texttest {

// Writes `bytes` to a file of the test's temporary folder named after
// `stem` and this process; returns its path.
inline std::string WriteTempPdf(const std::string& stem, const std::string& bytes) {
  const std::string path = testing::TempDir() + stem + "_" + std::to_string(getpid()) + ".pdf";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The words of `text` joined by single spaces, whatever white space stood
// between them.
inline std::string JoinedWords(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  std::string words;
  while (in >> word) words += (words.empty() ? "" : " ") + word;
  return words;
}

// A one-page file (612 × 792) whose page shows `content` with the font
// dictionary `font` as /F1.
inline std::string OneFontPage(const std::string& content, const std::string& font) {
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>")
      .Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>")
      .Object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream")
      .Object(5, font)
      .ClassicTable("/Root 1 0 R");
  return writer.Text();
}

}  // namespace texttest
