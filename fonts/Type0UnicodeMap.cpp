/*
 * Maps CIDs of a composite font to Unicode, either through a CID-to-UCS-2 CMap or, when there is
 * none, through an owned table of 16-bit code points indexed by CID. NextChar turns input bytes
 * into a CID using the encoding CMap, or takes two bytes at a time when there is none, and then
 * hands the CID to Map. ByteSize adds up the CMaps and the table.
 */
#include "fonts/Type0UnicodeMap.h"

#include "runtime/memory/LibraryContext.h"

namespace fonts {

// A null table gives a count of zero, so Map never indexes it; a table that is present is freed
// through the context's memory on destruction.
Type0UnicodeMap::Type0UnicodeMap(CMapRef encoding, CMapRef ucs2, runtime::LibraryContext* context,
                                 uint16_t* cidUnicode, uint32_t count)
    : encoding_(std::move(encoding)),
      ucs2_(std::move(ucs2)),
      context_(context),
      cidUnicode_(cidUnicode),
      cidCount_(cidUnicode != nullptr ? count : 0) {}

Type0UnicodeMap::~Type0UnicodeMap() {
  if (cidUnicode_ != nullptr) context_->memory.Free(cidUnicode_);
}

void Type0UnicodeMap::Map(uint32_t cid, runtime::DecodedChar* out) const {
  *out = runtime::DecodedChar{};
  if (!ucs2_) {
    // A CID past the table's end leaves the character empty.
    if (cid < cidCount_) out->codePoint = cidUnicode_[cid];
    return;
  }
  // The UCS-2 CMap is looked up with the CID as two big-endian bytes, so CIDs above 0xFFFF map to
  // nothing.
  if (cid > 0xFFFF) return;
  const uint8_t bytes[2] = {static_cast<uint8_t>(cid >> 8), static_cast<uint8_t>(cid)};
  const uint8_t* cursor = bytes;
  const CodeMapping mapping = ucs2_->Lookup(&cursor, bytes + 2);
  if (mapping.HasUnits()) {
    SetDecodedUnits(out, mapping.unitsBegin, mapping.unitsEnd);
  } else {
    out->codePoint = static_cast<uint32_t>(mapping.value);
  }
}

const uint8_t* Type0UnicodeMap::NextChar(runtime::DecodedChar* out, const uint8_t* cursor,
                                         const uint8_t* end) {
  *out = runtime::DecodedChar{};
  if (cursor >= end) return cursor;
  uint32_t cid = 0;
  const uint8_t* next = cursor;
  if (!encoding_) {
    if (end - cursor >= 2) {
      cid = (uint32_t{cursor[0]} << 8) | cursor[1];
      next = cursor + 2;
    } else {
      // A lone last byte is consumed as CID 0.
      next = cursor + 1;
    }
  } else {
    const CodeMapping mapping = encoding_->Lookup(&next, end);
    if (!mapping.HasUnits()) cid = static_cast<uint32_t>(mapping.value);
    // At least one byte is always consumed, so a caller looping on NextChar moves forward even
    // when the CMap matches nothing; a mapping with units leaves the CID at 0.
    if (next <= cursor) next = cursor + 1;
  }
  Map(cid, out);
  return next;
}

uint32_t Type0UnicodeMap::ByteSize() const {
  return kOwnSize + (encoding_ ? encoding_->Size() : 0) + (ucs2_ ? ucs2_->Size() : 0) +
         cidCount_ * static_cast<uint32_t>(sizeof(uint16_t));
}

}  // namespace fonts
