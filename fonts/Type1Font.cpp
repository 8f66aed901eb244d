/*
 * Reads a Type 1 font program, first joining its PFB segments when it comes in that form, and
 * exposes it through the CffFont interface. The constructor feeds each token to Step, which hands
 * literal names to Keyword and switches eexec decryption on and off in the tokenizer. Keyword
 * fills the first private record, the font box and matrix, the encoding, the subroutines and the
 * glyph list. Charstrings and subroutines are decrypted into the font's arena, while the decrypted
 * program text lives in a scratch arena that lasts only for the constructor. Reading ends once the
 * CharStrings dictionary closes; malformed data throws.
 */
#include "fonts/Type1Font.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "fonts/DecimalText.h"
#include "fonts/FontError.h"
#include "fonts/Type1Cipher.h"
#include "resources/CffStandardTables.h"
#include "runtime/threads/Scheduler.h"

namespace fonts {

namespace {

// Passes tokens up to and including the executable name `name`; the data
// ending first is malformed.
void SkipToExecutable(PsTokenizer& tokens, const char* name) {
  // Tokens are consumed in order, so the tokenizer is left just past the name.
  for (;;) {
    const PsTokenKind k = tokens.NextToken();
    if (k == PsTokenKind::kEnd) ThrowMalformedFont();
    if (k == PsTokenKind::kExecutableName && tokens.TextIs(name)) return;
  }
}

// Looks up a code in the standard encoding table and returns the glyph name, with string id 0
// meaning .notdef; both callers keep code within 0..255.
const char* StandardEncodingName(int code) {
  const uint16_t sid = resources::kCffStandardEncoding[code];
  return sid == 0 ? ".notdef" : resources::kCffStandardStrings[sid];
}

}  // namespace

std::span<const uint8_t> Type1Font::JoinPfbSegments(std::span<const uint8_t> data,
                                                    runtime::ArenaAllocator& arena) {
  // Data that does not begin with a segment marker byte is taken as a plain program and returned
  // unchanged.
  if (data.size() < 6 || data[0] != 0x80) return data;
  // The joined output is never longer than the input, because every segment's six-byte header is
  // dropped.
  uint8_t* out = static_cast<uint8_t*>(arena.Alloc(data.size()));
  size_t written = 0;
  size_t p = 0;
  while (p + 2 <= data.size() && data[p] == 0x80) {
    // Each header is the marker, a type byte and a little-endian 32-bit length (bytes 10 00 00 00
    // give 16); type 3 ends the file, and every other type is copied.
    const int type = data[p + 1];
    if (type == 3) break;
    if (p + 6 > data.size()) ThrowMalformedFont();
    const uint32_t length = uint32_t{data[p + 2]} | (uint32_t{data[p + 3]} << 8) |
                            (uint32_t{data[p + 4]} << 16) | (uint32_t{data[p + 5]} << 24);
    p += 6;
    // A last segment cut short keeps what is there, as readers do.
    const size_t take = std::min<size_t>(length, data.size() - p);
    std::memcpy(out + written, data.data() + p, take);
    written += take;
    p += take;
    // A segment cut short ends the join.
    if (take < length) break;
    continue;
  }
  return {out, written};
}

Type1Font::Type1Font(runtime::LibraryContext* context, std::span<const uint8_t> data)
    : CffFont(context, SkipParse{}) {
  charstringKind_ = 1;
  // Codes that the Encoding array leaves out keep .notdef.
  for (auto& name : ownEncoding_) name = ".notdef";
  glyphs_ = runtime::NewInArena<runtime::ArenaVector<GlyphEntry>>(arena_, arena_, 64);
  const std::span<const uint8_t> program = JoinPfbSegments(data, arena_);
  dataSize_ = program.size();
  // What the tokenizer decrypts is needed only while the program is read.
  runtime::ArenaAllocator scratch(context_, 4096, 1024);
  PsTokenizer tokens(program, scratch);
  // Parsing stops at the end of the data, or as soon as the CharStrings dictionary has been read.
  while (!done_ && Step(tokens)) {
  }
  // A program that ends before its CharStrings dictionary is marked unsupported.
  if (!done_) supported_ = false;
  ComputeTextBox();
}

bool Type1Font::Step(PsTokenizer& tokens) {
  // One unit of work is charged for each token.
  runtime::ChargeWork(context_, 1);
  switch (tokens.NextToken()) {
    case PsTokenKind::kEnd:
      return false;
    case PsTokenKind::kLiteralName:
      Keyword(tokens);
      return true;
    case PsTokenKind::kExecutableName:
      if (tokens.TextIs("currentfile")) {
        // Only currentfile followed directly by eexec or closefile switches decryption; any other
        // use of currentfile is passed over.
        if (tokens.NextToken() == PsTokenKind::kExecutableName) {
          if (tokens.TextIs("eexec")) {
            tokens.StartEexec();
          } else if (tokens.TextIs("closefile")) {
            tokens.StopEexec();
          }
        }
      }
      return true;
    default:
      return true;
  }
}

// The text must have a terminator at text[n], because it is copied along with the n characters.
const char* Type1Font::CopyText(const char* text, size_t n) {
  char* copy = static_cast<char*>(arena_.Alloc(n + 1));
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Unlike ReadOptionalArray, this throws when the value is not an array.
void Type1Font::ReadBlueArray(PsTokenizer& tokens, Fixed* out, uint32_t& count, uint32_t max) {
  if (tokens.NextToken() != PsTokenKind::kArray) ThrowMalformedFont();
  count = ReadNumberArray(tokens.Text(), out, max);
}

void Type1Font::ReadOptionalArray(PsTokenizer& tokens, Fixed* out, uint32_t& count, uint32_t max) {
  // Values that only refine hinting: one written otherwise is passed over
  // rather than costing the font.
  if (tokens.NextToken() != PsTokenKind::kArray) return;
  count = ReadNumberArray(tokens.Text(), out, max);
}

void Type1Font::Keyword(PsTokenizer& tokens) {
  const char* key = tokens.Text();
  PrivateRecord& record = records_[0];
  auto is = [&tokens](std::string_view s) { return tokens.TextIs(s); };
  // The key's text is the token's: it is told apart before the value is
  // read over it.
  if (is("BlueFuzz") || is("BlueScale") || is("BlueShift")) {
    Fixed& field = is("BlueFuzz") ? record.blueFuzz : is("BlueScale") ? record.blueScale : record.blueShift;
    tokens.NextToken();
    field = tokens.TokenToFixed();
  } else if (is("BlueValues")) {
    ReadBlueArray(tokens, record.blueValues.values, record.blueValues.count, 14);
    // Only BlueValues marks the record as having blue values; the family arrays are read but set
    // no flag.
    record.flags |= PrivateRecord::kHasBlueValues;
  } else if (is("FamilyBlues")) {
    ReadBlueArray(tokens, record.familyBlues.values, record.familyBlues.count, 14);
  } else if (is("FamilyOtherBlues")) {
    ReadBlueArray(tokens, record.familyOtherBlues.values, record.familyOtherBlues.count, 10);
  } else if (is("OtherBlues")) {
    // The descender zones; without them descenders are not aligned.
    ReadOptionalArray(tokens, record.otherBlues.values, record.otherBlues.count, 10);
  } else if (is("StdHW") || is("StdVW")) {
    Fixed& field = is("StdHW") ? record.stdHW : record.stdVW;
    Fixed v[1] = {};
    uint32_t n = 0;
    ReadOptionalArray(tokens, v, n, 1);
    // The standard width is kept only when a number was read.
    if (n == 1) field = v[0];
  } else if (is("StemSnapH")) {
    ReadOptionalArray(tokens, record.stemSnapH.values, record.stemSnapH.count, 12);
  } else if (is("StemSnapV")) {
    ReadOptionalArray(tokens, record.stemSnapV.values, record.stemSnapV.count, 12);
  } else if (is("Chameleon") || is("hires")) {
    // These keys mark the font unsupported, but parsing goes on.
    supported_ = false;
  } else if (is("CharStrings")) {
    ReadCharStrings(tokens);
  } else if (is("Encoding")) {
    ReadEncoding(tokens);
  } else if (is("FontBBox") || is("FontMatrix")) {
    // key[4] tells FontBBox ('B') from FontMatrix ('M'); key still holds the key's text because no
    // token has been read yet.
    const bool box = key[4] == 'B';
    tokens.NextToken();
    Fixed v[6] = {};
    const char* p = tokens.Text();
    const int n = box ? 4 : 6;
    // Each number is found by skipping characters that cannot start one; if the text runs out
    // first, the remaining values stay zero. The box reads four values through DecimalToFixed, and
    // the matrix reads six through DecimalToFixedPrecise.
    for (int i = 0; i < n; ++i) {
      while (*p != '\0' && !(*p >= '0' && *p <= '9') && *p != '-' && *p != '+' && *p != '.') ++p;
      if (*p == '\0') break;
      v[i] = box ? DecimalToFixed(p, &p) : DecimalToFixedPrecise(p, &p);
    }
    if (box) {
      std::copy(v, v + 4, top_.fontBBox);
    } else {
      record.matrix = Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    }
  } else if (is("FontType")) {
    if (tokens.NextToken() != PsTokenKind::kInteger) ThrowMalformedFont();
    // Any other font type makes the font unsupported rather than malformed.
    if (DecimalToInt(tokens.Text()) != 1) supported_ = false;
  } else if (is("Subrs")) {
    ReadSubrs(tokens);
  } else if (is("WeightVector")) {
    if (tokens.NextToken() != PsTokenKind::kArray) ThrowMalformedFont();
    Fixed w[5] = {};
    // The array must hold exactly four weights.
    if (ReadNumberArray(tokens.Text(), w, 5) != 4) ThrowMalformedFont();
    std::copy(w, w + 4, weights_);
    hasWeights_ = true;
  } else if (is("lenIV")) {
    if (tokens.NextToken() != PsTokenKind::kInteger) ThrowMalformedFont();
    lenIV_ = DecimalToInt(tokens.Text());
    // -1 is the lowest accepted value; a negative lenIV makes ReadCharstring copy charstrings
    // without decrypting them.
    if (lenIV_ < -1) ThrowMalformedFont();
  } else if (is("-|")) {
    // The value token after -| is consumed here; the values of keys not listed are left to Step,
    // which passes over them.
    tokens.NextToken();
  }
}

// Called with the length token current. It checks the executable name that follows, skips one
// separator byte and takes length raw bytes. With lenIV 4 and length 20, the first four cipher
// bytes only advance the key, and 16 plain bytes are returned; the buffer has one spare byte past
// them.
CffBytes Type1Font::ReadCharstring(PsTokenizer& tokens) {
  const PsTokenKind kind = tokens.Kind();
  if (kind != PsTokenKind::kInteger && kind != PsTokenKind::kHexString &&
      kind != PsTokenKind::kAscii85String) {
    ThrowMalformedFont();
  }
  const int32_t length = DecimalToInt(tokens.Text());
  if (length < 1 || length > 65535) ThrowMalformedFont();
  if (tokens.NextToken() != PsTokenKind::kExecutableName) ThrowMalformedFont();
  tokens.NextByte();  // the separator
  // The dropped leading bytes may not outnumber the charstring's own bytes.
  if (lenIV_ >= 0 && lenIV_ > length) ThrowMalformedFont();
  const uint32_t drop = lenIV_ < 0 ? 0 : static_cast<uint32_t>(lenIV_);
  const uint32_t written = static_cast<uint32_t>(length) - drop;
  const uint8_t* bytes = tokens.TakeBytes(static_cast<size_t>(length));
  if (bytes == nullptr) ThrowMalformedFont();
  uint8_t* out = static_cast<uint8_t*>(arena_.Alloc(written + 1));
  if (lenIV_ < 0) {
    std::memcpy(out, bytes, written);
  } else {
    // The leading bytes only start the key.
    uint16_t key = kType1CharstringKey;
    for (uint32_t i = 0; i < drop; ++i) key = NextType1Key(key, bytes[i]);
    DecryptType1(bytes + drop, out, written, key);
  }
  return {out, written};
}

void Type1Font::ReadCharStrings(PsTokenizer& tokens) {
  SkipToExecutable(tokens, "begin");
  for (;;) {
    const PsTokenKind k = tokens.NextToken();
    if (k == PsTokenKind::kExecutableName && tokens.TextIs("end")) break;
    if (k != PsTokenKind::kLiteralName) ThrowMalformedFont();
    const char* name = CopyText(tokens.Text(), tokens.TextLength());
    tokens.NextToken();
    const CffBytes charstring = ReadCharstring(tokens);
    glyphs_->PushBack({name, charstring.data, charstring.length});
    runtime::ChargeWork(context_, 10);
    // Each entry must close with an executable name after its charstring.
    if (tokens.NextToken() != PsTokenKind::kExecutableName) ThrowMalformedFont();
    const uint8_t* d = charstring.data;
    const uint32_t n = charstring.length;
    // A charstring that does not end in one of these byte sequences marks the font unsupported,
    // but it is still kept.
    const bool ends = n > 0 && (d[n - 1] == 14 || d[n - 1] == 10 || (n > 1 && d[n - 1] == 6 && d[n - 2] == 12));
    if (!ends) supported_ = false;
  }
  // Finishing this dictionary is what ends parsing in the constructor.
  done_ = true;
}

void Type1Font::ReadEncoding(PsTokenizer& tokens) {
  const PsTokenKind first = tokens.NextToken();
  // A named StandardEncoding is resolved later through the standard tables instead of being
  // copied.
  if (first == PsTokenKind::kExecutableName && tokens.TextIs("StandardEncoding")) {
    standardEncoding_ = true;
    return;
  }
  // Otherwise the array is scanned for "dup code /name put" entries up to def or readonly, and
  // every other token is passed over.
  for (PsTokenKind k = first; k != PsTokenKind::kEnd; k = tokens.NextToken()) {
    if (k != PsTokenKind::kExecutableName) continue;
    if (tokens.TextIs("def") || tokens.TextIs("readonly")) return;
    if (!tokens.TextIs("dup")) continue;
    if (tokens.NextToken() != PsTokenKind::kInteger) ThrowMalformedFont();
    const int32_t code = DecimalToInt(tokens.Text());
    if (code < 0 || code > 255) ThrowMalformedFont();
    if (tokens.NextToken() != PsTokenKind::kLiteralName) ThrowMalformedFont();
    ownEncoding_[code] = CopyText(tokens.Text(), tokens.TextLength());
    tokens.NextToken();  // put
  }
}

void Type1Font::ReadSubrs(PsTokenizer& tokens) {
  if (tokens.NextToken() != PsTokenKind::kInteger) ThrowMalformedFont();
  const int32_t count = DecimalToInt(tokens.Text());
  // A count beyond the program's size cannot be real: refuse it before
  // sizing the table.
  if (count < 0 || count > 65535 || static_cast<size_t>(count) > dataSize_) ThrowMalformedFont();
  // The table holds no more entries than the rest of the program could
  // define ("dup i n RD ... NP" takes at least kMinSubrBytes); an entry
  // past that cannot be there.
  const size_t definable = tokens.RemainingBytes() / kMinSubrBytes;
  const auto entries = static_cast<uint32_t>(std::min<size_t>(static_cast<size_t>(count), definable));
  // A second definition replaces the first in place: a program that
  // repeats "/Subrs N array" must not take a new table each time.
  if (subrs_ == nullptr || entries > subrCapacity_) {
    if (subrs_ != nullptr) arena_.ReleaseLarge(subrs_);
    subrs_ = static_cast<CffBytes*>(arena_.Alloc(sizeof(CffBytes) * (size_t{entries} + 1)));
    subrCapacity_ = entries;
  }
  subrCount_ = entries;
  // Every slot is cleared, including the spare one past the last entry, so an index that is never
  // defined reads as an empty charstring.
  for (uint32_t i = 0; i <= subrCount_; ++i) subrs_[i] = {};
  SkipToExecutable(tokens, "array");
  for (;;) {
    const PsTokenKind k = tokens.NextToken();
    if (k == PsTokenKind::kEnd) ThrowMalformedFont();
    // The list ends at the first token that is not dup, and that token is consumed.
    if (k != PsTokenKind::kExecutableName || !tokens.TextIs("dup")) return;
    if (tokens.NextToken() != PsTokenKind::kInteger) ThrowMalformedFont();
    const int32_t index = DecimalToInt(tokens.Text());
    // An index must fall inside the table as sized above, which may be smaller than the declared
    // count.
    if (index < 0 || static_cast<uint32_t>(index) >= subrCount_) ThrowMalformedFont();
    tokens.NextToken();
    subrs_[index] = ReadCharstring(tokens);
    runtime::ChargeWork(context_, 10);
    if (tokens.NextToken() != PsTokenKind::kExecutableName) ThrowMalformedFont();
    // An entry may end with "noaccess put"; any other single name ends it.
    if (tokens.TextIs("noaccess")) {
      if (tokens.NextToken() != PsTokenKind::kExecutableName || !tokens.TextIs("put")) {
        ThrowMalformedFont();
      }
    }
  }
}

// The name list is built on the first call from the glyph list and then cached; it has one more
// slot than there are glyphs.
const char* const* Type1Font::GlyphNames() {
  if (glyphNames_ != nullptr) return glyphNames_;
  const uint32_t n = glyphs_->Size();
  const char** names = static_cast<const char**>(arena_.Alloc(sizeof(char*) * (n + 1)));
  for (uint32_t i = 0; i < n; ++i) names[i] = (*glyphs_)[i].name;
  glyphNames_ = names;
  return names;
}

// The encoding names are built on the first call and cached for later calls.
const char* const* Type1Font::BuiltinEncoding() {
  if (encodingNames_ != nullptr) return encodingNames_;
  const char** names = static_cast<const char**>(arena_.Alloc(sizeof(char*) * 256));
  for (int i = 0; i < 256; ++i) names[i] = standardEncoding_ ? StandardEncodingName(i) : ownEncoding_[i];
  encodingNames_ = names;
  return names;
}

CffBytes Type1Font::CharstringOf(uint32_t glyph) {
  if (glyph >= glyphs_->Size()) ThrowMalformedFont();
  const GlyphEntry& e = (*glyphs_)[glyph];
  return {e.data, e.length};
}

// Type 1 fonts have no global subroutines, so any request throws.
CffBytes Type1Font::GlobalSubr(uint32_t) { ThrowMalformedFont(); }

// The private record is not used: every glyph shares one subroutine table.
CffBytes Type1Font::LocalSubr(const PrivateRecord&, uint32_t n) {
  if (n >= subrCount_) ThrowMalformedFont();
  return subrs_[n];
}

// Finds, by a linear search of names, the glyph named by the standard encoding for this code; a
// name that is not found gives glyph 0.
uint32_t Type1Font::StandardCodeToGlyph(int32_t code) {
  if (code < 0 || code >= 256) ThrowMalformedFont();
  const char* name = StandardEncodingName(code);
  for (uint32_t i = 0; i < glyphs_->Size(); ++i) {
    if (std::strcmp((*glyphs_)[i].name, name) == 0) return i;
  }
  return 0;
}

}  // namespace fonts
