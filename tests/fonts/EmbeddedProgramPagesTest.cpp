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
#include "tests/support/ForgottenFilePages.h"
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

  pdf::Document* document = OpenFromFile(bytes);
  {
    runtime::CountedRef<runtime::FontBase> font = content::FontDict::Create(*document, document->GetObject(1, 0));
    auto& simple = static_cast<content::SimpleFont&>(*font);
    ASSERT_TRUE(simple.isUsable);
    EXPECT_EQ(simple.DrawnBy(), content::SimpleFont::Source::kEmbedded);
  }
  // Every page was read once.
  EXPECT_EQ(file_->PageReads(), (bytes.size() + FileStream::kPageSize - 1) / FileStream::kPageSize);
  testsupport::ExpectPagesInsideLetGo(*file_, bytes, dataStart, dataEnd);
  runtime::DestroyAndFree(&context_, document);
}

}  // namespace
}  // namespace fonts
