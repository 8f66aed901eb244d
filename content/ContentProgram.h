#pragma once
// A recorded content program: the compact opcodes of a content stream with
// their operands, the objects and parameter sets they name, and what the
// stream is read against (document, resources, options). Its machine
// (ContentMachine) records into it; players read it through a const
// reference only, so that a program shared by the caches and played on
// several threads at once is never written by a playback.
//
//   const ContentProgram& program = machine.Program();
//   for (uint32_t op = 0; op < program.opcodes.Size(); ++op) ... program.opcodes[op] ...
#include <cstdint>

#include "runtime/containers/ArenaVector.h"
#include "runtime/errors/ErrorRecord.h"
#include "runtime/geometry/PackedPoint.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/objects/ObjectHandle.h"

namespace pdf {
class Document;
}

namespace content {

class ExtGState;
// An operation recorded as an object (opcode 0); see RecordedObject.h.
class RecordedObject;

// Recorded operation codes. Codes from kFirstRepeat on repeat a recent
// operation held in the repeat cache.
enum Opcode : uint8_t {
  kOpObject = 0,
  kOpSave = 1,
  kOpRestore = 2,
  kOpEndMarked = 3,
  kOpConcat = 4,
  kOpLineWidth = 5,
  kOpLineCap = 6,
  kOpLineJoin = 7,
  kOpMiterLimit = 8,
  kOpDash = 9,
  kOpFlatness = 10,
  kOpExtGState = 11,
  kOpPath = 12,
  kOpReserved = 13,
  kOpForm = 14,
  kOpImage = 15,
  kOpShading = 16,
  kOpIntent = 17,
  kOpColorSpace = 18,
  kOpGray = 19,
  kOpRgb = 20,
  kOpCmyk = 21,
  kOpColor = 22,
  kOpBeginText = 23,
  kOpEndText = 24,
  kOpCharSpacing = 25,
  kOpWordSpacing = 26,
  kOpHorizontalScale = 27,
  kOpLeading = 28,
  kOpFont = 29,
  kOpRenderMode = 30,
  kOpRise = 31,
  kOpMoveText = 32,
  kOpMoveTextLeading = 33,
  kOpTextMatrix = 34,
  kOpNextLine = 35,
  kFirstRepeat = 36,
};

// Whether an operation of `code` takes part in the repeat cache: recorded
// objects, spans, path painting and forms never do.
bool IsCacheable(uint8_t code);

// Header word bits of a recorded path-painting operation.
struct PathHeader {
  static constexpr uint32_t kCountMask = 0xFFFFFF;
  static constexpr uint32_t kClipShift = 24;
  static constexpr uint32_t kFillShift = 26;
  static constexpr uint32_t kStroke = 1u << 28;
  static constexpr uint32_t kByReference = 1u << 29;
  static constexpr uint32_t kLongPosition = 1u << 30;
  static constexpr uint32_t kNewBox = 1u << 31;
  // Fill and clip rules; kRuleNone means "no fill" or "no clip".
  static constexpr uint32_t kRuleNonZero = 0;
  static constexpr uint32_t kRuleEvenOdd = 1;
  static constexpr uint32_t kRuleNone = 2;
};

// A position in a program: the opcode and the two operand lists.
struct ProgramCursor {
  uint32_t op = 0;
  uint32_t byte = 0;
  uint32_t word = 0;
  // The next inline path's first segment (paths never repeat, so this
  // only moves forward).
  uint32_t segment = 0;
};

class ContentProgram {
 public:
  // `resources`: the owner's "Resources" dictionary; `document` resolves
  // the names found there.
  ContentProgram(runtime::LibraryContext* context, pdf::Document* document, const runtime::ObjectHandle& resources,
                 uint32_t options);
  ContentProgram(const ContentProgram&) = delete;
  ContentProgram& operator=(const ContentProgram&) = delete;

 private:
  // First: the lists below live in the arena.
  runtime::LibraryContext* context_;
  pdf::Document* document_;
  runtime::ArenaAllocator arena_;

 public:
  // The recorded lists. The machine appends; players read.
  runtime::ArenaVector<uint8_t> opcodes;
  runtime::ArenaVector<uint8_t> bytes;
  runtime::ArenaVector<uint32_t> words;
  runtime::ArenaVector<runtime::PackedPoint> segments;
  runtime::ArenaVector<const RecordedObject*> objects;
  // The graphics-state parameter sets the program applies, each parsed
  // once; a `gs` operation records its index here (a 32-bit word cannot
  // hold the pointer).
  runtime::ArenaVector<const ExtGState*> parameterSets;
  uint32_t pathPaintCount = 0;

  runtime::LibraryContext* Context() const { return context_; }
  pdf::Document* GetDocument() const { return document_; }
  const runtime::ObjectHandle& Resources() const { return resources_; }
  uint32_t Options() const { return options_; }
  // Where recorded objects live; only the machine records.
  runtime::ArenaAllocator& Arena() { return arena_; }
  // The bytes the arena holds: what keeping the program costs.
  uint64_t ArenaBytes() const { return arena_.totalBytes; }
  // The bytes the recorded lists hold.
  uint64_t ListBytes() const;

  // The "StructParents" value of the page or form whose content this is,
  // set by the creator; -1 when it has none. Marked content with an MCID
  // finds its structure element through it.
  int32_t StructParents() const { return structParents_; }
  void SetStructParents(int32_t value) { structParents_ = value; }
  // The owner dictionary's (page or form) "StructParents": a non-negative
  // integer, else -1.
  static int32_t StructParentsOf(const runtime::ObjectHandle& owner);

  bool ParsingFinished() const { return finished_; }
  void MarkFinished() { finished_ = true; }
  // The error the parser met, kept to be raised after playback.
  bool HasStoredError() const { return hasError_; }
  const runtime::ErrorRecord& StoredError() const { return error_; }
  // Stops parsing with `record` kept for after playback.
  void StoreError(const runtime::ErrorRecord& record);
  // Empties the lists and forgets the end of parsing and its error, for
  // the content read again from its start. The parameter sets stay.
  void Clear();

 private:
  runtime::ObjectHandle resources_;
  uint32_t options_;
  int32_t structParents_ = -1;
  bool finished_ = false;
  bool hasError_ = false;
  runtime::ErrorRecord error_{};
};

}  // namespace content
