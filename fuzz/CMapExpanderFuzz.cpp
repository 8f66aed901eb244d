// libFuzzer entry: bytes taken for a packed built-in CMap table, expanded
// into CMap text, and parsed (the text around the tables, whose records
// are added to the map directly). The expander must end on any input; the
// parser and the records may be refused with kMalformed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fonts/BuiltinCMapTextStream.h"
#include "content/CMapParser.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static runtime::LibraryContext context;
  context.memory.SetBudget(64u << 20);
  if (size > (1u << 16)) return 0;
  runtime::ErrorRecord caught{};
  if (!runtime::TryCatch(&context, [&] {
        // The text alone, read to its end.
        streams::DataStreamRef text =
            fonts::BuiltinCMapTextStream::Open(&context, data, static_cast<uint32_t>(size));
        uint8_t buffer[4096];
        while (text->Read(buffer) != 0) {
        }
        fonts::CMapRef map = content::CMapParser::ParseBuiltin(
            &context, data, static_cast<uint32_t>(size), fonts::CMapDestination::kCid);
      }, [&](const runtime::ErrorRecord& error) {
        caught = error;
        return runtime::kHandled;
      })) {
    const runtime::ErrorRecord& held = caught;
    if (!held.IsRuntime(runtime::kMalformed) && !held.IsRuntime(runtime::kOutOfMemory)) std::abort();
  }
  return 0;
}
