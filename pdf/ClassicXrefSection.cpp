/*
 * Opens a classic cross-reference table. The constructor records each subsection's first number,
 * count and entry position, and skips over the entries by arithmetic. It then parses the trailer
 * into its own value store and takes the previous section's offset from "Prev". ParseEntries later
 * seeks to a recorded position and decodes the entries there.
 */
#include "pdf/ClassicXrefSection.h"

#include "pdf/Document.h"
#include "streams/Lexer.h"
#include "streams/PdfCharClass.h"
#include "pdf/TokenParser.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace pdf {
namespace {

// The absolute offset a trailer's "Prev" names, or 0 when it has none.
int64_t PreviousOffset(const runtime::ObjectValue& trailer, uint32_t headerOffset) {
  const runtime::ObjectValue* prev = runtime::Dictionary::FindByName(trailer, "Prev");
  // A missing, non-integer, zero or negative "Prev" counts as none; the header offset is added
  // because offsets in the file are taken relative to the header.
  if (!prev->Is(runtime::ObjectTag::kInteger) || prev->payload.integer <= 0) return 0;
  return int64_t{prev->payload.integer} + headerOffset;
}

// The size of the entry at the read position: 20 bytes as the format
// demands, or 19 when the writer ended it with a lone CR or LF (the byte
// after that is already the next entry or "trailer").
uint32_t MeasureEntry(streams::DataStream& in) {
  constexpr uint32_t kLong = ClassicXrefSection::kEntryBytes;
  // With too few bytes left to see a whole entry, the standard width is assumed.
  if (in.EnsureContiguous(kLong) < kLong) return kLong;
  const uint8_t* entry = in.Cursor();
  // In a 19-byte entry such as "...65535 f\n", index 18 is the line end and index 19 already
  // starts the next entry or "trailer"; a 20-byte entry has white space at index 19.
  const bool shortEnd = (entry[kLong - 2] == '\n' || entry[kLong - 2] == '\r') &&
                        !streams::IsWhiteSpace(entry[kLong - 1]);
  return shortEnd ? kLong - 1 : kLong;
}

}  // namespace

ClassicXrefSection::ClassicXrefSection(runtime::LibraryContext* context, Document& document,
                                       streams::DataStreamRef stream)
    : XrefSection(context),
      document_(document),
      stream_(std::move(stream)),
      store_(runtime::StoreRef::Adopt(context, runtime::ValueStore::New(context))) {
  streams::DataStream& in = *stream_;
  if (!streams::Lexer::TakeKeyword(in, "xref")) runtime::ThrowMalformed();
  for (;;) {
    if (!streams::Lexer::SkipWhiteSpace(in)) runtime::ThrowMalformed();
    // A 't' ends the subsection headers; what follows must be "trailer".
    if (*in.Cursor() == 't') break;
    const int32_t first = streams::Lexer::ReadUnsigned(in);
    streams::Lexer::SkipWhiteSpace(in);
    const int32_t count = streams::Lexer::ReadUnsigned(in);
    // The entries start on the next line.
    streams::Lexer::SkipWhiteSpace(in);
    const uint64_t position = in.Position();
    if (count > 0 && SubsectionCount() == 0) entryBytes_ = MeasureEntry(in);
    AddSubsection(static_cast<uint32_t>(first), static_cast<uint32_t>(count), position);
    const uint64_t bytes = uint64_t{entryBytes_} * static_cast<uint32_t>(count);
    // The block must fit in what remains of the file: 3 entries of 20 bytes at position 900 need a
    // file length of at least 960.
    if (bytes > document.FileLength() - position) runtime::ThrowMalformed();
    in.Seek(position + bytes);
  }
  if (!streams::Lexer::TakeKeyword(in, "trailer")) runtime::ThrowMalformed();
  ParseSettings settings;
  settings.allowStreams = false;
  trailer_ = TokenParser::Parse(context, in, *store_, settings);
  if (!trailer_.Is(runtime::ObjectTag::kDictionary)) runtime::ThrowMalformed();
  previousOffset_ = PreviousOffset(trailer_, document.HeaderOffset());
  ownBytes_ = static_cast<uint32_t>(store_->BytesHeld()) + 16 * SubsectionCount();
}

runtime::ObjectHandle ClassicXrefSection::GetTrailer() {
  return runtime::ObjectHandle(Context(), &trailer_, store_.Get(), &document_);
}

void ClassicXrefSection::ParseEntries(uint64_t position, runtime::XrefEntry* out,
                                      uint32_t count) {
  streams::DataStream& in = *stream_;
  in.Seek(position);
  for (uint32_t i = 0; i < count; ++i) {
    streams::Lexer::SkipWhiteSpace(in);
    const int32_t offset = streams::Lexer::ReadUnsigned(in);
    streams::Lexer::SkipWhiteSpace(in);
    const int32_t generation = streams::Lexer::ReadUnsigned(in);
    if (!streams::Lexer::SkipWhiteSpace(in)) runtime::ThrowMalformed();
    const uint8_t type = *in.Cursor();
    if (type != 'f' && type != 'n') runtime::ThrowMalformed();
    in.Advance(1);
    // Kind 2 marks an in-use entry and 1 a free one. A free entry's offset is stored as 0, and an
    // in-use offset is moved by the header offset: 1234 with a 16-byte header gives 1250.
    out[i].kind = type == 'n' ? 2 : 1;
    out[i].generation = static_cast<uint32_t>(generation);
    out[i].offset = type == 'n' ? uint64_t(uint32_t(offset)) + document_.HeaderOffset() : 0;
  }
}

}  // namespace pdf
