#pragma once
// The tokenizer of Type 1 font programs: PostScript tokens from the clear
// text and from the eexec-encrypted part (binary or hexadecimal), read byte
// by byte through a small push-back buffer. The encrypted part is decrypted
// a window at a time, so that the bytes of charstrings, most of a program,
// are copied out in bulk rather than decrypted one call at a time. It runs
// no PostScript.
#include <cstdint>
#include <span>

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
  bool TextIs(const char* s) const;

  // The next program byte (push-back first, then raw or decrypted); -1 at
  // the end.
  int NextByte();
  // The next program byte without consuming it, read and decrypted as by
  // NextByte when nothing is pushed back; -1 at the end.
  int PeekByte();
  // Copies up to `count` program bytes, as NextByte would give them, to
  // `out`; returns how many there were.
  size_t TakeBytes(uint8_t* out, size_t count);
  bool AtEnd() const;
  // The program bytes not read yet (an upper bound: hex eexec data yields
  // half as many).
  size_t RemainingBytes() const {
    return data_.size() - position_ + pushedCount_ + (windowEnd_ - windowPos_);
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

  // Starts eexec decryption after the "eexec" token; stops it.
  void StartEexec();
  void StopEexec();

  // The token converted to Fixed: integers shifted, reals by the decimal
  // rules; other kinds are malformed.
  int32_t TokenToFixed() const;

 private:
  // Decrypted bytes made ahead of the reader.
  static constexpr uint32_t kWindowBytes = 512;

  int RawByte();
  // Decrypts the next window; false at the end of the data.
  bool RefillWindow();
  // Gives the window's unread bytes back to the data: the position and the
  // key return to what reading byte by byte would have left.
  void ReturnUnreadWindow();
  // The next encrypted byte of the data (a pair of hexadecimal digits in a
  // hexadecimal part); -1 at the end.
  int NextCipherByte();
  void PushBack(int byte);
  // The bytes that can be read now in one piece (the rest of the clear
  // data or of the window), so that scanning runs over memory rather than
  // a call per byte; empty while bytes are pushed back or at the end.
  std::span<const uint8_t> Readable();
  // Marks `count` bytes of Readable() as read.
  void Consume(size_t count);
  // Consumes bytes up to the first for which `stop` is true; returns it,
  // left unconsumed, or -1 at the end.
  template <class Stop>
  int SkipUntil(Stop stop);
  void Append(int c);
  void AppendBytes(const uint8_t* bytes, size_t count);
  void ScanWhile(bool (*accept)(int c));
  void ScanGroup(int open, int close);

  std::span<const uint8_t> data_;
  size_t position_ = 0;
  runtime::ArenaAllocator& arena_;
  uint8_t pushed_[8] = {};
  uint32_t pushedCount_ = 0;
  bool decrypting_ = false;
  bool hex_ = false;
  uint16_t key_ = 0;
  // The window: bytes [windowPos_, windowEnd_) are decrypted and not read
  // yet; it was made from the data at windowRawStart_ with windowKeyStart_.
  uint32_t windowPos_ = 0;
  uint32_t windowEnd_ = 0;
  size_t windowRawStart_ = 0;
  uint16_t windowKeyStart_ = 0;
  // In the arena, not in the object: a font is read on a thread of a small
  // stack.
  uint8_t* window_ = nullptr;
  PsTokenKind kind_ = PsTokenKind::kEnd;
  char* text_ = nullptr;
  uint32_t length_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace fonts
