// Text strings to UTF-16 and the readable date form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/TextString.h"
#include "runtime/objects/ObjectValue.h"

namespace {

// A ByteString block over `bytes`.
std::vector<uint8_t> Block(const std::string& bytes) {
  // BlockSize turns the byte count into the size of the whole ByteString block, header included;
  // the vector's zero fill covers any room past the bytes.
  std::vector<uint8_t> block(runtime::ByteString::BlockSize(static_cast<uint32_t>(bytes.size())));
  auto* text = reinterpret_cast<runtime::ByteString*>(block.data());
  text->length = static_cast<uint32_t>(bytes.size());
  // The bytes go after the header, so length must be set first if MutableBytes depends on it.
  std::copy(bytes.begin(), bytes.end(), text->MutableBytes());
  return block;
}

// Converts `bytes` with an output of `capacity` units and returns what was written up to the first
// NUL; `capacity` counts that NUL, so "abcdef" with 4 gives "abc".
std::u16string Convert(const std::string& bytes, uint32_t capacity) {
  const std::vector<uint8_t> block = Block(bytes);
  const auto& text = *reinterpret_cast<const runtime::ByteString*>(block.data());
  // Filling with '#' makes any unit the converter did not write show up in the result.
  std::u16string out(capacity, u'#');
  pdf::PdfTextToUtf16(out.data(), &capacity, text);
  // If no NUL was written, find gives npos and the whole buffer, '#' fill included, is compared,
  // so a missing terminator fails the case.
  return out.substr(0, out.find(u'\0'));
}

// Each case names the rule it checks: doc-encoding bytes map to other code points, FE FF starts
// UTF-16, escapes are dropped, and a cut never splits a surrogate pair, so capacity 3 leaves just
// "a".
TEST(TextStringTest, Conversions) {
  const struct {
    const char* name;
    std::string bytes;
    uint32_t capacity;
    std::u16string expected;
  } kCases[] = {
      {"doc encoding", "Price \xA0 \x80", 64, u"Price \u20AC \u2022"},
      {"controls and tab become spaces", "a\tb\rc\x17" "d\x18", 64, u"a b c d\u02D8"},
      {"undefined doc byte becomes a space", std::string("x\x7Fy"), 64, u"x y"},
      {"utf-16", std::string("\xFE\xFF\x00\xC9\x00t", 6), 64, u"\u00C9t"},
      {"replacement character", std::string("\xFE\xFF\xFF\xFD\x00z", 6), 64, u" z"},
      {"language escape skipped",
       std::string("\xFE\xFF\x00\x1B\x00" "e\x00n\x00\x1B\x00X", 12), 64, u"X"},
      {"unclosed escape drops four units",
       std::string("\xFE\xFF\x00\x1B\x00" "a\x00" "b\x00" "c\x00" "d\x00" "e\x00" "f", 16), 64,
       u"ef"},
      {"odd trailing byte ignored", std::string("\xFE\xFF\x00" "A\x00", 5), 64, u"A"},
      {"cut at capacity", "abcdef", 4, u"abc"},
      {"cut keeps a whole pair", std::string("\xFE\xFF\x00" "a\xD8\x34\xDD\x1E", 8), 3, u"a"},
      {"pair that fits", std::string("\xFE\xFF\x00" "a\xD8\x34\xDD\x1E", 8), 4,
       u"a\U0001D11E"},
      {"capacity one", "abc", 1, u""},
  };
  // The case name is printed with a failure so the failing row can be found.
  for (const auto& c : kCases) {
    EXPECT_EQ(Convert(c.bytes, c.capacity), c.expected) << c.name;
  }
}

// After FE FF, 'a' is one unit, D834 DD1E is a pair of two and the empty 001B...001B escape gives
// none, so 3 units plus the terminator gives 4.
TEST(TextStringTest, MeasuringGivesUnitsPlusOne) {
  const std::vector<uint8_t> block =
      Block(std::string("\xFE\xFF\x00" "a\xD8\x34\xDD\x1E\x00\x1B\x00\x1B", 12));
  const auto& text = *reinterpret_cast<const runtime::ByteString*>(block.data());
  // A zero capacity with a real buffer measures instead of writing.
  uint32_t capacity = 0;
  std::u16string ignored(8, u'#');
  pdf::PdfTextToUtf16(ignored.data(), &capacity, text);
  EXPECT_EQ(capacity, 4u);
  capacity = 99;
  // A null buffer measures too, whatever capacity held before the call.
  pdf::PdfTextToUtf16(nullptr, &capacity, text);
  EXPECT_EQ(capacity, 4u);
}

// The date is rewritten in the buffer it was read from; missing fields end the output early, and a
// capacity of 29 gives an empty string where 30 is enough for a full date with an offset.
TEST(TextStringTest, Dates) {
  const struct {
    std::u16string in;
    uint32_t capacity;
    std::u16string expected;
  } kCases[] = {
      {u"D:20050315123045+05'30'", 256, u"2005/03/15 12:30:45 +05:30"},
      {u"D:20050315123045Z", 256, u"2005/03/15 12:30:45 Z"},
      {u"D:20050315123045Z00'00'", 256, u"2005/03/15 12:30:45 Z"},
      {u"D:2005", 256, u"2005/"},
      {u"D:200503", 256, u"2005/03/"},
      {u"D:", 256, u""},
      {u"D:20050315123045+05'30'", 29, u""},
      {u"D:20050315123045-08'00'trailing junk", 30, u"2005/03/15 12:30:45 -08:00"},
  };
  for (const auto& c : kCases) {
    std::u16string buffer = c.in;
    // Padding with NULs up to `capacity` terminates the input and gives the formatter exactly that
    // many units to write.
    buffer.resize(c.capacity, u'\0');
    pdf::FormatPdfDateInPlace(buffer.data(), c.capacity);
    // c_str stops at the first NUL the formatter wrote, so leftover input past it is not compared.
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
  }
}

}  // namespace
