#include "content/ContentToken.h"

#include <algorithm>
#include <cstring>

#include "streams/Lexer.h"
#include "streams/PdfCharClass.h"
#include "pdf/TokenParser.h"

namespace content {

pdf::ParseSettings ContentToken::ParserSettings() {
  pdf::ParseSettings settings;
  settings.allowStreams = false;
  settings.maxContainedValues = kMaxOperandValues;
  // "[(a) 0 Tc -250 (b)] TJ" shows both strings in other readers.
  settings.skipWordsInArrays = true;
  return settings;
}

namespace {

// Skips white space and comments; false at the data's end. White space
// inside the buffered bytes is skipped in place; a comment or the buffer's
// end is left to the lexer.
bool SkipToToken(streams::DataStream& stream) {
  if (!stream.Fill(false)) return false;
  const uint8_t* const begin = stream.Cursor();
  const uint8_t* const end = begin + stream.BufferedRun();
  const uint8_t* at = begin;
  while (at < end && streams::IsWhiteSpace(*at)) ++at;
  stream.Advance(static_cast<uint64_t>(at - begin));
  if (at < end && *at != '%') return true;
  return streams::Lexer::SkipWhiteSpaceAndComments(stream);
}

}  // namespace

ContentToken::Kind ContentToken::Read(streams::DataStream& stream, pdf::TokenParser& parser,
                                      ContentToken& token) {
  if (!SkipToToken(stream)) return kEnd;
  token.start = stream.Position();
  const uint8_t byte = *stream.Cursor();
  if (streams::IsDecimal(byte) || byte == '+' || byte == '-' || byte == '.') {
    token.operand = streams::Lexer::ParseNumberToken(stream);
    return kOperand;
  }
  if (byte == '/' || byte == '(' || byte == '<' || byte == '[') {
    token.operand = parser.ParseObject();
    return parser.Truncated() ? kOversized : kOperand;
  }
  if (streams::IsTokenEnd(byte)) {
    stream.Advance(1);
    return kDelimiter;
  }
  // A keyword that ends inside the buffered bytes is taken in place.
  const uint8_t* const begin = stream.Cursor();
  const size_t buffered = std::min<size_t>(stream.BufferedRun(), kMaxKeywordLength + 1);
  for (size_t length = 1; length < buffered; ++length) {
    if (!streams::IsTokenEnd(begin[length])) continue;
    std::memcpy(token.buffer_, begin, length);
    stream.Advance(length);
    token.keyword = std::string_view(token.buffer_, length);
    return kKeyword;
  }
  uint32_t length = 0;
  while (stream.Fill(false) && !streams::IsTokenEnd(*stream.Cursor())) {
    if (length < kMaxKeywordLength) token.buffer_[length] = static_cast<char>(*stream.Cursor());
    ++length;
    stream.Advance(1);
  }
  token.keyword =
      length <= kMaxKeywordLength ? std::string_view(token.buffer_, length) : std::string_view();
  return kKeyword;
}

}  // namespace content
