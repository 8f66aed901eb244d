/*
 * Decodes a symbol dictionary segment. It reads the flags header, gathers the symbols of the
 * referred dictionaries (and, under Huffman coding, the user tables), and sets up either the
 * Huffman tables or an MQ decoder with integer decoders. It then decodes the new symbols one
 * height class at a time into the fresh array. The symbol chain also exposes that array, so later
 * symbols can refer to earlier ones. Export run lengths then move the chosen input and new symbols
 * into the segment's SymbolSet. Afterwards the leftovers are freed, and the MQ contexts are either
 * handed to the segment or freed.
 */
#include <cstring>
#include <new>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/Jbig2Heap.h"
#include "streams/jbig2/Jbig2GenericRegion.h"
#include "streams/jbig2/Jbig2Segment.h"
#include "streams/jbig2/Jbig2Symbols.h"
#include "streams/jbig2/Jbig2TextRegion.h"
#include "streams/jbig2/MmrDecoder.h"

namespace streams {
namespace {

using runtime::Jbig2Heap;

// New or exported symbols one dictionary may declare.
constexpr uint32_t kMaxSymbols = 1u << 20;

// Holds the flags word and its dependent fields. A field that the flags leave unread stays zero,
// because ReadHeader resets the whole struct first.
struct DictionaryHeader {
  bool huffman;
  bool refAgg;
  uint32_t huffDh;
  uint32_t huffDw;
  uint32_t huffBmSize;
  uint32_t huffAggInst;
  bool contextUsed;
  bool contextRetained;
  uint8_t sdTemplate;
  uint8_t sdrTemplate;
  int32_t atX[4];
  int32_t atY[4];
  int32_t ratX[2];
  int32_t ratY[2];
  uint32_t numExported;
  uint32_t numNew;
};

// Reads the fields in the order they are stored: a 2-byte flags word, the AT pixels, the
// refinement AT pixels, then the exported and new counts. For flags 0x0001 the dictionary is
// Huffman-coded, every selector is 0, the context bits and all AT bytes are skipped, and only the
// two 4-byte counts follow.
void ReadHeader(Jbig2Cursor* cursor, DictionaryHeader* h) {
  *h = DictionaryHeader();
  const uint32_t flags = cursor->ReadUInt(2);
  h->huffman = flags & 1;
  h->refAgg = (flags >> 1) & 1;
  if (h->huffman) {
    h->huffDh = (flags >> 2) & 3;
    h->huffDw = (flags >> 4) & 3;
    h->huffBmSize = (flags >> 6) & 1;
    h->huffAggInst = (flags >> 7) & 1;
  }
  // The context flags matter only when an arithmetic coder runs, either for generic coding or for
  // refinement.
  if (!h->huffman || h->refAgg) {
    h->contextUsed = (flags >> 8) & 1;
    h->contextRetained = (flags >> 9) & 1;
  }
  h->sdTemplate = h->huffman ? 0 : static_cast<uint8_t>((flags >> 10) & 3);
  h->sdrTemplate = h->refAgg ? static_cast<uint8_t>((flags >> 12) & 1) : 0;
  if (!h->huffman) {
    // Template 0 has four adaptive pixels and templates 1 to 3 have one. Each pixel is two signed
    // bytes.
    const int count = h->sdTemplate == 0 ? 4 : 1;
    for (int i = 0; i < count; ++i) {
      h->atX[i] = cursor->ReadSignedByte();
      h->atY[i] = cursor->ReadSignedByte();
    }
  }
  // Only refinement template 0 carries its two adaptive pixels.
  if (h->refAgg && h->sdrTemplate == 0) {
    for (int i = 0; i < 2; ++i) {
      h->ratX[i] = cursor->ReadSignedByte();
      h->ratY[i] = cursor->ReadSignedByte();
    }
  }
  h->numExported = cursor->ReadUInt(4);
  h->numNew = cursor->ReadUInt(4);
}

// Selector 3 takes the next user table in referral order and advances *next; it gives null once
// the tables run out. Selector 0 takes the first standard table, and selector 1 the second when
// one is given. Anything else throws kMalformed. For example, Select(1, 4, 5, ...) gives standard
// table 5, and Select(2, 4, 5, ...) throws.
const HuffmanTable* Select(uint32_t selector, int first, int second, HuffmanTable** user,
                           uint32_t userCount, uint32_t* next) {
  if (selector == 3) return *next < userCount ? user[(*next)++] : nullptr;
  if (selector == 0) return Jbig2StandardTables::Get(first);
  if (selector == 1 && second != 0) return Jbig2StandardTables::Get(second);
  runtime::ThrowRuntime(runtime::kMalformed);
}

// The state of one dictionary's decoding.
struct Dictionary {
  DictionaryHeader h;
  Jbig2Cursor* cursor = nullptr;
  SymbolChain chain;          // input symbols, then the new ones
  // Holds the new symbols by index. A slot is null while it waits to be cut from a collective
  // bitmap, and after its symbol has moved to the export set.
  Jbig2Bitmap** fresh = nullptr;
  // Counts filled slots, null placeholders included.
  uint32_t freshCount = 0;
  MqDecoder decoder;
  MqContextStore* generic = nullptr;
  MqContextStore* refinement = nullptr;
  IntegerDecoders* integers = nullptr;
  // The bit width of a symbol ID over the input and new symbols together.
  uint32_t symCodeLen = 0;
  // These tables are set only under Huffman coding.
  const HuffmanTable* dh = nullptr;
  const HuffmanTable* dw = nullptr;
  const HuffmanTable* bmSize = nullptr;
  const HuffmanTable* aggInst = nullptr;
};

// Huffman mode decodes with the given table and ignores the procedure; arithmetic mode decodes
// with the procedure's integer decoder and ignores the table.
int64_t Value(Dictionary& d, int procedure, const HuffmanTable* table, bool* oob) {
  return d.h.huffman ? table->Decode(d.cursor, oob) : d.integers->Decode(procedure, oob);
}

// Decodes one symbol by refinement or aggregation (SDREFAGG).
int DecodeAggregate(Dictionary& d, uint32_t width, uint32_t height, Jbig2Bitmap** out) {
  bool oob = false;
  // The number of instances that make up this symbol.
  const int64_t instances = Value(d, IntegerDecoders::kIaai, d.aggInst, &oob);
  if (oob || instances < 0) return kJbig2BadStructure;
  int result = 0;
  Jbig2Bitmap* symbol = Jbig2Bitmap::Create(width, height, 0, &result);
  if (symbol == nullptr) return result;
  // Lets IDs beyond the input symbols resolve to the new symbols decoded so far. The symbol being
  // built is not yet counted, so it cannot refer to itself.
  d.chain.extraCount = d.freshCount;
  // A single instance is a refinement of one existing symbol by its own offset, with no text
  // region around it.
  if (instances == 1) {
    uint32_t id;
    int32_t rdx;
    int32_t rdy;
    if (d.h.huffman) {
      // Under Huffman coding the ID is symCodeLen raw bits, and both offsets use standard table
      // 15.
      id = d.cursor->ReadBits(static_cast<int>(d.symCodeLen));
      const HuffmanTable* b15 = Jbig2StandardTables::Get(15);
      rdx = b15->Decode(d.cursor, &oob);
      rdy = b15->Decode(d.cursor, &oob);
    } else {
      id = d.integers->DecodeId();
      rdx = d.integers->Decode(IntegerDecoders::kIardx, &oob);
      rdy = d.integers->Decode(IntegerDecoders::kIardy, &oob);
    }
    Jbig2Bitmap* reference = d.chain.Lookup(id);
    // The ID lies past the input symbols and the new symbols decoded so far.
    if (reference == nullptr) return kJbig2BadStructure;
    RefinementParams refinement;
    refinement.width = width;
    refinement.height = height;
    refinement.grTemplate = d.h.sdrTemplate;
    refinement.reference = reference;
    refinement.referenceDx = rdx;
    refinement.referenceDy = rdy;
    refinement.atX[0] = d.h.ratX[0];
    refinement.atY[0] = d.h.ratY[0];
    refinement.atX[1] = d.h.ratX[1];
    refinement.atY[1] = d.h.ratY[1];
    if (d.h.huffman) {
      // The refinement's arithmetic data fills a byte run whose length comes from standard table
      // 1.
      const auto size = static_cast<uint32_t>(Jbig2StandardTables::Get(1)->Decode(d.cursor, &oob));
      result = Jbig2DecodeRefinementFromBytes(d.cursor, size, d.refinement, refinement, symbol);
    } else {
      result = Jbig2DecodeRefinement(&d.decoder, d.refinement, refinement, symbol);
    }
    if (result != kJbig2Ok) return result;
  } else {
    TextRegionParams p;
    p.huffman = d.h.huffman;
    p.refine = true;
    p.refCorner = kTopLeft;
    p.rTemplate = d.h.sdrTemplate;
    p.ratX[0] = d.h.ratX[0];
    p.ratY[0] = d.h.ratY[0];
    p.ratX[1] = d.h.ratX[1];
    p.ratY[1] = d.h.ratY[1];
    p.numInstances = static_cast<uint32_t>(instances);
    p.symCodeLen = d.symCodeLen;
    p.symbols = &d.chain;
    p.integers = d.integers;
    p.decoder = &d.decoder;
    p.refinementContexts = d.refinement;
    if (d.h.huffman) {
      p.cursor = d.cursor;
      p.fs = Jbig2StandardTables::Get(6);
      p.ds = Jbig2StandardTables::Get(8);
      p.dt = Jbig2StandardTables::Get(11);
      p.rdw = p.rdh = p.rdx = p.rdy = Jbig2StandardTables::Get(15);
      p.rsize = Jbig2StandardTables::Get(1);
    }
    result = Jbig2DecodeTextRegion(p, symbol);
    if (result != kJbig2Ok) return result;
  }
  *out = symbol;
  return kJbig2Ok;
}

// Reads the collective bitmap of one height class (Huffman coding without
// refinement) and cuts the class's symbols from it.
int DecodeCollective(Dictionary& d, uint32_t firstSymbol, const uint32_t* widths,
                     uint64_t totalWidth, uint32_t height) {
  bool oob = false;
  // A length of 0 means the rows are stored uncompressed; otherwise it is the byte length of the
  // MMR data.
  const auto size = static_cast<uint32_t>(d.bmSize->Decode(d.cursor, &oob));
  d.cursor->AlignToByte();
  // The collective width is the sum of the class's widths and must fit in 31 bits.
  if (totalWidth > 0x7FFFFFFF) return kJbig2BadSize;
  int result = 0;
  Jbig2Bitmap* collective =
      Jbig2Bitmap::Create(static_cast<uint32_t>(totalWidth), height, 0, &result);
  if (collective == nullptr) return result;
  if (size == 0) {
    // Uncompressed rows.
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < collective->rowBytes; ++x) collective->Row(y)[x] = d.cursor->ReadByte();
      // Clears the pad bits after the last pixel. For a width of 13, 13 & 7 is 5, and the mask
      // 0xFF << 3 truncates to 0xF8, which keeps the top five bits.
      if (totalWidth & 7) {
        collective->Row(y)[collective->rowBytes - 1] &=
            static_cast<uint8_t>(0xFF << (8 - (totalWidth & 7)));
      }
    }
  } else {
    // The MMR decoder sees exactly size bytes. On success the main cursor steps over all of them,
    // however many the decoder read.
    if (d.cursor->Remaining() < size) runtime::ThrowRuntime(runtime::kOverflow);
    Jbig2Cursor coded;
    coded.Reset(d.cursor->pos, size);
    result = MmrDecoder::Decode(&coded, collective, false);
    if (result != 0) return result;
    d.cursor->pos += size;
  }
  d.cursor->AlignToByte();
  uint32_t x = 0;
  // Cuts the symbols left to right, each starting where the previous one ended. Widths 3 and 5
  // give x = 0 and x = 3.
  for (uint32_t i = firstSymbol; i < d.freshCount; ++i) {
    d.fresh[i] = Jbig2Bitmap::Extract(collective, x, 0, widths[i - firstSymbol], height);
    x += widths[i - firstSymbol];
  }
  Jbig2Bitmap::Free(collective);
  return kJbig2Ok;
}

// Each height class starts with a height delta, followed by width deltas until an out-of-band
// value. Generic coding and refinement/aggregation create each symbol at once; Huffman coding
// without refinement only records widths until the class ends.
int DecodeSymbols(Dictionary& d) {
  int64_t classHeight = 0;
  uint32_t* widths = static_cast<uint32_t*>(
      Jbig2Heap::Alloc(sizeof(uint32_t) * (uint64_t{d.h.numNew} + 1)));
  while (d.freshCount < d.h.numNew) {
    // The arithmetic data ran out before the declared number of symbols.
    if (!d.h.huffman && d.decoder.PastEnd()) return kJbig2BadStructure;
    bool oob = false;
    const int64_t dh = Value(d, IntegerDecoders::kIadh, d.dh, &oob);
    if (oob) return kJbig2BadStructure;
    // Heights accumulate across classes. Deltas 5 then 2 give heights 5 and 7.
    classHeight += dh;
    if (classHeight < 0 || classHeight > 0x7FFFFFFF) return kJbig2BadSize;
    int64_t symbolWidth = 0;
    uint64_t totalWidth = 0;
    const uint32_t firstSymbol = d.freshCount;
    for (;;) {
      const int64_t dw = Value(d, IntegerDecoders::kIadw, d.dw, &oob);
      // Out-of-band ends the height class.
      if (oob) break;
      if (d.freshCount >= d.h.numNew) return kJbig2BadStructure;
      // Widths accumulate within a class and restart at 0 for each new class. Deltas 4 then -1
      // give widths 4 and 3.
      symbolWidth += dw;
      if (symbolWidth < 0 || symbolWidth > 0x7FFFFFFF) return kJbig2BadSize;
      totalWidth += static_cast<uint64_t>(symbolWidth);
      const auto width = static_cast<uint32_t>(symbolWidth);
      const auto height = static_cast<uint32_t>(classHeight);
      // Only the width is kept here; DecodeCollective fills the null slot after the class.
      if (d.h.huffman && !d.h.refAgg) {
        // Cut from the class's collective bitmap once the class is read.
        widths[d.freshCount - firstSymbol] = width;
        d.fresh[d.freshCount++] = nullptr;
        continue;
      }
      Jbig2Bitmap* symbol = nullptr;
      if (d.h.refAgg) {
        const int result = DecodeAggregate(d, width, height, &symbol);
        if (result != kJbig2Ok) return result;
      } else {
        int result = 0;
        symbol = Jbig2Bitmap::Create(width, height, 0, &result);
        if (symbol == nullptr) return result;
        GenericRegionParams params;
        params.width = width;
        params.height = height;
        params.gbTemplate = d.h.sdTemplate;
        for (int i = 0; i < 4; ++i) {
          params.atX[i] = d.h.atX[i];
          params.atY[i] = d.h.atY[i];
        }
        // Stored as soon as made, so that a failing dictionary frees it.
        d.fresh[d.freshCount++] = symbol;
        // Every generic-coded symbol shares the one generic context store and the one MQ decoder.
        result = Jbig2DecodeGenericRegion(&d.decoder, d.generic, params, symbol);
        if (result != kJbig2Ok) return result;
        continue;
      }
      d.fresh[d.freshCount++] = symbol;
    }
    if (d.h.huffman && !d.h.refAgg) {
      const int result = DecodeCollective(d, firstSymbol, widths, totalWidth,
                                          static_cast<uint32_t>(classHeight));
      if (result != kJbig2Ok) return result;
    }
  }
  Jbig2Heap::Free(widths);
  return kJbig2Ok;
}

// Picks the exported symbols: runs that alternate between not exported and
// exported, over the input and then the new symbols.
int ExportSymbols(Dictionary& d, SymbolSet* set) {
  // Export indices cover the input symbols first, then the new ones.
  const uint64_t total = uint64_t{d.chain.total} + d.freshCount;
  uint64_t index = 0;
  bool exported = false;
  // Runs of no symbols are legal but cannot repeat endlessly.
  for (uint64_t runs = 0; index < total; ++runs) {
    // Zero-length runs are legal. Capping the run count stops a stream of zero runs from looping
    // forever.
    if (runs > 2 * total + 2) return kJbig2BadStructure;
    bool oob = false;
    const int64_t run = d.h.huffman ? Jbig2StandardTables::Get(1)->Decode(d.cursor, &oob)
                                    : d.integers->Decode(IntegerDecoders::kIaex, &oob);
    // A run may not pass the last symbol.
    if (oob || run < 0 || static_cast<uint64_t>(run) > total - index) return kJbig2BadStructure;
    if (exported) {
      for (int64_t i = 0; i < run; ++i) {
        // Exporting more symbols than the declared count is an error.
        if (set->count >= set->capacity) return kJbig2TooManySymbols;
        const uint64_t at = index + static_cast<uint64_t>(i);
        Jbig2Bitmap* symbol =
            at < d.chain.total ? d.chain.Lookup(static_cast<uint32_t>(at)) : d.fresh[at - d.chain.total];
        // An input symbol stays with its own dictionary; the set gets a copy.
        set->symbols[set->count++] =
            at < d.chain.total ? Jbig2Bitmap::Extract(symbol, 0, 0, symbol->width, symbol->height)
                               : symbol;
        // Ownership moves to the set, so the cleanup loop in the caller must not free this symbol
        // again.
        if (at >= d.chain.total) d.fresh[at - d.chain.total] = nullptr;
      }
    }
    index += static_cast<uint64_t>(run);
    // The first run is not exported, and the runs alternate from there.
    exported = !exported;
  }
  return kJbig2Ok;
}

}  // namespace

// Decodes the segment in a fixed order: header, references, table or decoder setup, contexts,
// symbols, exports. It then frees its work arrays whether or not decoding failed.
int Jbig2SymbolDictionarySegment(Jbig2Segment* segment) {
  Dictionary d;
  d.cursor = segment->cursor;
  ReadHeader(d.cursor, &d.h);
  HuffmanTable** userTables = nullptr;
  uint32_t userCount = 0;
  // Table segments may be referred to only under Huffman coding.
  int result = Jbig2GatherReferences(segment, d.h.huffman, &d.chain, &userTables, &userCount);
  if (result != kJbig2Ok) return result;
  // Far more symbols than any page holds: refuse before allocating for them.
  if (d.h.numNew > kMaxSymbols || d.h.numExported > kMaxSymbols) {
    runtime::ThrowRuntime(runtime::kOutOfMemory);
  }
  const uint64_t allSymbols = uint64_t{d.chain.total} + d.h.numNew;
  // A dictionary cannot export more symbols than it holds.
  if (d.h.numExported > allSymbols) return kJbig2BadStructure;
  // For example, 5 symbols in all give a 3-bit code.
  d.symCodeLen = Jbig2CodeLength(allSymbols);

  auto* set = new (Jbig2Heap::Alloc(sizeof(SymbolSet))) SymbolSet();
  set->capacity = d.h.numExported;
  set->symbols = static_cast<Jbig2Bitmap**>(
      Jbig2Heap::Calloc(uint64_t{d.h.numExported} + 1, sizeof(Jbig2Bitmap*)));
  if (set->symbols == nullptr) return kJbig2NoMemory;
  d.fresh = static_cast<Jbig2Bitmap**>(
      Jbig2Heap::Calloc(uint64_t{d.h.numNew} + 1, sizeof(Jbig2Bitmap*)));
  if (d.fresh == nullptr) return kJbig2NoMemory;
  // The chain reaches the new symbols through this array; DecodeAggregate keeps extraCount in
  // step.
  d.chain.extra = d.fresh;

  if (d.h.huffman) {
    uint32_t next = 0;
    // The selectors are resolved in the order DH, DW, BMSIZE, AGGINST, which is the order the user
    // tables are used in.
    d.dh = Select(d.h.huffDh, 4, 5, userTables, userCount, &next);
    d.dw = Select(d.h.huffDw, 2, 3, userTables, userCount, &next);
    d.bmSize = Select(d.h.huffBmSize ? 3 : 0, 1, 0, userTables, userCount, &next);
    d.aggInst = Select(d.h.huffAggInst ? 3 : 0, 1, 0, userTables, userCount, &next);
    if (!d.dh || !d.dw || !d.bmSize || !d.aggInst) return kJbig2BadSize;
    // Bit reading starts at the byte after the header.
    d.cursor->AlignToByte();
  } else {
    // The integer decoders accept IDs only up to this length.
    if (d.symCodeLen > IntegerDecoders::kMaxSymCodeLen) return kJbig2NoMemory;
    d.decoder.InitDec(d.cursor);
    d.integers = IntegerDecoders::Create(&d.decoder, d.symCodeLen);
  }
  d.generic = MqContextStore::Create(16);
  d.refinement = MqContextStore::Create(16);
  if (d.h.contextUsed) {
    // The contexts carry on from the last referred dictionary that kept
    // its own.
    const Jbig2Segment* source = nullptr;
    // Walks the references from the last one back, so the last qualifying dictionary wins.
    for (uint32_t r = segment->resolvedCount; r-- > 0 && source == nullptr;) {
      const Jbig2Segment* target = segment->referred[r];
      if (target->type == kSymbolDictionary && target->contextsRetained &&
          target->retainedContexts != nullptr) {
        source = target;
      }
    }
    if (source == nullptr) return kJbig2NoRetainedContexts;
    d.generic->CopyFrom(*source->retainedContexts);
    if (source->retainedRefinementContexts != nullptr) {
      d.refinement->CopyFrom(*source->retainedRefinementContexts);
    }
  }

  result = DecodeSymbols(d);
  if (result == kJbig2Ok) result = ExportSymbols(d, set);
  // Frees every new symbol this dictionary still owns: the ones not exported, plus any left when
  // decoding failed.
  for (uint32_t i = 0; i < d.freshCount; ++i) Jbig2Bitmap::Free(d.fresh[i]);
  Jbig2Heap::Free(d.fresh);
  IntegerDecoders::Free(d.integers);
  Jbig2Heap::Free(d.chain.sets);
  Jbig2Heap::Free(userTables);
  // The set is attached even on failure, so Jbig2FreeSymbolResults can release it.
  segment->symbols = set;
  // Retained contexts pass to the segment for a later dictionary to copy; otherwise both stores
  // are freed here.
  if (d.h.contextRetained) {
    segment->contextsRetained = 1;
    segment->retainedContexts = d.generic;
    segment->retainedRefinementContexts = d.refinement;
  } else {
    MqContextStore::Free(d.generic);
    MqContextStore::Free(d.refinement);
  }
  return result;
}

}  // namespace streams
