/*
 * Reads a CFF program, bare or inside an OpenType wrapper, into the offsets, INDEX headers, dict
 * records, charset and FDSelect tables that its glyph methods read later. The constructor runs in
 * a fixed order. It finds the CFF data, reads the header and four INDEXes, then parses the Top
 * DICT and, for CID-keyed fonts, the font dicts and their Private DICTs, or else the one Private
 * DICT. Last come the CharStrings INDEX, the charset and FDSelect, each step reading values that
 * earlier ones stored in top_ and records_. A glyph request maps a CID or SID through the sorted
 * charset ranges to a glyph index, picks its font dict through FDSelect, splits the caller's
 * matrix into an upright scaling and an orientation, and runs the charstring interpreter. Glyph
 * names and the built-in encoding are built in the arena on first use and cached.
 */
#include "fonts/CffFont.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "fonts/CffDictParser.h"
#include "fonts/CharstringInterpreter.h"
#include "fonts/FontError.h"
#include "fonts/SfntDirectory.h"
#include "resources/CffStandardTables.h"
#include "runtime/containers/Comparators.h"
#include "runtime/threads/Scheduler.h"

namespace fonts {

namespace {

// SIDs below this count name the standard strings; higher SIDs index the String INDEX.
constexpr uint32_t kCffStandardStringCount = 391;
// A CID-keyed font with more font dicts than this, or with none, is refused.
constexpr uint32_t kMaxFontDicts = 256;

uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The CFF data of an OpenType wrapper: the offset of its "CFF " table.
uint32_t FindCffTable(std::span<const uint8_t> data) {
  // Data shorter than 12 bytes, or with a tag other than the four accepted below, is taken as bare
  // CFF at offset 0.
  uint64_t directory = 0;
  if (data.size() < 12) return 0;
  if (!FirstSfntDirectory(data, directory)) ThrowMalformedFont();
  const uint32_t tag = ReadBigEndian32(data.data() + directory);
  if (tag != 0x00010000u && tag != 0x4F54544Fu && tag != 0x74727565u && tag != 0x74797031u) {
    return 0;
  }
  // The big-endian table count sits 4 bytes into the directory; 16-byte table records follow its
  // 12-byte header, each with the table's offset 8 bytes in.
  const uint32_t tables = (uint32_t{data[directory + 4]} << 8) | data[directory + 5];
  for (uint32_t i = 0; i < tables; ++i) {
    const uint64_t record = directory + 12 + uint64_t{i} * 16;
    if (record + 16 > data.size()) ThrowMalformedFont();
    // Only the offset of the matching table is taken; later reads are bounded by the whole data,
    // not by the table's length.
    if (ReadBigEndian32(data.data() + record) == 0x43464620u) {
      const uint32_t offset = ReadBigEndian32(data.data() + record + 8);
      if (offset >= data.size()) ThrowMalformedFont();
      return offset;
    }
  }
  // A recognised wrapper without the table is malformed.
  ThrowMalformedFont();
}

}  // namespace

CffFont::CffFont(runtime::LibraryContext* context, SkipParse)
    : FontProgram(context), arena_(context, 8192, 2048) {
  // A single record to start with, which the Top DICT parse fills; ReadFdArray replaces the array
  // for CID-keyed fonts.
  records_ = static_cast<PrivateRecord*>(arena_.Alloc(sizeof(PrivateRecord)));
  new (records_) PrivateRecord();
}

CffFont::CffFont(runtime::LibraryContext* context, std::span<const uint8_t> data, bool staticData)
    : CffFont(context, SkipParse{}) {
  if (data.size() > 0x7FFFFFFF) ThrowMalformedFont();
  // Static data is referenced as given; other data is copied into the arena, and ByteSize counts
  // only such a copy.
  if (staticData) {
    data_ = data;
    staticData_ = true;
  } else {
    uint8_t* copy = static_cast<uint8_t*>(arena_.Alloc(data.size()));
    if (!data.empty()) std::memcpy(copy, data.data(), data.size());
    data_ = {copy, data.size()};
  }

  base_ = FindCffTable(data_);
  // The header needs its first 4 bytes: the major version at byte 0 and the header size at byte 2,
  // where the Name INDEX starts.
  if (uint64_t{base_} + 4 > data_.size()) ThrowMalformedFont();
  const uint32_t major = data_[base_];
  const uint32_t headerSize = data_[base_ + 2];
  if (major != 1) ThrowMalformedFont();
  names_ = CffIndex::ReadHeader(data_, uint64_t{base_} + headerSize);
  // Exactly one font is accepted in the Name INDEX.
  if (names_.count != 1) ThrowMalformedFont();
  // Each INDEX starts where the previous one ends.
  topDicts_ = CffIndex::ReadHeader(data_, names_.end);
  strings_ = CffIndex::ReadHeader(data_, topDicts_.end);
  globalSubrs_ = CffIndex::ReadHeader(data_, strings_.end);

  const CffBytes topDict = topDicts_.Entry(data_, 0);
  CffDictParser(data_, base_, top_, records_[0])
      .Parse(static_cast<uint64_t>(topDict.data - data_.data()), topDict.length, true);
  // Only the presence of ROS in the Top DICT makes the font CID-keyed.
  cidKeyed_ = top_.hasRos;
  if (cidKeyed_) {
    ReadFdArray();
  } else {
    ReadPrivate(records_[0]);
  }
  // A negative CharStrings offset means the Top DICT gave none.
  if (top_.charStrings < 0) ThrowMalformedFont();
  charStrings_ = CffIndex::ReadHeader(data_, static_cast<uint64_t>(top_.charStrings));
  if (charStrings_.count == 0) ThrowMalformedFont();
  // ReadCharset needs the CharStrings count, and ReadFdSelect needs recordCount_ from ReadFdArray,
  // hence this order.
  ReadCharset();
  if (cidKeyed_) ReadFdSelect();
  ComputeTextBox();
}

uint32_t CffFont::ReadU8(uint64_t position) const {
  if (position >= data_.size()) ThrowMalformedFont();
  return data_[position];
}

uint32_t CffFont::ReadU16(uint64_t position) const {
  if (position + 2 > data_.size()) ThrowMalformedFont();
  return (uint32_t{data_[position]} << 8) | data_[position + 1];
}

void CffFont::ReadPrivate(PrivateRecord& record) {
  if (record.privateStart < 0) ThrowMalformedFont();
  // The dict parser stores both ends of the Private DICT; its length is their difference.
  const int64_t length = record.privateEnd - record.privateStart;
  CffDictParser(data_, base_, top_, record)
      .Parse(static_cast<uint64_t>(record.privateStart), static_cast<uint64_t>(length), false);
  // A Subrs position, when the Private DICT gave one, leads to the local subroutine INDEX.
  if (record.subrsPosition >= 0) {
    record.localSubrs = CffIndex::ReadHeader(data_, static_cast<uint64_t>(record.subrsPosition));
  }
}

void CffFont::ReadFdArray() {
  if (top_.fdArray < 0) ThrowMalformedFont();
  fdArray_ = CffIndex::ReadHeader(data_, static_cast<uint64_t>(top_.fdArray));
  if (fdArray_.count == 0 || fdArray_.count > kMaxFontDicts) ThrowMalformedFont();
  // The Top DICT was parsed into the first record, so it is copied out before records_ points to
  // the new array.
  const PrivateRecord first = records_[0];
  records_ = static_cast<PrivateRecord*>(arena_.Alloc(sizeof(PrivateRecord) * fdArray_.count));
  recordCount_ = fdArray_.count;
  for (uint32_t i = 0; i < fdArray_.count; ++i) {
    new (&records_[i]) PrivateRecord();
    // A font dict without a FontMatrix keeps the top matrix with the
    // default 0.001 scale after it.
    records_[i].matrix = Matrix::Concat(top_.topMatrix, first.matrix);
    const CffBytes dict = fdArray_.Entry(data_, i);
    CffDictParser(data_, base_, top_, records_[i])
        .Parse(static_cast<uint64_t>(dict.data - data_.data()), dict.length, false);
    // Subset CID fonts may leave out the Private DICT of a font dict that no
    // glyph uses for hints; the defaults serve it.
    if (records_[i].privateStart >= 0) ReadPrivate(records_[i]);
  }
}

void CffFont::ReadCharset() {
  const uint32_t glyphs = charStrings_.count;
  charset_ = runtime::NewInArena<runtime::ArenaVector<CharsetRange>>(arena_, arena_, 16);
  // Values 0 to 2 name predefined charsets; a CID-keyed font using one maps each CID to the same
  // glyph, with the glyph count as its CID limit.
  if (top_.charset <= 2) {
    if (cidKeyed_) {
      charsetIdentity_ = true;
      cidLimit_ = glyphs;
      return;
    }
    if (top_.charset == 0) {
      // One range maps glyph 1 onward to SID 1 onward, its length capped; a font with only glyph 0
      // gets a range of length 0.
      charset_->PushBack({1, 1, std::min<uint32_t>(glyphs - 1, 228)});
    } else {
      const uint16_t* table =
          top_.charset == 1 ? resources::kCffExpertCharset : resources::kCffExpertSubsetCharset;
      const uint32_t size = top_.charset == 1 ? 166 : 87;
      // Each glyph below both the glyph count and the table size takes its SID from the table.
      for (uint32_t g = 1; g < std::min(glyphs, size); ++g) charset_->PushBack({g, table[g], 1});
    }
  } else {
    uint64_t p = static_cast<uint64_t>(top_.charset);
    const uint32_t format = ReadU8(p++);
    uint32_t glyph = 1;
    uint32_t largest = 0;
    if (format == 0) {
      // Format 0 lists one SID per glyph from glyph 1, since glyph 0 is always .notdef and not
      // listed.
      for (; glyph < glyphs; ++glyph, p += 2) {
        const uint32_t sid = ReadU16(p);
        charset_->PushBack({glyph, sid, 1});
        largest = std::max(largest, sid);
      }
      // The CID limit is one past the largest SID or CID listed.
      cidLimit_ = largest + 1;
    } else if (format == 1 || format == 2) {
      bool identity = true;
      while (glyph < glyphs) {
        const uint32_t first = ReadU16(p);
        const uint32_t left = format == 1 ? ReadU8(p + 2) : ReadU16(p + 2);
        p += format == 1 ? 3 : 4;
        if (first != glyph) identity = false;
        // A range with first 100 and nLeft 4 read at glyph 1 covers glyphs 1 to 5 with SIDs 100 to
        // 104; its count is clipped to the glyphs left, so reading stops at the last glyph.
        const uint32_t count = std::min(left + 1, glyphs - glyph);
        charset_->PushBack({glyph, first, count});
        largest = std::max(largest, first + count - 1);
        glyph += count;
        runtime::ChargeWork(context_, 1);
      }
      cidLimit_ = largest + 1;
      // When every range starts at its own glyph number, each CID is its glyph, so the ranges are
      // dropped and CidToGlyph returns the CID itself.
      if (cidKeyed_ && identity) {
        charsetIdentity_ = true;
        charset_->Clear();
        return;
      }
    } else {
      ThrowMalformedFont();
    }
  }
  static_assert(offsetof(CharsetRange, firstSid) == 4, "the first SID is the second word");
  // Sorted by first SID for SidToGlyph's binary search; a stable sort keeps file order among equal
  // first SIDs.
  std::stable_sort(charset_->begin(), charset_->end(),
                   [](const CharsetRange& a, const CharsetRange& b) {
                     return runtime::CompareSecondWord(a, b) < 0;  // by first SID
                   });
}

void CffFont::ReadFdSelect() {
  if (top_.fdSelect < 0) ThrowMalformedFont();
  const uint32_t glyphs = charStrings_.count;
  fdSelect_ = runtime::NewInArena<runtime::ArenaVector<FdRange>>(arena_, arena_, 16);
  uint64_t p = static_cast<uint64_t>(top_.fdSelect);
  const uint32_t format = ReadU8(p++);
  if (format == 0) {
    // Format 0 gives one font-dict byte per glyph.
    if (p + glyphs > data_.size()) ThrowMalformedFont();
    for (uint32_t g = 0; g < glyphs; ++g) {
      const uint32_t fd = data_[p + g];
      if (fd >= recordCount_) ThrowMalformedFont();
      fdSelect_->PushBack({g, fd});
    }
  } else if (format == 3) {
    const uint32_t ranges = ReadU16(p);
    p += 2;
    for (uint32_t i = 0; i < ranges; ++i, p += 3) {
      const uint32_t first = ReadU16(p);
      const uint32_t fd = ReadU8(p + 2);
      if (fd >= recordCount_) ThrowMalformedFont();
      // Ranges may not go backwards; a range with the same first glyph as the last one replaces
      // its font dict.
      if (!fdSelect_->IsEmpty()) {
        FdRange& last = (*fdSelect_)[fdSelect_->Size() - 1];
        if (first < last.firstGlyph) ThrowMalformedFont();
        if (first == last.firstGlyph) {
          last.fd = fd;
          continue;
        }
      }
      fdSelect_->PushBack({first, fd});
    }
  } else {
    ThrowMalformedFont();
  }
  // A closing range at the glyph count, whose font dict is out of range, makes FdOf give 0 to any
  // glyph at or past the count.
  fdSelect_->PushBack({glyphs, 0x7FFFFFFF});
}

uint32_t CffFont::FdOf(uint32_t glyph) const {
  if (fdSelect_ == nullptr) return 0;
  uint32_t fd = 0;
  // The last range whose first glyph is not above the glyph.
  const FdRange* begin = fdSelect_->begin();
  const FdRange* end = fdSelect_->end();
  // With ranges {0, fd 0}, {10, fd 2} and the closing range, glyph 12 stops at the closing range,
  // so the range before it gives fd 2.
  const FdRange* it = std::upper_bound(begin, end, glyph,
                                       [](uint32_t g, const FdRange& r) { return g < r.firstGlyph; });
  if (it != begin) fd = (it - 1)->fd;
  return fd < recordCount_ ? fd : 0;
}

void CffFont::ComputeTextBox() {
  const Matrix m = records_[0].matrix;
  runtime::Rect box;
  // At the plain font-unit scale each coordinate is scaled with the integer multiply in div
  // instead of a full transform of the box.
  if (IsFontUnitScale(m)) {
    auto div = [](Fixed v) { return static_cast<Fixed>((int64_t{v >> 8} * 16777) >> 16); };
    box = {div(top_.fontBBox[0]), div(top_.fontBBox[1]), div(top_.fontBBox[2]), div(top_.fontBBox[3])};
  } else {
    box = Matrix::TransformRectBounds(
        {top_.fontBBox[0], top_.fontBBox[1], top_.fontBBox[2], top_.fontBBox[3]}, m);
  }
  // The box is widened to reach at least -16384 and 49152 on each axis.
  box.x0 = std::min(box.x0, -16384);
  box.y0 = std::min(box.y0, -16384);
  box.x1 = std::max(box.x1, 49152);
  box.y1 = std::max(box.y1, 49152);
  textBox_ = box;
}

// For CID-keyed fonts, the CID limit from the charset; otherwise the CharStrings count.
uint32_t CffFont::GlyphCount() const { return cidKeyed_ ? cidLimit_ : charStrings_.count; }

uint32_t CffFont::ByteSize() const {
  // A fixed base plus the records, the charset and FDSelect ranges and any copied data.
  return 652 + recordCount_ * sizeof(PrivateRecord) +
         (charset_ != nullptr ? charset_->Size() * sizeof(CharsetRange) : 0) +
         (fdSelect_ != nullptr ? fdSelect_->Size() * sizeof(FdRange) : 0) +
         (staticData_ ? 0 : static_cast<uint32_t>(data_.size()));
}

CffBytes CffFont::CharstringOf(uint32_t glyph) { return charStrings_.Entry(data_, glyph); }
CffBytes CffFont::GlobalSubr(uint32_t n) { return globalSubrs_.Entry(data_, n); }
CffBytes CffFont::LocalSubr(const PrivateRecord& record, uint32_t n) {
  return record.localSubrs.Entry(data_, n);
}

uint32_t CffFont::SidToGlyph(int32_t sid) const {
  // SID 0 and below, and fonts without charset ranges, give glyph 0.
  if (sid <= 0 || charset_ == nullptr) return 0;
  const uint32_t s = static_cast<uint32_t>(sid);
  const CharsetRange* begin = charset_->begin();
  const CharsetRange* end = charset_->end();
  const CharsetRange* it = std::upper_bound(
      begin, end, s, [](uint32_t v, const CharsetRange& r) { return v < r.firstSid; });
  if (it == begin) return 0;
  --it;
  // With a range of first SID 100, count 5, starting at glyph 1, SID 102 gives glyph 3; an SID
  // past the range's count gives 0.
  return s - it->firstSid < it->count ? it->firstGlyph + (s - it->firstSid) : 0;
}

uint32_t CffFont::CidToGlyph(uint32_t cid) const {
  if (charsetIdentity_) return cid;
  // CID 0 is glyph 0; larger CIDs are clamped to fit SidToGlyph's signed parameter.
  return cid == 0 ? 0 : SidToGlyph(static_cast<int32_t>(std::min<uint32_t>(cid, INT32_MAX)));
}

uint32_t CffFont::StandardCodeToGlyph(int32_t code) {
  // Codes outside 32 to 251 go to SID 0, which SidToGlyph maps to glyph 0.
  if (code < 32 || code > 251) return SidToGlyph(0);
  return SidToGlyph(resources::kCffStandardEncoding[code]);
}

const char* CffFont::GlyphNameFromSid(int32_t sid) {
  if (sid < 0) return ".notdef";
  if (static_cast<uint32_t>(sid) < kCffStandardStringCount) return resources::kCffStandardStrings[sid];
  const uint32_t n = static_cast<uint32_t>(sid) - kCffStandardStringCount;
  if (n >= strings_.count) return ".notdef";
  // Custom strings are copied into the arena with a terminating NUL, a new copy on each call.
  const CffBytes bytes = strings_.Entry(data_, n);
  char* copy = static_cast<char*>(arena_.Alloc(bytes.length + 1));
  std::memcpy(copy, bytes.data, bytes.length);
  copy[bytes.length] = '\0';
  return copy;
}

const char* const* CffFont::GlyphNames() {
  if (cidKeyed_) return nullptr;
  // Built once and cached; CID-keyed fonts have no glyph names.
  if (glyphNames_ != nullptr) return glyphNames_;
  const uint32_t n = charStrings_.count;
  const char** names = static_cast<const char**>(arena_.Alloc(sizeof(char*) * n));
  for (uint32_t i = 0; i < n; ++i) names[i] = ".notdef";
  for (const CharsetRange& r : *charset_) {
    // Glyphs that no charset range covers keep .notdef.
    for (uint32_t k = 0; k < r.count && r.firstGlyph + k < n; ++k) {
      names[r.firstGlyph + k] = GlyphNameFromSid(static_cast<int32_t>(r.firstSid + k));
    }
    // Work is charged per range, capped at 100000.
    runtime::ChargeWork(context_, static_cast<int32_t>(std::min<uint32_t>(r.count, 100000)));
  }
  glyphNames_ = names;
  return names;
}

int32_t CffFont::FindGlyph(const char* name) {
  const char* const* names = GlyphNames();
  if (names == nullptr) return -1;
  // A linear search in which the first glyph with the name wins; unknown names give -1.
  for (uint32_t i = 0; i < GlyphCount(); ++i) {
    if (std::strcmp(names[i], name) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

const char* const* CffFont::BuiltinEncoding() {
  if (cidKeyed_) return nullptr;
  if (encodingNames_ != nullptr) return encodingNames_;
  const char** names = static_cast<const char**>(arena_.Alloc(sizeof(char*) * 256));
  for (int i = 0; i < 256; ++i) names[i] = ".notdef";
  // Encodings 0 and 1 are predefined tables; a code whose SID is 0 stays .notdef.
  if (top_.encoding == 0 || top_.encoding == 1) {
    const uint16_t* predefined =
        top_.encoding == 0 ? resources::kCffStandardEncoding : resources::kCffExpertEncoding;
    for (int code = 0; code < 256; ++code) {
      const uint16_t sid = predefined[code];
      if (sid != 0) names[code] = resources::kCffStandardStrings[sid];
    }
  } else if (top_.encoding > 1) {
    const char* const* glyphNames = GlyphNames();
    uint64_t p = static_cast<uint64_t>(top_.encoding);
    const uint32_t format = ReadU8(p++);
    const uint32_t glyphs = charStrings_.count;
    // The low 7 bits choose the format; the high bit marks supplements after the table.
    if ((format & 0x7F) == 0) {
      const uint32_t count = ReadU8(p++);
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t code = ReadU8(p++);
        // Code entry i names glyph i + 1; entries for glyphs past the CharStrings count are
        // ignored.
        if (i + 1 < glyphs) names[code] = glyphNames[i + 1];
      }
    } else if ((format & 0x7F) == 1) {
      const uint32_t ranges = ReadU8(p++);
      uint32_t glyph = 1;
      for (uint32_t i = 0; i < ranges; ++i, p += 2) {
        const uint32_t first = ReadU8(p);
        const uint32_t left = ReadU8(p + 1);
        // Ranges assign consecutive glyphs from 1 across every range: first 0x41 with nLeft 2
        // gives codes 0x41 to 0x43 the names of glyphs 1 to 3.
        for (uint32_t k = 0; k <= left && first + k < 256; ++k, ++glyph) {
          if (glyph < glyphs) names[first + k] = glyphNames[glyph];
        }
      }
    } else {
      ThrowMalformedFont();
    }
    if ((format & 0x80) != 0) {
      const uint32_t count = ReadU8(p++);
      for (uint32_t i = 0; i < count; ++i, p += 3) {
        const uint32_t code = ReadU8(p);
        // Each supplement names its code directly by SID, over any name the table gave it.
        names[code] = GlyphNameFromSid(static_cast<int32_t>(ReadU16(p + 1)));
      }
    }
  }
  encodingNames_ = names;
  return names;
}

void CffFont::Glyph(uint32_t glyph, const Matrix& matrix, runtime::ArenaVector<FixedPoint>& points,
                    runtime::ArenaAllocator& work, Matrix& orientation) {
  // An unblended glyph: an empty weight vector and 0.
  BlendedGlyph(glyph, matrix, points, work, orientation, {WeightVector(), 0});
}

void CffFont::BlendedGlyph(uint32_t glyph, const Matrix& matrix, runtime::ArenaVector<FixedPoint>& points,
                           runtime::ArenaAllocator& work, Matrix& orientation,
                           const CharstringInterpreter::MasterBlend& blend) {
  uint32_t index = glyph;
  if (cidKeyed_) {
    // In a CID-keyed font the glyph argument is a CID and goes through the charset.
    index = CidToGlyph(glyph);
  } else if (charstringKind_ == 2 && glyph == 0) {
    // .notdef asked for by name-keyed CFF draws nothing.
    orientation = Matrix{};
    return;
  }
  // An index past the CharStrings falls back to glyph 0.
  if (index >= IndexCount()) index = 0;
  BlendedGlyphByIndex(index, matrix, points, work, orientation, blend);
}

void CffFont::GlyphByIndex(uint32_t index, const Matrix& matrix,
                           runtime::ArenaVector<FixedPoint>& points, runtime::ArenaAllocator& work,
                           Matrix& orientation) {
  BlendedGlyphByIndex(index, matrix, points, work, orientation, {WeightVector(), 0});
}

void CffFont::BlendedGlyphByIndex(uint32_t index, const Matrix& matrix,
                                  runtime::ArenaVector<FixedPoint>& points, runtime::ArenaAllocator& work,
                                  Matrix& orientation, const CharstringInterpreter::MasterBlend& blend) {
  if (index >= IndexCount()) index = 0;
  // CID-keyed glyphs take their font dict from FDSelect; others use the single record.
  const PrivateRecord& record = records_[cidKeyed_ ? FdOf(index) : 0];
  // Split the matrix into an upright scaling, which the charstring draws
  // and hints, and the orientation left for the rasteriser.
  CharstringInterpreter::Transform scaling{};
  const int sa = matrix.a < 0 ? -1 : 1;
  const int sd = matrix.d < 0 ? -1 : 1;
  // With a = -2, b = 0, c = 0.5, d = 3 the scaling is {2, -0.5, 3} and the orientation {-1, 0, 0,
  // 1} flips x.
  if (matrix.b == 0) {
    scaling = {runtime::AbsSat(matrix.a), sa < 0 ? runtime::NegateSat(matrix.c) : matrix.c,
               runtime::AbsSat(matrix.d)};
    orientation = Matrix{sa * runtime::kFixedOne, 0, 0, sd * runtime::kFixedOne, 0, 0};
  } else if (matrix.a == 0 && matrix.d == 0) {
    // A matrix with only b and c set uses their magnitudes as the scaling and leaves their signs,
    // with the axis swap, to the orientation.
    scaling = {runtime::AbsSat(matrix.b), 0, runtime::AbsSat(matrix.c)};
    orientation = Matrix{0, matrix.b < 0 ? -runtime::kFixedOne : runtime::kFixedOne,
                         matrix.c < 0 ? -runtime::kFixedOne : runtime::kFixedOne, 0, 0, 0};
  } else {
    // Any other matrix draws at unit scale and leaves the whole matrix, without translation, to
    // the orientation.
    scaling = {runtime::kFixedOne, 0, runtime::kFixedOne};
    orientation = Matrix{matrix.a, matrix.b, matrix.c, matrix.d, 0, 0};
  }
  CharstringInterpreter::Run(*this, points, CharstringOf(index), record, scaling, work, blend);
}

}  // namespace fonts
