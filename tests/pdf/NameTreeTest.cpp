// Name-tree lookups and their key order; destination pages.
#include <gtest/gtest.h>

#include <string>

#include "pdf/Destination.h"
#include "pdf/NameTree.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "tests/pdf/PdfTestSupport.h"

namespace {

// Only the sign of CompareByteRanges is checked, and bytes must compare as unsigned: "\xE9" (0xE9)
// sorts above "a" and 0x80 above 0x7F, which a signed char compare would reverse. A proper prefix
// sorts first, so "a" < "ab" and "" < "a".
TEST(NameTreeTest, KeysCompareAsUnsignedBytes) {
  const struct {
    std::string a;
    std::string b;
    int expected;
  } kCases[] = {
      {"", "", 0},        {"a", "ab", -1},     {"ab", "a", 1},   {"a", "b", -1},
      {"\xE9", "a", 1},   {"a\x80", "a\x7F", 1}, {"abc", "abc", 0}, {"", "a", -1},
  };
  for (const auto& c : kCases) {
    const int result = pdf::NameTree::CompareByteRanges(c.a, c.b);
    // (result > 0) - (result < 0) folds any magnitude into -1, 0 or 1; a result of 37 gives 1 - 0
    // = 1, matching an expected 1.
    EXPECT_EQ((result > 0) - (result < 0), c.expected) << c.a << " vs " << c.b;
  }
}

// Looks `key` up in the tree held by object 2 of a document of `objects`
// (numbered from 2); "miss" when absent, the integer found, or "error N".
std::string Find(const std::vector<std::string>& objects, const std::string& key) {
  // Each call builds a fresh document: object 1 is the catalog and objects[i] becomes object 2 +
  // i, so in a three-entry tree "3 0 R" and "4 0 R" name objects[1] and objects[2].
  runtime::LibraryContext context;
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog >>");
  for (size_t i = 0; i < objects.size(); ++i) writer.Object(static_cast<uint32_t>(2 + i), objects[i]);
  writer.ClassicTable("/Root 1 0 R");
  pdftest::OpenDocument document(&context, writer.Text());
  std::string result;
  runtime::ErrorRecord caught{};
  // TryCatch yields false when the body raised an error that the handler took as kHandled; the
  // recorded code then replaces whatever result held.
  if (!runtime::TryCatch(&context, [&] {
        const runtime::ObjectHandle value =
            pdf::NameTree::Lookup(document->GetObject(2, 0), key);
        // Every value in these trees is an integer, so a hit prints as its number and a null
        // handle as "miss".
        result = value.IsNull() ? "miss" : std::to_string(value->AsInteger());
      }, [&](const runtime::ErrorRecord& error) {
        caught = error;
        return runtime::kHandled;
      })) {
    result = "error " + std::to_string(caught.code);
  }
  return result;
}

TEST(NameTreeTest, Lookups) {
  // The first leaf lists its names out of order (c, a, b) yet "a" must be found; the second leaf's
  // limits (d) to (\xE9) only enclose "\xE9" under the unsigned order.
  const std::vector<std::string> twoKids = {
      "<< /Kids [3 0 R 4 0 R] >>",
      "<< /Limits [(a) (c)] /Names [(c) 3 (a) 1 (b) 2] >>",
      "<< /Limits [(d) (\xE9)] /Names [(d) 4 (\xE9) 5] >>",
  };
  // Object 3 claims "b" through limits a to m but does not hold it; the expected "miss" means
  // object 4, which does hold "b", is never searched.
  const std::vector<std::string> overlapping = {
      "<< /Kids [3 0 R 4 0 R] >>",
      "<< /Limits [(a) (m)] /Names [(a) 1] >>",
      "<< /Limits [(b) (z)] /Names [(b) 2] >>",
  };
  const struct {
    const char* name;
    const std::vector<std::string>& tree;
    std::string key;
    std::string expected;
  } kCases[] = {
      {"unsorted leaf", twoKids, "a", "1"},
      {"lower limit", twoKids, "d", "4"},
      {"upper limit", twoKids, "c", "3"},
      {"byte above 0x7F under unsigned limits", twoKids, "\xE9", "5"},
      {"between kids", twoKids, "cc", "miss"},
      {"prefix sorts first", twoKids, "", "miss"},
      {"first claiming kid decides", overlapping, "b", "miss"},
  };
  // "cc" falls after "c" and before "d", so no kid's limits enclose it; "" sorts below "a", the
  // lowest lower limit.
  for (const auto& c : kCases) EXPECT_EQ(Find(c.tree, c.key), c.expected) << c.name;

  const struct {
    const char* name;
    std::vector<std::string> tree;
  } kMalformed[] = {
      {"key without value", {"<< /Names [(a) 1 (b)] >>"}},
      {"key not a string", {"<< /Names [/b 1] >>"}},
      {"neither names nor kids", {"<< >>"}},
      {"kid without limits", {"<< /Kids [3 0 R] >>", "<< /Names [(b) 1] >>"}},
      {"limits not strings", {"<< /Kids [3 0 R] >>", "<< /Limits [1 2] /Names [(b) 1] >>"}},
      {"kid holding itself", {"<< /Kids [2 0 R] /Limits [(a) (z)] >>"}},
  };
  // Every malformed tree must fail with code 2 when "b" is looked up; in the last one object 2
  // lists itself as a kid, so the lookup has to end in that error instead of recursing.
  for (const auto& c : kMalformed) EXPECT_EQ(Find(c.tree, "b"), "error 2") << c.name;
}

// Pages in tree order are 5, 6 and 7 (indices 0 to 2). Object 8 names 3 as parent but 3 does not
// list it, and object 9 is its own parent.
TEST(DestinationTest, PageElement) {
  // Pages: 3 is the root with an inner node 4 (two pages) and page 7.
  runtime::LibraryContext context;
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog /Pages 3 0 R >>")
      .Object(3, "<< /Type /Pages /Kids [4 0 R 7 0 R] /Count 3 >>")
      .Object(4, "<< /Type /Pages /Parent 3 0 R /Kids [5 0 R 6 0 R] /Count 2 >>")
      .Object(5, "<< /Type /Page /Parent 4 0 R >>")
      .Object(6, "<< /Type /Page /Parent 4 0 R >>")
      .Object(7, "<< /Type /Page /Parent 3 0 R >>")
      .Object(8, "<< /Type /Page /Parent 3 0 R >>")
      .Object(9, "<< /Type /Page /Parent 9 0 R >>")
      .Object(20, "[[null /Fit] [3 /Fit] [6 0 R /XYZ] [7 0 R /FitH] [8 0 R] [9 0 R] [/x] []]")
      .ClassicTable("/Root 1 0 R");
  pdftest::OpenDocument document(&context, writer.Text());
  const runtime::ObjectHandle cases = document->GetObject(20, 0);
  const std::string expected[] = {"5 Fit", "3 Fit", "1 XYZ", "2 FitH",
                                  "error",  "error", "error", "5 "};
  for (uint32_t i = 0; i < 8; ++i) {
    std::string result;
    runtime::ErrorRecord caught{};
    if (!runtime::TryCatch(&context, [&] {
          const pdf::DestinationTarget target =
              pdf::Destination::Parse(*document, runtime::Array::Get(cases, i), 5);
          result = std::to_string(target.pageIndex) + " " + target.fit;
        }, [&](const runtime::ErrorRecord& error) {
          caught = error;
          return runtime::kHandled;
        })) {
      // Every rejected destination, whether an unlisted page, a self-parented page or a name in
      // the page slot, must fail as kMalformed and not with another error.
      EXPECT_TRUE(caught.IsRuntime(runtime::kMalformed));
      result = "error";
    }
    EXPECT_EQ(result, expected[i]) << "destination " << i;
  }
}

}  // namespace
