// Colour-space operand sources over recorded program arrays and document
// arrays, the Indexed name test and the component counts built on them.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <optional>
#include <string>

#include "color/ColorSpaceOperands.h"
#include "color/DocumentArrayOperands.h"
#include "content/ProgramArrayOperands.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/objects/Dictionary.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/pdf/PdfTestSupport.h"

namespace {

using color::ColorSpaceOperands;
using color::DocumentArrayOperands;
using content::ProgramArrayOperands;
using runtime::ObjectTag;
using runtime::ObjectValue;
using testsupport::RaisedCode;

// Fixture for program-array sources: Program parses a text with the token parser, copies the value
// into the arena and builds the ProgramArrayOperands there with placement new, so every source
// lives as long as arena_ and none is destroyed on its own.
class ColorSpaceOperandsTest : public ::testing::Test {
 protected:
  // With no limit on the budget, parsing and arena allocations in these tests never fail for lack
  // of memory, so any raised code comes from the checks under test.
  ColorSpaceOperandsTest() { context_.memory.SetBudget(runtime::kNoLimit); }

  // A program source over `text` copied into the arena, as the recorder
  // keeps an inline image's colour space.
  ProgramArrayOperands& Program(const std::string& text) {
    // The text goes into a std::list, whose elements keep their addresses as more are pushed, so a
    // text never moves once a stream has been made over it.
    texts_.push_back(text);
    auto stream = contenttest::StreamOver(&context_, texts_.back());
    const ObjectValue value = pdf::TokenParser::Parse(&context_, *stream, *store_, {});
    // Only the arena copy is wrapped, which is why the test below can release store_ and still
    // read the array.
    const ObjectValue& copy = ProgramArrayOperands::CopyToArena(arena_, value);
    return *new (arena_.Alloc(sizeof(ProgramArrayOperands))) ProgramArrayOperands(copy, arena_);
  }

  std::string Text(std::string_view view) { return std::string(view); }

  runtime::LibraryContext context_;
  // Members are built in declaration order and destroyed in reverse, so arena_ goes first and
  // context_ last, after everything that was made with it.
  runtime::StoreRef store_ =
      runtime::StoreRef::Adopt(&context_, runtime::ValueStore::New(&context_));
  std::list<std::string> texts_;
  runtime::ArenaAllocator arena_{&context_, 4096, 1024};
};

TEST_F(ColorSpaceOperandsTest, IndexedNameNeedsAbbreviationsForI) {
  struct Case {
    const char* name;
    bool abbreviations;
    bool indexed;
  };
  const Case cases[] = {
      {"Indexed", false, true}, {"Indexed", true, true}, {"I", true, true},
      {"I", false, false},      {"indexed", true, false}, {"Indexe", true, false},
      {"", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(color::IsIndexedColorSpaceName(c.name, c.abbreviations), c.indexed)
        << c.name << " " << c.abbreviations;
  }
}

TEST_F(ColorSpaceOperandsTest, ProgramArrayReadsByIndexWithChecks) {
  // Six items: two names, an integer, a string whose octal escape gives a zero byte, a two-name
  // array and a real.
  ProgramArrayOperands& space = Program("[/Indexed /DeviceRGB 255 (a\\000c) [/A /B] 1.5]");
  EXPECT_EQ(space.Count(), 6u);
  EXPECT_EQ(Text(space.NameAt(0)), "Indexed");
  EXPECT_EQ(space.IntAt(2), 255);
  const auto [first, end] = space.StringAt(3);
  // The comparison string is built with an explicit length of 3, so the zero byte in the middle is
  // kept rather than ending it.
  EXPECT_EQ(std::string(first, end), std::string("a\0c", 3));
  EXPECT_EQ(space.TypeAt(4), ObjectTag::kArray);
  EXPECT_EQ(space.TypeAt(5), ObjectTag::kReal);
  EXPECT_EQ(space.CountOfArrayAt(4), 2u);
  EXPECT_EQ(Text(space.NameInArrayAt(4, 1)), "B");
  color::ColorSpaceOperands* inner = space.SubArrayAt(4);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->Count(), 2u);
  EXPECT_EQ(Text(inner->NameAt(0)), "A");

  // The copy no longer needs the parser's store.
  store_ = runtime::StoreRef();
  // The parser's store has been released just above; the name still reads, from the arena copy.
  EXPECT_EQ(Text(space.NameInArrayAt(4, 0)), "A");

  struct Bad {
    const char* name;
    std::function<void()> access;
  };
  // Each access raises code 2: a wrong index, a wrong type, and any dictionary, stream or array
  // handle, which a program array never holds.
  const Bad bad[] = {
      {"name past the end", [&] { space.NameAt(6); }},
      {"integer as a name", [&] { space.NameAt(2); }},
      {"name as an integer", [&] { space.IntAt(0); }},
      {"string of a name", [&] { space.StringAt(1); }},
      {"sub-array of a name", [&] { space.SubArrayAt(0); }},
      {"name past the inner end", [&] { space.NameInArrayAt(4, 2); }},
      {"count of a non-array", [&] { space.CountOfArrayAt(2); }},
      {"type past the end", [&] { space.TypeAt(99); }},
      {"a dictionary, whatever the index", [&] { space.DictionaryAt(0); }},
      {"a stream, whatever the index", [&] { space.StreamAt(4); }},
      {"its own array handle", [&] { space.ArrayHandle(); }},
  };
  for (const Bad& b : bad) EXPECT_EQ(RaisedCode(b.access), 2u) << b.name;
}

TEST_F(ColorSpaceOperandsTest, ProgramArraysHoldNoDictionaries) {
  // An array holding a dictionary cannot be copied into the arena at all: the copy itself raises
  // code 2.
  texts_.push_back("[/CalRGB << /Gamma 1 >>]");
  auto stream = contenttest::StreamOver(&context_, texts_.back());
  const ObjectValue value = pdf::TokenParser::Parse(&context_, *stream, *store_, {});
  EXPECT_EQ(RaisedCode([&] { ProgramArrayOperands::CopyToArena(arena_, value); }), 2u);
}

TEST_F(ColorSpaceOperandsTest, ComponentCountsOfInlineArrays) {
  struct Case {
    const char* array;
    bool abbreviations;
    std::optional<uint32_t> components;  // nothing: the code below
    uint32_t code;
  };
  const Case cases[] = {
      {"[/I /RGB 1 <000000FFFFFF>]", true, 1, 0},
      {"[/I /RGB 1 <000000FFFFFF>]", false, std::nullopt, 5},
      {"[/Indexed /DeviceRGB 1 (ab)]", false, 1, 0},
      {"[/DeviceN [/A /B] /DeviceCMYK null]", true, 2, 0},
      {"[/DeviceN [] /DeviceCMYK null]", true, std::nullopt, 2},
      {"[/Separation /Spot /DeviceCMYK null]", true, 1, 0},
      {"[/RGB]", true, 3, 0},
      {"[/RGB]", false, std::nullopt, 5},
      {"[/DeviceCMYK]", false, 4, 0},
      {"[/ICCBased 5]", true, std::nullopt, 2},
      {"[/Pattern]", true, std::nullopt, 5},
      {"[/Lab]", true, 3, 0},
      {"[]", true, std::nullopt, 2},
      {"[5]", true, std::nullopt, 2},
  };
  for (const Case& c : cases) {
    ProgramArrayOperands& space = Program(c.array);
    uint32_t components = 0;
    // components is set inside the callable, so it stays 0 when the count raises.
    const auto code =
        RaisedCode([&] { components = color::ComponentCount(space, c.abbreviations); });
    if (c.components) {
      EXPECT_FALSE(code) << c.array;
      EXPECT_EQ(components, *c.components) << c.array;
    } else {
      EXPECT_EQ(code, c.code) << c.array;
    }
  }
}

// The document gives arrays whose items are reached through references: object 6 starts with a
// reference to the name in object 7 and holds a referenced string, object 4's colorant names live
// in object 5, and object 10 holds a direct dictionary rather than a stream.
class DocumentArrayOperandsTest : public ColorSpaceOperandsTest {
 protected:
  DocumentArrayOperandsTest() {
    pdftest::PdfWriter writer;
    writer.Object(1, "<< /Type /Catalog >>")
        .Object(2, "[/ICCBased 3 0 R]")
        .Object(3, "<< /N 4 /Length 0 >>\nstream\n\nendstream")
        .Object(4, "[/DeviceN 5 0 R /DeviceCMYK null]")
        .Object(5, "[/A /B /C]")
        .Object(6, "[7 0 R /DeviceRGB 1 8 0 R (xy) << /K 1 >>]")
        .Object(7, "/Indexed")
        .Object(8, "(abc)")
        .Object(9, "[/CalRGB << /WhitePoint [1 1 1] >>]")
        .Object(10, "[/ICCBased << /N 3 >>]")
        .Object(11, "[/CalGray << >>]")
        .ClassicTable("/Root 1 0 R");
    // The file's bytes are a member, kept for the fixture's whole lifetime next to the document
    // opened over them.
    bytes_ = writer.Text();
    document_.emplace(&context_, bytes_);
  }
  // The body runs before any member is destroyed; arena_ belongs to the base class, which would
  // otherwise be destroyed after document_.
  ~DocumentArrayOperandsTest() override {
    // The sources' handles go before the document.
    arena_.Destroy();
  }

  // Objects are fetched with generation 0; a number whose object is not an array, such as 7, makes
  // this call raise.
  color::DocumentArrayOperands& Source(uint32_t number) {
    runtime::ObjectHandle array = (*document_)->GetObject(number, 0);
    return *runtime::NewInArena<color::DocumentArrayOperands>(arena_, array, arena_);
  }

  std::string bytes_;
  std::optional<pdftest::OpenDocument> document_;
};

TEST_F(DocumentArrayOperandsTest, ReferencesResolveAndAnswersOutliveTheirHandles) {
  color::DocumentArrayOperands& space = Source(6);
  EXPECT_EQ(space.Count(), 6u);
  EXPECT_EQ(space.TypeAt(0), ObjectTag::kName);
  // family and the string are taken here and compared only after the reads below, so they must
  // stay valid across further reads.
  const std::string_view family = space.NameAt(0);
  const auto [first, end] = space.StringAt(3);
  EXPECT_EQ(space.IntAt(2), 1);
  // The default of 0 only shows up if K is missing, so a result of 1 proves the dictionary was
  // found.
  EXPECT_EQ(runtime::Dictionary::GetIntegerOr(space.DictionaryAt(5), "K", 0), 1);
  EXPECT_EQ(space.ArrayHandle().Tag(), ObjectTag::kArray);
  // Reached through references, yet still readable after other reads.
  EXPECT_EQ(Text(family), "Indexed");
  EXPECT_EQ(std::string(first, end), "abc");

  color::DocumentArrayOperands& deviceN = Source(4);
  EXPECT_EQ(deviceN.CountOfArrayAt(1), 3u);
  EXPECT_EQ(Text(deviceN.NameInArrayAt(1, 2)), "C");
  color::ColorSpaceOperands* names = deviceN.SubArrayAt(1);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->Count(), 3u);
  EXPECT_EQ(Text(names->NameAt(1)), "B");

  struct Bad {
    const char* name;
    std::function<void()> access;
  };
  // Source(10) holds an ICCBased whose second item is a dictionary, so asking it for a stream
  // raises even though the index is in range.
  const Bad bad[] = {
      {"integer as a name", [&] { space.NameAt(2); }},
      {"past the end", [&] { space.IntAt(6); }},
      {"name as a dictionary", [&] { space.DictionaryAt(1); }},
      {"string as a stream", [&] { space.StreamAt(4); }},
      {"dictionary that is no stream", [&] { Source(10).StreamAt(1); }},
      {"name as an array", [&] { space.SubArrayAt(1); }},
      {"no array at all", [&] { Source(7); }},
  };
  for (const Bad& b : bad) EXPECT_EQ(RaisedCode(b.access), 2u) << b.name;
}

TEST_F(DocumentArrayOperandsTest, ComponentCountsOfDocumentSpaces) {
  struct Case {
    uint32_t object;
    uint32_t components;
  };
  // Worked counts: 2 is ICCBased with N 4, giving 4; 4 is DeviceN over three referenced names,
  // giving 3; 6 is Indexed, giving 1; 9 is CalRGB, giving 3; 11 is CalGray, giving 1.
  const Case cases[] = {{2, 4}, {4, 3}, {6, 1}, {9, 3}, {11, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(color::ComponentCount(Source(c.object), false), c.components) << c.object;
  }
  // Object 10's ICCBased entry is a plain dictionary, not a stream, so counting its components
  // raises code 2.
  EXPECT_EQ(RaisedCode([&] { color::ComponentCount(Source(10), false); }), 2u);
}

}  // namespace
