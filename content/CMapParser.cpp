/*
 * Runs the PDF tokenizer over CMap text with a grammar that treats bare words as CMap operators.
 * The tokenizer pushes each value above the parser's mark, and each keyword reads the operands
 * above that mark and turns them into CMap entries. The end-of-section keywords, def and end empty
 * the stack and reset the value store's arena, while the begin and resource words only pop. A
 * usecmap of a built-in table starts a nested parser on the same target one level deeper, with its
 * own value store.
 */
#include "content/CMapParser.h"

#include <string_view>

#include "fonts/BuiltinCMapTextStream.h"
#include "fonts/PredefinedCMaps.h"
#include "streams/PdfCharClass.h"
#include "pdf/TokenParser.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/objects/ValueStore.h"

namespace content {
namespace {

using runtime::ObjectTag;
using runtime::ObjectValue;


// kPopTwo and kPopOne drop that many operands and push nothing; kClear only empties the stack.
enum class CMapKeyword {
  kUnknown,
  kBeginSection,
  kEndCodespaceRange,
  kEndBfChar,
  kEndBfRange,
  kEndCidChar,
  kEndCidRange,
  kEndNotdefRange,
  kDef,
  kUseCMap,
  kPopTwo,
  kPopOne,
  kClear,
};

struct CMapKeywordEntry {
  std::string_view word;
  CMapKeyword keyword;
};

// Words that need nothing ("begin", "begincmap", "endcmap", "currentdict",
// "pop", "CIDSystemInfo", "CMapName") are unknown words, which do nothing.
constexpr CMapKeywordEntry kCMapKeywords[] = {
    {"begincodespacerange", CMapKeyword::kBeginSection},
    {"beginbfchar", CMapKeyword::kBeginSection},
    {"beginbfrange", CMapKeyword::kBeginSection},
    {"begincidchar", CMapKeyword::kBeginSection},
    {"begincidrange", CMapKeyword::kBeginSection},
    {"beginnotdefrange", CMapKeyword::kBeginSection},
    {"endcodespacerange", CMapKeyword::kEndCodespaceRange},
    {"endbfchar", CMapKeyword::kEndBfChar},
    {"endbfrange", CMapKeyword::kEndBfRange},
    {"endcidchar", CMapKeyword::kEndCidChar},
    {"endcidrange", CMapKeyword::kEndCidRange},
    {"endnotdefrange", CMapKeyword::kEndNotdefRange},
    {"def", CMapKeyword::kDef},
    {"usecmap", CMapKeyword::kUseCMap},
    {"findresource", CMapKeyword::kPopTwo},
    {"defineresource", CMapKeyword::kPopOne},
    {"dict", CMapKeyword::kPopOne},
    {"dup", CMapKeyword::kPopOne},
    {"end", CMapKeyword::kClear},
};

// A linear scan of the table with exact, case-sensitive comparison, so only whole listed words
// match.
CMapKeyword FindCMapKeyword(std::string_view word) {
  for (const CMapKeywordEntry& entry : kCMapKeywords) {
    if (entry.word == word) return entry.keyword;
  }
  return CMapKeyword::kUnknown;
}

// A code string's bytes.
const runtime::ByteString& CodeString(const ObjectValue& value) {
  const runtime::ByteString& bytes = value.AsString();
  // Codes are one to four bytes, so an empty or longer string is malformed and each code built
  // from it here holds at most four bytes.
  if (bytes.length < 1 || bytes.length > 4) runtime::ThrowMalformed();
  return bytes;
}

struct CodePair {
  uint32_t low;
  uint32_t high;
  uint32_t bytes;
};

// A low/high pair read over the shorter of the two lengths.
CodePair CodeRange(const ObjectValue& lowValue, const ObjectValue& highValue) {
  const runtime::ByteString& low = lowValue.AsString();
  const runtime::ByteString& high = highValue.AsString();
  // Example: <00> and <FFFF> give bytes 1, so one byte of each is read and the pair is a one-byte
  // range.
  const uint32_t bytes = low.length < high.length ? low.length : high.length;
  if (bytes < 1 || bytes > 4) runtime::ThrowMalformed();
  return {fonts::CodeFromBytes(low.Bytes(), bytes), fonts::CodeFromBytes(high.Bytes(), bytes), bytes};
}

uint32_t CidOperand(const ObjectValue& value) {
  const int32_t cid = value.AsInteger();
  // A negative CID is malformed; zero passes.
  if (cid < 0) runtime::ThrowMalformed();
  return static_cast<uint32_t>(cid);
}

// Receives the tokenizer's callbacks. Operands are the values pushed since the parser's mark, and
// depth_ counts the usecmap levels above this one.
class CMapGrammar final : public pdf::ParserObject {
 public:
  CMapGrammar(runtime::LibraryContext* context, fonts::CMap& target, uint32_t depth)
      : context_(context), target_(target), depth_(depth) {}

  // Bare words are the keywords; the tokenizer reports them as no match.
  int OnNoMatch(pdf::TokenParser& parser) override {
    // A word longer than the buffer comes back as length 0 and acts as kUnknown; the longest table
    // word, begincodespacerange, fits in 24 bytes.
    char word[24];
    const uint32_t length = ReadWord(parser, word, sizeof(word));
    Keyword(parser, length == 0 ? CMapKeyword::kUnknown
                                : FindCMapKeyword(std::string_view(word, length)));
    return 1;
  }
  // Stray delimiters, "ID" and "R" mean nothing in CMap text.
  int OnCloseDelimiter(pdf::TokenParser& parser) override { return Skip(parser); }
  int OnGreaterThan(pdf::TokenParser& parser) override { return Skip(parser); }
  int OnArrayEnd(pdf::TokenParser& parser) override { return Skip(parser); }
  int OnInlineImageData(pdf::TokenParser&) override { return 1; }
  int OnReference(pdf::TokenParser&) override { return 1; }
  int OnValue(pdf::TokenParser& parser) override {
    // Counted over the values since the mark, so more than kMaxOperands (50000) values piled up
    // between two clearing keywords are malformed.
    if (parser.ValuesSince(parser.Mark()) > CMapParser::kMaxOperands) runtime::ThrowMalformed();
    return 1;
  }
  bool EndOfDataEnds() const override { return true; }

 private:
  // Steps over the one byte at the cursor so the token loop moves on.
  static int Skip(pdf::TokenParser& parser) {
    parser.Stream().Advance(1);
    return 1;
  }

  // The word at the token: the bytes the keyword tables already took
  // (a prefix of "endobj" or "false"; anything else is no CMap keyword)
  // and the regular bytes after them. 0 for a word that is no keyword.
  static uint32_t ReadWord(pdf::TokenParser& parser, char* word, uint32_t size) {
    streams::DataStream& stream = parser.Stream();
    // The bytes the tokenizer consumed before reporting no match. For example, if taken is 3 and
    // the first byte is 'e', the word starts "end" and the rest, such as "bfchar", is read below.
    const uint64_t taken = stream.Position() - parser.TokenStart();
    uint32_t length = 0;
    bool known = true;
    if (taken != 0) {
      const uint8_t first = parser.TokenFirstByte();
      const std::string_view prefix = first == 'e' ? "endobj" : first == 'f' ? "false" : "";
      // More bytes taken than the prefix holds means no CMap keyword, but the rest is still read
      // so the cursor passes the whole word.
      if (taken > prefix.size()) {
        known = false;
      } else {
        for (uint64_t i = 0; i < taken; ++i) word[length++] = prefix[i];
      }
    }
    // A byte no token starts with (a stray delimiter) is skipped alone.
    if (taken == 0 && stream.Fill(false) && streams::IsTokenEnd(*stream.Cursor())) {
      stream.Advance(1);
      return 0;
    }
    while (stream.Fill(false) && !streams::IsTokenEnd(*stream.Cursor())) {
      if (length < size) {
        word[length++] = static_cast<char>(*stream.Cursor());
      } else {
        // An overlong word is consumed in full but marked unknown, so its tail is never read as a
        // separate word.
        known = false;
      }
      stream.Advance(1);
    }
    return known ? length : 0;
  }

  static uint32_t Count(pdf::TokenParser& parser) { return parser.ValuesSince(parser.Mark()); }
  static const ObjectValue& Operand(pdf::TokenParser& parser, uint32_t index) {
    return parser.At(parser.Mark() + index);
  }
  // Runs after each end keyword, def and end, so parsed operands do not pile up in the arena over
  // a long CMap.
  void Clear(pdf::TokenParser& parser) {
    while (Count(parser) != 0) parser.Pop();
    // Nothing refers to the parsed values any more.
    parser.Store().Arena().Reset();
  }

  // count is taken once here. Each case reads operands by index from the mark and either returns,
  // keeping what is left on the stack, or breaks to Clear.
  void Keyword(pdf::TokenParser& parser, CMapKeyword keyword) {
    const uint32_t count = Count(parser);
    switch (keyword) {
      case CMapKeyword::kUnknown:
        return;
      case CMapKeyword::kBeginSection:
        // The entry count is only a hint; the end keyword reads what is
        // there.
        if (count != 0) parser.Pop();
        return;
      case CMapKeyword::kEndCodespaceRange:
        // Operands come in low/high pairs; an odd count is malformed before any range is added.
        if (count % 2 != 0) runtime::ThrowMalformed();
        for (uint32_t i = 0; i < count; i += 2) {
          const CodePair range = CodeRange(Operand(parser, i), Operand(parser, i + 1));
          target_.AddCodespaceRange(range.low, range.high, range.bytes);
        }
        break;
      case CMapKeyword::kEndBfChar:
        if (count % 2 != 0) runtime::ThrowMalformed();
        for (uint32_t i = 0; i < count; i += 2) {
          const runtime::ByteString& code = CodeString(Operand(parser, i));
          const ObjectValue& destination = Operand(parser, i + 1);
          if (destination.Is(ObjectTag::kName)) continue;  // a glyph name has no Unicode
          const runtime::ByteString& units = destination.AsString();
          target_.AddBfChar(fonts::CodeFromBytes(code.Bytes(), code.length), units.Bytes(),
                            units.length, code.length);
        }
        break;
      case CMapKeyword::kEndBfRange:
      case CMapKeyword::kEndCidRange:
        // Both range keywords share AddRange, so the destination's type, not the keyword, picks a
        // bf range, a bf range list or a CID range.
        if (count % 3 != 0) runtime::ThrowMalformed();
        for (uint32_t i = 0; i < count; i += 3) {
          AddRange(Operand(parser, i), Operand(parser, i + 1), Operand(parser, i + 2));
        }
        break;
      case CMapKeyword::kEndCidChar:
        if (count % 2 != 0) runtime::ThrowMalformed();
        for (uint32_t i = 0; i < count; i += 2) {
          const runtime::ByteString& code = CodeString(Operand(parser, i));
          target_.AddCidChar(fonts::CodeFromBytes(code.Bytes(), code.length),
                             CidOperand(Operand(parser, i + 1)), code.length);
        }
        break;
      case CMapKeyword::kEndNotdefRange:
        if (count % 3 != 0) runtime::ThrowMalformed();
        for (uint32_t i = 0; i < count; i += 3) {
          const CodePair range = CodeRange(Operand(parser, i), Operand(parser, i + 1));
          target_.AddNotdefRange(range.low, range.high, CidOperand(Operand(parser, i + 2)),
                                 range.bytes);
        }
        break;
      case CMapKeyword::kDef:
        // Only a trailing name-value pair under /WMode counts. "/WMode 1 def" sets 1, while
        // "/WMode 2 def" or a non-integer value sets 0; any other def just clears the stack.
        if (count >= 2) {
          const ObjectValue& key = Operand(parser, count - 2);
          const ObjectValue& value = Operand(parser, count - 1);
          if (key.Is(ObjectTag::kName) && key.payload.bytes->Equals("WMode")) {
            target_.SetWMode(value.Is(ObjectTag::kInteger) && value.payload.integer == 1 ? 1 : 0);
          }
        }
        break;
      case CMapKeyword::kUseCMap: {
        // The top operand must be a name; an empty stack or any other type is malformed.
        if (count == 0 || !Operand(parser, count - 1).Is(ObjectTag::kName)) runtime::ThrowMalformed();
        UseCMap(Operand(parser, count - 1).payload.bytes->View());
        // Only the name is popped, after the nested parse has used it; the operands under it stay.
        parser.Pop();
        return;
      }
      case CMapKeyword::kPopTwo:
        // These words drop their operands and push no result, so a later keyword finds none of
        // them.
        parser.Pop();
        parser.Pop();
        return;
      case CMapKeyword::kPopOne:
        parser.Pop();
        return;
      case CMapKeyword::kClear:
        break;
    }
    Clear(parser);
  }

  void AddRange(const ObjectValue& low, const ObjectValue& high, const ObjectValue& destination) {
    const CodePair range = CodeRange(low, high);
    // A string destination gives a bf range starting at its bytes, an array goes over whole as a
    // bf range list, and anything else must be a non-negative integer CID.
    if (destination.Is(ObjectTag::kString)) {
      const runtime::ByteString& units = destination.payload.bytes[0];
      target_.AddBfRange(range.low, range.high, units.Bytes(), units.length, range.bytes);
      return;
    }
    if (destination.Is(ObjectTag::kArray)) {
      target_.AddBfRangeList(range.low, range.high, destination.AsArray(), range.bytes);
      return;
    }
    target_.AddCidRange(range.low, range.high, CidOperand(destination), range.bytes);
  }

  void UseCMap(std::string_view name) {
    // An identity name adds the identity mapping to the target instead of parsing a table.
    if (fonts::IsIdentityCMapName(name)) {
      target_.AddIdentity();
      return;
    }
    const fonts::PredefinedCMap table = fonts::LookupPredefinedCMap(0, name);
    // An unknown name, or a parser already kMaxUseDepth levels deep, skips the usecmap silently.
    // From a depth-0 start, parsers at depths 1 to 4 may run, and the one at depth 4 nests no
    // further.
    if (!table || depth_ >= CMapParser::kMaxUseDepth) return;
    streams::DataStreamRef stream = fonts::BuiltinCMapTextStream::Open(context_, table.data, table.length, &target_);
    // The nested parser writes into the same target, so the used map's entries are added before
    // the sections that follow.
    CMapParser nested(context_, *stream, target_, depth_ + 1);
    nested.Run();
  }

  runtime::LibraryContext* context_;
  fonts::CMap& target_;
  uint32_t depth_;
};

}  // namespace

CMapParser::CMapParser(runtime::LibraryContext* context, streams::DataStream& stream,
                       fonts::CMap& target, uint32_t depth)
    : context_(context), stream_(stream), target_(target), depth_(depth) {}

void CMapParser::Run() {
  // A fresh value store for each run, so a nested parse resets only its own arena and leaves the
  // outer parser's operands intact.
  runtime::StoreRef store = runtime::StoreRef::Adopt(context_, runtime::ValueStore::New(context_));
  pdf::TokenParser parser(context_, stream_, *store, pdf::ParseSettings{});
  CMapGrammar grammar(context_, target_, depth_);
  parser.RunGrammar(grammar);
}

fonts::CMapRef CMapParser::Parse(runtime::LibraryContext* context, streams::DataStream& stream,
                          fonts::CMapDestination kind, runtime::ByteAllowance* allowance) {
  // The parser fills the map through a reference, and the holder that owns it is returned once the
  // stream is read.
  fonts::CMapRef map = fonts::CMapRef::Adopt(context, fonts::CMap::New(context, kind, allowance));
  CMapParser parser(context, stream, *map);
  parser.Run();
  return map;
}

fonts::CMapRef CMapParser::ParseBuiltin(runtime::LibraryContext* context, const uint8_t* data,
                                 uint32_t length, fonts::CMapDestination kind,
                                 runtime::ByteAllowance* allowance) {
  fonts::CMapRef map = fonts::CMapRef::Adopt(context, fonts::CMap::New(context, kind, allowance));
  // The stream is handed the map itself: record tables in the packed data go into it directly, and
  // the parser sees only the text between them.
  streams::DataStreamRef stream = fonts::BuiltinCMapTextStream::Open(context, data, length, map.Get());
  CMapParser parser(context, *stream, *map);
  parser.Run();
  return map;
}

}  // namespace content
