// libFuzzer entry: the whole open path of a document as the viewer takes
// it: opened, every page rendered whole at 96 dpi (in bands, painted again
// in shorter ones where one runs out of memory), and every page's text
// collected, within the host's memory budget and a bounded number of work
// budgets (see DocumentRenderFuzz.h).
#include "fuzz/DocumentRenderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzrender::FuzzDocumentRender(data, size, fuzzrender::Scope::kEveryPage);
  return 0;
}
