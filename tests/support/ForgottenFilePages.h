#pragma once
// Checks that the file's cached pages wholly inside a stream's data were
// let go and those around it kept: each page inside is read from the file
// again when asked for (and holds the file's bytes), a page outside is not.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "streams/FileStream.h"

namespace testsupport {

inline void ExpectPagesInsideLetGo(streams::FileStream& stream, const std::string& file, uint64_t dataStart,
                                   uint64_t dataEnd) {
  using streams::FileStream;
  const uint64_t firstInside = (dataStart + FileStream::kPageSize - 1) / FileStream::kPageSize * FileStream::kPageSize;
  const uint64_t lastInside = dataEnd / FileStream::kPageSize * FileStream::kPageSize - FileStream::kPageSize;
  ASSERT_LT(firstInside, lastInside) << "the data spans too few pages";
  const uint64_t reads = stream.PageReads();
  // The pages around the data, which hold dictionaries or the
  // cross-reference table, are still cached...
  for (const uint64_t kept : {uint64_t{0}, firstInside - FileStream::kPageSize, lastInside + FileStream::kPageSize,
                              uint64_t{file.size() - 1}}) {
    stream.GetBlock(kept);
    EXPECT_EQ(stream.PageReads(), reads) << "page at " << kept;
  }
  // ...and those wholly inside it are read again when asked for.
  for (uint64_t page = firstInside; page <= lastInside; page += FileStream::kPageSize) {
    EXPECT_EQ(stream.GetBlock(page + 1)->Data()[0], static_cast<uint8_t>(file[page + 1]));
  }
  EXPECT_EQ(stream.PageReads(), reads + (lastInside - firstInside) / FileStream::kPageSize + 1);
}

}  // namespace testsupport
