#pragma once
// The tokenizer of Type 1 font programs: PostScript tokens from the clear
// text and from the eexec-encrypted part (binary or hexadecimal). Tokens
// are scanned over memory: the clear text where it stands, and the bytes
// after an "eexec" decrypted (and clear text after a "closefile" copied) a
// piece at a time into one buffer that only grows at its end, so that a
// token or a charstring is always one run of bytes. The buffer is in the
// arena the tokenizer is given, for as long as the reading lasts. It runs
// no PostScript.
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "runtime/memory/ArenaAllocator.h"

namespace fonts {

enum class PsTokenKind : int {
  kInteger = 0,
  kReal = 1,
  kLiteralName = 2,
  kString = 3,
  kHexString = 4,
  kAscii85String = 5,
  kDictStart = 6,
  kArray = 7,
  kProcedure = 8,
  kExecutableName = 9,
  kEnd = 10,
};

class PsTokenizer {
 public:
  // Tokens longer than this are malformed (no real program has them).
  static constexpr uint32_t kMaxTokenLength = 1 << 20;

  PsTokenizer(std::span<const uint8_t> data, runtime::ArenaAllocator& arena);

  PsTokenKind NextToken();
  PsTokenKind Kind() const { return kind_; }
  // The token's text, zero-terminated (a literal name without its "/").
  const char* Text() const { return text_; }
  uint32_t TextLength() const { return length_; }
  bool TextIs(std::string_view s) const {
    return s.size() == length_ && std::memcmp(text_, s.data(), length_) == 0;
  }

  // The next program byte (raw or decrypted); -1 at the end.
  int NextByte() {
    if (cursor_ == limit_ && !Fill()) return -1;
    return *cursor_++;
  }
  // The next program byte without consuming it; -1 at the end.
  int PeekByte() {
    if (cursor_ == limit_ && !Fill()) return -1;
    return *cursor_;
  }
  // The next `count` program bytes, consumed, where they lie (valid up to
  // the next call); null when the data ends first.
  const uint8_t* TakeBytes(size_t count);
  bool AtEnd() const { return cursor_ == limit_ && rawPosition_ >= data_.size(); }
  // The program bytes not read yet (an upper bound: hex eexec data yields
  // half as many).
  size_t RemainingBytes() const {
    return static_cast<size_t>(limit_ - cursor_) + (data_.size() - rawPosition_);
  }

  // Byte classes, as bits of the class table.
  static constexpr uint8_t kWhiteSpace = 1;  // NUL, TAB, LF, FF, CR, space
  static constexpr uint8_t kLineEnd = 2;     // LF, CR
  static constexpr uint8_t kDelimiter = 4;   // ( ) < > [ ] { } / %
  static constexpr uint8_t kNumberChar = 8;  // 0-9 + - .
  static uint8_t ClassOf(int byte);
  // Consumes bytes while their class has a bit of `mask`; returns the
  // byte it stopped on, left unconsumed, or -1 when the data ends.
  int SkipWhileClass(uint8_t mask);
  // Consumes bytes up to the first whose class has a bit of `mask`;
  // returns that byte, left unconsumed, or -1 when the data ends.
  int SkipUntilClass(uint8_t mask);

  // Starts eexec decryption after the "eexec" token; stops it after the
  // "closefile" token.
  void StartEexec();
  void StopEexec();

  // The token converted to Fixed: integers shifted, reals by the decimal
  // rules; other kinds are malformed.
  int32_t TokenToFixed() const;

 private:
  // Where the bytes being read come from.
  enum class Source : uint8_t {
    kClear,      // the data itself, read where it stands
    kCopied,     // clear text after an encrypted part, copied to the buffer
    kBinary,     // an encrypted part, decrypted to the buffer
    kHexadecimal,  // an encrypted part in hexadecimal digits, decrypted
  };
  // Bytes added to the buffer at a time, when the reader has read all
  // there is: what RemainingBytes counts (the bound of a Subrs table) thus
  // depends only on how far the reader got.
  static constexpr uint32_t kFillBytes = 512;

  // Adds the next bytes of the source to the buffer; false at the end.
  bool Fill();
  // The data offset just past the first `count` bytes of the current part.
  size_t RawOffsetAfter(size_t count) const;
  // Starts a part of `source` at data offset `raw`, its bytes stored from
  // the start of the buffer on (what came before has been read).
  void StartPart(Source source, size_t raw);
  // Consumes bytes up to the first for which `stop` is true; returns it,
  // left unconsumed, or -1 at the end.
  template <class Stop>
  int SkipUntil(Stop stop);
  void ScanGroup(int open, int close);
  // Makes [start, cursor_) the token's text.
  void SetText(const uint8_t* start);

  std::span<const uint8_t> data_;
  runtime::ArenaAllocator& arena_;
  Source source_ = Source::kClear;
  // The bytes being read: [cursor_, limit_) are there and not read yet;
  // the current part's bytes start at partStart_.
  const uint8_t* cursor_ = nullptr;
  const uint8_t* limit_ = nullptr;
  const uint8_t* partStart_ = nullptr;
  // The data offset where the current part's own bytes begin; a part of
  // clear text after an encrypted one starts with the byte the reader had
  // already looked at, which takes no data of its own (carried_).
  size_t partRaw_ = 0;
  bool carried_ = false;
  // The data offset the next Fill reads from.
  size_t rawPosition_ = 0;
  uint16_t key_ = 0;
  // Made at the first "eexec" as large as the rest of the data (and a
  // carried byte): every later part starts no earlier in the data.
  uint8_t* buffer_ = nullptr;
  size_t bufferSize_ = 0;
  PsTokenKind kind_ = PsTokenKind::kEnd;
  char* text_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace fonts
