// Text-show and marked-content operations recorded as objects: what they
// keep, the calls they replay, and the arena copies they are built from.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "content/MarkedContentOp.h"
#include "content/RecordedObject.h"
#include "content/ShowArrayOp.h"
#include "content/ShowSpacedStringOp.h"
#include "content/ShowStringOp.h"
#include "runtime/memory/ArenaAllocator.h"
#include "tests/content/ContentTestSupport.h"

namespace {

using contenttest::PlayText;
using runtime::ObjectValue;

class RecordedObjectTest : public ::testing::Test {
 protected:
  // The budget is lifted so that no case fails for want of memory.
  RecordedObjectTest() { context_.memory.SetBudget(runtime::kNoLimit); }

  // One value parsed from `text`, kept in the test's store.
  ObjectValue Parse(const std::string& text) {
    // texts_ is a std::list so that each string keeps its address as more are added; the stream
    // reads over texts_.back() and needs that text to stay in place.
    texts_.push_back(text);
    auto stream = contenttest::StreamOver(&context_, texts_.back());
    return pdf::TokenParser::Parse(&context_, *stream, *store_, {});
  }

  runtime::LibraryContext context_;
  runtime::StoreRef store_ =
      runtime::StoreRef::Adopt(&context_, runtime::ValueStore::New(&context_));
  std::list<std::string> texts_;
  runtime::ArenaAllocator arena_{&context_, 4096, 1024};
};

// Each case's log is the replayed call sequence. With leading 5, "'" moves to the next line before
// showing, so the text lands at 0 -5. For the double quote, the first operand (3) becomes the word
// spacing and the second (1) the char spacing, both set before NextLine.
TEST_F(RecordedObjectTest, TextShowsReplayTheirCallsInOrder) {
  struct Case {
    const char* name;
    const char* content;
    const char* log;
  };
  const Case cases[] = {
      {"Tj shows alone", "BT (a) Tj ET", "BeginText\nShowText (a) at 0 0\nEndText\n"},
      {"quote moves to the next line first", "BT 5 TL (a) ' ET",
       "BeginText\nSetLeading 5\nNextLine\nShowText (a) at 0 -5\nEndText\n"},
      {"double quote: word spacing, char spacing, next line, show", "BT 5 TL 3 1 (a) \" ET",
       "BeginText\nSetLeading 5\nSetWordSpacing 3\nSetCharSpacing 1\nNextLine\n"
       "ShowText (a) at 0 -5\nEndText\n"},
      {"TJ keeps strings and numbers in order", "BT [(a) -250 () 1.5 (bc)] TJ [] TJ ET",
       "BeginText\nShowTextArray [(a) -250 () 1.5 (bc)] at 0 0\nShowTextArray [] at 0 0\n"
       "EndText\n"},
      {"marked content", "/P <</MCID 4>> BDC EMC",
       "BeginMarkedContent mcid=4\nEndMarkedContent\n"},
  };
  for (const Case& c : cases) {
    const auto played = PlayText(&context_, c.content);
    EXPECT_FALSE(played.error) << c.name;
    EXPECT_EQ(played.log, c.log) << c.name;
  }
}

TEST_F(RecordedObjectTest, MalformedTextOperandsAreLeftOutWhenRecorded) {
  struct Case {
    const char* name;
    const char* content;
  };
  const Case cases[] = {
      {"a name in TJ", "BT [(a) /N] TJ ET"},
      {"a dictionary in TJ", "BT [<<>>] TJ ET"},
      {"a boolean in TJ", "BT [true] TJ ET"},
      {"TJ of a string", "BT (a) TJ ET"},
      {"Tj of a number", "BT 3 Tj ET"},
      {"double quote of a name", "BT 1 2 /a \" ET"},
      {"double quote with a string spacing", "BT (x) 2 (a) \" ET"},
  };
  for (const Case& c : cases) {
    const auto played = PlayText(&context_, c.content);
    // The operator is left out whole, and the text object goes on to its
    // end.
    EXPECT_FALSE(played.error) << c.name;
    // No Show line at all means the bad operator was dropped whole, not partly replayed; the
    // EndText line shows that the rest of the text object still ran.
    EXPECT_EQ(played.log.find("Show"), std::string::npos) << c.name;
    EXPECT_NE(played.log.find("EndText"), std::string::npos) << c.name;
  }
  // Built alone, the TJ record refuses the name itself, before any replay.
  const ObjectValue array = Parse("[(a) /N]");
  // The error is raised by the constructor with code 2.
  EXPECT_EQ(testsupport::RaisedCode([&] { content::ShowArrayOp op(arena_, array); }), 2u);
}

TEST_F(RecordedObjectTest, RecordsKeepArenaCopiesAndTheWholePlane) {
  // 2147483648 is one past the largest 32-bit integer, so it checks the clamped adjustment below.
  const ObjectValue array = Parse("[(ab) -250 2147483648 7]");
  content::ShowArrayOp show(arena_, array);
  ASSERT_EQ(show.count, 4u);
  // Kinds 38 to 41 tell the four record types apart, as checked here and below.
  EXPECT_EQ(show.Kind(), 39u);
  EXPECT_TRUE(show.elements[0].IsString());
  EXPECT_EQ(show.elements[0].tag, 5u);
  EXPECT_EQ(show.elements[0].payload.string->View(), "ab");
  // A different byte address from the parsed value's means the record holds its own copy in the
  // arena, not a view into the store.
  EXPECT_NE(show.elements[0].payload.string->Bytes(), array.AsArray().items[0].AsString().Bytes());
  // Tag 3 marks an adjustment and tag 5 a string.
  EXPECT_EQ(show.elements[1].tag, 3u);
  EXPECT_EQ(show.elements[1].payload.adjustment, runtime::FixedFromInt(-250));
  // An integer too large for 32 bits is still an adjustment, clamped.
  EXPECT_EQ(show.elements[2].tag, 3u);
  EXPECT_EQ(show.elements[3].payload.adjustment, runtime::FixedFromInt(7));
  // {tag, payload} with a 64-bit pointer as payload.
  EXPECT_EQ(sizeof(raster::TextArrayElement), 16u);

  // Text records carry bounds from INT32_MIN + 1 to INT32_MAX on both axes, so any box they are
  // tested against lies inside them.
  const runtime::Rect plane{static_cast<runtime::Fixed>(0x80000001),
                            static_cast<runtime::Fixed>(0x80000001), 0x7fffffff, 0x7fffffff};
  EXPECT_EQ(show.bounds, plane);
  const ObjectValue text = Parse("(hello)");
  content::ShowStringOp string(arena_, text, true);
  EXPECT_EQ(string.Kind(), 38u);
  EXPECT_EQ(string.bounds, plane);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(string.bytes), string.count), "hello");
  EXPECT_NE(string.bytes, text.AsString().Bytes());
  content::ShowSpacedStringOp spaced(arena_, text, 1, 2);
  EXPECT_EQ(spaced.Kind(), 40u);
  EXPECT_EQ(spaced.bounds, plane);
  EXPECT_EQ(content::MarkedContentOp().Kind(), 41u);
}

// Each copy takes (length + 8) rounded down to a multiple of 8, which is room for the text and its
// terminator rounded up to 8: "Normal" takes 6 + 8 = 14, which becomes 8; "abcdefgh" takes 16.
TEST_F(RecordedObjectTest, CopyCStringRoundsLengthPlusEightDown) {
  struct Case {
    std::string text;
    uint32_t bytes;
  };
  const Case cases[] = {{"", 8}, {"a", 8}, {"abcdefg", 8}, {"abcdefgh", 16}, {"Normal", 8}};
  // Without this, the first copy could be charged for bringing in the arena's first block, and the
  // drop in `remaining` would not measure the copy alone.
  arena_.Alloc(8);  // the arena's first block is in place from here on
  for (const Case& c : cases) {
    const uint32_t before = arena_.remaining;
    const char* copy = runtime::CopyCString(arena_, c.text);
    EXPECT_EQ(before - arena_.remaining, c.bytes) << c.text;
    EXPECT_EQ(std::string(copy), c.text);
  }
}

}  // namespace
