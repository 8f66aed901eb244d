/*
 * Decodes one JBIG2 page, given as embedded data plus optional global segments, into a packed
 * 1-bit image. Jbig2Decode brackets the work with the standard tables. Decode reads an optional
 * file header, parses the page's segments and then the globals, and caps the heap from the page
 * size the segments state. It then turns referred-to segment numbers into pointers, counts which
 * segments page regions use, and decodes the used globals. DecodePage decodes the page's segments
 * in order onto the page bitmap, and the result is copied out with every bit inverted. Globals may
 * be kept by the caller and passed back in for later pages; their use counts are reset after each
 * call.
 */
#include "streams/jbig2/Jbig2Decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/Jbig2Heap.h"
#include "runtime/threads/Scheduler.h"
#include "streams/jbig2/Jbig2GenericRegion.h"
#include "streams/jbig2/Jbig2Huffman.h"
#include "streams/jbig2/Jbig2Symbols.h"
#include "streams/jbig2/MqDecoder.h"

namespace streams {
namespace {

using runtime::Jbig2Heap;

// The file header's identification string.
constexpr uint8_t kFileId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
// What follows the data when a stream's length was taken too long.
constexpr char kEndStream[] = "\r\nendstream\r";
// Unknown data length (only a generic region may have one) and unknown
// page height (a striped page).
constexpr uint32_t kUnknown = 0xFFFFFFFFu;
// One decode's memory: room for dictionaries and tables, plus three times
// the page (the page, a region as large, the output), never above the
// maximum, whatever the page claims and whatever the host's budget.
constexpr uint64_t kBaseDecodeBytes = uint64_t{8} << 20;
constexpr uint64_t kMaxDecodeBytes = uint64_t{64} << 20;
// The pixels a page's text and halftone regions may combine in one decode:
// a generous number of layers of the page, plus a floor for small pages.
constexpr uint64_t kPaintLayers = 64;
constexpr uint64_t kPaintFloor = uint64_t{1} << 26;

// Reads four bytes without a bounds test; each caller first checks the segment's dataLength (at
// least 8 or 4).
uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The page size as its segments state it, before anything is decoded; a
// striped page of unknown height takes its last end-of-stripe row.
void PeekPageSize(const Jbig2Segment* const* segments, uint32_t count, uint64_t* width,
                  uint64_t* height) {
  *width = 0;
  *height = 0;
  // The `*width == 0` test keeps the first qualifying segment, unless the width it states is 0, in
  // which case a later one may replace it.
  for (uint32_t i = 0; i < count; ++i) {
    const Jbig2Segment* segment = segments[i];
    if (segment->type == 48 && segment->dataLength >= 8 && *width == 0) {
      *width = BigEndian32(segment->dataStart);
      *height = BigEndian32(segment->dataStart + 4);
    }
  }
  // Only the kUnknown height triggers the stripe scan. The last type-50 segment wins because the
  // loop overwrites, and an end row of 99 gives a height of 100. With no such segment the height
  // stays 0.
  if (*height != kUnknown) return;
  *height = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (segments[i]->type == 50 && segments[i]->dataLength >= 4) {
      *height = uint64_t{BigEndian32(segments[i]->dataStart)} + 1;
    }
  }
}

// Returns null for a count of 0, so callers must not index the result then. A byte size that would
// overflow size_t throws kOutOfMemory before anything is allocated.
template <class T>
T* HeapArray(uint64_t count) {
  if (count == 0) return nullptr;
  if (count > SIZE_MAX / sizeof(T)) runtime::ThrowRuntime(runtime::kOutOfMemory);
  return static_cast<T*>(Jbig2Heap::Alloc(static_cast<size_t>(count * sizeof(T))));
}

// A growable list of segment pointers on the JBIG2 heap.
struct SegmentList {
  Jbig2Segment** items = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  // Capacity grows 0, 10, 20, 40, and so on. The old array is copied and then freed, so earlier
  // pointers into `items` go stale.
  void Append(Jbig2Segment* segment) {
    if (count == capacity) {
      // Doubling keeps hostile streams of many tiny segments linear.
      const uint32_t grown = capacity < 10 ? 10 : capacity * 2;
      auto** fresh = HeapArray<Jbig2Segment*>(grown);
      if (count > 0) std::memcpy(fresh, items, count * sizeof(Jbig2Segment*));
      Jbig2Heap::Free(items);
      items = fresh;
      capacity = grown;
    }
    items[count++] = segment;
  }
};

// Peeked before a segment is allocated, so an unlisted type stops parsing at once with
// kJbig2NoMemory, returned as it stands.
bool KnownType(uint8_t type) {
  switch (type) {
    case 0: case 4: case 6: case 7: case 16: case 20: case 22: case 23: case 36: case 38:
    case 39: case 40: case 42: case 43: case 48: case 49: case 50: case 51: case 52: case 53:
    case 62:
      return true;
    default:
      return false;
  }
}

// The same set as KnownType without 0, 16 and 48 to 53. Only segments of these types have their
// referred segments counted by MarkReferences.
bool MarksReferences(uint8_t type) {
  switch (type) {
    case 4: case 6: case 7: case 20: case 22: case 23: case 36: case 38: case 39: case 40:
    case 42: case 43: case 62:
      return true;
    default:
      return false;
  }
}

// Reads a 4-byte number and a flags byte: the low 6 bits give the type, bit 6 the page-association
// size and bit 7 the deferred flag. The top 3 bits of the count byte give 0 to 4 references
// directly, with retain flags in bit 0 (own) and bits 1 to count. The value 7 selects the long
// form: a 29-bit count, then count + 1 retain bits, least significant first. For example, a count
// of 10 needs 11 bits, so 2 bytes.
int ParseSegmentHeader(Jbig2Cursor& cursor, Jbig2Segment* segment) {
  segment->number = cursor.ReadUInt(4);
  const uint8_t flags = cursor.ReadByte();
  segment->type = flags & 0x3F;
  segment->pageAssocLong = (flags >> 6) & 1;
  segment->deferredNonRetain = (flags >> 7) & 1;
  const uint8_t countByte = cursor.ReadByte();
  const uint32_t shortCount = countByte >> 5;
  if (shortCount == 5 || shortCount == 6) return kJbig2BadReferredCount;
  uint32_t count;
  if (shortCount <= 4) {
    count = shortCount;
    segment->retain = countByte & 1;
    segment->retainBits = HeapArray<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i) segment->retainBits[i] = (countByte >> (i + 1)) & 1;
  } else {
    count = (static_cast<uint32_t>(countByte & 0x1F) << 24) | cursor.ReadUInt(3);
    const uint64_t retainBytes = (uint64_t{count} + 1 + 7) / 8;
    // Check the claim against the data before allocating for it.
    if (retainBytes > cursor.Remaining()) runtime::ThrowRuntime(runtime::kOverflow);
    segment->retainBits = HeapArray<uint8_t>(count);
    uint8_t byte = 0;
    for (uint64_t bit = 0; bit < uint64_t{count} + 1; ++bit) {
      if (bit % 8 == 0) byte = cursor.ReadByte();
      const uint8_t value = (byte >> (bit % 8)) & 1;
      if (bit == 0) {
        segment->retain = value;
      } else {
        segment->retainBits[bit - 1] = value;
      }
    }
  }
  segment->referredCount = count;
  // The size of each referred number depends on this segment's own number. Number 200 uses 1 byte
  // per reference, 300 uses 2 and 70000 uses 4.
  const int numberSize = segment->number <= 256 ? 1 : segment->number <= 65536 ? 2 : 4;
  // Checked against the remaining data before allocating, so a huge claimed count throws instead
  // of allocating.
  if (uint64_t{count} * numberSize > cursor.Remaining()) runtime::ThrowRuntime(runtime::kOverflow);
  segment->referredNumbers = HeapArray<uint32_t>(count);
  for (uint32_t i = 0; i < count; ++i) segment->referredNumbers[i] = cursor.ReadUInt(numberSize);
  segment->pageAssoc = cursor.ReadUInt(segment->pageAssocLong ? 4 : 1);
  // Only global (0) and first-page (1) association are accepted.
  if (segment->pageAssoc > 1) return kJbig2BadLength;
  segment->dataLength = cursor.ReadUInt(4);
  // The kUnknown length is exempt here; ParseSegments either rejects it or measures it with
  // FindGenericRegionEnd.
  if (segment->dataLength != kUnknown && segment->dataLength > cursor.Remaining()) {
    return kJbig2BadLength;
  }
  return kJbig2Ok;
}

// Finds the end of an immediate generic region of unknown length: the
// marker after its coded data, then a 4-byte row count.
void FindGenericRegionEnd(Jbig2Cursor& cursor, Jbig2Segment* segment) {
  // Steps over 17 bytes to the flags byte. When bit 0 is clear, it skips 8 more bytes if bits 1
  // and 2 are both 0, else 2.
  segment->unknownLength = 1;
  cursor.Skip(17);
  const uint8_t flags = cursor.ReadByte();
  const bool mmr = flags & 1;
  if (!mmr) cursor.Skip(((flags >> 1) & 3) == 0 ? 8 : 2);
  int previous = -1;
  // Scans for the end marker: 00 00 when bit 0 is set, FF AC otherwise. No marker before the end
  // of the data throws kOverflow from ReadByte.
  for (;;) {
    const uint8_t byte = cursor.ReadByte();
    if (mmr ? (previous == 0x00 && byte == 0x00) : (previous == 0xFF && byte == 0xAC)) break;
    previous = byte;
  }
  segment->rowCount = cursor.ReadUInt(4);
  // The measured length runs from dataStart through the 4-byte row count, so DecodeSegment later
  // sees the marker and the count as part of the data.
  segment->dataLength = static_cast<uint32_t>(cursor.pos - segment->dataStart);
}

bool AtEndStream(const Jbig2Cursor& cursor) {
  // Compares without the string's terminating zero. Fewer remaining bytes than the text means
  // false rather than a read past the end.
  const size_t length = sizeof(kEndStream) - 1;
  for (size_t i = 0; i < length; ++i) {
    if (cursor.Remaining() <= i || cursor.pos[i] != static_cast<uint8_t>(kEndStream[i])) return false;
  }
  return true;
}

int ParseSegments(Jbig2Cursor& cursor, SegmentList& list, bool page) {
  while (cursor.Remaining() > 0) {
    if (page && AtEndStream(cursor)) break;
    // Byte 4 is the flags byte after the 4-byte number. PeekByte throws kOverflow when fewer than
    // 5 bytes remain.
    if (!KnownType(cursor.PeekByte(4) & 0x3F)) return kJbig2NoMemory;
    auto* segment = new (Jbig2Heap::Alloc(sizeof(Jbig2Segment))) Jbig2Segment();
    // Appended before its header is parsed, so a header that fails still leaves the segment, and
    // anything it allocated, to be freed through the list.
    list.Append(segment);
    const int result = ParseSegmentHeader(cursor, segment);
    if (result != kJbig2Ok) return result;
    segment->dataStart = cursor.pos;
    if (segment->dataLength == kUnknown) {
      if (segment->type != kImmediateGenericRegion) return kJbig2UnknownLength;
      FindGenericRegionEnd(cursor, segment);
    } else {
      cursor.Skip(segment->dataLength);
    }
  }
  return kJbig2Ok;
}

// Segment numbers sorted with their list positions, for finding the first
// segment of a number in list order.
struct NumberIndex {
  struct Entry {
    uint32_t number;
    uint32_t position;
  };
  Entry* entries = nullptr;
  uint32_t count = 0;

  // Sorting by number and then by position lets lower_bound reach the earliest segment of a
  // number. With number 5 at positions 3 and 7, FindBefore(5, 4) gives 3 and FindBefore(5, 2)
  // gives -1. A later duplicate is never chosen over the earliest.
  void Build(const SegmentList& list) {
    count = list.count;
    entries = HeapArray<Entry>(count);
    for (uint32_t i = 0; i < count; ++i) entries[i] = {list.items[i]->number, i};
    std::sort(entries, entries + count, [](const Entry& a, const Entry& b) {
      return a.number != b.number ? a.number < b.number : a.position < b.position;
    });
  }
  // The list position of the first segment numbered `number` that stands
  // before `before`; -1 when there is none.
  int64_t FindBefore(uint32_t number, uint32_t before) const {
    const Entry* begin = entries;
    const Entry* end = entries + count;
    const Entry* found = std::lower_bound(begin, end, number,
                                          [](const Entry& e, uint32_t n) { return e.number < n; });
    if (found == end || found->number != number || found->position >= before) return -1;
    return found->position;
  }
};

// A global may refer only to earlier globals. A page segment looks first among earlier page
// segments, then among all globals. With resolveGlobals false, the globals keep the pointers
// resolved in the call that parsed them, but their index is still built for page lookups. Globals
// must have association 0 and page segments a nonzero one.
int ResolveReferences(SegmentList& globals, SegmentList& page, bool resolveGlobals) {
  NumberIndex globalIndex;
  globalIndex.Build(globals);
  if (resolveGlobals) {
    for (uint32_t i = 0; i < globals.count; ++i) {
      Jbig2Segment* segment = globals.items[i];
      if (segment->pageAssoc != 0) return kJbig2BadStructure;
      segment->referred = HeapArray<Jbig2Segment*>(segment->referredCount);
      segment->resolvedCount = 0;
      for (uint32_t r = 0; r < segment->referredCount; ++r) {
        const int64_t at = globalIndex.FindBefore(segment->referredNumbers[r], i);
        if (at < 0) return kJbig2UnknownReference;
        segment->referred[segment->resolvedCount++] = globals.items[at];
      }
    }
  }
  NumberIndex pageIndex;
  pageIndex.Build(page);
  for (uint32_t i = 0; i < page.count; ++i) {
    Jbig2Segment* segment = page.items[i];
    if (segment->pageAssoc == 0) return kJbig2BadStructure;
    segment->referred = HeapArray<Jbig2Segment*>(segment->referredCount);
    segment->resolvedCount = 0;
    for (uint32_t r = 0; r < segment->referredCount; ++r) {
      const uint32_t number = segment->referredNumbers[r];
      int64_t at = pageIndex.FindBefore(number, i);
      Jbig2Segment* target = at >= 0 ? page.items[at] : nullptr;
      if (target == nullptr) {
        at = globalIndex.FindBefore(number, globals.count);
        if (at < 0) return kJbig2UnknownReference;
        target = globals.items[at];
      }
      segment->referred[segment->resolvedCount++] = target;
    }
  }
  Jbig2Heap::Free(globalIndex.entries);
  Jbig2Heap::Free(pageIndex.entries);
  return kJbig2Ok;
}

// Counts the segments the page's regions use, directly or through other
// segments. Each segment is visited once, so a reference graph in which
// every segment refers to the ones before costs linear time, not time
// exponential in its depth.
void MarkReferences(const SegmentList& page, uint32_t globalCount) {
  // A segment is pushed only when first marked, so at most page.count + globalCount entries are
  // ever pending.
  auto** work = HeapArray<Jbig2Segment*>(uint64_t{page.count} + globalCount);
  uint32_t pending = 0;
  for (uint32_t i = 0; i < page.count; ++i) {
    Jbig2Segment* region = page.items[i];
    if (!MarksReferences(region->type)) continue;
    // A region's direct targets gain one use per reference, even if already marked, while a
    // segment reached only through others gains one use in all. Marks persist across regions, so a
    // segment's references are walked only once.
    for (uint32_t r = 0; r < region->resolvedCount; ++r) {
      Jbig2Segment* target = region->referred[r];
      ++target->useCount;
      if (!target->marked) {
        target->marked = 1;
        work[pending++] = target;
      }
    }
    while (pending > 0) {
      Jbig2Segment* segment = work[--pending];
      for (uint32_t r = 0; r < segment->resolvedCount; ++r) {
        Jbig2Segment* target = segment->referred[r];
        if (target->marked) continue;
        target->marked = 1;
        ++target->useCount;
        work[pending++] = target;
      }
    }
  }
  Jbig2Heap::Free(work);
}

// Expects at least 19 bytes: four 4-byte fields, a flags byte and a 2-byte striping field. Shorter
// data throws kOverflow.
void ReadPageInformation(Jbig2Cursor& cursor, Jbig2Segment* info) {
  info->pageWidth = cursor.ReadUInt(4);
  info->pageHeight = cursor.ReadUInt(4);
  info->xResolution = cursor.ReadUInt(4);
  info->yResolution = cursor.ReadUInt(4);
  info->pageFlags = cursor.ReadByte();
  info->striping = static_cast<uint16_t>(cursor.ReadUInt(2));
}

int DecodeSegment(Jbig2Segment* segment, Jbig2Cursor& cursor) {
  // The shared cursor is reset to this segment's data, and `segment->cursor` points at it only for
  // the duration of the call.
  cursor.Reset(segment->dataStart, segment->dataLength);
  segment->cursor = &cursor;
  int result = kJbig2Ok;
  switch (segment->type) {
    case kSymbolDictionary:
      result = Jbig2SymbolDictionarySegment(segment);
      break;
    case kIntermediateTextRegion:
    case kImmediateTextRegion:
    case kImmediateLosslessTextRegion:
      result = Jbig2TextRegionSegment(segment);
      break;
    case kPatternDictionary:
      result = Jbig2PatternDictionarySegment(segment);
      break;
    case kIntermediateHalftoneRegion:
    case kImmediateHalftoneRegion:
    case kImmediateLosslessHalftoneRegion:
      result = Jbig2HalftoneRegionSegment(segment);
      break;
    case kIntermediateGenericRegion:
    case kImmediateGenericRegion:
    case kImmediateLosslessGenericRegion:
      result = Jbig2GenericRegionSegment(segment);
      break;
    case kIntermediateRefinementRegion:
    case kImmediateRefinementRegion:
    case kImmediateLosslessRefinementRegion:
      result = Jbig2RefinementRegionSegment(segment);
      break;
    case kEndOfStripe:
      segment->endRow = cursor.ReadUInt(4);
      break;
    case kTables:
      result = Jbig2TablesSegment(segment);
      break;
    // Types without a case do nothing and are still marked done.
    default:
      break;
  }
  segment->cursor = nullptr;
  // `done` is set only on success, so Decode skips a global already decoded by an earlier call
  // that reused it.
  if (result == kJbig2Ok) segment->done = 1;
  return result;
}

struct Page {
  Jbig2Bitmap* bitmap = nullptr;
  Jbig2Segment* info = nullptr;
};

int DecodePage(const SegmentList& page, Jbig2Cursor& cursor, Page* out, Jbig2Fault* fault) {
  Jbig2Segment* info = nullptr;
  // The first page-information segment in list order is the one used.
  for (uint32_t i = 0; i < page.count && info == nullptr; ++i) {
    if (page.items[i]->type == kPageInformation) info = page.items[i];
  }
  if (info == nullptr) return kJbig2BadStructure;
  cursor.Reset(info->dataStart, info->dataLength);
  ReadPageInformation(cursor, info);
  // Bit 15 of the striping field marks a striped page, the only case that allows an unknown
  // height.
  const bool striped = (info->striping & 0x8000) != 0;
  if (info->pageHeight == kUnknown && !striped) return kJbig2BadPageHeight;
  info->done = 1;
  uint64_t height = info->pageHeight;
  // The height comes from the last end-of-stripe segment in the list, which is then marked done.
  if (info->pageHeight == kUnknown) {
    Jbig2Segment* stripe = nullptr;
    for (uint32_t i = 0; i < page.count; ++i) {
      if (page.items[i]->type == kEndOfStripe) stripe = page.items[i];
    }
    if (stripe == nullptr) return kJbig2BadStructure;
    cursor.Reset(stripe->dataStart, stripe->dataLength);
    stripe->endRow = cursor.ReadUInt(4);
    stripe->done = 1;
    // In 64 bits: an end row of 0xFFFFFFFF must not wrap to a height of 0.
    height = uint64_t{stripe->endRow} + 1;
  }
  // Larger heights are refused before Create, with kJbig2BadSize rather than Create's own code.
  if (height > 0x7FFFFFFFu) return kJbig2BadSize;
  int result = 0;
  out->bitmap = Jbig2Bitmap::Create(info->pageWidth, static_cast<uint32_t>(height),
                                    (info->pageFlags >> 2) & 1, &result);
  if (out->bitmap == nullptr) return result;
  out->info = info;
  // The paint budget for this page. A 2000 by 3000 page gives 67108864 + 64 * 6000000 = 451108864
  // pixels.
  info->paintLimit = kPaintFloor + kPaintLayers * uint64_t{info->pageWidth} * height;
  Jbig2Heap* scope = Jbig2Heap::Current();
  for (uint32_t i = 0; i < page.count; ++i) {
    Jbig2Segment* segment = page.items[i];
    if (segment->type == kPageInformation) continue;
    // Each segment is charged a heavy work cost before it is decoded.
    Jbig2Heap::Charge(runtime::kWorkCostHeavy);
    if (segment->IsRegion()) {
      segment->page = out->bitmap;
      segment->pageInfo = info;
    }
    // A segment that fails ends the page there; what was painted stays.
    runtime::ErrorRecord error{};
    // A thrown error is recorded in the fault with the segment's number, and later segments are
    // not decoded. The call still returns kJbig2Ok, so the page painted so far is output. Whether
    // the error is a cancel or no-data error is handed to PassOnIf.
    if (!runtime::TryCatch(
            scope != nullptr ? scope->Context() : nullptr, [&] { result = DecodeSegment(segment, cursor); },
            [&](const runtime::ErrorRecord& held) {
              error = held;
              return runtime::PassOnIf(runtime::IsCancelOrNoDataError(held));
            })) {
      fault->threw = true;
      fault->error = error;
      fault->segment = segment->number;
      return kJbig2Ok;
    }
    // A failure code likewise ends the page at this segment, with the code and the segment number
    // put in the fault.
    if (result != kJbig2Ok) {
      fault->result = result;
      fault->segment = segment->number;
      return kJbig2Ok;
    }
  }
  return kJbig2Ok;
}

// Frees the segment's bitmap and symbol results and its three arrays, then the segment itself; the
// pointer is dead afterwards.
void FreeSegmentResults(Jbig2Segment* segment) {
  Jbig2Bitmap::Free(segment->bitmap);
  segment->bitmap = nullptr;
  Jbig2FreeSymbolResults(segment);
  Jbig2Heap::Free(segment->retainBits);
  Jbig2Heap::Free(segment->referredNumbers);
  Jbig2Heap::Free(segment->referred);
  Jbig2Heap::Free(segment);
}

// The file header is optional and is recognised by its first 5 bytes, after which all 8 must
// match. Flag bit 0 must be set. When bit 1 is clear, a 4-byte page count follows and must be 1.
// Page segments are parsed before globals.
int Decode(const uint8_t* globalsData, size_t globalsLength, const uint8_t* data,
           size_t dataLength, bool reuseGlobals, SegmentList& globals, SegmentList& page,
           Page* out, Jbig2Fault* fault) {
  Jbig2Cursor cursor;
  cursor.Reset(data, dataLength);
  bool pageCountKnown = false;
  if (dataLength >= 5 && std::memcmp(data, kFileId, 5) == 0) {
    for (uint8_t expected : kFileId) {
      if (cursor.ReadByte() != expected) return kJbig2BadFileHeader;
    }
    const uint8_t flags = cursor.ReadByte();
    if ((flags & 1) == 0) return kJbig2BadStructure;  // random-access organisation
    if ((flags & 2) == 0) {
      if (cursor.ReadUInt(4) != 1) return kJbig2BadStructure;
      pageCountKnown = true;
    }
  }
  int result = ParseSegments(cursor, page, true);
  if (result != kJbig2Ok) return result;
  if (!reuseGlobals && globalsData != nullptr && globalsLength > 0) {
    Jbig2Cursor globalsCursor;
    globalsCursor.Reset(globalsData, globalsLength);
    result = ParseSegments(globalsCursor, globals, false);
    if (result != kJbig2Ok) return result;
  }
  // The limit is set relative to what the heap already uses, so it bounds only this decode. A 1000
  // by 1000 page gives (125 + 8) * 1002 = 133266 bytes. Three times that plus 8 MiB is about 8.4
  // MiB, well under the 64 MiB cap.
  if (Jbig2Heap* scope = Jbig2Heap::Current()) {
    uint64_t width = 0;
    uint64_t height = 0;
    PeekPageSize(page.items, page.count, &width, &height);
    const uint64_t pageBytes = ((width + 7) / 8 + 8) * (height + 2);
    scope->SetLimit(scope->Used() + std::min(kMaxDecodeBytes, kBaseDecodeBytes + 3 * pageBytes));
  }
  uint32_t pageInfos = 0;
  for (uint32_t i = 0; i < page.count; ++i) {
    if (page.items[i]->type == kPageInformation) ++pageInfos;
  }
  // Without a known page count there must be exactly one page-information segment; with a count of
  // 1 this test is skipped.
  if (page.count == 0 || (!pageCountKnown && pageInfos != 1)) return kJbig2BadLength;
  result = ResolveReferences(globals, page, !reuseGlobals);
  if (result != kJbig2Ok) return result;
  MarkReferences(page, globals.count);

  Jbig2Cursor segmentCursor;
  for (uint32_t i = 0; i < globals.count; ++i) {
    Jbig2Segment* segment = globals.items[i];
    // Only globals that some page region uses, directly or indirectly, and that no earlier call
    // has decoded are decoded, in list order. A failure here fails the whole decode, unlike a
    // failing page segment.
    if (segment->useCount == 0 || segment->done) continue;
    result = DecodeSegment(segment, segmentCursor);
    if (result != kJbig2Ok) return result;
  }
  return DecodePage(page, segmentCursor, out, fault);
}

}  // namespace

// Frees each non-null segment with its results, then the array.
void Jbig2FreeSegments(Jbig2Segment** segments, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (segments[i] != nullptr) FreeSegmentResults(segments[i]);
  }
  Jbig2Heap::Free(segments);
}

// Returns -1 on missing arguments, data under 10 bytes or any failure that Decode returns, and 0
// otherwise. On success with fresh globals, the parsed globals pass to the caller through
// globalsInOut. With reuseGlobals, the caller's globals are used and stay owned by the caller.
int Jbig2Decode(const uint8_t* globalsData, size_t globalsLength, const uint8_t* data,
                size_t dataLength, bool reuseGlobals, Jbig2Segment*** globalsInOut,
                uint32_t* globalCountInOut, uint8_t** pixelsOut, uint32_t* widthOut,
                uint32_t* heightOut, Jbig2Fault* fault) {
  Jbig2Fault ignored;
  if (fault == nullptr) fault = &ignored;
  *fault = Jbig2Fault();
  if (data == nullptr || dataLength < 10 || globalsInOut == nullptr ||
      globalCountInOut == nullptr || pixelsOut == nullptr || widthOut == nullptr ||
      heightOut == nullptr) {
    return -1;
  }
  *pixelsOut = nullptr;
  SegmentList globals;
  if (reuseGlobals) {
    globals.items = *globalsInOut;
    globals.count = globals.capacity = *globalCountInOut;
  }
  SegmentList page;
  Page out;
  Jbig2StandardTables::Acquire();
  const int result =
      Decode(globalsData, globalsLength, data, dataLength, reuseGlobals, globals, page, &out, fault);
  Jbig2StandardTables::Release();

  if (result == kJbig2Ok) {
    const Jbig2Bitmap* bitmap = out.bitmap;
    const size_t rowBytes = bitmap->rowBytes;
    // Rows are packed at rowBytes with no stride, plus one zeroed trailing byte. Bits are
    // inverted, so 0 is black, and the zero bits past the width become 1. A width of 10 gives 2
    // bytes per row.
    auto* pixels = static_cast<uint8_t*>(Jbig2Heap::Alloc(rowBytes * bitmap->height + 1));
    for (uint32_t y = 0; y < bitmap->height; ++y) {
      const uint8_t* row = bitmap->Row(y);
      uint8_t* target = pixels + y * rowBytes;
      for (size_t x = 0; x < rowBytes; ++x) target[x] = static_cast<uint8_t>(~row[x]);
    }
    pixels[rowBytes * bitmap->height] = 0;
    *pixelsOut = pixels;
    *widthOut = bitmap->width;
    *heightOut = bitmap->height;
  }
  // The page bitmap and page segments are freed whatever the result; the pixels were already
  // copied out.
  Jbig2Bitmap::Free(out.bitmap);
  Jbig2FreeSegments(page.items, page.count);
  // Clearing the counts and marks lets a later call that reuses these globals count their uses
  // afresh.
  for (uint32_t i = 0; i < globals.count; ++i) {
    globals.items[i]->useCount = 0;
    globals.items[i]->marked = 0;
  }
  if (result != kJbig2Ok) {
    // On failure, fresh globals are freed here; reused ones are left to the caller.
    if (!reuseGlobals) Jbig2FreeSegments(globals.items, globals.count);
    return -1;
  }
  if (!reuseGlobals) {
    *globalsInOut = globals.items;
    *globalCountInOut = globals.count;
  }
  return 0;
}

}  // namespace streams
