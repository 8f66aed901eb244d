#include "pdf/StreamObject.h"

#include <string_view>

#include "pdf/Document.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/threads/Scheduler.h"
#include "streams/ChainedStream.h"
#include "streams/DecodeFilterRegistry.h"
#include "streams/FileRange.h"
#include "streams/FilterChainBuilder.h"
#include "streams/RangeBlockSource.h"

namespace pdf {
namespace {

using runtime::Dictionary;
using runtime::ObjectHandle;
using runtime::ObjectTag;

const runtime::ContainerRecord& StreamRecord(const ObjectHandle& stream) {
  const runtime::ContainerRecord* record = stream->AsDictionary().Record();
  if (record == nullptr || record->streamPosition == 0) runtime::ThrowMalformed();
  return *record;
}

bool IsCrypt(const ObjectHandle& name) { return name->AsName().Equals("Crypt"); }

// One filter over the chain: a registry filter, or the security handler's
// crypt filter for "Crypt".
// `extras` (optional) ends up describing this filter alone.
void ApplyOne(Document& document, streams::StreamRef& chain, const ObjectHandle& name,
              const ObjectHandle& parameters, const runtime::ContainerRecord& record, streams::FilterExtras* extras) {
  runtime::LibraryContext* context = document.Context();
  if (extras != nullptr) *extras = streams::FilterExtras{};
  if (IsCrypt(name) && document.Decryptor() != nullptr) {
    chain = document.Decryptor()->ApplyCryptFilter(context, chain, parameters,
                                                   record.objectNumber, record.generation);
    return;
  }
  if (!parameters.IsNull() && parameters.Tag() != ObjectTag::kDictionary) runtime::ThrowMalformed();
  streams::DictionaryFilterParameters dictionaryParameters(parameters, &document);
  const streams::FilterStep step{reinterpret_cast<const char*>(name->AsName().Bytes()),
                                 parameters.IsNull() ? nullptr : &dictionaryParameters};
  streams::ApplyFilters(context, chain, {&step, 1}, streams::DecodeFilterRegistry::Document(),
                        false, extras);
}

// Where `keyword` first starts in the file from `from` on (`fileLength`
// when nowhere); `before` receives the two bytes in front of it.
uint64_t FindKeyword(runtime::LibraryContext* context, const streams::DataStoreRef& source, uint64_t from,
                     uint64_t fileLength, std::string_view keyword, uint8_t (&before)[2]) {
  const auto keywordLength = static_cast<uint32_t>(keyword.size());
  if (from >= fileLength) return fileLength;
  auto range = streams::MakeRef<streams::FileRange>(context, source, from, fileLength);
  streams::RangeBlockSource blocks(context, std::move(range));
  uint64_t position = from;
  uint32_t matched = 0;
  uint8_t last[2] = {0, 0};
  for (;;) {
    // A broken "Length" sends the search through the stream's data and
    // beyond, on each opening: it is charged, so it can be cancelled.
    runtime::ChargeWork(context, runtime::kWorkCostLight);
    streams::BlockRef block = blocks.FetchBlock();
    const uint32_t count = streams::CountOf(block);
    if (count == 0) return fileLength;
    const uint8_t* data = block->Data();
    for (uint32_t i = 0; i < count; ++i, ++position) {
      const uint8_t byte = data[i];
      if (byte == static_cast<uint8_t>(keyword[matched])) {
        if (matched == 0) {
          before[0] = last[0];
          before[1] = last[1];
        }
        if (++matched == keywordLength) return position + 1 - keywordLength;
      } else {
        matched = byte == static_cast<uint8_t>(keyword[0]) ? 1 : 0;
        if (matched == 1) {
          before[0] = last[0];
          before[1] = last[1];
        }
      }
      last[0] = last[1];
      last[1] = byte;
    }
  }
}

// Where the data of a stream that starts at `start` ends: before the first
// "endstream" and the line end in front of it, or at the end of the file.
uint64_t FindEndstream(runtime::LibraryContext* context, const streams::DataStoreRef& source,
                       uint64_t start, uint64_t fileLength) {
  if (start >= fileLength) return start;
  uint8_t before[2] = {0, 0};
  uint64_t end = FindKeyword(context, source, start, fileLength, "endstream", before);
  if (end == fileLength) return fileLength;
  if (before[1] == '\n' && end > start) {
    --end;
    if (before[0] == '\r' && end > start) --end;
  } else if (before[1] == '\r' && end > start) {
    --end;
  }
  return end;
}

// Whether "endstream" follows `at`, after white space.
bool EndstreamFollows(runtime::LibraryContext* context, const streams::DataStoreRef& source, uint64_t at,
                      uint64_t fileLength) {
  static constexpr std::string_view kKeyword = "endstream";
  constexpr uint64_t kLook = 32;
  const uint64_t stop = fileLength - at > kLook ? at + kLook : fileLength;
  auto range = streams::MakeRef<streams::FileRange>(context, source, at, stop);
  streams::RangeBlockSource blocks(context, std::move(range));
  uint32_t matched = 0;
  bool inKeyword = false;
  for (;;) {
    streams::BlockRef block = blocks.FetchBlock();
    const uint32_t count = streams::CountOf(block);
    if (count == 0) return false;
    const uint8_t* data = block->Data();
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t byte = data[i];
      if (!inKeyword && (byte == ' ' || byte == '\r' || byte == '\n' || byte == '\t' || byte == '\f' || byte == 0)) {
        continue;
      }
      inKeyword = true;
      if (byte != static_cast<uint8_t>(kKeyword[matched])) return false;
      if (++matched == kKeyword.size()) return true;
    }
  }
}

// Where the data ends when "Length" says `claimed`: there when "endstream"
// follows it. Otherwise the "Length" is wrong (writers that patch streams
// without mending it) and the data ends at its "endstream", unless that
// lies beyond the object's "endobj": then the keyword is missing and the
// "Length" is the better guess.
// The search looks no further than a window past the claimed end, so a
// file of many streams without the keyword is not read to its end once
// per stream.
uint64_t CheckedEnd(runtime::LibraryContext* context, const streams::DataStoreRef& source, uint64_t start,
                    uint64_t claimed, uint64_t fileLength) {
  constexpr uint64_t kSearchWindow = 1u << 20;
  if (claimed < fileLength && EndstreamFollows(context, source, claimed, fileLength)) return claimed;
  const uint64_t searchEnd = fileLength - claimed > kSearchWindow ? claimed + kSearchWindow : fileLength;
  const uint64_t found = FindEndstream(context, source, start, searchEnd);
  if (found == searchEnd) return claimed;
  if (found <= claimed) return found;
  uint8_t before[2] = {0, 0};
  const uint64_t objectEnd = FindKeyword(context, source, claimed, searchEnd, "endobj", before);
  return found < objectEnd ? found : claimed;
}

}  // namespace

bool StreamObject::IsStream(const runtime::ObjectValue& value) { return runtime::Dictionary::IsStream(value); }

streams::ByteRange StreamObject::RawRange(Document& document, const ObjectHandle& stream) {
  const runtime::ContainerRecord& record = StreamRecord(stream);
  const uint64_t start = record.streamPosition;
  const uint64_t fileLength = document.FileLength();
  runtime::LibraryContext* context = document.Context();
  ObjectHandle lengthValue = Dictionary::Get(stream, "Length");
  uint64_t end = 0;
  if (lengthValue.Tag() != ObjectTag::kInteger) {
    // Writers that forget "Length" (or point it at an object that is not
    // there) are common enough: the data then ends at its "endstream".
    end = FindEndstream(context, document.Source(), start, fileLength);
  } else {
    const int32_t length = lengthValue->AsInteger();
    if (length < 0) runtime::ThrowMalformed();
    // A "Length" that runs past the end of the file stops at the end.
    end = start >= fileLength ? start
          : uint64_t(length) > fileLength - start ? fileLength
                                                  : start + uint64_t(length);
    if (start < fileLength) end = CheckedEnd(context, document.Source(), start, end, fileLength);
  }
  return {start, end};
}

streams::StreamRef StreamObject::OpenRaw(Document& document, const ObjectHandle& stream) {
  const streams::ByteRange raw = RawRange(document, stream);
  runtime::LibraryContext* context = document.Context();
  auto range = streams::MakeRef<streams::FileRange>(context, document.Source(), raw.start, raw.end);
  return streams::MakeRef<streams::RangeBlockSource>(context, std::move(range));
}

streams::StreamRef StreamObject::OpenData(Document& document, const ObjectHandle& stream,
                                          uint32_t flags, streams::FilterExtras* extras) {
  if (extras != nullptr) *extras = streams::FilterExtras{};
  const runtime::ContainerRecord& record = StreamRecord(stream);
  streams::StreamRef chain = OpenRaw(document, stream);
  ObjectHandle filter = Dictionary::Get(stream, "Filter");
  ObjectHandle parameters = Dictionary::Get(stream, "DecodeParms");

  // Cross-reference streams and the "Encrypt" dictionary are never
  // encrypted, whoever opens them.
  ObjectDecryptor* decryptor = document.Decryptor();
  ObjectHandle type = Dictionary::Get(stream, "Type");
  const bool xrefStream = type.Tag() == ObjectTag::kName && type->AsName().Equals("XRef");
  if ((flags & kNeverDecrypt) != 0 || xrefStream ||
      record.objectNumber == document.EncryptObjectNumber()) {
    decryptor = nullptr;
  }
  runtime::LibraryContext* context = document.Context();
  const auto decrypt = [&] {
    chain = decryptor->DecryptStream(context, chain, record.objectNumber, record.generation);
  };

  if (filter.IsNull()) {
    if (decryptor != nullptr) decrypt();
    return chain;
  }
  if (filter.Tag() == ObjectTag::kName) {
    if (decryptor != nullptr && !IsCrypt(filter)) decrypt();
    // A one-element parameter array goes with a single name as well.
    if (parameters.Tag() == ObjectTag::kArray && runtime::Array::Count(parameters) == 1) {
      parameters = runtime::Array::Get(parameters, 0);
    }
    ApplyOne(document, chain, filter, parameters, record, extras);
    return chain;
  }
  if (filter.Tag() != ObjectTag::kArray) runtime::ThrowMalformed();
  const uint32_t count = runtime::Array::Count(filter);
  if (count > streams::kMaxFilters) runtime::ThrowMalformed();
  const bool parameterArray = parameters.Tag() == ObjectTag::kArray;
  if (parameterArray && runtime::Array::Count(parameters) != count) runtime::ThrowMalformed();
  // A single filter written as an array takes a parameter dictionary given
  // plainly, as one written as a name does; with more filters it is no
  // longer clear whose parameters they are.
  if (!parameterArray && !parameters.IsNull() && count != 1) runtime::ThrowMalformed();
  bool explicitCrypt = false;
  for (uint32_t i = 0; i < count; ++i) {
    ObjectHandle name = runtime::Array::Get(filter, i);
    if (name.Tag() != ObjectTag::kName) runtime::ThrowMalformed();
    explicitCrypt = explicitCrypt || IsCrypt(name);
    // Unknown names fail before any filter is built.
    if (!(IsCrypt(name) && decryptor != nullptr) &&
        streams::DecodeFilterRegistry::Document().Find(
            reinterpret_cast<const char*>(name->AsName().Bytes()), false) == nullptr) {
      runtime::ThrowRuntime(runtime::kUnsupported);
    }
  }
  if (decryptor != nullptr && !explicitCrypt) decrypt();
  for (uint32_t i = 0; i < count; ++i) {
    ObjectHandle name = runtime::Array::Get(filter, i);
    ObjectHandle step = parameterArray ? runtime::Array::Get(parameters, i) : parameters;
    ApplyOne(document, chain, name, step, record, extras);
  }
  return chain;
}

streams::DataStreamRef StreamObject::OpenDataStream(Document& document,
                                                    const ObjectHandle& stream, uint32_t flags) {
  return streams::MakeRef<streams::ChainedStream>(document.Context(),
                                                  OpenData(document, stream, flags));
}

}  // namespace pdf
