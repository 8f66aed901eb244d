#pragma once
// Reads CMap text (the PostScript subset of CMap files and ToUnicode
// streams) into a CMap. The PDF tokenizer runs the token loop; this parser
// keeps the operands it pushes and acts on the CMap keywords.
#include <cstdint>

#include "fonts/CMap.h"
#include "streams/DataStream.h"

namespace content {

class CMapParser {
 public:
  // How deep "usecmap" may nest (the built-in maps need one level).
  static constexpr uint32_t kMaxUseDepth = 4;
  // Operands allowed on the stack at once.
  static constexpr uint32_t kMaxOperands = 50000;

  CMapParser(runtime::LibraryContext* context, streams::DataStream& stream, fonts::CMap& target,
             uint32_t depth = 0);

  // Parses to the end of the stream. Malformed sections raise kMalformed.
  void Run();

  // A map of `kind` built from the text of `stream`, its memory charged to
  // `allowance` when one is given (see CMap::New).
  static fonts::CMapRef Parse(runtime::LibraryContext* context, streams::DataStream& stream,
                       fonts::CMapDestination kind, runtime::ByteAllowance* allowance = nullptr);
  // A map of `kind` built from a packed built-in table: the parser reads
  // the text around its record tables, whose records go to the map
  // directly.
  static fonts::CMapRef ParseBuiltin(runtime::LibraryContext* context, const uint8_t* data,
                              uint32_t length, fonts::CMapDestination kind,
                              runtime::ByteAllowance* allowance = nullptr);

 private:
  runtime::LibraryContext* context_;
  streams::DataStream& stream_;
  fonts::CMap& target_;
  uint32_t depth_;
};

}  // namespace content
