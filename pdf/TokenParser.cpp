/*
 * Parses one PDF object, or the parameters of an inline image, from a buffered stream into values
 * in a ValueStore. Run loops KeywordMatcher::Match over kObjectTables, and the matcher calls back
 * into RunHandler with a handler code. Value handlers push onto the values_ stack and then ask the
 * grammar in force, through AfterValue, whether to go on; structural tokens go straight to that
 * grammar. Nest swaps in a new grammar with its mark at the current stack top, and TakeContainer
 * turns the values above the mark into an array or dictionary record. The contained-value bound
 * sets truncated_, after which containers come out as null.
 */
#include "pdf/TokenParser.h"

#include <array>
#include <cstring>
#include <new>

#include "streams/Lexer.h"
#include "streams/PdfCharClass.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/threads/Scheduler.h"

namespace pdf {
namespace {

using runtime::ObjectTag;
using runtime::ObjectValue;


// Handler codes begin at kFirstHandler because the root table mixes them with row numbers (1 to 9)
// in the same entries.
enum Handler : uint16_t {
  kSkipByte = kFirstHandler,
  kComment,
  kLiteralString,
  kCloseDelimiter,
  kNumber,
  kName,
  kLessThan,
  kGreaterThan,
  kArrayStart,
  kArrayEnd,
  kInlineImageData,
  kReference,
  kEndObject,
  kFalse,
  kNull,
  kObject,
  kTrailer,
  kTrue,
};

// Rows of the keyword trie (entry k selects row k - 1).
enum Row : uint16_t { kRowID = 1, kRowR, kRowEndobj, kRowFalse, kRowNull, kRowObj, kRowTr,
                      kRowTrailer, kRowTrue };

// The root table covers bytes 0 through '}', the highest byte that starts a token here.
constexpr uint8_t kRootLast = '}';

constexpr std::array<uint16_t, kRootLast + 1> BuildRoot() {
  std::array<uint16_t, kRootLast + 1> root{};
  // The PDF white-space bytes: NUL, tab, line feed, form feed, carriage return and space.
  for (int byte : {0, 9, 10, 12, 13, 32}) root[byte] = kSkipByte;
  root['%'] = kComment;
  root['('] = kLiteralString;
  // These bytes cannot start a value, so the grammar in force decides; by default they are
  // malformed.
  root[')'] = root['{'] = root['}'] = kCloseDelimiter;
  // A number may start with a sign or a point, as in "-.5".
  root['+'] = root['-'] = root['.'] = kNumber;
  for (int digit = '0'; digit <= '9'; ++digit) root[digit] = kNumber;
  root['/'] = kName;
  root['<'] = kLessThan;
  root['>'] = kGreaterThan;
  root['['] = kArrayStart;
  root[']'] = kArrayEnd;
  // The letters that begin keywords lead to rows, which check the rest of the word.
  root['I'] = kRowID;
  root['R'] = kRowR;
  root['e'] = kRowEndobj;
  root['f'] = kRowFalse;
  root['n'] = kRowNull;
  root['o'] = kRowObj;
  root['t'] = kRowTr;
  return root;
}

constexpr std::array<uint16_t, kRootLast + 1> kRootEntries = BuildRoot();
constexpr KeywordTable kRootTable{0, kRootLast, kRootEntries.data()};
// Indexed from 'a' to 'u', so 21 entries: after "tr", 'a' leads to the row for "trailer" and 'u'
// to the row for "true".
constexpr uint16_t kAfterTrEntries[] = {kRowTrailer, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kRowTrue};
constexpr KeywordTable kAfterTr{'a', 'u', kAfterTrEntries};

// Each row gives a further table to branch on, the handler, and the bytes that must follow. For
// example, "true" is 't', then 'r' from the kRowTr row, then 'u' through kAfterTr, then "e" from
// kRowTrue.
constexpr KeywordRow kRows[] = {
    {nullptr, kInlineImageData, "D"},
    {nullptr, kReference, nullptr},
    {nullptr, kEndObject, "ndobj"},
    {nullptr, kFalse, "alse"},
    {nullptr, kNull, "ull"},
    {nullptr, kObject, "bj"},
    {&kAfterTr, 0, "r"},
    {nullptr, kTrailer, "iler"},
    {nullptr, kTrue, "e"},
};

constexpr KeywordTables kObjectTables{&kRootTable, kRows, sizeof(kRows) / sizeof(kRows[0])};

// Skips two bytes (a stray ">>"), as far as there are any.
int SkipTwo(TokenParser& parser) {
  // Fill returns false at the end of the data, so a lone '>' at the end skips just one byte.
  // Returning 1 goes on parsing.
  for (int i = 0; i < 2 && parser.Stream().Fill(false); ++i) parser.Stream().Advance(1);
  return 1;
}

// One object of a file or an object stream: stops as soon as the first value
// is complete. An integer is complete once two further values show that it
// does not start "number generation R".
class TopLevelGrammar final : public ParserObject {
 public:
  int OnGreaterThan(TokenParser& parser) override { return SkipTwo(parser); }
  // "endobj" before any value ends an empty object, which is null; it
  // must not run on into the next object and take its value.
  int OnEndObject(TokenParser& parser) override {
    if (parser.ValuesSince(parser.Mark()) == 0) parser.Push(ObjectValue::Null());
    return 0;
  }
  // Worked through "12 0 R": after 12 the count is 1 (go on); after 0 it is 2, both integers (go
  // on). R swaps them for one reference, the count is 1 and not an integer, so the parse stops.
  // After "12 /N" the count is 2 with a non-integer second value, so it stops and ParseObject
  // keeps just the 12.
  int OnValue(TokenParser& parser) override {
    const uint32_t count = parser.ValuesSince(parser.Mark());
    if (count == 0) return 1;
    if (!parser.At(parser.Mark()).Is(ObjectTag::kInteger)) return 0;
    if (count == 1) return 1;
    return count == 2 && parser.At(parser.Mark() + 1).Is(ObjectTag::kInteger) ? 1 : 0;
  }
  // At the end of the data whatever was read stands, so a lone "5" parses as 5.
  bool EndOfDataEnds() const override { return true; }
};

class ArrayGrammar final : public ParserObject {
 public:
  int OnGreaterThan(TokenParser& parser) override { return SkipTwo(parser); }
  // Consumes ']' and returns 0, which ends the nested Run and hands control back to ParseArray.
  int OnArrayEnd(TokenParser& parser) override {
    parser.Stream().Advance(1);
    return 0;
  }
  int OnNoMatch(TokenParser& parser) override {
    if (!parser.Settings().skipWordsInArrays) return ParserObject::OnNoMatch(parser);
    streams::DataStream& stream = parser.Stream();
    while (stream.Fill(false) && !streams::IsTokenEnd(*stream.Cursor())) stream.Advance(1);
    // A delimiter that nothing takes is no word: skipping it would read on
    // from the same place for ever.
    if (stream.Position() == parser.TokenStart()) runtime::ThrowMalformed();
    // Goes on with the array after the skipped word.
    return 1;
  }
};

class DictionaryGrammar final : public ParserObject {
 public:
  // Only ">>" closes a dictionary: a '>' not followed by another '>' is malformed. Returning 0
  // ends the Nest started by ParseDictionary.
  int OnGreaterThan(TokenParser& parser) override {
    streams::DataStream& stream = parser.Stream();
    stream.Advance(1);
    if (!stream.Fill(false) || *stream.Cursor() != '>') runtime::ThrowMalformed();
    stream.Advance(1);
    return 0;
  }
};

class InlineImageGrammar final : public ParserObject {
 public:
  int OnGreaterThan(TokenParser& parser) override { return SkipTwo(parser); }
  // "ID" ends the parameter list. ParseInlineImageParameters then builds the dictionary from what
  // was pushed.
  int OnInlineImageData(TokenParser&) override { return 0; }
  // ASCII-filtered data may follow "ID" without white space ("ID00FF>"):
  // the keyword then runs into the data and is no keyword to the tables,
  // yet it ends the parameters all the same, with the read position just
  // after its two bytes.
  int OnNoMatch(TokenParser& parser) override {
    if (parser.TokenFirstByte() == 'I' &&
        parser.Stream().Position() == parser.TokenStart() + 2) {
      return 0;
    }
    return ParserObject::OnNoMatch(parser);
  }
};

}  // namespace

// The default grammar decrypts strings with the decryptor from the settings.
StringDecryptor* ParserObject::Decryptor(TokenParser& parser) {
  return parser.Settings().decryptor;
}
// These defaults reject, as kMalformed, every token that a grammar does not override.
int ParserObject::OnNoMatch(TokenParser&) { runtime::ThrowMalformed(); }
int ParserObject::OnCloseDelimiter(TokenParser&) { runtime::ThrowMalformed(); }
// Nests a DictionaryGrammar. Its result comes from AfterValue, so the outer grammar sees the
// dictionary as a value.
int ParserObject::OnDictionaryStart(TokenParser& parser) { return parser.ParseDictionary(); }
int ParserObject::OnGreaterThan(TokenParser&) { runtime::ThrowMalformed(); }
int ParserObject::OnInlineImageData(TokenParser&) { runtime::ThrowMalformed(); }
int ParserObject::OnArrayEnd(TokenParser&) { runtime::ThrowMalformed(); }
// Returning 1 makes RunHandler follow with AfterValue for the new reference.
int ParserObject::OnReference(TokenParser& parser) {
  parser.MakeReference();
  return 1;
}

TokenParser::TokenParser(runtime::LibraryContext* context, streams::DataStream& stream,
                         runtime::ValueStore& store, const ParseSettings& settings)
    : context_(runtime::RequireContext(context)),
      stream_(stream),
      store_(store),
      settings_(settings) {}

TokenParser::~TokenParser() {
  context_->memory.Free(values_);
  context_->memory.Free(scratch_);
}

ObjectValue TokenParser::Parse(runtime::LibraryContext* context, streams::DataStream& stream,
                               runtime::ValueStore& store, const ParseSettings& settings) {
  TokenParser parser(context, stream, store, settings);
  return parser.ParseObject();
}

// Resets the per-object bound state. The object is the first value above the mark. Any extra
// values that TopLevelGrammar read before stopping (at most two more) are dropped by resetting
// size_. With no value at all, the result is kMalformed.
ObjectValue TokenParser::ParseObject() {
  TopLevelGrammar grammar;
  containedValues_ = 0;
  truncated_ = false;
  const uint32_t mark = size_;
  Run(grammar, mark);
  if (size_ == mark) runtime::ThrowMalformed();
  const ObjectValue value = values_[mark];
  size_ = mark;
  return value;
}

// Uses Nest rather than Run, so the nesting limit and the contained-value bound apply to the
// parameters. The start recorded is the read position on entry.
ObjectValue TokenParser::ParseInlineImageParameters() {
  InlineImageGrammar grammar;
  containedValues_ = 0;
  truncated_ = false;
  const uint32_t mark = size_;
  const uint64_t start = stream_.Position();
  Nest(grammar);
  return TakeContainer(mark, true, start, 0);
}

void TokenParser::Push(const ObjectValue& value) {
  // Values at depth 0 are never counted. With a bound of 3, "[1 2 3 4]" keeps 1, 2 and 3, and 4
  // sets truncated_. From then on every value inside this object's containers is dropped.
  if (depth_ != 0 && settings_.maxContainedValues != 0) {
    // Inside a container past the bound nothing more is kept: the object is
    // read to its end only to find where the next one starts.
    if (truncated_ || containedValues_ == settings_.maxContainedValues) {
      truncated_ = true;
      return;
    }
    ++containedValues_;
  }
  if (size_ == capacity_) {
    // Capacity starts at 64 and doubles. The first check catches a doubling that wrapped round
    // (2^31 doubles to 0), and the second keeps the byte size within 32 bits.
    const uint32_t grown = capacity_ < 64 ? 64 : capacity_ * 2;
    if (grown < capacity_ || grown > (UINT32_MAX / sizeof(ObjectValue))) {
      runtime::ThrowRuntime(runtime::kOverflow);
    }
    auto* fresh = static_cast<ObjectValue*>(
        runtime::AllocOrThrow(context_, size_t{grown} * sizeof(ObjectValue)));
    if (size_ != 0) std::memcpy(static_cast<void*>(fresh), values_, size_ * sizeof(ObjectValue));
    context_->memory.Free(values_);
    values_ = fresh;
    capacity_ = grown;
  }
  values_[size_++] = value;
}

// Values below mark_ belong to an outer level and cannot be taken, so "[R]" is malformed.
ObjectValue TokenParser::Pop() {
  if (size_ == mark_) runtime::ThrowMalformed();
  return values_[--size_];
}

// The generation is on top, so it is popped first. Inside a container a reference costs three
// against the bound: both integers were counted when pushed, Pop does not uncount them, and the
// reference counts again.
void TokenParser::MakeReference() {
  // The numbers of a reference past the bound were never kept.
  if (truncated_) return;
  const ObjectValue generation = Pop();
  const ObjectValue number = Pop();
  if (!generation.Is(ObjectTag::kInteger) || !number.Is(ObjectTag::kInteger) ||
      generation.payload.integer < 0 || number.payload.integer < 0) {
    runtime::ThrowMalformed();
  }
  Push(store_.Reference(static_cast<uint32_t>(number.payload.integer),
                        static_cast<uint32_t>(generation.payload.integer)));
}

// Saves the outer grammar and mark and restores them once this level ends, so a nested container
// hands control back to its parent.
void TokenParser::Run(ParserObject& grammar, uint32_t mark) {
  ParserObject* outerGrammar = grammar_;
  const uint32_t outerMark = mark_;
  grammar_ = &grammar;
  mark_ = mark;
  for (;;) {
    // A long parse lets other threads run.
    runtime::ChargeWork(context_, runtime::kWorkCostHeavy);
    // Only when a byte is there; at the end of the data the token fields keep the previous token's
    // values.
    if (stream_.Fill(false)) {
      tokenStart_ = stream_.Position();
      tokenFirstByte_ = *stream_.Cursor();
    }
    if (KeywordMatcher::Match(stream_, kObjectTables, *this) == 0) break;
  }
  grammar_ = outerGrammar;
  mark_ = outerMark;
}

// Checks the depth before going deeper. The new mark is the stack top, so the container's values
// are exactly those pushed from here on.
void TokenParser::Nest(ParserObject& grammar) {
  if (depth_ >= kMaxNesting) runtime::ThrowMalformed();
  runtime::CheckStackSpace(context_->scheduler);
  ++depth_;
  Run(grammar, size_);
  --depth_;
}

// Copies the values above mark into a list allocated in the store; an empty container keeps the
// record's zeroed list. start is the position of '[' or "<<". Past the bound the values are
// discarded and null stands for the container.
ObjectValue TokenParser::TakeContainer(uint32_t mark, bool dictionary, uint64_t start,
                                       uint64_t streamPosition) {
  if (truncated_) {
    size_ = mark;
    return ObjectValue::Null();
  }
  const uint32_t count = size_ - mark;
  auto* record = new (store_.Allocate(sizeof(runtime::ContainerRecord))) runtime::ContainerRecord{};
  if (count != 0) {
    auto* items = static_cast<ObjectValue*>(store_.Allocate(sizeof(ObjectValue) * size_t{count}));
    std::memcpy(static_cast<void*>(items), values_ + mark, sizeof(ObjectValue) * size_t{count});
    record->list.items = items;
  }
  record->list.count = count;
  record->list.hasRecord = 1;
  record->startPosition = start;
  record->streamPosition = streamPosition;
  record->objectNumber = settings_.objectNumber;
  record->generation = settings_.generation;
  size_ = mark;
  return dictionary ? ObjectValue::Dictionary(&record->list) : ObjectValue::Array(&record->list);
}

int TokenParser::AfterValue() { return grammar_->OnValue(*this); }

int TokenParser::OnNoMatch() { return grammar_->OnNoMatch(*this); }

// Inside an array or dictionary, running out of data is malformed, as with "[1 2".
int TokenParser::OnEndOfData() {
  if (!grammar_->EndOfDataEnds()) runtime::ThrowMalformed();
  return 0;
}

int TokenParser::RunHandler(uint16_t handler) {
  switch (handler) {
    case kSkipByte:
      stream_.Advance(1);
      return 1;
    case kComment:
      // The comment runs up to the end-of-line byte, which is left for the skip handler.
      while (stream_.Fill(false) && (streams::kPdfCharClass[*stream_.Cursor()] & streams::kEndOfLine) == 0) {
        stream_.Advance(1);
      }
      return 1;
    case kLiteralString:
      ParseLiteralString();
      return AfterValue();
    case kCloseDelimiter:
      return grammar_->OnCloseDelimiter(*this);
    case kNumber:
      Push(streams::Lexer::ParseNumberToken(stream_));
      return AfterValue();
    case kName:
      ParseName();
      return AfterValue();
    // "<>", "<4A>" and "< 4A>" are hex strings, "<<" opens a dictionary, and anything else is
    // malformed. At the end of the data next is 0, which leads to kMalformed.
    case kLessThan: {
      stream_.Advance(1);
      const uint8_t next = stream_.Fill(false) ? *stream_.Cursor() : 0;
      if (stream_.Fill(false) && (streams::IsHexDigit(next) || streams::IsWhiteSpace(next) || next == '>')) {
        ParseHexString();
        return AfterValue();
      }
      if (next != '<') runtime::ThrowMalformed();
      stream_.Advance(1);
      return grammar_->OnDictionaryStart(*this);
    }
    case kGreaterThan:
      return grammar_->OnGreaterThan(*this);
    case kArrayStart:
      ParseArray();
      return AfterValue();
    case kArrayEnd:
      return grammar_->OnArrayEnd(*this);
    case kInlineImageData:
      return grammar_->OnInlineImageData(*this);
    case kReference:
      // A grammar that stops on "R" skips AfterValue.
      if (grammar_->OnReference(*this) == 0) return 0;
      return AfterValue();
    case kEndObject:
      return grammar_->OnEndObject(*this);
    case kFalse:
      Push(ObjectValue::Boolean(false));
      return AfterValue();
    case kTrue:
      Push(ObjectValue::Boolean(true));
      return AfterValue();
    case kNull:
      Push(ObjectValue::Null());
      return AfterValue();
    case kObject: {
      // "number generation obj": the header is not part of the value.
      if (truncated_) return 1;
      const ObjectValue generation = Pop();
      const ObjectValue number = Pop();
      if (!generation.Is(ObjectTag::kInteger) || !number.Is(ObjectTag::kInteger)) runtime::ThrowMalformed();
      return 1;
    }
    // "trailer" is passed over, so the dictionary after it parses as the object.
    case kTrailer:
      return 1;
    default:
      return grammar_->OnNoMatch(*this);
  }
}

void TokenParser::AppendScratch(uint8_t byte) {
  if (scratchSize_ == scratchCapacity_) {
    // Starts at 256 bytes and doubles; a doubling that wraps round is no larger and is refused.
    const uint32_t grown = scratchCapacity_ < 256 ? 256 : scratchCapacity_ * 2;
    if (grown <= scratchCapacity_) runtime::ThrowRuntime(runtime::kOverflow);
    auto* fresh = static_cast<uint8_t*>(runtime::AllocOrThrow(context_, grown));
    if (scratchSize_ != 0) std::memcpy(fresh, scratch_, scratchSize_);
    context_->memory.Free(scratch_);
    scratch_ = fresh;
    scratchCapacity_ = grown;
  }
  scratch_[scratchSize_++] = byte;
}

void TokenParser::PushScratchString(bool isName) {
  // Strings and names past the bound would only be dropped: no copy.
  if (truncated_ && depth_ != 0) return;
  const std::string_view bytes(reinterpret_cast<const char*>(scratch_), scratchSize_);
  Push(isName ? store_.Name(bytes) : store_.String(bytes));
}

// Decrypts the scratch bytes in place, before they are copied into the store. Empty strings are
// left alone.
void TokenParser::Decrypt() {
  StringDecryptor* decryptor = grammar_->Decryptor(*this);
  if (decryptor != nullptr && scratchSize_ != 0) decryptor->DecryptString({scratch_, scratchSize_});
}

// Balanced parentheses stay in the string: "(a(b)c)" gives "a(b)c". A bare CR or CRLF becomes LF.
void TokenParser::ParseLiteralString() {
  stream_.Advance(1);  // (
  scratchSize_ = 0;
  uint32_t depth = 1;
  for (;;) {
    // ReadU8 raises kMalformed when the data ends inside the string.
    uint8_t byte = stream_.ReadU8();
    if (byte == '(') {
      ++depth;
    } else if (byte == ')') {
      if (--depth == 0) break;
    } else if (byte == '\r') {
      if (stream_.Fill(false) && *stream_.Cursor() == '\n') stream_.Advance(1);
      byte = '\n';
    } else if (byte == '\\') {
      const uint8_t escaped = stream_.ReadU8();
      switch (escaped) {
        case 'n': byte = '\n'; break;
        case 'r': byte = '\r'; break;
        case 't': byte = '\t'; break;
        case 'b': byte = '\b'; break;
        case 'f': byte = '\f'; break;
        // A backslash before an end of line joins the lines: both are dropped.
        case '\r':
          if (stream_.Fill(false) && *stream_.Cursor() == '\n') stream_.Advance(1);
          continue;
        case '\n':
          continue;
        default:
          // Up to three octal digits in all: "\101" gives 65 and "\0053" gives 5 followed by '3'.
          // "\777" is 511, masked to 255.
          if ((streams::kPdfCharClass[escaped] & streams::kOctal) != 0) {
            uint32_t value = escaped - '0';
            for (int i = 0; i < 2 && stream_.Fill(false) &&
                            (streams::kPdfCharClass[*stream_.Cursor()] & streams::kOctal) != 0;
                 ++i) {
              value = value * 8 + (*stream_.Cursor() - '0');
              stream_.Advance(1);
            }
            byte = static_cast<uint8_t>(value & 0xFF);
          } else {
            // An unknown escape keeps the character itself, so "\q" gives 'q'.
            byte = escaped;
          }
          break;
      }
    }
    AppendScratch(byte);
  }
  Decrypt();
  PushScratchString(false);
}

// Called with the cursor just after '<'. An odd digit count pads with zero: "<4A5>" gives the
// bytes 0x4A and 0x50.
void TokenParser::ParseHexString() {
  scratchSize_ = 0;
  int high = -1;
  for (;;) {
    const uint8_t byte = stream_.ReadU8();
    if (streams::IsWhiteSpace(byte)) continue;
    if (!streams::IsHexDigit(byte)) break;  // normally '>'; consumed whatever it is
    if (high < 0) {
      high = streams::HexValue(byte);
    } else {
      AppendScratch(static_cast<uint8_t>(high << 4 | streams::HexValue(byte)));
      high = -1;
    }
  }
  if (high >= 0) AppendScratch(static_cast<uint8_t>(high << 4));
  Decrypt();
  PushScratchString(false);
}

void TokenParser::ParseName() {
  stream_.Advance(1);  // /
  scratchSize_ = 0;
  while (stream_.Fill(false) && !streams::IsTokenEnd(*stream_.Cursor())) {
    uint8_t byte = *stream_.Cursor();
    stream_.Advance(1);
    // "#20" gives a space. Up to two hex digits are taken, so "#2" before a non-hex byte gives
    // 0x02, and a bare '#' gives 0.
    if (byte == '#') {
      byte = 0;
      for (int i = 0; i < 2 && stream_.Fill(false) && streams::IsHexDigit(*stream_.Cursor()); ++i) {
        byte = static_cast<uint8_t>(byte << 4 | streams::HexValue(*stream_.Cursor()));
        stream_.Advance(1);
      }
    }
    AppendScratch(byte);
  }
  PushScratchString(true);
}

void TokenParser::ParseArray() {
  const uint64_t start = stream_.Position();
  stream_.Advance(1);  // [
  ArrayGrammar grammar;
  const uint32_t mark = size_;
  Nest(grammar);
  Push(TakeContainer(mark, false, start, 0));
}

int TokenParser::ParseDictionary() {
  // The "<<" was consumed by the kLessThan handler, so the dictionary starts two bytes back.
  const uint64_t start = stream_.Position() - 2;
  DictionaryGrammar grammar;
  const uint32_t mark = size_;
  Nest(grammar);
  // Nest has restored the depth, so only a top-level dictionary is checked for stream data;
  // dictionaries inside arrays or inline images are not.
  const uint64_t streamPosition =
      depth_ == 0 && settings_.allowStreams ? CheckStreamKeyword() : 0;
  Push(TakeContainer(mark, true, start, streamPosition));
  return AfterValue();
}

// Returns 0 when no "stream" keyword follows, leaving the read position after any white space
// skipped. Otherwise the keyword, then spaces or tabs, then LF, CRLF or a lone CR are consumed,
// and the position after them is where the data starts.
uint64_t TokenParser::CheckStreamKeyword() {
  if (!streams::Lexer::SkipWhiteSpace(stream_)) return 0;
  constexpr uint32_t kKeywordLength = 6;
  if (stream_.EnsureContiguous(kKeywordLength) < kKeywordLength ||
      std::memcmp(stream_.Cursor(), "stream", kKeywordLength) != 0) {
    return 0;
  }
  stream_.Advance(kKeywordLength);
  while (stream_.Fill(false) && (*stream_.Cursor() == ' ' || *stream_.Cursor() == '\t')) {
    stream_.Advance(1);
  }
  if (!stream_.Fill(false)) runtime::ThrowMalformed();
  const uint8_t end = *stream_.Cursor();
  if (end == '\n') {
    stream_.Advance(1);
  } else if (end == '\r') {
    stream_.Advance(1);
    if (stream_.Fill(false) && *stream_.Cursor() == '\n') stream_.Advance(1);
  } else {
    runtime::ThrowMalformed();
  }
  return stream_.Position();
}

}  // namespace pdf
