#include "streams/Lexer.h"

#include <algorithm>
#include <cstring>

#include "streams/PdfCharClass.h"
#include "runtime/errors/ErrorTrap.h"

namespace streams {
namespace {

using runtime::ObjectValue;

// The clamped values an overflowed integer reads as; they never change, so
// every overflowed token can share them.
constexpr int32_t kOverflowHigh = 0x7FFFFFFF;
constexpr int32_t kOverflowLow = static_cast<int32_t>(0x80000000u);
const int32_t kOverflowCells[2] = {kOverflowHigh, kOverflowLow};

// floor(2^32 / 10^k) for k = 1..5: a fraction of k digits read as an integer
// d is d x multiplier >> 16 in 16.16.
constexpr uint32_t kFractionMultipliers[6] = {0, 0x19999999, 0x028F5C28, 0x00418937,
                                              0x00068DB8, 0x0000A7C5};
// Fraction digits beyond this many do not change a 16.16 value.
constexpr uint32_t kFractionDigits = 5;
// Fraction digits kept for a real's double value: past a double's 17
// significant digits, more say nothing.
constexpr uint32_t kPreciseFractionDigits = 17;
// 10^k for k = 0..17, each exactly a double (as is every power of ten up to
// 10^22), so dividing by one is dividing by the exact power.
constexpr double kPowersOfTen[kPreciseFractionDigits + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                                             1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
// The largest integer part a 16.16 real can hold.
constexpr int32_t kLargestRealInteger = 32767;
constexpr runtime::Fixed kRealHigh = 0x7FFFFFFF;
constexpr runtime::Fixed kRealLow = static_cast<runtime::Fixed>(0x80000001u);
// The most significant digits a 32-bit integer has.
constexpr int64_t kInt32Digits = 10;
// Enough significant digits to tell whether a run overflows 32 bits.
constexpr uint32_t kKeptDigits = 11;

bool AtRegular(streams::DataStream& stream) {
  return stream.Fill(false) && !IsTokenEnd(*stream.Cursor());
}

// A number from its parts: the integer part (at most 32 bits), and for a
// real the first kFractionDigits fraction digits as an integer (`decimal`,
// `used` digits) and the first kPreciseFractionDigits (`preciseDecimal`,
// `preciseDigits` digits).
ObjectValue NumberFromParts(bool negative, int64_t integer, bool isReal, int64_t decimal, uint32_t used,
                            int64_t preciseDecimal, uint32_t preciseDigits) {
  if (!isReal) {
    return ObjectValue::Integer(static_cast<int32_t>(negative ? -integer : integer));
  }
  // The value as written, for readers that need more than 16.16 holds; the
  // 16.16 value takes the first few of the same digits.
  const double magnitude =
      static_cast<double>(integer) + static_cast<double>(preciseDecimal) / kPowersOfTen[preciseDigits];
  const double precise = negative ? -magnitude : magnitude;
  if (integer > kLargestRealInteger) return ObjectValue::Real(negative ? kRealLow : kRealHigh, precise);
  int64_t value = integer << 16;
  if (used > 0) value += (decimal * kFractionMultipliers[used]) >> 16;
  return ObjectValue::Real(static_cast<runtime::Fixed>(negative ? -value : value), precise);
}

// Nearly every number of a content stream lies whole in the buffered bytes
// and ends at white space or a delimiter: such a number is read in place in
// one pass, without a buffer check per byte. Anything else (a number
// running into the buffer's end or the data's, into regular bytes, or past
// 32 bits) is left to the byte-by-byte reading, which knows every odd
// spelling; false then, with nothing consumed.
bool ParseBufferedNumber(streams::DataStream& stream, ObjectValue& value) {
  if (!stream.Fill(false)) return false;
  const uint8_t* const begin = stream.Cursor();
  const uint8_t* const end = begin + stream.BufferedRun();
  const uint8_t* at = begin;
  bool negative = false;
  if (*at == '+' || *at == '-') {
    negative = *at == '-';
    ++at;
  }
  while (at < end && *at == '0') ++at;  // leading zeros do not count
  const uint8_t* const digits = at;
  int64_t integer = 0;
  for (; at < end && IsDecimal(*at); ++at) {
    // Past 32 bits the byte-by-byte reading clamps.
    if (at - digits == kInt32Digits) return false;
    integer = integer * 10 + (*at - '0');
  }
  if (integer > kOverflowHigh) return false;
  bool isReal = false;
  int64_t decimal = 0;
  uint32_t used = 0;
  int64_t preciseDecimal = 0;
  uint32_t preciseDigits = 0;
  if (at < end && *at == '.') {
    isReal = true;
    ++at;
    for (; at < end && IsDecimal(*at); ++at) {
      if (preciseDigits == kPreciseFractionDigits) continue;
      preciseDecimal = preciseDecimal * 10 + (*at - '0');
      if (++preciseDigits <= kFractionDigits) {
        decimal = preciseDecimal;
        used = preciseDigits;
      }
    }
  }
  if (at == end || !IsTokenEnd(*at)) return false;
  value = NumberFromParts(negative, integer, isReal, decimal, used, preciseDecimal, preciseDigits);
  stream.Advance(static_cast<uint64_t>(at - begin));
  return true;
}

}  // namespace

bool FitsInt32Decimal(const uint8_t* digits, uint32_t length) {
  if (length < 10) return true;
  if (length > 10) return false;
  return std::memcmp(digits, "2147483647", 10) <= 0;
}

ObjectValue Lexer::DecimalToNumber(bool negative, const uint8_t* digits, uint32_t length,
                                   bool isReal, const uint8_t* fraction,
                                   uint32_t fractionLength) {
  if (!FitsInt32Decimal(digits, length)) {
    return ObjectValue::Overflowed(&kOverflowCells[negative ? 1 : 0]);
  }
  int64_t integer = 0;
  for (uint32_t i = 0; i < length; ++i) integer = integer * 10 + (digits[i] - '0');
  const uint32_t preciseDigits = isReal ? std::min(fractionLength, kPreciseFractionDigits) : 0;
  const uint32_t used = isReal ? std::min(fractionLength, kFractionDigits) : 0;
  int64_t preciseDecimal = 0;
  int64_t decimal = 0;
  for (uint32_t i = 0; i < preciseDigits; ++i) {
    preciseDecimal = preciseDecimal * 10 + (fraction[i] - '0');
    if (i + 1 == used) decimal = preciseDecimal;
  }
  return NumberFromParts(negative, integer, isReal, decimal, used, preciseDecimal, preciseDigits);
}

ObjectValue Lexer::ParseNumberToken(streams::DataStream& stream) {
  if (ObjectValue value; ParseBufferedNumber(stream, value)) return value;
  bool negative = false;
  if (stream.Fill(false) && (*stream.Cursor() == '+' || *stream.Cursor() == '-')) {
    negative = *stream.Cursor() == '-';
    stream.Advance(1);
  }
  uint8_t digits[kKeptDigits + 1];
  uint32_t length = 0;
  bool sawDigit = false;
  while (stream.Fill(false) && IsDecimal(*stream.Cursor())) {
    const uint8_t digit = *stream.Cursor();
    stream.Advance(1);
    sawDigit = true;
    if (length == 0 && digit == '0') continue;  // leading zeros do not count
    if (length < kKeptDigits) digits[length] = digit;
    if (length <= kKeptDigits) ++length;
  }
  if (length == 0 && sawDigit) digits[length++] = '0';

  bool isReal = false;
  uint8_t fraction[kPreciseFractionDigits];
  uint32_t fractionLength = 0;
  if (FitsInt32Decimal(digits, length) && stream.Fill(false) && *stream.Cursor() == '.') {
    isReal = true;
    stream.Advance(1);
    while (stream.Fill(false) && IsDecimal(*stream.Cursor())) {
      if (fractionLength < kPreciseFractionDigits) fraction[fractionLength++] = *stream.Cursor();
      stream.Advance(1);
    }
  }
  const ObjectValue value =
      DecimalToNumber(negative, digits, length, isReal, fraction, fractionLength);
  SkipRegular(stream);
  return value;
}

bool Lexer::SkipWhiteSpace(streams::DataStream& stream) {
  while (stream.Fill(false)) {
    if (!IsWhiteSpace(*stream.Cursor())) return true;
    stream.Advance(1);
  }
  return false;
}

bool Lexer::SkipWhiteSpaceAndComments(streams::DataStream& stream) {
  while (SkipWhiteSpace(stream)) {
    if (*stream.Cursor() != '%') return true;
    while (stream.Fill(false) && (kPdfCharClass[*stream.Cursor()] & kEndOfLine) == 0) {
      stream.Advance(1);
    }
  }
  return false;
}

void Lexer::SkipRegular(streams::DataStream& stream) {
  while (AtRegular(stream)) stream.Advance(1);
}

int32_t Lexer::ReadUnsigned(streams::DataStream& stream) {
  if (!stream.Fill(false) || !IsDecimal(*stream.Cursor())) {
    runtime::ThrowRuntime(runtime::kMalformed);
  }
  return ParseNumberToken(stream).AsInteger();
}

bool Lexer::TakeKeyword(streams::DataStream& stream, const char* keyword) {
  const uint32_t length = static_cast<uint32_t>(std::strlen(keyword));
  const uint32_t available = stream.EnsureContiguous(length + 1);
  if (available < length || std::memcmp(stream.Cursor(), keyword, length) != 0) return false;
  if (available > length && !IsTokenEnd(stream.Cursor()[length])) return false;
  stream.Advance(length);
  return true;
}

}  // namespace streams
