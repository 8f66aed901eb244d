#include "content/ContentToken.h"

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

ContentToken::Kind ContentToken::Read(streams::DataStream& stream, pdf::TokenParser& parser,
                                      ContentToken& token) {
  if (!streams::Lexer::SkipWhiteSpaceAndComments(stream)) return kEnd;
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
