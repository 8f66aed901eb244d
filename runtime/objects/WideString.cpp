/*
 * Provides free helpers for zero-terminated UTF-16 text and WideString, a buffer in the context's
 * memory. AppendJoined works out the total number of units with checked arithmetic. It grows the
 * buffer through Reserve only when the capacity is short, then writes over the old terminator.
 * Reserve resizes to exactly the size asked for, and count_ always includes the terminator.
 */
#include "runtime/objects/WideString.h"

#include <cstring>

#include "runtime/errors/CheckedSize.h"
#include "runtime/memory/MemoryContext.h"

namespace runtime {

size_t WideStrLen(const char16_t* text) {
  if (text == nullptr) return 0;
  size_t length = 0;
  while (text[length] != u'\0') ++length;
  return length;
}

int32_t WideStrCompare(const char16_t* a, const char16_t* b) {
  // A null text is treated as the empty text.
  if (a == nullptr) a = u"";
  if (b == nullptr) b = u"";
  for (;; ++a, ++b) {
    // Units compare as unsigned values, and the zero terminator sorts below every other unit:
    // u"ab" comes before u"abc".
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == u'\0') return 0;
  }
}

char16_t* IntToWideString(int32_t value, char16_t* buffer, size_t capacity) {
  // With no room even for a terminator, nothing is written.
  if (capacity == 0) return buffer;
  // The 12 units hold the 10 digits of 2147483648, the sign, and one unit to spare.
  char16_t digits[12];
  size_t count = 0;
  // Widen first: the most negative value has no positive 32-bit counterpart.
  int64_t magnitude = value;
  // For example, -2147483648 becomes 2147483648 here without wrapping.
  if (magnitude < 0) magnitude = -magnitude;
  do {
    // Digits are collected least significant first and copied out in reverse below.
    digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[count++] = u'-';
  char16_t* out = buffer;
  char16_t* const last = buffer + capacity - 1;
  while (count > 0 && out < last) *out++ = digits[--count];
  *out = u'\0';
  return out;
}

}  // namespace runtime

namespace runtime {

WideString::~WideString() {
  if (buffer_ != nullptr) RequireContext(context_)->memory.Free(buffer_);
}

void WideString::Reserve(uint32_t chars) {
  const uint32_t bytes = MultiplySizeChecked(context_, chars, 2);
  // An unchanged size needs no new buffer.
  if (bytes == capacityBytes_) return;
  auto* fresh = static_cast<char16_t*>(AllocOrThrow(context_, bytes));
  // When shrinking, only the first `bytes` bytes survive, and count_ is cut to match below.
  const uint32_t keep = bytes < capacityBytes_ ? bytes : capacityBytes_;
  if (keep != 0) std::memcpy(fresh, buffer_, keep);
  // The old buffer is freed only after the new allocation succeeded, so a throw leaves it intact.
  if (buffer_ != nullptr) RequireContext(context_)->memory.Free(buffer_);
  buffer_ = fresh;
  capacityBytes_ = bytes;
  if (count_ > chars) count_ = chars;
}

void WideString::AppendJoined(const char* name, const char* suffix) {
  const uint32_t nameLength = static_cast<uint32_t>(std::strlen(name != nullptr ? name : ""));
  const uint32_t suffixLength =
      suffix != nullptr ? AddSizeChecked(context_, static_cast<uint32_t>(std::strlen(suffix)), 1) : 0;
  // The old terminator is overwritten; the new text and its terminator
  // must fit before a single unit is written.
  const uint32_t kept = count_ != 0 ? count_ - 1 : 0;
  const uint32_t needed =
      AddSizeChecked(context_, AddSizeChecked(context_, kept, nameLength), suffixLength + 1);
  if (MultiplySizeChecked(context_, needed, 2) > capacityBytes_) Reserve(needed);
  char16_t* out = buffer_ + kept;
  // Bytes go through uint8_t, so 0x80 to 0xFF widen to U+0080 to U+00FF rather than being
  // sign-extended.
  for (uint32_t i = 0; i < nameLength; ++i) *out++ = static_cast<uint8_t>(name[i]);
  if (suffix != nullptr) {
    *out++ = u'.';
    for (const char* s = suffix; *s != '\0'; ++s) *out++ = static_cast<uint8_t>(*s);
  }
  *out = u'\0';
  // The count includes the new terminator, matching the `needed` units written.
  count_ = needed;
}

}  // namespace runtime
