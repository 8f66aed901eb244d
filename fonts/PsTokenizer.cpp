/*
 * Splits a Type 1 font program into PostScript tokens, copying each token's bytes into a
 * zero-terminated text buffer. NextToken skips white space and comments with SkipUntil, which
 * scans the unread run [cursor_, limit_) and calls Fill for more. The clear text is read where it
 * stands. After StartEexec, Fill decrypts binary or hexadecimal bytes into buffer_ at limit_, so a
 * token or charstring is always one run of bytes. StopEexec switches to copied clear text, and
 * RawOffsetAfter maps bytes consumed in a part back to data offsets when a part begins.
 */
#include "fonts/PsTokenizer.h"

#include <algorithm>
#include <cstring>

#include "fonts/DecimalText.h"
#include "fonts/FontError.h"
#include "fonts/Type1Cipher.h"

namespace fonts {

namespace {

// One byte of class bits per byte value, built at compile time; a byte may hold several bits, as
// LF and CR are both white space and line ends.
struct ByteClasses {
  uint8_t of[256] = {};
  constexpr ByteClasses() {
    for (int c : {0, 9, 10, 12, 13, 32}) of[c] |= PsTokenizer::kWhiteSpace;
    for (int c : {10, 13}) of[c] |= PsTokenizer::kLineEnd;
    for (int c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) of[c] |= PsTokenizer::kDelimiter;
    for (int c = '0'; c <= '9'; ++c) of[c] |= PsTokenizer::kNumberChar;
    for (int c : {'+', '-', '.'}) of[c] |= PsTokenizer::kNumberChar;
  }
};
constexpr ByteClasses kByteClasses;

// The -1 that marks the end of the data has no class, so it is never white space.
bool IsPsWhite(int c) { return c >= 0 && (kByteClasses.of[c] & PsTokenizer::kWhiteSpace) != 0; }
// Any byte that is neither white space nor a delimiter counts, letters and digits alike; -1 counts
// as no name character, so a name ends at the end of the data.
bool IsPsNameChar(int c) {
  return c >= 0 && (kByteClasses.of[c] & (PsTokenizer::kWhiteSpace | PsTokenizer::kDelimiter)) == 0;
}
bool IsPsDigit(int c) { return c >= '0' && c <= '9'; }
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The offset just past the next pair of hexadecimal digits at or after
// `at` (other bytes are passed over), with the pair's value; -1 when the
// data ends first.
int NextHexPair(std::span<const uint8_t> data, size_t& at) {
  // Stays -1 until the first digit of a pair. For example, "a 3" gives 0xa3 = 163, with `at` left
  // just past the '3'.
  int high = -1;
  while (at < data.size()) {
    const int v = HexValue(data[at++]);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
      continue;
    }
    return high * 16 + v;
  }
  return -1;
}

}  // namespace

PsTokenizer::PsTokenizer(std::span<const uint8_t> data, runtime::ArenaAllocator& arena)
    : data_(data), arena_(arena) {
  // The token text starts with room for 19 bytes and its terminator; SetText grows it.
  capacity_ = 20;
  text_ = static_cast<char*>(arena_.Alloc(capacity_));
  text_[0] = '\0';
  cursor_ = data_.data();
  limit_ = cursor_ + data_.size();
  partStart_ = cursor_;
  // In the clear part the whole data is already in [cursor_, limit_), so the read position starts
  // at the end and Fill has nothing to add.
  rawPosition_ = data_.size();
}

bool PsTokenizer::Fill() {
  if (source_ == Source::kClear || rawPosition_ >= data_.size()) return false;
  // Outside the clear part, limit_ always lies in buffer_ because StartPart set it there, so this
  // is the fill offset within the buffer.
  const auto at = static_cast<size_t>(limit_ - buffer_);
  uint8_t* out = buffer_ + at;
  const size_t room = bufferSize_ - at;
  size_t made = 0;
  if (source_ == Source::kHexadecimal) {
    // Each digit pair is XORed with the key's high byte, and the key is then advanced from the
    // cipher byte, not the plain one.
    uint16_t key = key_;
    while (made < kFillBytes && made < room) {
      const int cipher = NextHexPair(data_, rawPosition_);
      if (cipher < 0) break;
      out[made++] = static_cast<uint8_t>(cipher ^ (key >> 8));
      key = NextType1Key(key, static_cast<uint8_t>(cipher));
    }
    key_ = key;
  } else {
    // At most kFillBytes, no more than the data holds past the read position, and no more than the
    // buffer has room for.
    made = std::min<size_t>({kFillBytes, data_.size() - rawPosition_, room});
    const uint8_t* in = data_.data() + rawPosition_;
    if (source_ == Source::kCopied) {
      std::memcpy(out, in, made);
    } else {
      // The key after this run is kept so that the next Fill continues the same stream.
      key_ = DecryptType1(in, out, made, key_);
    }
    rawPosition_ += made;
  }
  // The buffer holds every part's bytes (no part starts before the first,
  // and none yields more bytes than data); running out of it would be a
  // fault of this reader, refused rather than overrun.
  if (made == 0 && rawPosition_ < data_.size() && room == 0) ThrowMalformedFont();
  // Earlier bytes are never moved, so pointers into the current part stay valid while it grows.
  limit_ += made;
  return made > 0;
}

size_t PsTokenizer::RawOffsetAfter(size_t count) const {
  switch (source_) {
    case Source::kClear:
      return count;
    case Source::kCopied:
      // The carried byte sits at buffer_[0] but lies before partRaw_ in the data, so it is not
      // counted again.
      return partRaw_ + count - (carried_ ? 1 : 0);
    case Source::kBinary:
      return partRaw_ + count;
    case Source::kHexadecimal: {
      size_t at = partRaw_;
      // Hexadecimal digits can be separated by any other bytes, so the offset is found by walking
      // `count` pairs again from the part's start.
      for (size_t i = 0; i < count; ++i) NextHexPair(data_, at);
      return at;
    }
  }
  return count;
}

// Later reads overwrite the buffer from its start. Token texts are copies, so they survive;
// pointers from TakeBytes do not.
void PsTokenizer::StartPart(Source source, size_t raw) {
  source_ = source;
  partRaw_ = raw;
  carried_ = false;
  rawPosition_ = raw;
  partStart_ = buffer_;
  cursor_ = buffer_;
  limit_ = buffer_;
}

// Fills until `count` bytes are unread. When the data ends first, all remaining bytes are consumed
// and null is returned.
const uint8_t* PsTokenizer::TakeBytes(size_t count) {
  while (static_cast<size_t>(limit_ - cursor_) < count) {
    if (!Fill()) {
      cursor_ = limit_;
      return nullptr;
    }
  }
  const uint8_t* bytes = cursor_;
  cursor_ += count;
  return bytes;
}

// Values outside 0..255, such as -1, have no class bits.
uint8_t PsTokenizer::ClassOf(int byte) { return byte >= 0 && byte < 256 ? kByteClasses.of[byte] : 0; }

// cursor_ advances across each scanned run, so bytes already passed over are not scanned again
// after a Fill.
template <class Stop>
int PsTokenizer::SkipUntil(Stop stop) {
  for (;;) {
    const uint8_t* p = cursor_;
    const uint8_t* end = limit_;
    while (p != end && !stop(*p)) ++p;
    cursor_ = p;
    if (p != end) return *p;
    if (!Fill()) return -1;
  }
}

int PsTokenizer::SkipWhileClass(uint8_t mask) {
  return SkipUntil([mask](uint8_t c) { return (kByteClasses.of[c] & mask) == 0; });
}

int PsTokenizer::SkipUntilClass(uint8_t mask) {
  return SkipUntil([mask](uint8_t c) { return (kByteClasses.of[c] & mask) != 0; });
}

// The length reaches capacity whenever there is no room left for the terminator. For example, a
// 45-byte token with capacity 20 grows it to 40 and then to 80. Each growth takes a new arena
// block, and the old one stays in the arena.
void PsTokenizer::SetText(const uint8_t* start) {
  const auto length = static_cast<size_t>(cursor_ - start);
  // The capacity doubles as the token grows, refused at the same length.
  uint32_t capacity = capacity_;
  while (length >= capacity) {
    if (capacity >= kMaxTokenLength) ThrowMalformedFont();
    capacity *= 2;
  }
  if (capacity != capacity_) {
    text_ = static_cast<char*>(arena_.Alloc(capacity));
    capacity_ = capacity;
  }
  std::memcpy(text_, start, length);
  length_ = static_cast<uint32_t>(length);
  text_[length_] = '\0';
}

// cursor_ must be on the opening byte so that depth reaches 1 there. For example, "(a(b)c)" goes
// to depths 1, 2, 1 and 0 and ends after the last ')'. Backslash escapes apply only to strings. If
// the data ends first, the group runs to the end.
void PsTokenizer::ScanGroup(int open, int close) {
  int depth = 0;
  bool escaped = false;
  for (;;) {
    const uint8_t* p = cursor_;
    const uint8_t* end = limit_;
    while (p != end) {
      const uint8_t c = *p++;
      if (escaped) {
        escaped = false;
      } else if (open == '(' && c == '\\') {
        escaped = true;
      } else if (c == open) {
        ++depth;
      } else if (c == close && --depth == 0) {
        cursor_ = p;
        return;
      }
    }
    cursor_ = p;
    if (!Fill()) return;
  }
}

PsTokenKind PsTokenizer::NextToken() {
  // Clears the text so that a kEnd token has an empty one.
  length_ = 0;
  text_[0] = '\0';
  for (;;) {
    const int c = SkipWhileClass(kWhiteSpace);
    if (c < 0) return kind_ = PsTokenKind::kEnd;
    if (c != '%') break;
    // A comment runs to the line end; the loop then skips the white space after it.
    SkipUntilClass(kLineEnd);
  }
  // The token is one run of bytes from here: the buffer only grows.
  const uint8_t* start = cursor_;
  // The first byte is consumed here; the group cases step back to it.
  const int c = *cursor_++;
  auto scanNameChars = [this] { SkipUntil([](uint8_t b) { return !IsPsNameChar(b); }); };
  if (IsPsDigit(c) || c == '+' || c == '-' || c == '.') {
    bool number = IsPsDigit(c);
    if (!number) {
      const int next = PeekByte();
      // A sign or point starts a number only before a digit, or a sign before a point. For
      // example, ".5" and "-.5" are numbers, but "-" alone and "-x" are names.
      number = IsPsDigit(next) || (c != '.' && next == '.');
    }
    if (number) {
      bool point = c == '.';
      // Any point in the run of number characters makes the token a real. For example, "3.14" is a
      // real and "42" an integer.
      SkipUntil([&point](uint8_t b) {
        point = point || b == '.';
        return (kByteClasses.of[b] & kNumberChar) == 0;
      });
      // A number glued to name characters (e.g. "1e5" or "2#10") is a name.
      if (IsPsNameChar(PeekByte())) {
        scanNameChars();
        SetText(start);
        return kind_ = PsTokenKind::kExecutableName;
      }
      SetText(start);
      return kind_ = point ? PsTokenKind::kReal : PsTokenKind::kInteger;
    }
    scanNameChars();
    SetText(start);
    return kind_ = PsTokenKind::kExecutableName;
  }
  switch (c) {
    case '(':
      // Steps back so that ScanGroup counts the opening byte; the text keeps both brackets.
      --cursor_;
      ScanGroup('(', ')');
      SetText(start);
      return kind_ = PsTokenKind::kString;
    case '/':
      scanNameChars();
      // The slash stays out of the text. A second '/' is a delimiter, so "//x" gives an empty
      // literal name first.
      SetText(start + 1);
      return kind_ = PsTokenKind::kLiteralName;
    case '<': {
      const int next = PeekByte();
      // "<<" is a token of its own; any other '<' starts a hex or ASCII85 string, chosen by the
      // byte after it.
      if (next == '<') {
        ++cursor_;
        SetText(start);
        return kind_ = PsTokenKind::kDictStart;
      }
      --cursor_;
      ScanGroup('<', '>');
      SetText(start);
      return kind_ = next == '~' ? PsTokenKind::kAscii85String : PsTokenKind::kHexString;
    }
    case '[':
      --cursor_;
      ScanGroup('[', ']');
      SetText(start);
      return kind_ = PsTokenKind::kArray;
    case '{':
      --cursor_;
      ScanGroup('{', '}');
      SetText(start);
      return kind_ = PsTokenKind::kProcedure;
    default:
      break;
  }
  // A delimiter with no case above, such as ')' or '>', becomes a one-byte executable name, so
  // ">>" gives two ">" tokens.
  if (IsPsNameChar(c)) scanNameChars();
  SetText(start);
  return kind_ = PsTokenKind::kExecutableName;
}

void PsTokenizer::StopEexec() {
  // Clear text has no eexec to stop.
  if (source_ != Source::kBinary && source_ != Source::kHexadecimal) return;
  // The byte the reader looked at after "closefile" stays as it was
  // decrypted; the data after it is clear text.
  const bool looked = cursor_ != limit_;
  const uint8_t carried = looked ? *cursor_ : 0;
  // The new part's data offset lies past every byte consumed in this part and past the one looked
  // at.
  StartPart(Source::kCopied, RawOffsetAfter(static_cast<size_t>(cursor_ - partStart_) + (looked ? 1 : 0)));
  if (looked) {
    // The looked-at byte stays first in the new part, already decrypted, so the next token sees it
    // as it was.
    buffer_[0] = carried;
    carried_ = true;
    ++limit_;
  }
}

void PsTokenizer::StartEexec() {
  // The separator after "eexec" (and the LF of a CR LF) is not data.
  const int c = NextByte();
  size_t lookedAhead = 0;
  if (c == '\r') {
    const int next = PeekByte();
    if (next == '\n') {
      NextByte();
    } else if (next >= 0) {
      lookedAhead = 1;
    }
  }
  // The encrypted part starts at the data offset of the next byte (a byte
  // looked at inside a hexadecimal part counts as one byte back).
  const size_t raw =
      RawOffsetAfter(static_cast<size_t>(cursor_ - partStart_) + lookedAhead) - lookedAhead;
  bool binary = false;
  // Any of the first four bytes that is neither a hexadecimal digit nor white space makes the part
  // binary.
  for (size_t i = 0; i < 4 && raw + i < data_.size(); ++i) {
    const int b = data_[raw + i];
    if (HexValue(b) < 0 && !IsPsWhite(b)) binary = true;
  }
  if (buffer_ == nullptr) {
    // Made once, large enough for the rest of the data plus one carried byte; later eexec parts
    // start no earlier and reuse it.
    bufferSize_ = data_.size() - raw + 1;
    buffer_ = static_cast<uint8_t*>(arena_.Alloc(bufferSize_));
  }
  StartPart(binary ? Source::kBinary : Source::kHexadecimal, raw);
  // Every eexec part is decrypted starting from the same initial key.
  key_ = kType1EexecKey;
  // The four decrypted bytes that lead an eexec part are skipped.
  for (int i = 0; i < 4; ++i) NextByte();
}

int32_t PsTokenizer::TokenToFixed() const {
  if (kind_ == PsTokenKind::kInteger) {
    const int32_t v = DecimalToInt(text_);
    // Integers outside the 16-bit integer part saturate. For example, 40000 gives kFixedMax.
    if (v > 32767 || v < -32768) return v < 0 ? runtime::kFixedMin : runtime::kFixedMax;
    // The shift goes through unsigned so that negatives shift cleanly. For example, 3 gives 196608
    // and -1 gives -65536.
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
  }
  if (kind_ == PsTokenKind::kReal) return DecimalToFixed(text_);
  ThrowMalformedFont();
}

}  // namespace fonts
