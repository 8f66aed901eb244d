// libFuzzer entry: CMap text (a ToUnicode stream or an encoding CMap),
// parsed as a Unicode map and as a CID map, then every code of the input
// looked up. Refusals are kMalformed or out of memory; anything else is
// a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "content/CMapParser.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "streams/MemoryDataSource.h"
#include "streams/SubRangeStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static runtime::LibraryContext context;
  context.memory.SetBudget(64u << 20);
  if (size > (1u << 20)) return 0;
  for (fonts::CMapDestination kind : {fonts::CMapDestination::kUnicode, fonts::CMapDestination::kCid}) {
    runtime::ErrorRecord caught{};
    if (!runtime::TryCatch(&context, [&] {
          auto source = streams::MakeRef<streams::MemoryDataSource>(&context, data,
                                                                    static_cast<uint32_t>(size));
          auto stream = streams::MakeRef<streams::SubRangeStream>(&context, source, 0);
          fonts::CMapRef map = content::CMapParser::Parse(&context, *stream, kind);
          for (const uint8_t* cursor = data; cursor < data + size;) {
            const uint8_t* before = cursor;
            bool space = false;
            const fonts::CodeMapping mapping = map->Lookup(&cursor, data + size, &space);
            if (cursor <= before) std::abort();
            if (mapping.HasUnits() && mapping.unitsEnd < mapping.unitsBegin) std::abort();
          }
        }, [&](const runtime::ErrorRecord& error) {
          caught = error;
          return runtime::kHandled;
        })) {
      const runtime::ErrorRecord& held = caught;
      if (!held.IsRuntime(runtime::kMalformed) && !held.IsRuntime(runtime::kOutOfMemory)) std::abort();
    }
  }
  return 0;
}
