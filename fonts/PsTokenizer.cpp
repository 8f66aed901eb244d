#include "fonts/PsTokenizer.h"

#include <algorithm>
#include <cstring>

#include "fonts/DecimalText.h"
#include "fonts/FontError.h"

namespace fonts {

namespace {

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

bool IsPsWhite(int c) { return (PsTokenizer::ClassOf(c) & PsTokenizer::kWhiteSpace) != 0; }
bool IsPsNameChar(int c) {
  return c >= 0 && (PsTokenizer::ClassOf(c) & (PsTokenizer::kWhiteSpace | PsTokenizer::kDelimiter)) == 0;
}
bool IsPsNumberChar(int c) { return (PsTokenizer::ClassOf(c) & PsTokenizer::kNumberChar) != 0; }
bool IsPsDigit(int c) { return c >= '0' && c <= '9'; }
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kCipherC1 = 52845;
constexpr uint16_t kCipherC2 = 22719;

}  // namespace

PsTokenizer::PsTokenizer(std::span<const uint8_t> data, runtime::ArenaAllocator& arena)
    : data_(data), arena_(arena) {
  capacity_ = 20;
  text_ = static_cast<char*>(arena_.Alloc(capacity_));
  text_[0] = '\0';
  window_ = static_cast<uint8_t*>(arena_.Alloc(kWindowBytes));
}

int PsTokenizer::RawByte() {
  if (position_ >= data_.size()) return -1;
  return data_[position_++];
}

int PsTokenizer::NextCipherByte() {
  if (!hex_) return RawByte();
  int high = -1;
  for (;;) {
    const int c = RawByte();
    if (c < 0) return -1;
    const int v = HexValue(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
      continue;
    }
    return high * 16 + v;
  }
}

bool PsTokenizer::RefillWindow() {
  windowRawStart_ = position_;
  windowKeyStart_ = key_;
  windowPos_ = 0;
  windowEnd_ = 0;
  uint16_t key = key_;
  if (!hex_) {
    const auto n = static_cast<uint32_t>(std::min<size_t>(kWindowBytes, data_.size() - position_));
    const uint8_t* cipher = data_.data() + position_;
    for (uint32_t i = 0; i < n; ++i) {
      window_[i] = static_cast<uint8_t>(cipher[i] ^ (key >> 8));
      key = static_cast<uint16_t>((static_cast<uint32_t>(cipher[i]) + key) * kCipherC1 + kCipherC2);
    }
    position_ += n;
    windowEnd_ = n;
  } else {
    while (windowEnd_ < kWindowBytes) {
      const int cipher = NextCipherByte();
      if (cipher < 0) break;
      window_[windowEnd_++] = static_cast<uint8_t>(cipher ^ (key >> 8));
      key = static_cast<uint16_t>((static_cast<uint32_t>(cipher) + key) * kCipherC1 + kCipherC2);
    }
  }
  key_ = key;
  return windowEnd_ > 0;
}

void PsTokenizer::ReturnUnreadWindow() {
  if (windowEnd_ == 0) return;
  const uint32_t read = windowPos_;
  position_ = windowRawStart_;
  key_ = windowKeyStart_;
  for (uint32_t i = 0; i < read; ++i) {
    const int cipher = NextCipherByte();
    key_ = static_cast<uint16_t>((static_cast<uint32_t>(cipher) + key_) * kCipherC1 + kCipherC2);
  }
  windowPos_ = 0;
  windowEnd_ = 0;
}

int PsTokenizer::NextByte() {
  if (pushedCount_ > 0) return pushed_[--pushedCount_];
  if (!decrypting_) return RawByte();
  if (windowPos_ == windowEnd_ && !RefillWindow()) return -1;
  return window_[windowPos_++];
}

size_t PsTokenizer::TakeBytes(uint8_t* out, size_t count) {
  size_t taken = 0;
  while (taken < count && pushedCount_ > 0) out[taken++] = pushed_[--pushedCount_];
  if (!decrypting_) {
    const size_t n = std::min(count - taken, data_.size() - position_);
    if (n > 0) std::memcpy(out + taken, data_.data() + position_, n);
    position_ += n;
    return taken + n;
  }
  while (taken < count) {
    if (windowPos_ == windowEnd_ && !RefillWindow()) break;
    const size_t n = std::min<size_t>(count - taken, windowEnd_ - windowPos_);
    std::memcpy(out + taken, window_ + windowPos_, n);
    windowPos_ += static_cast<uint32_t>(n);
    taken += n;
  }
  return taken;
}

void PsTokenizer::PushBack(int byte) {
  if (byte < 0) return;
  if (pushedCount_ >= sizeof(pushed_)) ThrowMalformedFont();
  pushed_[pushedCount_++] = static_cast<uint8_t>(byte);
}

int PsTokenizer::PeekByte() {
  if (pushedCount_ == 0) {
    const int b = NextByte();
    if (b < 0) return -1;
    PushBack(b);
  }
  return pushed_[pushedCount_ - 1];
}

uint8_t PsTokenizer::ClassOf(int byte) { return byte >= 0 && byte < 256 ? kByteClasses.of[byte] : 0; }

std::span<const uint8_t> PsTokenizer::Readable() {
  if (pushedCount_ > 0) return {};
  if (!decrypting_) return data_.subspan(position_);
  if (windowPos_ == windowEnd_ && !RefillWindow()) return {};
  return {window_ + windowPos_, windowEnd_ - windowPos_};
}

void PsTokenizer::Consume(size_t count) {
  if (decrypting_) {
    windowPos_ += static_cast<uint32_t>(count);
  } else {
    position_ += count;
  }
}

template <class Stop>
int PsTokenizer::SkipUntil(Stop stop) {
  for (;;) {
    const std::span<const uint8_t> bytes = Readable();
    if (bytes.empty()) {
      // Bytes pushed back, or the end of the data.
      const int c = PeekByte();
      if (c < 0 || stop(c)) return c;
      NextByte();
      continue;
    }
    size_t n = 0;
    while (n < bytes.size() && !stop(bytes[n])) ++n;
    Consume(n);
    // The stop byte is peeked as PeekByte peeks it: read, then pushed back
    // (so that it stays decrypted should the encrypted part end here).
    if (n < bytes.size()) return PeekByte();
  }
}

int PsTokenizer::SkipWhileClass(uint8_t mask) {
  return SkipUntil([mask](int c) { return (ClassOf(c) & mask) == 0; });
}

int PsTokenizer::SkipUntilClass(uint8_t mask) {
  return SkipUntil([mask](int c) { return (ClassOf(c) & mask) != 0; });
}

bool PsTokenizer::AtEnd() const {
  return pushedCount_ == 0 && windowPos_ == windowEnd_ && position_ >= data_.size();
}

bool PsTokenizer::TextIs(const char* s) const { return std::strcmp(text_, s) == 0; }

void PsTokenizer::Append(int c) {
  const auto byte = static_cast<uint8_t>(c);
  AppendBytes(&byte, 1);
}

void PsTokenizer::AppendBytes(const uint8_t* bytes, size_t count) {
  if (count == 0) return;
  // The capacity doubles as it would a byte at a time, refused at the same
  // length.
  uint32_t capacity = capacity_;
  while (length_ + count >= capacity) {
    if (capacity >= kMaxTokenLength) ThrowMalformedFont();
    capacity *= 2;
  }
  if (capacity != capacity_) {
    char* bigger = static_cast<char*>(arena_.Alloc(capacity));
    std::memcpy(bigger, text_, length_);
    text_ = bigger;
    capacity_ = capacity;
  }
  std::memcpy(text_ + length_, bytes, count);
  length_ += static_cast<uint32_t>(count);
  text_[length_] = '\0';
}

void PsTokenizer::ScanWhile(bool (*accept)(int c)) {
  for (;;) {
    const std::span<const uint8_t> bytes = Readable();
    if (bytes.empty()) {
      const int c = PeekByte();
      if (c < 0 || !accept(c)) return;
      NextByte();
      Append(c);
      continue;
    }
    size_t n = 0;
    while (n < bytes.size() && accept(bytes[n])) ++n;
    AppendBytes(bytes.data(), n);
    Consume(n);
    if (n < bytes.size()) {
      PeekByte();
      return;
    }
  }
}

void PsTokenizer::ScanGroup(int open, int close) {
  int depth = 0;
  bool escaped = false;
  // True at the byte that closes the group.
  auto closes = [&](int c) {
    if (escaped) {
      escaped = false;
      return false;
    }
    if (open == '(' && c == '\\') {
      escaped = true;
    } else if (c == open) {
      ++depth;
    } else if (c == close) {
      if (--depth == 0) return true;
    }
    return false;
  };
  for (;;) {
    const std::span<const uint8_t> bytes = Readable();
    if (bytes.empty()) {
      const int c = NextByte();
      if (c < 0) return;
      Append(c);
      if (closes(c)) return;
      continue;
    }
    size_t n = 0;
    bool closed = false;
    while (n < bytes.size() && !closed) closed = closes(bytes[n++]);
    AppendBytes(bytes.data(), n);
    Consume(n);
    if (closed) return;
  }
}

PsTokenKind PsTokenizer::NextToken() {
  length_ = 0;
  text_[0] = '\0';
  for (;;) {
    const int c = SkipWhileClass(kWhiteSpace);
    if (c < 0) return kind_ = PsTokenKind::kEnd;
    if (c != '%') break;
    SkipUntilClass(kLineEnd);
  }
  const int c = NextByte();
  if (IsPsDigit(c) || c == '+' || c == '-' || c == '.') {
    bool number = IsPsDigit(c);
    if (!number) {
      const int next = PeekByte();
      number = IsPsDigit(next) || (c != '.' && next == '.');
    }
    Append(c);
    if (number) {
      ScanWhile(IsPsNumberChar);
      // A number glued to name characters (e.g. "1e5" or "2#10") is a name.
      const int after = PeekByte();
      if (IsPsNameChar(after)) {
        ScanWhile(IsPsNameChar);
        return kind_ = PsTokenKind::kExecutableName;
      }
      return kind_ = std::strchr(text_, '.') != nullptr ? PsTokenKind::kReal : PsTokenKind::kInteger;
    }
    ScanWhile(IsPsNameChar);
    return kind_ = PsTokenKind::kExecutableName;
  }
  switch (c) {
    case '(':
      PushBack(c);
      ScanGroup('(', ')');
      return kind_ = PsTokenKind::kString;
    case '/':
      ScanWhile(IsPsNameChar);
      return kind_ = PsTokenKind::kLiteralName;
    case '<': {
      const int next = PeekByte();
      if (next == '<') {
        NextByte();
        Append('<');
        Append('<');
        return kind_ = PsTokenKind::kDictStart;
      }
      PushBack(c);
      ScanGroup('<', '>');
      return kind_ = next == '~' ? PsTokenKind::kAscii85String : PsTokenKind::kHexString;
    }
    case '[':
      PushBack(c);
      ScanGroup('[', ']');
      return kind_ = PsTokenKind::kArray;
    case '{':
      PushBack(c);
      ScanGroup('{', '}');
      return kind_ = PsTokenKind::kProcedure;
    default:
      break;
  }
  Append(c);
  if (IsPsNameChar(c)) ScanWhile(IsPsNameChar);
  return kind_ = PsTokenKind::kExecutableName;
}

void PsTokenizer::StopEexec() {
  ReturnUnreadWindow();
  decrypting_ = false;
}

void PsTokenizer::StartEexec() {
  // The separator after "eexec" (and the LF of a CR LF) is not data.
  int c = NextByte();
  if (c == '\r' && PeekByte() == '\n') NextByte();
  // Inside an encrypted part already, the bytes decrypted ahead go back.
  ReturnUnreadWindow();
  // Bytes peeked ahead were read raw: give them back to the stream.
  position_ -= pushedCount_;
  pushedCount_ = 0;
  bool binary = false;
  for (size_t i = 0; i < 4 && position_ + i < data_.size(); ++i) {
    const int b = data_[position_ + i];
    if (HexValue(b) < 0 && !IsPsWhite(b)) binary = true;
  }
  decrypting_ = true;
  hex_ = !binary;
  key_ = kEexecKey;
  for (int i = 0; i < 4; ++i) NextByte();
}

int32_t PsTokenizer::TokenToFixed() const {
  if (kind_ == PsTokenKind::kInteger) {
    const int32_t v = DecimalToInt(text_);
    if (v > 32767 || v < -32768) return v < 0 ? runtime::kFixedMin : runtime::kFixedMax;
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
  }
  if (kind_ == PsTokenKind::kReal) return DecimalToFixed(text_);
  ThrowMalformedFont();
}

}  // namespace fonts
