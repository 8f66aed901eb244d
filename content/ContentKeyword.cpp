/*
 * Maps a content-stream word to its ContentKeyword through an open-addressing hash table that is
 * built at compile time from a list sorted by spelling. BuildKeywordSlots stores each entry's
 * index in the slot its hash picks, stepping forward past taken slots, and records the longest run
 * of probes. The static_asserts check the list's order, the table's load and the probe length.
 * FindContentKeyword walks forward from the word's slot until it finds an empty slot or an entry
 * with the same spelling.
 */
#include "content/ContentKeyword.h"

#include <algorithm>
#include <iterator>

namespace content {

namespace {

struct ContentKeywordEntry {
  std::string_view keyword;
  ContentKeyword op;
};

namespace keyword_table {
using enum ContentKeyword;

// Every keyword, sorted by spelling.
constexpr ContentKeywordEntry kKeywords[] = {
    {"\"", kShowSpaced}, {"'", kShowNextLine}, {"B", kFillStroke},
    {"B*", kFillStrokeEvenOdd}, {"BDC", kBeginMarkedProperties},
    {"BI", kBeginImage}, {"BMC", kBeginMarked}, {"BT", kBeginText},
    {"BX", kBeginCompatibility}, {"CS", kStrokeSpace}, {"DP", kMarkPointProperties},
    {"Do", kDo}, {"EMC", kEndMarked}, {"ET", kEndText},
    {"EX", kEndCompatibility}, {"F", kFill}, {"G", kStrokeGray},
    {"ID", kImageData}, {"J", kLineCap}, {"K", kStrokeCmyk},
    {"M", kMiterLimit}, {"MP", kMarkPoint}, {"Q", kRestore},
    {"R", kIgnored}, {"RG", kStrokeRgb}, {"S", kStroke}, {"SC", kStrokeColor},
    {"SCN", kStrokeColorN}, {"T*", kNextLine}, {"TD", kMoveTextLeading},
    {"TJ", kShowArray}, {"TL", kLeading}, {"Tc", kCharSpacing},
    {"Td", kMoveText}, {"Tf", kFont}, {"Tj", kShow}, {"Tm", kTextMatrix},
    {"Tr", kRenderMode}, {"Ts", kRise}, {"Tw", kWordSpacing}, {"Tz", kScale},
    {"W", kClip}, {"W*", kClipEvenOdd}, {"b", kCloseFillStroke},
    {"b*", kCloseFillStrokeEvenOdd}, {"c", kCurve}, {"cm", kConcat},
    {"cs", kFillSpace}, {"d", kDash}, {"d0", kGlyphWidth},
    {"d1", kGlyphWidthBox}, {"endobj", kIgnored}, {"f", kFill},
    {"f*", kFillEvenOdd}, {"false", kFalse}, {"g", kFillGray},
    {"gs", kExtGState}, {"h", kClose}, {"i", kFlatness}, {"j", kLineJoin},
    {"k", kFillCmyk}, {"l", kLine}, {"m", kMove}, {"n", kEndPath},
    {"null", kNull}, {"obj", kObj}, {"q", kSave}, {"re", kRectangle},
    {"rg", kFillRgb}, {"ri", kIntent}, {"s", kCloseStroke},
    {"sc", kFillColor}, {"scn", kFillColorN}, {"sh", kShading},
    {"trailer", kIgnored}, {"true", kTrue}, {"v", kCurveV}, {"w", kLineWidth},
    {"y", kCurveY},
};
}  // namespace keyword_table

using keyword_table::kKeywords;

// Keywords are found through a hash table built from the list at compile
// time: the parser looks one up per operator, and a page may hold
// hundreds of thousands. The hash only picks where to look; a keyword is
// matched by its spelling, so a poor hash costs probes, never a wrong
// answer.
constexpr uint32_t kKeywordSlotCount = 256;
// Entry indices stay below 0xFF (asserted below), so an index can never be mistaken for the empty
// marker.
constexpr uint8_t kEmptyKeywordSlot = 0xFF;

// Adds the length, 11 times the first byte, the second byte and the last byte, modulo 256. For
// "BT" that is 2 + 66*11 + 84 + 84 = 896, which lands in slot 128. A two-byte word counts its
// second byte twice, and a one-byte word adds only its length and first byte; the caller must not
// pass an empty word.
constexpr uint32_t KeywordHash(const char* keyword, size_t length) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(keyword[i])); };
  uint32_t hash = static_cast<uint32_t>(length) + byte(0) * 11u;
  if (length > 1) hash += byte(1) + byte(length - 1);
  return hash % kKeywordSlotCount;
}

struct KeywordSlots {
  uint8_t entry[kKeywordSlotCount];
  // Counts the slots that the worst insertion visited, including its first slot.
  uint32_t longestProbe;
};

constexpr KeywordSlots BuildKeywordSlots() {
  KeywordSlots slots{};
  for (uint8_t& entry : slots.entry) entry = kEmptyKeywordSlot;
  slots.longestProbe = 0;
  for (size_t i = 0; i < std::size(kKeywords); ++i) {
    uint32_t slot = KeywordHash(kKeywords[i].keyword.data(), kKeywords[i].keyword.size());
    uint32_t probe = 1;
    // Linear probing. The loop ends because the table has more slots than there are entries.
    while (slots.entry[slot] != kEmptyKeywordSlot) {
      slot = (slot + 1) % kKeywordSlotCount;
      ++probe;
    }
    slots.entry[slot] = static_cast<uint8_t>(i);
    slots.longestProbe = std::max(slots.longestProbe, probe);
  }
  return slots;
}

constexpr KeywordSlots kKeywordSlots = BuildKeywordSlots();

template <size_t N>
constexpr bool KeywordsSorted(const ContentKeywordEntry (&keywords)[N]) {
  for (size_t i = 1; i < N; ++i) {
    // Requiring strict order also rejects duplicate spellings; different spellings may still share
    // an op, such as "F" and "f".
    if (!(keywords[i - 1].keyword < keywords[i].keyword)) return false;
  }
  return true;
}

static_assert(KeywordsSorted(kKeywords), "one entry per keyword, kept in order");
static_assert(std::size(kKeywords) < kEmptyKeywordSlot && std::size(kKeywords) * 3 < kKeywordSlotCount,
              "the hash table keeps most slots empty");
// A keyword in the list is found within two probes, whatever else is stored.
static_assert(kKeywordSlots.longestProbe <= 2, "keywords hash apart");

}  // namespace

std::optional<ContentKeyword> FindContentKeyword(std::string_view keyword) {
  // Hashing an empty word would read its first byte out of range.
  if (keyword.empty()) return std::nullopt;
  // The loop always ends, because the load assert leaves empty slots and an unknown word stops at
  // the first one it meets.
  for (uint32_t slot = KeywordHash(keyword.data(), keyword.size());; slot = (slot + 1) % kKeywordSlotCount) {
    const uint8_t entry = kKeywordSlots.entry[slot];
    if (entry == kEmptyKeywordSlot) return std::nullopt;
    // Keywords are a few bytes long: compared in line, without a call.
    const std::string_view candidate = kKeywords[entry].keyword;
    // Words with a different length are skipped before any bytes are compared, and probing moves
    // on to the next slot.
    if (candidate.size() != keyword.size()) continue;
    size_t same = 0;
    while (same < keyword.size() && candidate[same] == keyword[same]) ++same;
    if (same == keyword.size()) return kKeywords[entry].op;
  }
}

}  // namespace content
