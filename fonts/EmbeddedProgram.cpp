#include "fonts/EmbeddedProgram.h"

#include <cstring>

#include "fonts/FontProgramFile.h"
#include "fonts/SfntDirectory.h"
#include "fonts/TrueTypeFont.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/OwnedBuffer.h"
#include "runtime/threads/Scheduler.h"
#include "runtime/memory/TransientBlocks.h"
#include "streams/DataBlock.h"
#include "streams/FilterChainBuilder.h"

namespace fonts {

namespace {

uint32_t SfntTagAt(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Whether an sfnt table directory lists a "CFF " table.
bool SfntHasCffTable(std::span<const uint8_t> data) {
  uint64_t directory = 0;
  if (!FirstSfntDirectory(data, directory)) return false;
  const uint32_t tables = (uint32_t{data[directory + 4]} << 8) | data[directory + 5];
  for (uint32_t i = 0; i < tables; ++i) {
    const uint64_t at = directory + 12 + uint64_t{i} * 16;
    if (at + 16 > data.size()) return false;
    if (std::memcmp(data.data() + at, "CFF ", 4) == 0) return true;
  }
  return false;
}

// The decoded length a font file's dictionary states: "Length1" of a
// TrueType program, the three parts' lengths of a Type 1 program; 0 when it
// states none, states it by reference, or states nonsense.
uint32_t DecodedLengthHint(const runtime::ObjectHandle& stream, const char* key) {
  const bool type1 = std::strcmp(key, "FontFile") == 0;
  if (!type1 && std::strcmp(key, "FontFile2") != 0) return 0;
  uint64_t total = 0;
  for (const char* length : {"Length1", "Length2", "Length3"}) {
    // Direct integers only, read without the typed accessor, which raises
    // for another type: following a reference could load a broken object,
    // and a hint must never make a readable program unreadable.
    const runtime::ObjectValue* value = runtime::Dictionary::FindByName(stream.Value(), length);
    const int32_t part = value->Is(runtime::ObjectTag::kInteger) ? value->AsInteger() : 0;
    if (part < 0) return 0;
    total += static_cast<uint64_t>(part);
    if (!type1) break;
  }
  return total <= kMaxProgramBytes ? static_cast<uint32_t>(total) : 0;
}

}  // namespace

void ReadWholeProgram(runtime::LibraryContext* context, streams::BlockSource& source, runtime::OwnedBuffer& out,
                      uint32_t expectedBytes) {
  uint32_t used = 0;
  // A size from the file is only a hint: one past this bound is not taken
  // on trust (the buffer then grows as the data comes), and a wrong one
  // costs one copy at the end, as growing does.
  constexpr uint32_t kLargestTrustedHint = 2u << 20;
  if (expectedBytes != 0 && expectedBytes <= kLargestTrustedHint && out.Count() < expectedBytes) {
    out.ResizeKeep(expectedBytes);
  }
  for (;;) {
    streams::BlockRef block = source.FetchBlock();
    const uint32_t count = streams::CountOf(block);
    if (count == 0) break;
    runtime::ChargeWork(context, runtime::kWorkCostLight);
    if (count > kMaxProgramBytes - used) runtime::ThrowRuntime(runtime::kMalformed);
    if (used + count > out.Count()) {
      uint32_t grown = out.Count() < 4096 ? 4096 : out.Count();
      while (grown < used + count) grown = grown > kMaxProgramBytes / 2 ? kMaxProgramBytes : grown * 2;
      out.ResizeKeep(grown);
    }
    std::memcpy(out.Data() + used, block->Data(), count);
    used += count;
  }
  out.ResizeKeep(used);
}

ProgramKind SniffProgramKind(std::span<const uint8_t> data) {
  if (LooksLikeType1(data)) return ProgramKind::kType1;
  if (data.size() >= 4) {
    const uint32_t tag = SfntTagAt(data.data());
    if (tag == 0x4F54544Fu) return ProgramKind::kCff;  // "OTTO"
    if (tag == 0x00010000u || tag == 0x74727565u || tag == 0x74746366u) {  // 1.0, "true", "ttcf"
      return SfntHasCffTable(data) ? ProgramKind::kCff : ProgramKind::kTrueType;
    }
    // A bare CFF header: major version 1, a header size of at least 4 and
    // an offset size of 1 to 4.
    if (data[0] == 1 && data[2] >= 4 && data[3] >= 1 && data[3] <= 4) return ProgramKind::kCff;
  }
  return ProgramKind::kUnknown;
}

void EmbeddedProgram::BuildProgram(runtime::CountedRef<FontProgram>& slot, ProgramKind kind,
                                   runtime::LibraryContext* context,
                                   std::span<const uint8_t> data) {
  const bool built = runtime::TryCatch(
      context,
      [&] {
        switch (kind) {
          case ProgramKind::kCff:
          case ProgramKind::kType1:
            slot = runtime::CountedRef<FontProgram>::Adopt(context, OpenFontProgram(context, data));
            break;
          case ProgramKind::kTrueType:
            slot = runtime::CountedRef<FontProgram>::Adopt(context,
                                                           runtime::NewObject<TrueTypeFont>(context, context, data));
            break;
          case ProgramKind::kUnknown:
            break;
        }
      },
      runtime::TakeMalformed);
  if (!built) slot.Release();
}

bool EmbeddedProgram::FindEmbeddedProgram(streams::StreamOpener& document, ProgramFont& font,
                                          const runtime::ObjectHandle& descriptor, bool simple) {
  runtime::LibraryContext* context = font.Context();
  for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
    const runtime::ObjectHandle stream = runtime::Dictionary::Get(descriptor, key);
    if (!runtime::Dictionary::IsStream(stream.Value())) continue;
    runtime::OwnedBuffer data(context, context, 0);
    {
      // Data that cannot be decoded is a broken program, not a broken font.
      if (!runtime::TryCatch(
              context,
              [&] {
                {
                  streams::StreamRef source = document.OpenStream(stream);
                  ReadWholeProgram(stream.Context(), *source, data, DecodedLengthHint(stream, key));
                }
                // The program is kept decoded: the file's copy of a large
                // program (a CJK face is hundreds of kilobytes) would only
                // crowd the fonts themselves out of the caches.
                document.ForgetStreamData(stream);
              },
              runtime::TakeMalformed)) {
        data.Resize(0);
      }
    }
    if (data.Count() != 0) {
      BuildProgram(font.Program(), SniffProgramKind(data.Elements()), context, data.Elements());
    }
    FontProgram* program = font.ProgramOrNull();
    if (program != nullptr && program->IsUsable() && (!simple || program->HasCodeMapping())) {
      return true;
    }
    font.Program().Release();
    font.programRejected = 1;
    font.programRejectedCopy = 1;
  }
  return false;
}

}  // namespace fonts
