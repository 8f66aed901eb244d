#pragma once
// The machine of a content stream: it reads the stream (its parser, the
// second stream paths are read again from) and records what it reads into
// its program (ContentProgram), which content handlers play any number of
// times. Reading is pulled by playback: nothing is read until a player
// reaches the end of what has been recorded. The machine alone writes the
// program; players get it as const.
//
//   ContentMachine* machine = ContentOwner::NewMachine(document, form);
//   ContentStream::Run(*machine, handler);  // reads as it plays
//   const ContentProgram& program = machine->Program();
#include <cstdint>
#include <string_view>

#include "content/ContentProgram.h"
#include "runtime/memory/ArenaAllocator.h"
#include "runtime/containers/ArenaVector.h"
#include "runtime/objects/ObjectHandle.h"
#include "runtime/geometry/PackedPoint.h"
#include "runtime/threads/Semaphore.h"
#include "streams/DataStream.h"

namespace pdf {
class Document;
}

namespace content {

class ContentOps;

// The handler's record of a path kept outside the program (paths begun once
// the program holds kMaxInlineSegments): which program's stream it came
// from, where the path began in that stream, and its segments. One record
// serves every program a handler plays (a page and its forms), so a path
// is known by the program's serial number and the position together.
struct PathCacheSlot {
  static constexpr uint64_t kNoPosition = UINT64_MAX;

  explicit PathCacheSlot(runtime::ArenaAllocator& arena) : segments(arena, 16) {}
  bool Holds(uint64_t serial, uint64_t where) const {
    return position != kNoPosition && machineSerial == serial && position == where;
  }
  // Once a long path has been painted its segments are given back rather
  // than held until the handler ends: on a page near its memory budget they
  // are the difference between painting and failing, and a path played
  // again is read again.
  static constexpr uint32_t kLongPathSegments = 8192;
  void ReleaseIfLong() {
    if (segments.Capacity() < kLongPathSegments) return;
    position = kNoPosition;
    segments.ReleaseStorage();
  }

  uint64_t machineSerial = 0;
  uint64_t position = kNoPosition;
  runtime::ArenaVector<runtime::PackedPoint> segments;
};

class ContentMachine {
 public:
  // Paths begun after the program holds this many segments are recorded by
  // their stream position only, to bound a program's memory, unless the
  // budget has room to keep the program whole (RoomToKeep): a path by
  // position is read from the stream again for every band it touches.
  static constexpr uint32_t kMaxInlineSegments = 40000;

  // `resources`: the owner's "Resources" dictionary; `document` resolves
  // the names found there. Build with runtime::NewObject.
  ContentMachine(runtime::LibraryContext* context, pdf::Document* document,
                 streams::DataStreamRef stream, const runtime::ObjectHandle& resources,
                 uint32_t options = 0);
  ~ContentMachine();
  ContentMachine(const ContentMachine&) = delete;
  ContentMachine& operator=(const ContentMachine&) = delete;

  // What has been recorded so far; it grows as playback asks for more.
  const ContentProgram& Program() const { return program_; }
  // Set by the creator before the program is played.
  void SetStructParents(int32_t value) { program_.SetStructParents(value); }

  // Records the next part of the stream; false when nothing more could be
  // recorded (parsing has finished). A program kept for later playbacks (a
  // cached form, a Type 3 glyph procedure) has several players, on other
  // threads too, and reading yields: while one player reads, another that
  // runs out of recorded operations waits for that read and goes on with
  // what it recorded. `playedAgain` says the player's program is played
  // again soon (its page's next band): only then are paths kept inline past
  // kMaxInlineSegments. A program played once is better off without them:
  // storing them costs more than reading the few from the slice just parsed.
  bool ParseMore(PathCacheSlot* overflow, bool playedAgain);
  // Whether a path begun now keeps its segments in the program: past the
  // quota, only when it is played again and while the program would still
  // be kept with its segment and word lists holding as many again, so that
  // paths kept inline do not make a program too large to keep that would
  // have been kept without them.
  bool KeepsPathInline(bool playedAgain) const;
  // Reads the path that began at stream `position` again into `slot`, for
  // a path recorded by reference whose segments the slot no longer holds.
  // Parsing later resumes where it stood. Data that no longer forms a
  // painted path there is kMalformed. Waits for a read under way as
  // ParseMore does.
  void RereadPath(uint64_t position, PathCacheSlot& slot);
  // The points of the path recorded by reference at `position`, when the
  // parser still keeps them from the slice it read last (they stay valid
  // until it reads the next); false when the path must be read again.
  bool FindKeptPath(uint64_t position, const runtime::PackedPoint*& points, uint32_t& count);
  // Paths read again so far.
  // Test seam: tests check that kept paths are not read again from the stream.
  uint32_t PathRereads() const { return pathRereads_; }
  // How to open the content's data once more, from its owner (a page or a
  // form), for reading kept paths again. A deflated stream cannot seek
  // back, so reading a path on the parser's own stream started its
  // decoding over for each path: a page of many long paths decoded its
  // content once per path. A second stream serves the paths in the order
  // they are drawn, forward only. Without it the parser's stream is used.
  using ContentOpener = streams::DataStreamRef (*)(pdf::Document& document, const runtime::ObjectHandle& owner);
  void SetReopen(ContentOpener opener, const runtime::ObjectHandle& owner) {
    opener_ = opener;
    opened_ = owner;
  }
  // A new stream over the content's data, or none when no opener is set.
  streams::DataStreamRef Reopen();
  // Frees the stream paths were read again from, once a playback ends: a
  // machine kept for later playbacks (a cached form) must not hold one.
  void EndRereads();
  // Unique among the machines of the process: path-cache records tell the
  // programs they hold paths of apart by it (a freed form's machine and a
  // later one may share an address).
  uint64_t Serial() const { return serial_; }

  // A program larger than this is not kept whole where dropping is
  // allowed, unless the budget has room to spare for it (RoomToKeep): what
  // has been played is given back and the content is read again for the
  // next playback. A tenth of the device's budget: a page of hundreds of
  // thousands of operations drew out of memory while its whole program was
  // held for playbacks (the next band) that can read it again.
  static constexpr uint64_t kKeptProgramBytes = uint64_t{1} << 20;
  // The most a program may hold and still be kept whole past
  // kKeptProgramBytes: half of what the budget leaves below the purge
  // threshold besides the program, cached items counted as free, so that
  // the band and what it paints keep as much again. A page of a megabyte
  // and a quarter of program on a poster-sized page was parsed again for
  // each of its twenty bands with more than half the budget unused. Zero
  // without a budget.
  uint64_t RoomToKeep() const;
  // Lets playback drop what it has played from a program larger than
  // kKeptProgramBytes; only for a program with an opener (a page's), one
  // player at a time.
  void AllowDroppingPlayed() { dropsPlayed_ = opener_ != nullptr; }
  // For the player standing at `played`, the end of what is recorded: when
  // dropping is allowed, this is the only player and the program has
  // grown past kKeptProgramBytes and RoomToKeep, empties the recorded lists and answers
  // true; the player then goes on from the lists' start, with its repeat
  // cache and shared box forgotten.
  bool DropPlayed(const ProgramCursor& played);
  // Some of the program was dropped: a playback from the start reads the
  // content again (Restart).
  bool Dropped() const { return dropped_; }

  // One playback of the program while it lives (ContentStream::Run): drop
  // and restart need to know whether others stand in the program. A
  // dropped program with no player left is read again from its start when
  // the next one begins.
  void BeginPlayer();
  void EndPlayer() { --players_; }

 private:
  // Empties the program and reads the content again from its start. The
  // parameter sets looked up stay.
  void Restart();

  // First: the parser records into it.
  ContentProgram program_;
  ContentOps* ops_ = nullptr;
  // Held while the stream is read (ParseMore, RereadPath): two players
  // reading it at once would take each other's tokens.
  runtime::Semaphore reading_;
  uint64_t serial_;
  uint32_t pathRereads_ = 0;
  bool dropsPlayed_ = false;
  bool dropped_ = false;
  uint32_t players_ = 0;
  ContentOpener opener_ = nullptr;
  runtime::ObjectHandle opened_;
};

}  // namespace content
