/*
 * Turns the bytes of a show string into CidGlyph records, one code per NextCode call. Each code
 * becomes a CID, either two bytes at a time in identity mode or through cmap_. GlyphOfCid then
 * maps the CID to a glyph: first through the CIDToGIDMap bytes stored by SetCidToGidMap, then
 * through the cidToGlyph_ CMap, else the CID itself is used. Widths, and vertical metrics in
 * writing mode 1, come from metrics_. The map bytes live in arena_, which Size counts.
 */
#include "fonts/CidCodeDecoder.h"

#include <cstring>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/TransientBlocks.h"

namespace fonts {

CidCodeDecoder* CidCodeDecoder::FromCMap(runtime::LibraryContext* context, CMapRef cmap) {
  const uint8_t wMode = cmap ? cmap->GetWMode() : 0;
  // The writing mode is taken from the CMap, or 0 when there is none.
  return runtime::NewObject<CidCodeDecoder>(context, context, std::move(cmap), false, wMode);
}

CidCodeDecoder* CidCodeDecoder::Identity(runtime::LibraryContext* context, uint8_t wMode) {
  return runtime::NewObject<CidCodeDecoder>(context, context, CMapRef(), true, wMode);
}

CidCodeDecoder::CidCodeDecoder(runtime::LibraryContext* context, CMapRef cmap, bool twoByteMode,
                               uint8_t wMode)
    : context_(context),
      metrics_(context),
      cmap_(std::move(cmap)),
      twoByteMode_(twoByteMode || !cmap_),
      wMode_(wMode),
      arena_(context, 1024, 256) {}

void CidCodeDecoder::SetCidToGidMap(streams::DataStream& stream) {
  // Read into a scratch block first, so that the map keeps only its own
  // length.
  struct Scratch {
    runtime::LibraryContext* context;
    uint8_t* bytes;
    // The destructor frees the scratch block even when Read or the arena allocation throws.
    ~Scratch() { context->memory.Free(bytes); }
  } scratch{context_, static_cast<uint8_t*>(runtime::AllocOrThrow(context_, kMaxCidToGidBytes))};
  const auto read = static_cast<uint32_t>(stream.Read({scratch.bytes, kMaxCidToGidBytes}));
  // At least one byte is allocated so that cidToGid_ is non-null even for an empty stream; an
  // empty map then sends every CID to glyph 0 instead of falling through to the other lookups.
  auto* bytes = static_cast<uint8_t*>(arena_.Alloc(read == 0 ? 1 : read));
  if (read != 0) std::memcpy(bytes, scratch.bytes, read);
  cidToGid_ = bytes;
  cidToGidLength_ = read;
}

uint32_t CidCodeDecoder::GlyphOfCid(uint32_t cid) const {
  if (cidToGid_ != nullptr) {
    // Unsigned: a CID past the map gives glyph 0.
    const uint64_t at = uint64_t{cid} * 2;
    // Each CID takes two big-endian bytes: CID 3 reads bytes 6 and 7, which needs a length of at
    // least 8.
    if (at + 1 < cidToGidLength_) return (uint32_t{cidToGid_[at]} << 8) | cidToGid_[at + 1];
    return 0;
  }
  if (cidToGlyph_) {
    // Only the low 16 bits of the CID are packed, big-endian, for the CMap lookup.
    const uint8_t bytes[2] = {static_cast<uint8_t>(cid >> 8), static_cast<uint8_t>(cid)};
    const uint8_t* cursor = bytes;
    const CodeMapping mapping = cidToGlyph_->Lookup(&cursor, bytes + 2);
    // A destination string or a value of 0 leaves the CID itself as the glyph.
    if (!mapping.HasUnits() && mapping.value != 0) return static_cast<uint32_t>(mapping.value);
    return cid;
  }
  return cid;
}

const uint8_t* CidCodeDecoder::NextCode(const uint8_t* cursor, const uint8_t* end,
                                        CidGlyph* out) const {
  *out = CidGlyph{};
  if (cursor >= end) return cursor;
  if (twoByteMode_) {
    if (end - cursor >= 2) {
      out->code = (uint32_t{cursor[0]} << 8) | cursor[1];
      cursor += 2;
    } else {
      // A lone trailing byte gives code and CID 0 and still consumes that byte, so a caller's loop
      // keeps advancing.
      out->code = 0;
      cursor += 1;
    }
    out->cid = out->code;
  } else {
    const uint8_t* start = cursor;
    bool space = false;
    const CodeMapping mapping = cmap_->Lookup(&cursor, end, &space);
    if (mapping.HasUnits()) runtime::ThrowMalformed();
    // The code is the consumed bytes read big-endian, keeping at most the first four.
    for (const uint8_t* b = start; b < cursor && b < start + 4; ++b) out->code = (out->code << 8) | *b;
    out->cid = static_cast<uint32_t>(mapping.value);
    out->wordSpace = space ? 1 : 0;
  }
  out->glyph = GlyphOfCid(out->cid);
  out->width = metrics_.Width(out->cid);
  // In horizontal writing the vertical fields stay 0, as reset at the top.
  if (wMode_ == 1) {
    const VerticalMetrics vertical = metrics_.Vertical(out->cid);
    out->verticalAdvance = vertical.advance;
    out->positionX = vertical.positionX;
    out->positionY = vertical.positionY;
  }
  return cursor;
}

uint32_t CidCodeDecoder::Size() const {
  return static_cast<uint32_t>(sizeof(CidCodeDecoder)) + metrics_.Size() + arena_.totalBytes +
         (cmap_ ? cmap_->Size() : 0) + (cidToGlyph_ ? cidToGlyph_->Size() : 0);
}

}  // namespace fonts
