/*
 * Reads the trailer's "Info" dictionary and hands five fields to the sink as UTF-16 text, with the
 * modification date reformatted in place. An error part-way stops the loop, so later fields are
 * not set.
 */
#include "pdf/DocInfo.h"

#include "pdf/Document.h"
#include "pdf/InfoSink.h"
#include "pdf/TextString.h"
#include "runtime/objects/Dictionary.h"
#include "runtime/errors/ErrorTrap.h"

namespace pdf {

void DocInfo::Read(Document& document, InfoSink& sink) {
  runtime::CatchAllExceptCancel(document.Context(), [&] {
    const runtime::ObjectHandle info = runtime::Dictionary::Get(document.GetTrailer(), "Info");
    // Without an "Info" dictionary the sink gets no calls at all.
    if (info.Tag() != runtime::ObjectTag::kDictionary) return;
    struct Field {
      const char* key;
      uint32_t id;
    };
    static constexpr Field kFields[] = {{"Title", InfoSink::kTitle},
                                        {"Subject", InfoSink::kSubject},
                                        {"Author", InfoSink::kAuthor},
                                        {"Keywords", InfoSink::kKeywords},
                                        {"ModDate", InfoSink::kModDate}};
    for (const Field& field : kFields) {
      // Zero-filled, so a missing or non-string entry still reaches the sink as empty text.
      char16_t text[kFieldCapacity] = {};
      const runtime::ObjectHandle value = runtime::Dictionary::Get(info, field.key);
      if (value.Tag() == runtime::ObjectTag::kString) {
        uint32_t capacity = kFieldCapacity;
        PdfTextToUtf16(text, &capacity, value->AsString());
      }
      // This also runs on an empty buffer when "ModDate" is absent.
      if (field.id == InfoSink::kModDate) FormatPdfDateInPlace(text, kFieldCapacity);
      sink.SetField(field.id, text);
    }
  });
}

}  // namespace pdf
