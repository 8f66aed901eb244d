/*
 * Maps filter names to factories through two static tables built by one constexpr function,
 * identical except for the JBIG2 entry. Find walks a table row by row until the null-named
 * sentinel, skipping abbreviated rows unless they are allowed. ApplyFilters checks every name
 * first and only then calls each factory in order, so each new filter wraps the chain the previous
 * step left. IsAsciiFilterName compares against its own fixed list and does not consult either
 * table.
 */
#include "streams/DecodeFilterRegistry.h"

#include <array>
#include <cstring>

#include "runtime/errors/ErrorTrap.h"
#include "streams/FilterFactories.h"

namespace streams {
namespace {

// The two registries differ only in their JBIG2 factory. The second flag
// (0x100) marks the filters that take parameters or decode in bulk;
// nothing reads it.
constexpr std::array<FilterRow, 16> MakeRows(FilterFactory jbig2) {
  // Fifteen named rows plus the null sentinel fill all 16 slots, so another row needs a larger
  // array; each abbreviated row has bit 0 set.
  return {{
      {"ASCIIHexDecode", &CreateAsciiHexFilter, 0x000},
      {"AHx", &CreateAsciiHexFilter, 0x001},
      {"ASCII85Decode", &CreateAscii85Filter, 0x000},
      {"A85", &CreateAscii85Filter, 0x001},
      {"DCTDecode", &CreateDctFilter, 0x000},
      {"DCT", &CreateDctFilter, 0x001},
      {"CCITTFaxDecode", &CreateCcittFaxFilter, 0x100},
      {"CCF", &CreateCcittFaxFilter, 0x101},
      {"LZWDecode", &CreateLzwFilter, 0x100},
      {"LZW", &CreateLzwFilter, 0x101},
      {"FlateDecode", &CreateFlateFilter, 0x100},
      {"Fl", &CreateFlateFilter, 0x101},
      {"RunLengthDecode", &CreateRunLengthFilter, 0x100},
      {"RL", &CreateRunLengthFilter, 0x101},
      {"JBIG2Decode", jbig2, 0x100},
      {nullptr, nullptr, 0},
  }};
}

// The tables are constexpr arrays in static storage, so the pointer a registry keeps stays valid
// for the whole program.
constexpr std::array<FilterRow, 16> kInlineRows = MakeRows(&RefuseJbig2Filter);
constexpr std::array<FilterRow, 16> kDocumentRows = MakeRows(&CreateJbig2Filter);

}  // namespace

const DecodeFilterRegistry& DecodeFilterRegistry::Inline() {
  // A function-local static, built on the first call and shared afterwards.
  static const DecodeFilterRegistry registry(kInlineRows.data());
  return registry;
}

const DecodeFilterRegistry& DecodeFilterRegistry::Document() {
  static const DecodeFilterRegistry registry(kDocumentRows.data());
  return registry;
}

const FilterRow* DecodeFilterRegistry::Find(const char* name, bool allowAbbreviations) const {
  if (name == nullptr) return nullptr;
  // First match wins.
  for (const FilterRow* row = rows_; row->name != nullptr; ++row) {
    // For example, "AHx" with abbreviations refused is skipped, so Find returns null and
    // ApplyFilters throws kUnsupported.
    if ((row->flags & kAbbreviatedName) != 0 && !allowAbbreviations) continue;
    if (std::strcmp(row->name, name) == 0) return row;
  }
  return nullptr;
}

void ApplyFilters(LibraryContext* context, StreamRef& chain, std::span<const FilterStep> steps,
                  const DecodeFilterRegistry& registry, bool allowAbbreviations,
                  FilterExtras* extras) {
  // Validating every name first means an unknown name throws while `chain` is still untouched.
  for (const FilterStep& step : steps) {
    if (registry.Find(step.name, allowAbbreviations) == nullptr) {
      runtime::ThrowRuntime(runtime::kUnsupported);
    }
  }
  for (const FilterStep& step : steps) {
    const FilterRow* row = registry.Find(step.name, allowAbbreviations);
    // Never null here, since the first pass found the same name with the same flag.
    row->factory(context, chain, step.params, allowAbbreviations, extras);
  }
}

bool IsAsciiFilterName(const char* name) {
  if (name == nullptr) return false;
  for (const char* ascii : {"ASCIIHexDecode", "AHx", "ASCII85Decode", "A85"}) {
    if (std::strcmp(name, ascii) == 0) return true;
  }
  return false;
}

}  // namespace streams
