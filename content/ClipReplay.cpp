/*
 * Walks a recorded content program with a cursor of opcode, word and segment indices. Each record
 * advances the cursor by exactly the words and segments it occupies. Paths stored inline take
 * their points from the program's segment array. Paths stored by position come from the machine's
 * kept paths or are read again into a cache slot.
 */
#include "content/ClipReplay.h"

#include "content/ContentHandler.h"
#include "content/RecordedObject.h"
#include "raster/PathEdges.h"
#include "runtime/errors/ErrorTrap.h"

namespace content {

namespace {

[[noreturn]] void MalformedClipProgram() { runtime::ThrowRuntime(runtime::kMalformed); }

}  // namespace

void ReplayClipPaths(raster::ClipAccumulator& clip, ContentMachine& machine, ProgramCursor& cursor,
                     PathCacheSlot* slot, const runtime::Matrix& matrix, ContentHandler* handler) {
  const ContentProgram& program = machine.Program();
  while (cursor.op < program.opcodes.Size()) {
    const uint8_t code = program.opcodes[cursor.op];
    if (code == kOpObject) {
      if (cursor.word >= program.words.Size()) MalformedClipProgram();
      const uint32_t index = program.words[cursor.word];
      if (index >= program.objects.Size()) MalformedClipProgram();
      const RecordedObject* object = program.objects[index];
      // Any other recorded object ends the walk with the cursor still on it.
      if (object->Kind() != RecordedObject::kMarkedContentKind) return;
      if (handler != nullptr) object->Play(*handler, program.Options());
      ++cursor.word;
      ++cursor.op;
      continue;
    }
    if (code == kOpEndMarked) {
      if (handler != nullptr) handler->EndMarkedContent();
      ++cursor.op;
      continue;
    }
    if (code != kOpPath) return;
    if (cursor.word >= program.words.Size()) MalformedClipProgram();
    const uint32_t header = program.words[cursor.word];
    const uint32_t clipRule = (header >> PathHeader::kClipShift) & 3;
    const uint32_t fillRule = (header >> PathHeader::kFillShift) & 3;
    // Only a clip that paints nothing is gathered here.
    if ((header & PathHeader::kStroke) != 0 || clipRule >= PathHeader::kRuleNone || fillRule != PathHeader::kRuleNone)
      return;
    // Changes go to a copy that is committed only once the path is taken, so every early return
    // below leaves the cursor on this record.
    ProgramCursor next = cursor;
    ++next.word;
    const runtime::PackedPoint* points = nullptr;
    uint32_t count = 0;
    if ((header & PathHeader::kByReference) == 0) {
      count = header & PathHeader::kCountMask;
      if (count > program.segments.Size() - next.segment) MalformedClipProgram();
      points = count != 0 ? &program.segments[next.segment] : nullptr;
      next.segment += count;
      next.word += 4;  // the path's box
    } else {
      uint64_t position = header & PathHeader::kCountMask;
      if ((header & PathHeader::kLongPosition) != 0) {
        if (program.words.Size() - next.word < 2) MalformedClipProgram();
        // A long position takes the next two words, high word first.
        position = (uint64_t{program.words[next.word]} << 32) | program.words[next.word + 1];
        next.word += 2;
      }
      if ((header & PathHeader::kNewBox) != 0) next.word += 4;
      // Example: with both kLongPosition and kNewBox set, the record spans 1 + 2 + 4 + 2 = 9
      // words.
      next.word += 2;  // the path's own box in whole units
      if (slot == nullptr) return;
      // A slot that already holds this position is used as it is. Otherwise the machine's kept
      // paths are tried, and only when they lack the position is the path read again into the
      // slot.
      if (slot->Holds(machine.Serial(), position) || !machine.FindKeptPath(position, points, count)) {
        if (!slot->Holds(machine.Serial(), position)) machine.RereadPath(position, *slot);
        points = slot->segments.Size() != 0 ? &slot->segments[0] : nullptr;
        count = slot->segments.Size();
      }
    }
    // Checked once after all the skips, so a record that runs past the word array is malformed.
    if (next.word > program.words.Size()) MalformedClipProgram();
    ++next.op;
    // The points are copied for the scan converter, which reads them again
    // for each band: they stay in the pipeline arena with the clip.
    if (count != 0) clip.AddPath(raster::StoredPath::FromPacked(clip.Arena(), points, count), matrix, clipRule == PathHeader::kRuleEvenOdd);
    cursor = next;
  }
}

}  // namespace content
