// libFuzzer entry: a whole document, its first page or two rendered as the
// input's last byte chooses (see DocumentRenderFuzz.h), and the first
// page's text.
#include "fuzz/DocumentRenderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzrender::FuzzDocumentRender(data, size, fuzzrender::Scope::kChosenPages);
  return 0;
}
