// A font program is read from the file once and kept decoded by its font:
// the file's cached pages of the program's stream are let go once it has
// been read, so that a large program (a CJK face) is not held twice.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "content/FontDict.h"
#include "content/SimpleFont.h"
#include "pdf/Document.h"
#include "streams/FileStream.h"
#include "tests/fonts/FontTestSupport.h"
#include "tests/support/SmallPdfFile.h"

namespace fonts {
namespace {

using streams::FileStream;

std::string Deflated(const std::string& plain) {
  std::string packed(compressBound(plain.size()), '\0');
  uLongf packedSize = packed.size();
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(plain.data()),
                plain.size(), 9) != Z_OK) {
    return {};
  }
  packed.resize(packedSize);
  return packed;
}

class EmbeddedProgramPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() / ("program-pages-" + std::to_string(::getpid()) + ".pdf");
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // Opens `bytes` from a file, as the viewer opens documents.
  pdf::Document* OpenFromFile(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const std::string name = path_.string();
    file_ = FileStream::Open(&context_, std::u16string(name.begin(), name.end()).c_str());
    return pdf::Document::Open(&context_, file_);
  }

  runtime::LibraryContext context_;
  std::filesystem::path path_;
  streams::Ref<FileStream> file_;
};

TEST_F(EmbeddedProgramPagesTest, PagesWhollyInsideAReadProgramAreDroppedAndTheRestStay) {
  const std::vector<uint8_t> otf = fonttest::ReadBytes(std::string(fonttest::kUrwOpenTypeDir) + "/NimbusSans-Regular.otf");
  const std::string program = Deflated(std::string(otf.begin(), otf.end()));
  ASSERT_GT(program.size(), 8u * FileStream::kPageSize);
  const std::string bytes = testsupport::SmallPdfFile(
      {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Sans /FontDescriptor 2 0 R"
       " /FirstChar 97 /LastChar 97 /Widths [500] >>",
       "<< /Flags 32 /FontFile2 3 0 R >>", testsupport::StreamBody("/Filter /FlateDecode", program)});
  const uint64_t dataStart = bytes.find("stream\n") + 7;
  const uint64_t dataEnd = dataStart + program.size();
  const uint64_t firstInside = (dataStart + FileStream::kPageSize - 1) / FileStream::kPageSize * FileStream::kPageSize;
  const uint64_t lastInside = dataEnd / FileStream::kPageSize * FileStream::kPageSize - FileStream::kPageSize;

  pdf::Document* document = OpenFromFile(bytes);
  {
    runtime::CountedRef<runtime::FontBase> font = content::FontDict::Create(*document, document->GetObject(1, 0));
    auto& simple = static_cast<content::SimpleFont&>(*font);
    ASSERT_TRUE(simple.isUsable);
    EXPECT_EQ(simple.DrawnBy(), content::SimpleFont::Source::kEmbedded);
  }
  // Every page was read once; the ones that hold the dictionaries or the
  // cross-reference table around the program are still cached.
  const uint64_t reads = file_->PageReads();
  EXPECT_EQ(reads, (bytes.size() + FileStream::kPageSize - 1) / FileStream::kPageSize);
  for (uint64_t kept : {uint64_t{0}, firstInside - FileStream::kPageSize, lastInside + FileStream::kPageSize,
                        uint64_t{bytes.size() - 1}}) {
    file_->GetBlock(kept);
    EXPECT_EQ(file_->PageReads(), reads) << "page at " << kept;
  }
  // The pages between are read again, and hold the file's bytes.
  for (uint64_t page = firstInside; page <= lastInside; page += FileStream::kPageSize) {
    EXPECT_EQ(file_->GetBlock(page + 1)->Data()[0], static_cast<uint8_t>(bytes[page + 1]));
  }
  EXPECT_EQ(file_->PageReads(), reads + (lastInside - firstInside) / FileStream::kPageSize + 1);
  runtime::DestroyAndFree(&context_, document);
}

}  // namespace
}  // namespace fonts
