// The content-position key and the segment cursor: which operations a
// handler given a segment list paints, and with which matrix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/ContentSegment.h"
#include "content/LoggingHandler.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/content/ContentTestSupport.h"

namespace {

using content::ContentKey;
using content::ContentSegment;
using runtime::FixedFromInt;

// Notes, for every line width set, the operation's number, whether it is
// inside the current segment and the combined matrix's scale and offset.
// Width 6 also names the place (1, 0) inside its operation.
class SegmentProbe : public content::LoggingHandler {
 public:
  // The segment list goes straight to the base handler, which answers InCurrentSegment and
  // SegmentCtm from it; the page setup is left at its defaults.
  SegmentProbe(runtime::LibraryContext* context, const runtime::ObjectHandle* resources,
               const content::ContentSegmentList* segments)
      : LoggingHandler(context, content::PlaySetup{}, resources, segments) {}

  // Each width is only noted here, not passed on to the base handler.
  void SetLineWidth(runtime::Fixed width) override {
    Note();
    if (width == FixedFromInt(6)) {
      // Moving the key's first word to 1 lets one operation stand for a place inside it: width 6
      // yields "op6" at word 0, then "op6.1".
      SetKeyWords(1, 0);
      Note();
    }
  }

  std::vector<std::string> notes;

 private:
  // Gives notes such as "op2 in 1 100 0": the scale a and the offsets e and f of SegmentCtm. An
  // operation outside the segment carries no matrix.
  void Note() {
    std::string note = "op" + std::to_string(Key().operation);
    if (Key().words[0] != 0) note += "." + std::to_string(Key().words[0]);
    if (!InCurrentSegment()) {
      notes.push_back(note + " out");
      return;
    }
    const runtime::Matrix m = SegmentCtm();
    notes.push_back(note + " in " + FormatFixed(m.a) + " " + FormatFixed(m.e) + " " +
                    FormatFixed(m.f));
  }
};

// Fields go mode, then operation, then the two words; the second word stays 0.
ContentKey Key(uint32_t operation, uint32_t word = 0, uint32_t mode = 0) {
  return ContentKey{mode, operation, {word, 0}};
}

runtime::Matrix Translation(int x, int y) {
  return {runtime::kFixedOne, 0, 0, runtime::kFixedOne, FixedFromInt(x), FixedFromInt(y)};
}

TEST(ContentKeyTest, OrdersByModeThenOperationThenWords) {
  // {0,5,{9,9}} sorts before {1,0,{0,0}} because the mode decides first, even against a larger
  // operation and larger words.
  const ContentKey ascending[] = {
      {0, 5, {9, 9}}, {1, 0, {0, 0}}, {1, 1, {0, 0}}, {1, 1, {0, 7}}, {1, 1, {2, 0}},
      {1, 2, {0, 0}},
  };
  // Both directions are checked, so a comparison that answered true either way would fail.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(ascending[i], ascending[i + 1]) << i;
    EXPECT_FALSE(ascending[i + 1] < ascending[i]) << i;
  }
  EXPECT_EQ((ContentKey{1, 1, {2, 0}}), (ContentKey{1, 1, {2, 0}}));
}

class ContentSegmentTest : public ::testing::Test {
 protected:
  std::vector<std::string> Play(const content::ContentSegmentList* segments) {
    // Operations count from 1: the six widths are op1 to op6, cm is op7, and widths 7 and 8 are
    // op8 and op9.
    contenttest::Program program(&context_,
                                 "1 w 2 w 3 w 4 w 5 w 6 w 2 0 0 2 0 0 cm 7 w 8 w");
    SegmentProbe probe(&context_, &program.Resources(), segments);
    content::ContentStream::Run(program.Machine(), probe);
    return probe.notes;
  }
  runtime::LibraryContext context_;
};

TEST_F(ContentSegmentTest, PaintsOnlyInsideTheCurrentSegment) {
  // Key(0) to Key(0) lies before op1, so its matrix is never used. The mode 1 segment is never
  // reached because this play runs in mode 0, so op9 is out.
  const ContentSegment segments[] = {
      {Key(0), Key(0), Translation(9, 9)},            // before every operation
      {Key(2), Key(3), Translation(100, 0)},          // two whole operations
      {Key(5), Key(5), Translation(0, 50)},           // one operation
      {Key(6, 1), Key(6, 5), Translation(10, 10)},    // a place inside one
      {Key(8), Key(8), Translation(1, 1)},            // after a cm
      {Key(9, 0, 1), Key(9, 0, 1), Translation(5, 5)},  // other content
  };
  const content::ContentSegmentList list{segments, std::size(segments)};
  // op8 gives "in 2 1 1": the cm's scale 2 shows in a, while the segment's translation (1,1)
  // reaches e and f unscaled.
  EXPECT_EQ(Play(&list), (std::vector<std::string>{
                             "op1 out", "op2 in 1 100 0", "op3 in 1 100 0", "op4 out",
                             "op5 in 1 0 50", "op6 out", "op6.1 in 1 10 10", "op8 in 2 1 1",
                             "op9 out"}));
}

TEST_F(ContentSegmentTest, NoListPaintsAllAndAnEmptyListNothing) {
  // With no list every operation is inside, and the matrix is the state's alone: identity, then
  // scale 2 after the cm.
  EXPECT_EQ(Play(nullptr), (std::vector<std::string>{
                               "op1 in 1 0 0", "op2 in 1 0 0", "op3 in 1 0 0", "op4 in 1 0 0",
                               "op5 in 1 0 0", "op6 in 1 0 0", "op6.1 in 1 0 0",
                               "op8 in 2 0 0", "op9 in 2 0 0"}));
  // A list with no segments puts every operation outside.
  const content::ContentSegmentList empty{};
  for (const std::string& note : Play(&empty)) EXPECT_NE(note.find(" out"), std::string::npos);
}

TEST_F(ContentSegmentTest, StateMatrixOnlyWithoutASegmentList) {
  const content::ContentSegment segments[] = {{Key(0), Key(9), Translation(1, 1)}};
  const content::ContentSegmentList list{segments, 1};
  const content::ContentSegmentList empty{};
  struct Case {
    const char* name;
    const content::ContentSegmentList* segments;
    bool hasMatrix;
    bool answered;
  } cases[] = {
      {"no list, matrix set", nullptr, true, true},
      {"no list, flag clear", nullptr, false, false},
      {"a list hides the matrix", &list, true, false},
      {"an empty list hides it too", &empty, true, false},
  };
  // The program is empty. The extra matrix and its flag are set on the state before asking, with
  // nothing played.
  for (const Case& c : cases) {
    contenttest::Program program(&context_, "");
    SegmentProbe probe(&context_, &program.Resources(), c.segments);
    probe.State().extraMatrix = Translation(3, 4);
    probe.State().hasExtraMatrix = c.hasMatrix;
    // Only the no-list case with the flag set returns the extra matrix. Any list, even an empty
    // one, yields null.
    const runtime::Matrix* matrix = probe.OptionalStateMatrix();
    EXPECT_EQ(matrix != nullptr, c.answered) << c.name;
    if (matrix != nullptr) {
      EXPECT_EQ(*matrix, Translation(3, 4)) << c.name;
    }
  }
}

}  // namespace
