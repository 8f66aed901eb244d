#pragma once
// One token of a content stream as the operator loop sees it: an operand,
// an operator keyword, a stray delimiter, or the end of the data. Shared by
// the recorder and by the reader of paths kept by reference, so that both
// split the bytes the same way.
#include <cstdint>
#include <string_view>

#include "runtime/objects/ObjectValue.h"
#include "streams/DataStream.h"

namespace pdf {
class TokenParser;
struct ParseSettings;
}

namespace content {

struct ContentToken {
  // kOversized: an array or dictionary operand holding more than
  // kMaxOperandValues values, read to its end and dropped; the operator it
  // belongs to is malformed.
  enum Kind : uint8_t { kEnd, kOperand, kDelimiter, kKeyword, kOversized };
  // Keywords longer than this are no operator; they are read and given as
  // the empty keyword.
  static constexpr uint32_t kMaxKeywordLength = 32;
  // The most values one operand may hold, nested ones included. The longest
  // operands of real pages (a TJ array of a whole line or column, a marked-
  // content dictionary) hold a few thousand; a stream could otherwise make
  // the parser build an array of millions of values before any operator
  // sees it.
  static constexpr uint32_t kMaxOperandValues = 32768;

  // How the operands of content are parsed: no stream data after a
  // dictionary, and operands bounded as above.
  static pdf::ParseSettings ParserSettings();

  // Reads the next token after white space and comments. A stray delimiter
  // is consumed.
  static Kind Read(streams::DataStream& stream, pdf::TokenParser& parser, ContentToken& token);

  // Where the token began in the stream.
  uint64_t start = 0;
  runtime::ObjectValue operand;
  std::string_view keyword;

 private:
  char buffer_[kMaxKeywordLength] = {};
};

}  // namespace content
