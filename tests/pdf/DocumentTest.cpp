// Object resolution over generated files: classic tables with incremental
// updates, cross-reference streams, object streams, stream data, and the
// rules on what is never decrypted.
#include "pdf/Document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "pdf/ArrayReaders.h"
#include "pdf/ObjectPrinter.h"
#include "pdf/Page.h"
#include "pdf/StreamObject.h"
#include "runtime/objects/Dictionary.h"
#include "streams/ChainedStream.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/support/CaughtError.h"

namespace {

using pdftest::OpenDocument;
using pdftest::PdfWriter;
using runtime::ObjectHandle;

// Prints the object through ObjectPrinter and marks a stream by appending " stream", so an
// expectation line can tell a stream from a bare dictionary with the same entries.
std::string Printed(const ObjectHandle& object) {
  std::string text = pdf::ObjectPrinter::ToString(object.Value());
  if (pdf::StreamObject::IsStream(object.Value())) text += " stream";
  return text;
}

// Helpers here open documents inside a caught scope and report the runtime code, so a test can
// expect a failure as a plain number: -1 for none, otherwise the code raised.
class DocumentTest : public ::testing::Test {
 protected:
  // Every "number generation value" line of a fixture's expectations.
  void ExpectEveryObject(pdf::Document& document, const std::string& expectedFile) {
    // Each line of the expectation file reads as "number generation value", with the value running
    // to the end of the line.
    std::istringstream lines(pdftest::ReadFile(pdftest::FixturePath(expectedFile)));
    std::string line;
    // The count lets the final check fail when the expectation file reads as empty; otherwise the
    // loop would run zero times and pass.
    int checked = 0;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      uint32_t number = 0;
      uint32_t generation = 0;
      fields >> number >> generation;
      std::string value;
      std::getline(fields, value);
      // After the two numbers getline keeps the rest of the line with its separating space, which
      // this drops: "12 0 (text)" gives number 12, generation 0 and value "(text)".
      value.erase(0, 1);
      std::string actual;
      // Each object resolves in its own caught scope, so a failing object is reported with its
      // number and the remaining objects are still checked.
      auto error = testsupport::CaughtError(&context_, [&] {
        actual = Printed(document.GetObject(number, generation));
      });
      EXPECT_FALSE(error) << "object " << number;
      EXPECT_EQ(actual, value) << "object " << number;
      ++checked;
    }
    EXPECT_GT(checked, 20);
  }

  // The runtime code opening `text` and resolving object `number` raises,
  // -1 when none; `printed` receives the object.
  long Resolve(const std::string& text, uint32_t number, std::string* printed = nullptr) {
    // The document is opened inside the caught scope, so a fault in the header, trailer or tables
    // counts the same as one in resolving; `printed` is written only when the whole call succeeds.
    return testsupport::RuntimeCodeOf(&context_, [&] {
      OpenDocument document(&context_, text);
      const std::string value = Printed(document->GetObject(number, 0));
      if (printed != nullptr) *printed = value;
    });
  }

  // Every document a test opens shares this context, so memory settings a test changes on it reach
  // all of them.
  runtime::LibraryContext context_;
};

TEST_F(DocumentTest, HandlesOutliveAPurgeOfTheObjectCache) {
  const std::string bytes = pdftest::ReadFile(pdftest::FixturePath("xref_chain.pdf"));
  auto error = testsupport::CaughtError(&context_, [&] {
    OpenDocument document(&context_, bytes);
    ObjectHandle catalog = document->GetRoot();
    // Printed while the cache still holds the catalog, so the later comparison shows the handle
    // alone keeps the value readable.
    const std::string before = Printed(catalog);
    // Memory pressure drops every cache entry nothing holds; the handle
    // must still read its value.
    context_.memory.PurgeCaches(uint64_t{1} << 40, true);
    EXPECT_EQ(Printed(catalog), before);
  });
  EXPECT_FALSE(error);
}

TEST_F(DocumentTest, GeneratedFileResolvesEveryObjectAsRecorded) {
  const std::string bytes = pdftest::ReadFile(pdftest::FixturePath("xref_chain.pdf"));
  auto error = testsupport::CaughtError(&context_, [&] {
    OpenDocument document(&context_, bytes);
    // The fixture's header is expected 100 bytes into the file.
    EXPECT_EQ(document->HeaderOffset(), 100u);
    EXPECT_STREQ(document->Version(), "1.5");
    ExpectEveryObject(*document, "xref_chain.expected");
    // Stored with generation 0: asked for as 12 1 R it is null.
    EXPECT_TRUE(document->GetObject(12, 1).IsNull());
    EXPECT_FALSE(document->GetObject(12, 0).IsNull());
    // Newest stream, the classic update, the original table.
    EXPECT_EQ(document->Xref().ChainLength(), 3u);
  });
  EXPECT_FALSE(error);
}

TEST_F(DocumentTest, PageContentsArrayReadsAsOneStreamAndMediaBoxNormalises) {
  const std::string bytes = pdftest::ReadFile(pdftest::FixturePath("xref_chain.pdf"));
  auto error = testsupport::CaughtError(&context_, [&] {
    OpenDocument document(&context_, bytes);
    ObjectHandle page = document->GetObject(4, 0);
    // The page's Contents array holds three parts, as checked below; GetContents resolves them
    // through the document and gives one stream, so a single read returns the joined operators.
    streams::DataStreamRef contents = pdf::Page::GetContents(*document, page);
    EXPECT_EQ(pdftest::ReadAll(*contents), "q 1 0 0 1 0 0 cm BT /F1 12 Tf (Hi) Tj ET Q");
    // The expected box has corners 0, 0 and 10 << 16 = 655360, 20 << 16 = 1310720: values scaled
    // by 2^16, as in the array-reader test below.
    const runtime::Rect box = pdf::ReadRectArray(runtime::Dictionary::Get(page, "MediaBox"));
    EXPECT_EQ(box, (runtime::Rect{0, 0, 10 << 16, 20 << 16}));
    pdf::Page::Resources resources = pdf::Page::GetResources(page);
    EXPECT_EQ(runtime::Array::Count(runtime::Dictionary::Get(page, "Contents")), 3u);
    EXPECT_EQ(resources.resources.Tag(), runtime::ObjectTag::kDictionary);
  });
  EXPECT_FALSE(error);
}

// XOR with 0x5A, and a record of which objects were decrypted.
class XorSource final : public streams::BlockSource {
 public:
  XorSource(runtime::LibraryContext* context, streams::StreamRef source)
      : BlockSource(context), source_(std::move(source)) {}
  streams::BlockRef FetchBlock() override {
    streams::BlockRef block = source_->FetchBlock();
    const uint32_t count = streams::CountOf(block);
    if (count == 0) return block;
    auto out = streams::MakeRef<streams::InlineBlock>(Context());
    for (uint32_t i = 0; i < count; ++i) out->Bytes()[i] = block->Data()[i] ^ 0x5A;
    out->SetCount(count);
    return out;
  }
  // XOR works byte by byte with no state, so restarting the wrapped source at a position gives the
  // right output from that position on.
  void Restart(uint64_t position) override { source_->Restart(position); }
  bool AtEnd() const override { return source_->AtEnd(); }
  uint32_t MemorySize() const override { return 64; }

 private:
  streams::StreamRef source_;
};

// Records in two sets the object numbers handed to string and stream decryption, so the test can
// check afterwards which objects went through each; the generation argument is ignored and
// ApplyCryptFilter returns the chain untouched.
class XorDecryptor final : public pdf::ObjectDecryptor {
 public:
  void DecryptString(uint32_t number, uint32_t, std::span<uint8_t> bytes) override {
    // A set keeps one copy of each number, so the checks below test whether an object was
    // decrypted, not how often.
    strings.insert(number);
    for (uint8_t& byte : bytes) byte ^= 0x5A;
  }
  streams::StreamRef DecryptStream(runtime::LibraryContext* context, streams::StreamRef raw,
                                   uint32_t number, uint32_t) override {
    streamObjects.insert(number);
    return streams::MakeRef<XorSource>(context, std::move(raw));
  }
  streams::StreamRef ApplyCryptFilter(runtime::LibraryContext*, streams::StreamRef chain,
                                      const ObjectHandle&, uint32_t, uint32_t) override {
    return chain;
  }
  std::set<uint32_t> strings;
  std::set<uint32_t> streamObjects;
};

TEST_F(DocumentTest, CrossReferenceStreamsAndEncryptDictionaryAreNeverDecrypted) {
  const std::string bytes = pdftest::ReadFile(pdftest::FixturePath("xref_chain_xor.pdf"));
  XorDecryptor decryptor;
  auto error = testsupport::CaughtError(&context_, [&] {
    OpenDocument document(&context_, bytes);
    document->SetDecryptor(&decryptor);
    // The document finds the encryption dictionary as object 30; the check after the scope shows
    // its strings never reached the decryptor.
    EXPECT_EQ(document->EncryptObjectNumber(), 30u);
    ExpectEveryObject(*document, "xref_chain_xor.expected");
    // The cross-reference stream opened by whoever asks stays plain too.
    ObjectHandle xref = document->GetObject(21, 0);
    streams::DataStreamRef data = pdf::StreamObject::OpenDataStream(*document, xref);
    // Read plain, the stream's data begins 00 00 00 FF; had XorSource run over it, the same bytes
    // would read 5A 5A 5A A5.
    EXPECT_EQ(pdftest::ReadAll(*data).substr(0, 4), std::string("\0\0\0\xff", 4));
    ObjectHandle page = document->GetObject(4, 0);
    streams::DataStreamRef contents = pdf::Page::GetContents(*document, page);
    // The content stream decrypts back to the same operators as in the plain fixture.
    EXPECT_EQ(pdftest::ReadAll(*contents), "q 1 0 0 1 0 0 cm BT /F1 12 Tf (Hi) Tj ET Q");
  });
  EXPECT_FALSE(error);
  // Neither the encryption dictionary nor the cross-reference stream, object 21, reached the
  // decryptor at any point of the test.
  EXPECT_EQ(decryptor.strings.count(30), 0u);
  EXPECT_EQ(decryptor.streamObjects.count(21), 0u);
  // Compressed objects come decrypted with their object stream.
  EXPECT_EQ(decryptor.strings.count(13), 0u);
  EXPECT_EQ(decryptor.streamObjects.count(20), 1u);
  // Object 10's strings went through string decryption, so the decryptor was in use for ordinary
  // objects.
  EXPECT_EQ(decryptor.strings.count(10), 1u);
}

// `junk` goes before the header and `tail` after the end: 1000 junk bytes are still searched past
// and 2000 are not, so the header search stops between the two; text after the last %%EOF is
// ignored.
TEST_F(DocumentTest, HeaderAndTrailerSearch) {
  const auto file = [](const std::string& junk, const std::string& tail) {
    PdfWriter writer(junk);
    writer.Object(1, "<< /Type /Catalog >>").ClassicTable("/Root 1 0 R");
    return writer.Text() + tail;
  };
  const struct {
    const char* name;
    std::string text;
    long code;
  } cases[] = {
      {"1000 junk bytes", file(std::string(1000, 'x'), ""), -1},
      {"2000 junk bytes", file(std::string(2000, 'x'), ""), 2},
      {"junk after the end", file("", std::string(3000, ' ') + "tail"), -1},
      {"no %%EOF", [&] {
         // rfind finds the last %%EOF, and substr cuts the file at it, so no end marker remains.
         std::string text = file("", "");
         return text.substr(0, text.rfind("%%EOF"));
       }(), 2},
      {"startxref past the end", "%PDF-1.4\nstartxref\n99999\n%%EOF\n", 2},
      {"startxref at garbage", "%PDF-1.4\n1 0 obj\n5\nendobj\nstartxref\n9\n%%EOF\n", 2},
  };
  // Each case opens its own document; the printed value is compared only when opening and
  // resolving succeed.
  for (const auto& c : cases) {
    std::string printed;
    EXPECT_EQ(Resolve(c.text, 1, &printed), c.code) << c.name;
    if (c.code == -1) {
      EXPECT_EQ(printed, "<< /Type /Catalog >>") << c.name;
    }
  }
}

// The first section writes "(old)" with its own table; the update writes "(new)" with a table,
// startxref and %%EOF of its own, so the last marker must lead to the newer table.
TEST_F(DocumentTest, SeveralEofMarkersUseTheLast) {
  PdfWriter writer;
  writer.Object(1, "(old)").ClassicTable("");
  writer.Object(1, "(new)");
  // Taken before the xref keyword is written, so startxref names the table's first byte.
  const uint64_t table = writer.Offset();
  writer.Raw("xref\n0 2\n0000000000 65535 f \n");
  // A classic entry is 20 bytes: a ten-digit offset, a five-digit generation, "n", a space and a
  // newline; 32 bytes leave room for the terminator.
  char entry[32];
  std::snprintf(entry, sizeof(entry), "%010llu 00000 n \n",
                static_cast<unsigned long long>(writer.OffsetOf(1)));
  writer.Raw(entry).Raw("trailer\n<< /Size 2 >>\n").StartXref(table).Raw("%%EOF\n");
  std::string printed;
  EXPECT_EQ(Resolve(writer.Text(), 1, &printed), -1);
  EXPECT_EQ(printed, "(new)");
}

TEST_F(DocumentTest, PrevChainLoopsEndAtASectionAlreadySearched) {
  PdfWriter writer;
  writer.Object(1, "(one)");
  const uint64_t table = writer.Offset();
  char entry[32];
  std::snprintf(entry, sizeof(entry), "%010llu 00000 n \n",
                static_cast<unsigned long long>(writer.OffsetOf(1)));
  // The section names itself as its previous one.
  writer.Raw("xref\n0 2\n0000000000 65535 f \n").Raw(entry);
  writer.Raw("trailer\n<< /Size 2 /Prev " + std::to_string(table) + " >>\n").StartXref(table);
  std::string printed;
  EXPECT_EQ(Resolve(writer.Text(), 1, &printed), -1);
  EXPECT_EQ(printed, "(one)");
  // Object 7 is listed nowhere, so the lookup walks the whole Prev chain; it ends with null only
  // because a section already searched is not searched again.
  EXPECT_EQ(Resolve(writer.Text(), 7, &printed), -1);
  EXPECT_EQ(printed, "null");
}

// A file whose newest section is a cross-reference stream with the given
// "W" and "Index" entries and the given binary entries.
std::string StreamFile(const std::string& widthsAndIndex, const std::string& entries,
                       PdfWriter* base = nullptr) {
  // Without a base writer the stream goes to a local one; with a base it follows the base's
  // objects, so their recorded offsets stay valid for the entries.
  PdfWriter local;
  PdfWriter& writer = base != nullptr ? *base : local;
  // Taken before "9 0 obj" is written, so startxref names the stream object's first byte.
  const uint64_t offset = writer.Offset();
  writer.Raw("9 0 obj\n<< /Type /XRef " + widthsAndIndex + " /Length " +
             std::to_string(entries.size()) + " >>\nstream\n" + entries +
             "\nendstream\nendobj\n");
  writer.StartXref(offset);
  return writer.Text();
}

// Builds one binary entry: a type byte, field2 in width2 bytes high byte first, then field3 in one
// byte; Entry(1, 0x0123, 0) gives 01 01 23 00, and field3 keeps only its low eight bits.
std::string Entry(uint8_t type, uint32_t field2, uint32_t field3, int width2 = 2) {
  std::string out(1, static_cast<char>(type));
  for (int i = width2 - 1; i >= 0; --i) out += static_cast<char>(field2 >> (8 * i) & 0xFF);
  out += static_cast<char>(field3);
  return out;
}

TEST_F(DocumentTest, CrossReferenceStreamLayouts) {
  PdfWriter objects;
  objects.Object(1, "(one)").Object(2, "(two)");
  // Each case copies this writer, so every file starts with the same two objects at these offsets.
  const uint32_t one = static_cast<uint32_t>(objects.OffsetOf(1));
  const uint32_t two = static_cast<uint32_t>(objects.OffsetOf(2));
  // Object 0 free with generation 255, objects 1 and 2 in use; four bytes each under W [1 2 1],
  // twelve bytes in all.
  const std::string threeEntries = Entry(0, 0, 255) + Entry(1, one, 0) + Entry(1, two, 0);
  std::string withoutType;
  // Drops the type byte of each entry, leaving three bytes apiece for W [0 2 1], where the absent
  // type field reads as in use.
  for (uint32_t offset : {0u, one, two}) withoutType += Entry(1, offset, 0).substr(1);
  // In "Index pairs" the entries lose their first four bytes, object 0's, since Index [1 2] lists
  // objects 1 and 2 only. Under "generation above 65535" W [1 2 3] makes each entry six bytes, and
  // the second entry's last field reads 01 01 00, that is 65792.
  const struct {
    const char* name;
    std::string layout;
    std::string entries;
    uint32_t number;
    const char* expected;  // null: error 2
  } cases[] = {
      {"no Index covers 0 to Size-1", "/W [1 2 1] /Size 3", threeEntries, 2, "(two)"},
      {"fourth W element unused", "/W [1 2 1 7] /Size 3", threeEntries, 2, "(two)"},
      {"W[0] = 0: all in use", "/W [0 2 1] /Size 3", withoutType, 1, "(one)"},
      {"Index pairs", "/W [1 2 1] /Index [1 2] /Size 3", threeEntries.substr(4), 2, "(two)"},
      {"beyond Size", "/W [1 2 1] /Size 3", threeEntries, 5, "null"},
      {"an empty stream's later Index range", "/W [1 2 1] /Index [0 2 5 3] /Size 8", "", 6, "null"},
      {"negative Index count", "/W [1 2 1] /Index [1 -2] /Size 3", threeEntries, 1, nullptr},
      {"negative Index first", "/W [1 2 1] /Index [-1 2] /Size 3", threeEntries, 1, nullptr},
      {"Index past 0x7FFFFFFF", "/W [1 2 1] /Index [2147483600 100] /Size 3", threeEntries, 1,
       nullptr},
      {"width above 8", "/W [1 9 1] /Size 3", threeEntries, 1, nullptr},
      {"generation above 65535", "/W [1 2 3] /Size 2",
       Entry(0, 0, 0) + std::string("\0\0", 2) + Entry(1, one, 1) + std::string("\x01\x00", 2),
       1, nullptr},
  };
  for (const auto& c : cases) {
    // A copy, so the stream each case appends leaves `objects` as it was for the next case.
    PdfWriter writer = objects;
    const std::string text = StreamFile(c.layout, c.entries, &writer);
    std::string printed;
    const long code = Resolve(text, c.number, &printed);
    // A null expectation stands for a fault reported as code 2.
    if (c.expected == nullptr) {
      EXPECT_EQ(code, 2) << c.name;
    } else {
      EXPECT_EQ(code, -1) << c.name;
      EXPECT_EQ(printed, c.expected) << c.name;
    }
  }
}

// A compressed cross-reference stream read from its last entry to its
// first gives the entries read in order, and a "Size" far beyond its data
// counts only the entries the data holds.
TEST_F(DocumentTest, CompressedCrossReferenceStreamReadInAnyOrder) {
  constexpr uint32_t kEntries = 3000;
  std::string entries;
  // Five bytes per entry under W [1 3 1]: type 1, a three-byte offset 16 + 7n and a generation n %
  // 3; entry 2999 gives offset 21009, well within three bytes.
  for (uint32_t n = 0; n < kEntries; ++n) entries += Entry(1, 16 + 7 * n, n % 3, 3);
  const std::string packed = pdftest::Deflate(entries);
  PdfWriter writer;
  const uint64_t offset = writer.Offset();
  writer.Raw("9 0 obj\n<< /Type /XRef /W [1 3 1] /Size 2147483647 /Filter /FlateDecode /Length " +
             std::to_string(packed.size()) + " >>\nstream\n" + packed + "\nendstream\nendobj\n");
  writer.StartXref(offset);
  const std::string text = writer.Text();
  // Two documents over the same bytes: `backward` first asks for the last entry, so the data is
  // decoded to its end before any earlier entry is read, and `forward` is then compared with it
  // entry by entry.
  OpenDocument forward(&context_, text);
  OpenDocument backward(&context_, text);
  for (uint32_t i = 0; i < kEntries; ++i) {
    const uint32_t n = kEntries - 1 - i;
    const runtime::XrefEntry entry = backward->LookupEntry(n);
    // An entry written with type 1 reads back with kind 2 here.
    ASSERT_EQ(entry.kind, 2u) << n;
    EXPECT_EQ(entry.offset, 16 + 7 * uint64_t{n}) << n;
    EXPECT_EQ(entry.generation, n % 3) << n;
  }
  for (uint32_t n = 0; n < kEntries; ++n) {
    const runtime::XrefEntry a = forward->LookupEntry(n);
    const runtime::XrefEntry b = backward->LookupEntry(n);
    ASSERT_EQ(a.kind, b.kind) << n;
    ASSERT_EQ(a.offset, b.offset) << n;
  }
  // The count is the 3000 entries the data holds, not the 2147483647 of "Size"; a number past them
  // reads with kind 0.
  EXPECT_EQ(forward->ObjectCount(), kEntries);
  EXPECT_EQ(forward->LookupEntry(kEntries + 5).kind, 0u);
}

// A cross-reference stream whose kept data must grow while memory is short:
// the block the decoder had already given was dropped with the failed
// growth, so the next lookup decoded on past a gap, and every entry after
// it read as unlisted (its objects missing) for as long as the section
// stayed cached. Under every limit tried the lookup fails cleanly or finds
// the entry; with the limit lifted, every entry is as written.
TEST_F(DocumentTest, CrossReferenceStreamGrownUnderAMemoryLimitKeepsEveryEntry) {
  constexpr uint32_t kEntries = 20000;  // 100,000 bytes decoded: four growths
  std::string entries;
  for (uint32_t n = 0; n < kEntries; ++n) entries += Entry(1, 16 + 7 * n, n % 3, 3);
  const std::string packed = pdftest::Deflate(entries);
  PdfWriter writer;
  const uint64_t offset = writer.Offset();
  writer.Raw("9 0 obj\n<< /Type /XRef /W [1 3 1] /Size " + std::to_string(kEntries) +
             " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" + packed +
             "\nendstream\nendobj\n");
  writer.StartXref(offset);
  const std::string text = writer.Text();
  context_.memory.largestCountedBlock = runtime::kNoLimit;
  int outOfMemory = 0;
  // Limits range from far under the 100,000 decoded bytes to above them, so some attempts fail the
  // growth and others succeed; each opens a fresh document, so no cached section carries over.
  for (const uint64_t room : {20000u, 40000u, 70000u, 100000u, 140000u, 200000u}) {
    OpenDocument document(&context_, text);
    // The first entries decode with room to spare; the last one needs the
    // kept data to grow under the limit.
    ASSERT_EQ(document->LookupEntry(10).kind, 2u);
    // Set relative to memory in use now, leaving `room` bytes for the decoding still to do.
    context_.memory.hardLimit = context_.memory.bytesInUse + room;
    const long code = testsupport::RuntimeCodeOf(&context_, [&] { (void)document->LookupEntry(kEntries - 1); });
    // Lifted before the scan, so only the lookup above ran under the limit and the scan checks
    // what it left behind.
    context_.memory.hardLimit = runtime::kNoLimit;
    if (code == runtime::kOutOfMemory) ++outOfMemory;
    // Any code but success or out of memory would mean the failed growth was reported as some
    // other fault.
    EXPECT_TRUE(code == -1 || code == runtime::kOutOfMemory) << room << ": " << code;
    // Entries lost after a gap would show here as entries no longer reading with kind 2 or at
    // their written offsets.
    for (uint32_t n = 0; n < kEntries; ++n) {
      const runtime::XrefEntry entry = document->LookupEntry(n);
      ASSERT_EQ(entry.kind, 2u) << room << ": entry " << n;
      ASSERT_EQ(entry.offset, 16 + 7 * uint64_t{n}) << room << ": entry " << n;
    }
  }
  // The limits reach the growth, or the test shows nothing.
  EXPECT_GT(outOfMemory, 0);
}

TEST_F(DocumentTest, HybridFileFindsCompressedObjectsThroughXRefStm) {
  PdfWriter writer;
  // The member header "2 0\n" is four bytes, hence First 4: object 2 starts at offset 0 after the
  // header.
  const std::string members = "2 0\n(hidden)";
  writer.Object(1, "(plain)");
  writer.Object(5, "<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(members.size()) +
                       " >>\nstream\n" + members + "\nendstream");
  // This offset goes to the trailer's XRefStm; startxref names the classic table instead.
  const uint64_t stream = writer.Offset();
  // Type 2: object 2 lives in object stream 5 at index 0, and Index [2 1] lists object 2 alone.
  const std::string entries = Entry(2, 5, 0);
  writer.Raw("9 0 obj\n<< /Type /XRef /W [1 2 1] /Index [2 1] /Size 10 /Length " +
             std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\n");
  const uint64_t table = writer.Offset();
  char one[32];
  char five[32];
  std::snprintf(one, sizeof(one), "%010llu 00000 n \n",
                static_cast<unsigned long long>(writer.OffsetOf(1)));
  std::snprintf(five, sizeof(five), "%010llu 00000 n \n",
                static_cast<unsigned long long>(writer.OffsetOf(5)));
  // Objects 2 and 3 are free in the table; only the stream knows 2.
  writer.Raw(std::string("xref\n0 6\n0000000000 65535 f \n") + one +
             "0000000000 00001 f \n0000000000 00001 f \n0000000000 00001 f \n" + five);
  writer.Raw("trailer\n<< /Size 10 /XRefStm " + std::to_string(stream) + " >>\n").StartXref(table);
  const struct {
    uint32_t number;
    const char* expected;
  } cases[] = {{1, "(plain)"}, {2, "(hidden)"}, {3, "null"}};
  for (const auto& c : cases) {
    std::string printed;
    EXPECT_EQ(Resolve(writer.Text(), c.number, &printed), -1) << c.number;
    EXPECT_EQ(printed, c.expected) << c.number;
  }
}

TEST_F(DocumentTest, LoadsThatNeedThemselvesFailInsteadOfRecursing) {
  // Object stream 5 takes its "Length" from object 6, which it holds.
  const std::string members = "6 0\n12";
  PdfWriter objects;
  objects.Object(5, "<< /Type /ObjStm /N 1 /First 4 /Length 6 0 R >>\nstream\n" + members +
                        "\nendstream");
  // Lists object 5 by its offset and object 6 as member 0 of stream 5.
  const std::string objectStream =
      StreamFile("/W [1 2 1] /Index [5 2] /Size 10",
                 Entry(1, static_cast<uint32_t>(objects.OffsetOf(5)), 0) + Entry(2, 5, 0), &objects);
  // The circular load ends in code 2 instead of recursing without end.
  EXPECT_EQ(Resolve(objectStream, 6), 2);
  // A cross-reference stream whose "Length" is listed only by itself.
  PdfWriter writer;
  writer.Object(1, "(one)");
  const uint64_t offset = writer.Offset();
  const std::string entries = Entry(1, static_cast<uint32_t>(writer.OffsetOf(1)), 0) +
                              Entry(1, static_cast<uint32_t>(offset), 0);
  // Index [1 1 9 1] lists object 1 and the stream itself, so the stream's length can be found only
  // through the section being read.
  writer.Raw("9 0 obj\n<< /Type /XRef /W [1 2 1] /Index [1 1 9 1] /Size 10 /Length 9 0 R >>\nstream\n" +
             entries + "\nendstream\nendobj\n");
  writer.StartXref(offset);
  EXPECT_EQ(Resolve(writer.Text(), 1), 2);
}

TEST_F(DocumentTest, ClassicTableFaults) {
  // Writes object 1 and a classic table built from `subsections`, with Size 2 in the trailer.
  const auto table = [](const std::string& subsections) {
    PdfWriter writer;
    writer.Object(1, "(one)");
    const uint64_t offset = writer.Offset();
    writer.Raw("xref\n" + subsections + "trailer\n<< /Size 2 >>\n").StartXref(offset);
    return writer.Text();
  };
  // An in-use entry for object 1 at offset 9, where the accepted cases rely on finding object 1;
  // the case giving offset 0 instead fails.
  const std::string good = "0000000009 00000 n \n";
  const struct {
    const char* name;
    std::string text;
    long code;
  } cases[] = {
      {"overlapping subsection: first wins",
       table("0 2\n0000000000 65535 f \n" + good + "1 1\n0000000500 00000 n \n"), -1},
      {"19-byte entries", table("0 2\n0000000000 65535 f\n0000000009 00000 n\n"), -1},
      {"count past the file", table("0 99999\n0000000000 65535 f \n" + good), 2},
      {"subsection past 0x7FFFFFFF", table("2147483647 2\n" + good + good), 2},
      {"bad entry type", table("0 2\n0000000000 65535 f \n0000000009 00000 x \n"), 2},
      {"wrong object number at offset", table("0 2\n0000000000 65535 f \n0000000000 00000 n \n"),
       2},
      {"header without digits", table("a 2\n"), 2},
      {"no trailer", table("0 1\n0000000000 65535 f \n") + "xx", -1},
  };
  // Only the code is checked: in the overlapping case the later entry for object 1, at offset 500,
  // is ignored, and 19-byte entries ending in "f\n" or "n\n" read like 20-byte ones.
  for (const auto& c : cases) {
    EXPECT_EQ(Resolve(c.text, 1), c.code) << c.name;
  }
}

TEST_F(DocumentTest, StreamFilterFaults) {
  // Writes object 1 as a stream with the given dictionary and the raw data between "stream" and
  // "endstream".
  const auto file = [](const std::string& dictionary, const std::string& data) {
    PdfWriter writer;
    writer.Object(1, dictionary + "\nstream\n" + data + "\nendstream").ClassicTable("");
    return writer.Text();
  };
  const struct {
    const char* name;
    std::string text;
    const char* decoded;  // null: the code below
    long code;
  } cases[] = {
      {"plain", file("<< /Length 3 >>", "abc"), "abc", -1},
      {"Length past the end of the file", file("<< /Length 99999 >>", "abc"), nullptr, -1},
      {"two filters, one parameter set",
       file("<< /Length 3 /Filter [/ASCIIHexDecode /ASCIIHexDecode] /DecodeParms [null] >>", "414"),
       nullptr, 2},
      {"unknown filter", file("<< /Length 3 /Filter /NoSuchDecode >>", "abc"), nullptr, 5},
      {"Crypt without a security handler", file("<< /Length 3 /Filter /Crypt >>", "abc"), nullptr,
       5},
      {"Filter of the wrong type", file("<< /Length 3 /Filter 7 >>", "abc"), nullptr, 2},
      {"negative Length", file("<< /Length -1 >>", "abc"), nullptr, 2},
      {"no Length: the data ends at endstream", file("<< >>", "abc"), "abc", -1},
      {"Length naming a missing object", file("<< /Length 9 0 R >>", "abc"), "abc", -1},
      {"no Length, CR LF before endstream", file("<< >>", "ab\r"), "ab", -1},
      {"no Length, a near miss inside the data", file("<< >>", "endstreaendstrea"),
       "endstreaendstrea", -1},
      // A wrong "Length" gives way to the "endstream" of the object; a
      // missing keyword leaves the "Length" standing.
      {"Length too short", file("<< /Length 2 >>", "abcdef"), "abcdef", -1},
      {"Length too long", file("<< /Length 5 >>", "abc"), "abc", -1},
      {"Length right, spaces before endstream", file("<< /Length 3 >>", "abc  \r"), "abc", -1},
      {"no endstream in the object",
       PdfWriter()
           .Object(1, "<< /Length 3 >>\nstream\nabcdef")
           .Object(2, "<< /Length 1 >>\nstream\nx\nendstream")
           .ClassicTable("")
           .Text(),
       "abc", -1},
      // The keyword is looked for a bounded way past the "Length" only, so
      // broken files are not read to the end once per stream.
      {"endstream beyond the search", file("<< /Length 3 >>", "abc" + std::string(1200000, 'x')), "abc", -1},
  };
  for (const auto& c : cases) {
    std::string decoded;
    const long code = testsupport::RuntimeCodeOf(&context_, [&] {
      OpenDocument document(&context_, c.text);
      ObjectHandle object = document->GetObject(1, 0);
      // OpenDataStream runs the data through its filters and ReadAll drains the result.
      decoded = pdftest::ReadAll(*pdf::StreamObject::OpenDataStream(*document, object));
    });
    // Three outcomes: exact decoded text; a given code; or success where only the first three
    // bytes are fixed, as for a Length running past the file's end.
    if (c.decoded != nullptr) {
      EXPECT_EQ(code, -1) << c.name;
      EXPECT_EQ(decoded, c.decoded) << c.name;
    } else if (c.code != -1) {
      EXPECT_EQ(code, c.code) << c.name;
    } else {
      EXPECT_EQ(code, -1) << c.name;
      EXPECT_EQ(decoded.substr(0, 3), "abc") << c.name;
    }
  }
}

TEST_F(DocumentTest, ArrayReaders) {
  // A value store adopted by the test holds the arrays the readers are given.
  runtime::StoreRef store = runtime::StoreRef::Adopt(&context_, runtime::ValueStore::New(&context_));
  // Builds an array of integers placed in the store and wraps it in a handle tied to that store.
  const auto array = [&](std::initializer_list<int32_t> values) {
    std::vector<runtime::ObjectValue> items;
    for (int32_t v : values) items.push_back(runtime::ObjectValue::Integer(v));
    return ObjectHandle(&context_, new (store->Allocate(sizeof(runtime::ObjectValue)))
                                       runtime::ObjectValue(store->Array(items.data(),
                                                                         static_cast<uint32_t>(items.size()))),
                        store.Get());
  };
  runtime::Rect rect;
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context_, [&] { rect = pdf::ReadRectArray(array({10, 20, 0, 0})); }), -1);
  // Corners come out ordered and scaled by 2^16: [10 20 0 0] gives 0, 0, 655360, 1310720.
  EXPECT_EQ(rect, (runtime::Rect{0, 0, 10 << 16, 20 << 16}));
  // Three numbers are too few for a rectangle, so the reader raises code 2.
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context_, [&] { pdf::ReadRectArray(array({1, 2, 3})); }), 2);
  runtime::Matrix matrix;
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context_, [&] {
              matrix = pdf::ReadMatrixArray(array({1, 2, 3, 4, 5, 6, 7}));
            }),
            -1);
  // Seven numbers are accepted and the first six used, each scaled by 2^16; five are too few and
  // raise code 2.
  EXPECT_EQ(matrix, (runtime::Matrix{1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16, 6 << 16}));
  EXPECT_EQ(testsupport::RuntimeCodeOf(&context_, [&] { pdf::ReadMatrixArray(array({1, 2, 3, 4, 5})); }), 2);
}

}  // namespace
