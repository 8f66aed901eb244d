#pragma once
// Test support for pages written at test time and read back through the
// probe's text: where the file goes, and the text as one line of words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace texttest
