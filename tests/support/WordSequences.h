#pragma once
// Comparing a page's text with a reference tool's as sequences of words.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// 2 × the longest common subsequence over the two lengths, by the two-row
// table; beyond 40 million cells the sequences are compared as bags of
// words instead (the same figure for text in the same order).
inline double WordSimilarity(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.empty() && b.empty()) return 1.0;
  size_t common = 0;
  if (a.size() * b.size() <= 40'000'000) {
    std::vector<uint32_t> previous(b.size() + 1, 0), current(b.size() + 1, 0);
    for (size_t i = 1; i <= a.size(); ++i) {
      for (size_t j = 1; j <= b.size(); ++j) {
        current[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
      }
      std::swap(previous, current);
    }
    common = previous[b.size()];
  } else {
    std::map<std::string, long> counts;
    for (const std::string& w : a) ++counts[w];
    for (const std::string& w : b) {
      if (counts[w]-- > 0) ++common;
    }
  }
  return 2.0 * static_cast<double>(common) / static_cast<double>(a.size() + b.size());
}

// The words of `text`, split at white space, with a word that ends a line
// in a hyphen after a letter joined to the first word of the next line
// without it: one tool keeps a broken word's hyphen, another drops it.
inline std::vector<std::string> WordsJoinedAtHyphens(const std::string& text) {
  std::vector<std::string> words;
  std::string carry;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::vector<std::string> list;
    for (std::string word; in >> word;) list.push_back(word);
    if (list.empty()) continue;
    if (!carry.empty()) {
      list.front() = carry + list.front();
      carry.clear();
    }
    const std::string& last = list.back();
    if (last.size() > 1 && last.back() == '-' && std::isalpha(static_cast<unsigned char>(last[last.size() - 2]))) {
      carry = last.substr(0, last.size() - 1);
      list.pop_back();
    }
    words.insert(words.end(), list.begin(), list.end());
  }
  if (!carry.empty()) words.push_back(carry);
  return words;
}

}  // namespace testsupport
