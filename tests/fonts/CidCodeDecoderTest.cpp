// CID metrics and show-string decoding of composite fonts: "W"/"W2" groups
// kept as ranges, the two-byte identity, CMap decoding and the
// CIDToGIDMap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/CMapCache.h"
#include "fonts/CidCodeDecoder.h"
#include "pdf/Document.h"
#include "pdf/StreamObject.h"
#include "runtime/objects/Dictionary.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/CaughtError.h"
#include "tests/support/SmallPdfFile.h"

namespace fonts {
namespace {

using runtime::Fixed;
using runtime::kFixedOne;

// A document whose object 1 is a CIDFont dictionary.
class CidFontDocument {
 public:
  // Members are built in declaration order, so context and bytes_ exist before document_ opens
  // over them; moving document_ above either would hand it unbuilt members.
  explicit CidFontDocument(const std::vector<std::string>& objects)
      : bytes_(testsupport::SmallPdfFile(objects)), document_(&context, bytes_) {}
  // Fetches object n with generation 0; the fixtures put the CIDFont dictionary at object 1.
  runtime::ObjectHandle Object(uint32_t n) { return document_->GetObject(n, 0); }
  pdf::Document& Doc() { return *document_; }
  runtime::LibraryContext context;

 private:
  std::string bytes_;
  pdftest::OpenDocument document_;
};

// Turns a whole number of thousandths into a Fixed first, so Thousandths(500) is half of one
// text-space unit and Thousandths(1000) equals kFixedOne.
Fixed Thousandths(int value) { return TextSpaceFromThousandths(value * kFixedOne); }

TEST(CidCodeDecoderTest, WidthGroupsAndDefaults) {
  CidFontDocument doc({"<< /Type /Font /Subtype /CIDFontType0 /DW 300"
                       " /W [1 [500 600] 10 20 700 15 [900]] >>"});
  CidMetrics metrics(&doc.context);
  metrics.Read(doc.Object(1));
  const struct {
    uint32_t cid;
    int width;
  } cases[] = {{0, 300}, {1, 500}, {2, 600}, {3, 300}, {10, 700}, {14, 700},
               {15, 900}, {16, 700}, {20, 700}, {21, 300}, {0xFFFFFFFF, 300}};
  for (const auto& c : cases) EXPECT_EQ(metrics.Width(c.cid), Thousandths(c.width)) << c.cid;

  // A CidMetrics that never read a dictionary gives a width of one unit, a vertical advance of
  // minus one, y 880 thousandths and x at half the width.
  CidMetrics none(&doc.context);
  EXPECT_EQ(none.Width(5), kFixedOne);
  const VerticalMetrics vertical = none.Vertical(5);
  EXPECT_EQ(vertical.advance, -kFixedOne);
  EXPECT_EQ(vertical.positionY, Thousandths(880));
  EXPECT_EQ(vertical.positionX, kFixedOne / 2);
}

TEST(CidCodeDecoderTest, HugeRangesTakeConstantMemory) {
  // The W2 range form gives the advance, position x and position y in that order, as the checks
  // below confirm.
  CidFontDocument doc({"<< /W [0 2000000000 500] /W2 [0 2000000000 -900 250 800] >>"});
  CidMetrics metrics(&doc.context);
  const uint32_t before = metrics.Size();
  metrics.Read(doc.Object(1));
  // Two billion CIDs growing Size by under 1024 shows that ranges are kept as ranges, not one
  // entry per CID.
  EXPECT_LT(metrics.Size() - before, 1024u);
  EXPECT_EQ(metrics.Width(1999999999), Thousandths(500));
  // Past the range with no DW, the width falls back to one unit.
  EXPECT_EQ(metrics.Width(2000000001), kFixedOne);
  const VerticalMetrics vertical = metrics.Vertical(123456789);
  EXPECT_EQ(vertical.advance, Thousandths(-900));
  EXPECT_EQ(vertical.positionX, Thousandths(250));
  EXPECT_EQ(vertical.positionY, Thousandths(800));
}

// A CID takes the group starting last at or before it that reaches it,
// however many groups start inside a longer one.
TEST(CidCodeDecoderTest, OverlappingGroupsAnswerExactly) {
  std::string w = "0 60000 500";
  std::string w2 = "0 60000 -900 250 800";
  // Eleven one-CID groups start inside the 0–60000 range, so a lookup must pass over them and
  // still find the covering range: CID 101 returns 500, not 600.
  for (int cid = 100; cid <= 1100; cid += 100) {
    w += " " + std::to_string(cid) + " [600]";
    w2 += " " + std::to_string(cid) + " [-1000 300 700]";
  }
  // Three nested ranges: 70031 leaves the innermost and gets 2, and 70051 leaves the middle one
  // and gets 1.
  w += " 70000 70100 1 70010 70050 2 70020 70030 3";
  CidFontDocument doc({"<< /DW 300 /W [" + w + "] /W2 [" + w2 + "] >>"});
  CidMetrics metrics(&doc.context);
  metrics.Read(doc.Object(1));
  const struct {
    uint32_t cid;
    int width;
  } widths[] = {{0, 500},     {99, 500},    {100, 600},   {101, 500},   {5000, 500},  {1100, 600},
                {1101, 500},  {60000, 500}, {60001, 300}, {70005, 1},   {70015, 2},   {70025, 3},
                {70030, 3},   {70031, 2},   {70051, 1},   {70100, 1},   {70101, 300}};
  for (const auto& c : widths) EXPECT_EQ(metrics.Width(c.cid), Thousandths(c.width)) << c.cid;
  const struct {
    uint32_t cid;
    int advance;
  } verticals[] = {{5000, -900}, {1100, -1000}, {1101, -900}, {60001, -1000}};
  for (const auto& c : verticals) EXPECT_EQ(metrics.Vertical(c.cid).advance, Thousandths(c.advance)) << c.cid;
}

TEST(CidCodeDecoderTest, MalformedGroupsRaiseCodeTwo) {
  const struct {
    const char* dict;
    long code;
  } cases[] = {
      {"<< /W [1 /Name 3] >>", 2},
      {"<< /W [-5 [500]] >>", 2},
      {"<< /W [-1 10 500] >>", 2},
      {"<< /W [1 -1 500] >>", 2},
      {"<< /W2 [1 (x)] >>", 2},
      {"<< /W [1 [500 /x]] >>", 2},
      {"<< /W [5 2 500 1] >>", -1},  // a backwards range is empty; a lone CID ends the list
      {"<< /DW2 [900] >>", -1},
  };
  for (const auto& c : cases) {
    CidFontDocument doc({c.dict});
    // RuntimeCodeOf returns -1 when the block raises nothing, which is the expected code for the
    // two valid dictionaries.
    EXPECT_EQ(testsupport::RuntimeCodeOf(&doc.context, [&] {
                CidMetrics metrics(&doc.context);
                metrics.Read(doc.Object(1));
              }),
              c.code)
        << c.dict;
  }
}

// Prints each code as "code:cid>glyph/bytes", adding 's' when the decoder marks it as a word
// space; NextCode's return is the start of the next code.
std::string DecodeAll(const CidCodeDecoder& decoder, const std::string& bytes) {
  std::string out;
  const auto* cursor = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint8_t* end = cursor + bytes.size();
  while (cursor < end) {
    CidGlyph glyph;
    const uint8_t* next = decoder.NextCode(cursor, end, &glyph);
    if (!out.empty()) out += ' ';
    out += std::to_string(glyph.code) + ":" + std::to_string(glyph.cid) + ">" +
           std::to_string(glyph.glyph) + "/" + std::to_string(next - cursor);
    if (glyph.wordSpace) out += 's';
    cursor = next;
  }
  return out;
}

TEST(CidCodeDecoderTest, IdentityCMapAndGlyphMaps) {
  runtime::LibraryContext context;
  CidCodeDecoderRef identity =
      CidCodeDecoderRef::Adopt(&context, CidCodeDecoder::Identity(&context, 0));
  // The identity reads big-endian pairs: 01 02 is 258, and the odd trailing byte becomes code 0
  // with length 1. The two-byte code 32 carries no word-space mark.
  EXPECT_EQ(DecodeAll(*identity, std::string("\x01\x02\x00\x20\x07", 5)),
            "258:258>258/2 32:32>32/2 0:0>0/1");

  // A CIDToGIDMap of three entries: CID 3 lies past it and gets glyph 0.
  CidFontDocument doc({testsupport::StreamBody("", std::string("\x00\x05\x00\x06\x01\x00", 6))});
  streams::DataStreamRef data = pdf::StreamObject::OpenDataStream(doc.Doc(), doc.Object(1));
  // Setting the map after creation changes only the glyph, never the CID.
  identity->SetCidToGidMap(*data);
  EXPECT_EQ(DecodeAll(*identity, std::string("\x00\x00\x00\x02\x00\x03\xFF\xFF", 8)),
            "0:0>5/2 2:2>256/2 3:3>0/2 65535:65535>0/2");

  content::CMapCache cache(&context);
  CidCodeDecoderRef rksj = CidCodeDecoderRef::Adopt(
      &context, CidCodeDecoder::FromCMap(&context, cache.Get(1, "90ms-RKSJ-H", CMapDestination::kCid)));
  // Code 0x8140 is 33088 and takes both bytes. The one-byte space decodes as code 32 and is the
  // only code marked as a word space.
  EXPECT_EQ(DecodeAll(*rksj, "\x81\x40 A"), "33088:633>633/2 32:231>231/1s 65:264>264/1");
  EXPECT_EQ(rksj->GetWMode(), 0);
  CidCodeDecoderRef vertical = CidCodeDecoderRef::Adopt(
      &context, CidCodeDecoder::FromCMap(&context, cache.Get(1, "90ms-RKSJ-V", CMapDestination::kCid)));
  EXPECT_EQ(vertical->GetWMode(), 1);
  CidGlyph glyph;
  const uint8_t code[] = {0x81, 0x40};
  // A vertical CMap makes NextCode fill the default vertical advance and x position.
  vertical->NextCode(code, code + 2, &glyph);
  EXPECT_EQ(glyph.verticalAdvance, -kFixedOne);
  EXPECT_EQ(glyph.positionX, kFixedOne / 2);

  // A code mapped to one unit takes it as its CID; one mapped to a longer
  // string is no encoding.
  CMapRef strings = CMapRef::Adopt(&context, CMap::New(&context, CMapDestination::kCid));
  strings->AddCodespaceRange(0, 0xFF, 1);
  const uint8_t unit[] = {0, 0x41};
  // Code 0x41 maps to the single two-byte unit 0x0041, so it decodes to CID 65.
  strings->AddBfChar(0x41, unit, 2, 1);
  const uint8_t pair[] = {0, 0x41, 0, 0x42};
  strings->AddBfChar(0x43, pair, 4, 1);
  CidCodeDecoderRef refused =
      CidCodeDecoderRef::Adopt(&context, CidCodeDecoder::FromCMap(&context, strings));
  EXPECT_EQ(DecodeAll(*refused, "A"), "65:65>65/1");
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context, [&] { DecodeAll(*refused, "C"); }), 2);
  // An unmapped code in the codespace decodes to CID 0 and glyph 0 rather than raising.
  EXPECT_EQ(DecodeAll(*refused, "B"), "66:0>0/1");
}

}  // namespace
}  // namespace fonts
