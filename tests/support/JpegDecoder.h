#pragma once
// The JPEG library's own decode of a JPEG, for tests that check what our
// decoding of the same bytes hands out.
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace testsupport {

struct LibraryDecode {
  std::vector<std::string> rows;
  int warnings = 0;
};

// The rows the JPEG library decodes from `jpeg` on its own, with its
// output size divided by `scaleDenominator` (1, 2, 4 or 8).
inline LibraryDecode DecodeWithLibrary(const std::string& jpeg, unsigned scaleDenominator = 1) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  errors.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = scaleDenominator;
  jpeg_start_decompress(&cinfo);
  LibraryDecode result;
  std::string row(size_t(cinfo.output_width) * size_t(cinfo.output_components), '\0');
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {reinterpret_cast<JSAMPROW>(row.data())};
    jpeg_read_scanlines(&cinfo, rows, 1);
    result.rows.push_back(row);
  }
  jpeg_finish_decompress(&cinfo);
  result.warnings = static_cast<int>(errors.num_warnings);
  jpeg_destroy_decompress(&cinfo);
  return result;
}

// Those rows one after another.
inline std::string JoinedRows(const LibraryDecode& decode) {
  std::string out;
  for (const std::string& row : decode.rows) out += row;
  return out;
}

}  // namespace testsupport
