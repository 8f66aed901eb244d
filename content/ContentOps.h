#pragma once
// The parsing side of a content machine: reads the content stream's tokens,
// checks each operator against the parsing state and records it into the
// machine's program.
#include <cstdint>
#include <string_view>

#include "content/ContentKeyword.h"
#include "content/ContentMachine.h"
#include "content/GraphicsState.h"
#include "runtime/objects/DictionaryIndex.h"
#include "runtime/objects/ObjectValue.h"
#include "runtime/objects/ValueStore.h"
#include "runtime/errors/OperatorTrace.h"
#include "runtime/geometry/Rect.h"
#include "runtime/containers/Tree.h"
#include "streams/DataStream.h"
#include "streams/ResumePoints.h"

namespace pdf {
class TokenParser;
}

namespace content {

class MarkedContentOp;

class ContentOps {
 public:
  // Parsing states; an operator is allowed when the state is in its mask.
  enum State : uint8_t { kPage = 1, kPath = 2, kClipPending = 4, kText = 8 };
  static constexpr uint8_t kAnyState = kPage | kPath | kClipPending | kText;
  // Operators recorded per slice: playback pulls the program in slices so
  // that a long stream starts painting before it is all read.
  static constexpr uint32_t kSliceOperators = 256;
  // Tokens read per slice at most: operators that record nothing (the
  // segments of one long path) end a slice too, so that playback gets to
  // yield between slices.
  static constexpr uint32_t kSliceTokens = 4096;
  // Work charged per token read, on top of what playback charges per
  // operation.
  static constexpr int32_t kTokenCost = 50;
  // The operands kept before one operator (a colour of 32 components and
  // its pattern name, with room to spare): older ones are surplus and
  // dropped.
  static constexpr uint32_t kMaxOperands = 64;

  // Records into `program`, the program of `machine`.
  ContentOps(ContentMachine& machine, ContentProgram& program, streams::DataStreamRef stream);

  // Records up to kSliceOperators operators from at most kSliceTokens
  // tokens. An error other than a cancel is stored in the program and ends
  // parsing at the last good operator. Returns the tokens read, for the
  // caller to charge. `playedAgain`: see ContentMachine::ParseMore.
  uint32_t ParseMore(PathCacheSlot* overflow, bool playedAgain);
  // Reads the path that began at `position` again into `slot`; the next
  // ParseMore resumes where parsing stood.
  void RereadPath(uint64_t position, PathCacheSlot& slot);
  // The points of the path recorded by reference at `position`, when the
  // parser kept them from the slice it read last; false otherwise.
  bool FindKeptPath(uint64_t position, const runtime::PackedPoint*& points, uint32_t& count);
  // Forgets the program recorded so far once playback has played all of
  // it (`played` is where the player stands, which must be the end of
  // every committed list): the lists start again empty, the path still
  // being read moves to the front, and the repeat cache and the shared
  // box start afresh on both sides. False, with nothing changed, when the
  // player does not stand at the committed end.
  bool DropRecorded(const ProgramCursor& played);
  // Starts parsing over on `stream` (the same content opened again), with
  // the program's lists emptied by the caller. What the parser looked up
  // once (parameter sets, structure parents) is kept.
  void Rewind(streams::DataStreamRef stream);
  // Frees the stream of RereadPath; the next reread opens another.
  void EndRereads() {
    rereadStream_.Reset();
    rereadStore_.Release();
    rereadOpened_ = false;
  }

 private:
  // State masks shared by several operators.
  static constexpr uint8_t kPageOrPath = kPage | kPath;
  static constexpr uint8_t kGeneral = kPage | kPath | kText;
  static constexpr uint8_t kPageOrText = kPage | kText;
  static constexpr uint8_t kPaint = kPage | kPath | kClipPending;

  void ParseSlice(pdf::TokenParser& parser, uint32_t& recorded, uint32_t& tokens);
  void RunKeyword(pdf::TokenParser& parser, std::string_view keyword);
  // Runs an operator whose operands hold one too long to keep; when it
  // finds them malformed it is left out, noted as skipped.
  void RunKeywordWithOversizedOperand(pdf::TokenParser& parser, std::string_view keyword);
  // Forgets the digests of the repeat cache's slots (with the cache).
  void ClearTraceIndex();
  // Drops what the program holds past the last committed operation.
  void CutBackToCommitted();
  void PushOperand(const runtime::ObjectValue& value) {
    if (operandCount_ == kMaxOperands) DropOldestOperand();
    // Field by field: the value was just stored by its reader in pieces,
    // and one wide load of it would wait for those stores to drain.
    runtime::ObjectValue& slot = operands_[operandCount_++];
    slot.tag = value.tag;
    slot.fixedReal = value.fixedReal;
    slot.payload = value.payload;
  }
  void DropOldestOperand();

  // The operators by kind, each group in a file of its own.
  void StateOperator(ContentKeyword op);
  void PathOperator(ContentKeyword op);
  void ColorOperator(ContentKeyword op);
  void TextOperator(ContentKeyword op, std::string_view keyword);

  // Operand access: the n-th of the `count` operands an operator takes.
  // These run for every operand of every operator: the common cases stay
  // in line.
  const runtime::ObjectValue& Operand(uint32_t count, uint32_t index) const {
    return operands_[operandCount_ - count + index];
  }
  runtime::Fixed Number(uint32_t count, uint32_t index) const {
    const runtime::ObjectValue& value = Operand(count, index);
    if (value.Is(runtime::ObjectTag::kReal)) return value.fixedReal;
    return NumberOf(value);
  }
  // Any operand as a number; kMalformed when it is none.
  static runtime::Fixed NumberOf(const runtime::ObjectValue& value);
  int32_t Integer(uint32_t count, uint32_t index) const;
  const runtime::ByteString& NameOperand(uint32_t count, uint32_t index) const;
  void Require(uint32_t count) const;
  void CheckState(uint8_t mask);
  // As CheckState, but a path begun inside a text object lets its own
  // operators through: path operators check with this one.
  void CheckPathState(uint8_t mask);
  // Text operators outside a text object: other readers draw them as if
  // one were open, so one is opened for them, and closed again by the
  // first operator a text object does not allow.
  void OpenImplicitText();
  void CloseImplicitText();
  // Leaves out an operator that cannot be carried out as written, with its
  // operands, and notes it: other readers draw the rest of the page.
  void SkipOperator();

  // Recording.
  ProgramCursor Mark() const;
  void PushByte(uint8_t value) { program_.bytes.PushBack(value); }
  void PushWord(uint32_t value) { program_.words.PushBack(value); }
  void PushName(std::string_view name);
  void PushNumbers(uint32_t count);
  void Commit(uint8_t code, const ProgramCursor& start);
  void Record(uint8_t code, uint8_t mask, uint32_t numbers);
  void RecordObject(RecordedObject* object);

  // Paths.
  void BeginPathIfNeeded();
  void AddPoint(runtime::Fixed x, runtime::Fixed y, uint8_t kind);
  void ClosePath();
  // What a path-painting operator does with the path.
  struct PathPainting {
    bool close;         // close the current sub-path first
    bool stroke;
    uint32_t fillRule;  // a PathHeader rule
  };
  void PaintPath(PathPainting paint);

  // Operators with more to them than numbers.
  void SetDash();
  // SC and sc take components only; SCN and scn may end in a pattern name.
  enum ColorOperands : uint8_t { kComponentsOnly, kMayNamePattern };
  void SetColorOperands(ColorTarget target, ColorOperands operands);
  void DoXObject();
  void SetExtGState();
  // The index of a record with the effect of `parsed`, read from the
  // resource `name`: an earlier one, or a copy of it kept in the program.
  uint32_t SharedParameterSet(const ExtGState& parsed, std::string_view name);
  // The parameter set dictionary of `name`, raising kMalformed as
  // Resources::GetRequiredDict does.
  runtime::ObjectHandle ParameterSetDictionary(std::string_view name);
  // `name` copied into the program's arena.
  std::string_view InternedName(std::string_view name);
  void ShowText(std::string_view keyword);
  void MarkedContent(std::string_view keyword);
  // Gives a marked sequence with an MCID its "StructParents" value and its
  // structure element, when the stream's owner has one.
  // The stream a kept path is read again from.
  streams::DataStream* RereadStream();
  // Lets `stream` resume at the decoder states saved by earlier rereads,
  // and save more.
  void UseRereadPoints(streams::DataStream* stream);
  // Whether `bytes` more stay within the soft limit, once the caches have
  // been asked to make that room.
  bool RoomBelowSoftLimit(uint64_t bytes);
  // Kept points of paths recorded by reference (see keptPoints_).
  void BeginKeptPath();
  void KeepPoint(const runtime::PackedPoint& point);
  void EndKeptPath();
  void DropKeptPathsBeforeSlice();
  void FindStructElement(MarkedContentOp& object);
  // Keeps a sequence's "ActualText" string, as UTF-16 units in the arena.
  void KeepActualText(MarkedContentOp& object, const runtime::ByteString& text);
  void InlineImage(pdf::TokenParser& parser);

  // A resource of `category` ("XObject", "Properties", ...) named `name`;
  // the null value when there is none.
  static runtime::ObjectHandle FindResource(const runtime::ObjectHandle& resources,
                                            std::string_view category, std::string_view name);
  // Orders the parameter-set map by resource name.
  static int CompareParameterSetName(const void* key, const runtime::TreeNode* node);

  ContentMachine& machine_;
  ContentProgram& program_;
  streams::DataStreamRef stream_;
  runtime::LibraryContext* context_;
  // What the player asking for the slice being read gave: the record for
  // paths kept outside the program and whether the program is played again.
  PathCacheSlot* overflow_ = nullptr;
  bool playedAgain_ = false;

  runtime::ObjectValue operands_[kMaxOperands];
  // An operand too long to keep stands among the operands (as a null).
  bool oversizedOperand_ = false;
  uint32_t operandCount_ = 0;

  uint8_t state_ = kPage;
  // The current path was begun inside a text object: painting it returns
  // to the text object, and until then only path operators and what a
  // text object allows may follow.
  bool pathInText_ = false;
  uint32_t clipRule_ = PathHeader::kRuleNone;
  uint32_t compatibilityDepth_ = 0;
  // The text object open was opened by a text operator, not by BT.
  bool implicitText_ = false;
  // An operator left out was noted in the render's skip record: one note
  // a stream.
  bool skipNoted_ = false;
  // Set while an operator checks its state and its own operands: a
  // malformed error then leaves out that operator alone. Operators clear
  // it before they read what lies beyond their operands (resources, image
  // data), whose faults still end the page.
  bool operatorFault_ = false;
  // The saves opened inside the current text object and not yet restored:
  // their Q returns to the text object rather than ending it.
  uint32_t textSaves_ = 0;

  // The path being collected.
  bool pathInline_ = true;
  uint32_t pathStart_ = 0;
  uint32_t pathSegments_ = 0;
  uint64_t pathPosition_ = 0;
  runtime::Rect pathBox_{};
  bool pathHasPoint_ = false;
  runtime::Fixed currentX_ = 0;
  runtime::Fixed currentY_ = 0;
  // The shared box of paths recorded by reference: where its words are.
  uint32_t sharedBoxWord_ = UINT32_MAX;
  // Stream position where the operands of the coming operator began.
  uint64_t operandsPosition_ = 0;
  // Set while the stream stands elsewhere after a path was read again;
  // parsing resumes from resumePosition_.
  bool displaced_ = false;
  uint64_t resumePosition_ = 0;
  // The second stream kept paths are read from (ContentMachine::Reopen),
  // opened at the first reread; none when it cannot be opened.
  streams::DataStreamRef rereadStream_;
  // The values parsed while reading paths again, kept from one path to the
  // next (see PathReader::Read).
  runtime::StoreRef rereadStore_;
  bool rereadOpened_ = false;
  // Decoder states saved while paths were read again, kept from one
  // playback to the next: each playback (each band of a page) reads the
  // same paths again, and resumes decoding near the first of them
  // instead of at the start of the content.
  streams::ResumePointsRef rereadPoints_;
  // The memory left below the soft limit for opening that stream.
  static constexpr uint64_t kRereadStreamRoom = 256 * 1024;

  // The points of the paths recorded by reference in the slice parsed
  // last, with the path still being read: playback paints them from here
  // rather than reading each again from the stream (which decoded and
  // tokenised a page's content twice). Bounded storage, taken once while
  // memory is plentiful; a path that does not fit is read again as before.
  struct KeptPath {
    uint64_t position;
    uint32_t first;
    uint32_t count;
  };
  static constexpr uint32_t kKeptPointLimit = 4096;
  static constexpr uint32_t kKeptPathLimit = kSliceOperators;
  runtime::PackedPoint* keptPoints_ = nullptr;
  KeptPath* keptPaths_ = nullptr;
  bool keptStorageTried_ = false;
  uint32_t keptPointCount_ = 0;
  uint32_t keptPathCount_ = 0;
  // The path being read is kept from keptPathFirst_ on.
  bool keepingPath_ = false;
  uint32_t keptPathFirst_ = 0;
  // Where the last committed operator left the kept points.
  uint32_t keptCommitted_ = 0;
  // Where the last search found a path: playback asks in order.
  uint32_t keptSearchHint_ = 0;
  // Whether the kept positions rise strictly, as they do when the slice's
  // paths come from one stream: a path asked for out of order (a band
  // leaves out the paths outside it) or not kept at all (too long for the
  // room, read again) is then looked for by halving rather than by a look
  // at every path of the slice.
  bool keptPositionsRise_ = true;

  runtime::OperatorTrace trace_;
  // The digest of each trace slot's operation (see Commit).
  uint32_t traceDigests_[runtime::OperatorTrace::kSlots] = {};
  // The slots by the top byte of their digest: each bucket's first slot,
  // and for each slot the next of its bucket (OperatorTrace::kNone ends
  // a chain).
  uint8_t traceBuckets_[256];
  uint8_t traceChain_[runtime::OperatorTrace::kSlots] = {};
  // The structure parents of the marked content of this stream (an array
  // by MCID), looked up once at the first MCID; null when there are none.
  const runtime::ObjectHandle* markedParents_ = nullptr;
  bool markedParentsLooked_ = false;
  // Parameter sets parsed so far, by resource name: each name is parsed
  // once however often `gs` names it. Nodes live in the program's arena.
  runtime::Tree parameterSets_;
  // Recent records by their digest (index + 1; 0 for none), which names
  // of the same effect share (see SharedParameterSet).
  static constexpr uint32_t kSharedParameterSlots = 256;
  static constexpr uint32_t kSharedParameterProbes = 8;
  // Names kept in parameterSets_ at most, and how many are.
  static constexpr uint32_t kMostParameterSetNames = 4096;
  uint32_t parameterSetNames_ = 0;
  // The parameter set category by name, built when names stop being kept:
  // the names looked up one by one from then on are so many that walking
  // the category for each took most of the page's time.
  runtime::DictionaryIndex parameterSetIndex_;
  uint32_t sharedParameterSets_[kSharedParameterSlots] = {};
  // The end of the last committed operation, where an error cuts back to.
  ProgramCursor committed_{};
  uint32_t committedSegments_ = 0;
  uint32_t committedObjects_ = 0;
};

}  // namespace content
