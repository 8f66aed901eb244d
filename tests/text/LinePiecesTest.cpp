// A line's pieces put where they stand: each set right of the piece drawn
// before it, or left of the pieces before it as right-to-left text is
// drawn from its right end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/LinePieces.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/containers/ArenaVector.h"
#include "runtime/memory/LibraryContext.h"

namespace {

struct PieceCase {
  const char* name;
  std::string drawn;  // the line's items in the order drawn
  uint32_t first;     // where the line starts among them
  // Each piece's start and whether it is set left of the one before.
  std::vector<std::pair<uint32_t, bool>> pieces;
  std::string arranged;
};

class LinePiecesTest : public ::testing::Test {
 protected:
  LinePiecesTest() { context_.memory.SetBudget(runtime::kNoLimit); }

  std::string Arrange(const PieceCase& c) {
    text::LinePieces pieces(arena_);
    runtime::ArenaVector<char> items(arena_, 0);
    runtime::ArenaVector<char> scratch(arena_, 0);
    for (char item : c.drawn) items.PushBack(item);
    for (const auto& [start, left] : c.pieces) pieces.Begin(start, left);
    pieces.Arrange(items, c.first, scratch);
    return std::string(items.begin(), items.end());
  }

  runtime::LibraryContext context_;
  runtime::ArenaAllocator arena_{&context_, 4096, 1024};
};

TEST_F(LinePiecesTest, ItemsStandWhereTheirPiecesWereSet) {
  const PieceCase cases[] = {
      {"every piece right of the last: as drawn", "abcdef", 0, {{0, false}, {2, false}, {4, false}}, "abcdef"},
      {"each piece left of the last", "abcdef", 0, {{0, false}, {2, true}, {4, true}}, "efcdab"},
      {"a piece right of one set left goes between", "abcdef", 0, {{0, false}, {2, true}, {4, false}}, "cdefab"},
      {"a piece set left goes before the pieces set right of one another", "abcdef", 0,
       {{0, false}, {2, false}, {4, true}}, "efabcd"},
      {"and before those set right of the last one set left", "abcdef", 0,
       {{0, false}, {2, true}, {3, false}, {4, true}}, "efcdab"},
      {"an earlier line stays put", "xyabcd", 2, {{2, false}, {4, true}}, "xycdab"},
      {"items before the first piece go with it", "abcd", 0, {{1, false}, {3, true}}, "dabc"},
      {"a later start before an earlier one cuts it short", "abcd", 0, {{0, false}, {3, true}, {2, true}},
       "cdab"},
      {"a start past the items leaves its piece empty", "abcd", 0, {{0, false}, {2, true}, {9, true}}, "cdab"},
  };
  for (const PieceCase& c : cases) EXPECT_EQ(Arrange(c), c.arranged) << c.name;
}

}  // namespace
