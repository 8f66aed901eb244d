/*
 * Recognises a keyword at the stream's cursor by walking byte tables. Each byte picks an entry:
 * zero for no match, a handler number to run at once, or a one-based row whose suffix bytes must
 * follow. After the suffix, a row either ends the keyword at a token end or hands the next byte on
 * to its own table.
 */
#include "pdf/KeywordMatcher.h"

#include "streams/PdfCharClass.h"

namespace pdf {
namespace {

uint16_t Lookup(const KeywordTable* table, uint8_t byte) {
  if (table == nullptr || byte < table->first || byte > table->last) return 0;
  return table->entries[byte - table->first];
}

}  // namespace

int KeywordMatcher::Match(streams::DataStream& stream, const KeywordTables& tables,
                          KeywordSink& sink) {
  if (!stream.Fill(false)) return sink.OnEndOfData();
  const KeywordTable* table = tables.root;
  for (;;) {
    const uint16_t entry = Lookup(table, *stream.Cursor());
    if (entry == 0) return sink.OnNoMatch();
    if (entry >= kFirstHandler) return sink.RunHandler(entry);
    // Entries 1..rowCount name rows counted from one; a larger entry below kFirstHandler has no
    // row.
    if (entry > tables.rowCount) return sink.OnNoMatch();
    const KeywordRow& row = tables.rows[entry - 1];
    stream.Advance(1);
    for (const char* suffix = row.suffix; suffix != nullptr && *suffix != '\0'; ++suffix) {
      if (!stream.Fill(false) || *stream.Cursor() != static_cast<uint8_t>(*suffix)) {
        return sink.OnNoMatch();
      }
      stream.Advance(1);
    }
    const bool ended = !stream.Fill(false) || streams::IsTokenEnd(*stream.Cursor());
    if (ended || row.next == nullptr) {
      // A keyword run straight into further regular bytes is another word.
      if (!ended || row.handler == 0) return sink.OnNoMatch();
      return sink.RunHandler(row.handler);
    }
    table = row.next;
  }
}

}  // namespace pdf
