#include "content/StandardFontDictionary.h"

#include <cstring>

#include "fonts/StandardFonts.h"
#include "pdf/TokenParser.h"
#include "runtime/objects/ValueStore.h"
#include "streams/MemoryDataSource.h"
#include "streams/SubRangeStream.h"

namespace content {

runtime::CountedRef<runtime::FontBase> StandardFontForMissingResource(pdf::Document& document,
                                                                      std::string_view name,
                                                                      pdf::FontFactory& factory) {
  // Names in the standard table are plain letters, commas and hyphens, so
  // once the whole name matched one, the text below is a well-formed
  // dictionary; a zero byte would let a longer name match by its start.
  char terminated[40];
  if (name.empty() || name.size() >= sizeof(terminated) || name.find('\0') != std::string_view::npos) return {};
  name.copy(terminated, name.size());
  terminated[name.size()] = '\0';
  const int index = fonts::StandardFontAlias(terminated);
  if (index == fonts::kNotStandard) return {};

  runtime::LibraryContext* context = document.Context();
  const pdf::FontCache::Key key = pdf::FontCache::StandardKey(static_cast<uint32_t>(index));
  if (runtime::CountedRef<runtime::FontBase> cached = document.Fonts().Find(key)) return cached;

  // Written into a buffer of its own: a heap string here would take memory
  // outside the document's budget, and its failure would be a standard
  // exception on a render thread.
  static constexpr char kHead[] = "<< /Type /Font /Subtype /Type1 /BaseFont /";
  static constexpr char kTail[] = " >>";
  char text[sizeof(kHead) + sizeof(terminated) + sizeof(kTail)];
  size_t length = 0;
  for (const std::string_view part : {std::string_view(kHead), name, std::string_view(kTail)}) {
    std::memcpy(text + length, part.data(), part.size());
    length += part.size();
  }
  runtime::StoreRef store = runtime::StoreRef::Adopt(context, runtime::ValueStore::New(context));
  auto source = streams::MakeRef<streams::MemoryDataSource>(
      context, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(length));
  auto stream = streams::MakeRef<streams::SubRangeStream>(context, source, 0);
  const runtime::ObjectValue* value = new (store->Allocate(sizeof(runtime::ObjectValue)))
      runtime::ObjectValue(pdf::TokenParser::Parse(context, *stream, *store, pdf::ParseSettings{}));
  const runtime::ObjectHandle dictionary(context, value, store.Get(), &document);
  return document.Fonts().GetOrCreate(document, key, dictionary, factory);
}

}  // namespace content
