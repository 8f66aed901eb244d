// Paths begun once a program holds its quota of segments are recorded by
// stream position and read again at playback into the handler's
// path-cache record; they must paint exactly as paths recorded inline.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "content/ContentMachine.h"
#include "content/ContentOwner.h"
#include "content/ContentStream.h"
#include "content/LoggingHandler.h"
#include "content/PageMachine.h"
#include "pdf/Document.h"
#include "runtime/host/ApplicationServices.h"
#include "runtime/caches/CachePurger.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/memory/MemoryContext.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/pdf/PdfTestSupport.h"
#include "tests/runtime/ThreadFixture.h"
#include "tests/support/SmallPdfFile.h"

namespace {

using contenttest::Program;

// A logging handler with a path-cache record, as the painter has; it also
// notes whether every painted point lies inside the bounds it was given.
class CachingHandler : public content::LoggingHandler {
 public:
  CachingHandler(runtime::LibraryContext* context, const runtime::ObjectHandle* resources)
      : LoggingHandler(context, content::PlaySetup{}, resources),
        arena_(context, 4096, 1024),
        slot_(arena_) {}

  content::PathCacheSlot* GetPathCacheSlot() override { return &slot_; }
  int BeginPath(runtime::Rect& bounds, bool stroke) override {
    bounds_ = bounds;
    boxes.push_back(bounds);
    if (area && !runtime::Rect::Intersects(bounds, *area)) return 0;
    return paintsNothing ? 0 : LoggingHandler::BeginPath(bounds, stroke);
  }
  void PaintPath(content::ContentStream& player, bool present, const content::PathPaint& paint,
                 const content::PathSegments& segments) override {
    for (uint32_t i = 0; i < segments.count; ++i) {
      const runtime::PackedPoint& point = segments.points[i];
      if (point.PointKind() == runtime::PackedPoint::kClose) continue;
      if (point.X() < bounds_.x0 || point.X() > bounds_.x1 || point.Y() < bounds_.y0 ||
          point.Y() > bounds_.y1) {
        ++pointsOutside;
      }
    }
    LoggingHandler::PaintPath(player, present, paint, segments);
  }
  bool WantsPointsOfUnseenClip() const override { return wantsUnseenClipPoints; }
  content::PathCacheSlot& Slot() { return slot_; }

  uint32_t pointsOutside = 0;
  // Answer WantsPointsOfUnseenClip with this.
  bool wantsUnseenClipPoints = true;
  // Every box BeginPath was given.
  std::vector<runtime::Rect> boxes;
  // Answer BeginPath with "nothing to paint".
  bool paintsNothing = false;
  // Answer BeginPath with "nothing to paint" for a box outside this area,
  // as the painter does for a path outside its band.
  std::optional<runtime::Rect> area;

 private:
  runtime::ArenaAllocator arena_;
  content::PathCacheSlot slot_;
  runtime::Rect bounds_{};
};

// One painted path of 40000 segments: every path after it is kept by
// reference.
std::string QuotaFiller() {
  std::string text;
  for (int i = 0; i < 8000; ++i) text += "0 0 1 1 re ";
  return text + "f\n";
}

// Paths of every construction operator, with operators that leave the path
// alone between them; enough of them to span several parsing slices.
std::string MixedPaths(int blocks) {
  std::ostringstream text;
  for (int i = 0; i < blocks; ++i) {
    text << i << " 20 m " << i + 30 << " 40 l 50 60 70 80 90 " << i << " c 1 2 3 4 v 5 6 7 8 y h f\n"
         << "5 5 m 1 0 0 rg 15 " << i << " l 2 w % a comment\n 15 15 l 1 j b*\n"
         << "0 0 10 10 re 20 20 5 " << i << " re W* s\n"
         << "-3.5 " << i << ".25 m 7 7 l B\n"
         << "q 1 0 0 1 " << i << " 0 cm 30 30 m 40 40 l 50 30 l n Q\n"
         // A clip's W may come before its path, or stand without one.
         << "q W " << i << " 20 m 30 20 l 30 30 l n Q q W n Q q W* n Q\n";
  }
  // Paths longer than a parsing slice, so that their collection spans
  // slices: one short enough for the parser to keep its points, one too
  // long to keep.
  for (int length : {300, 2000, 5000}) {
    text << "0 0 m";
    for (int i = 1; i <= length; ++i) text << " " << i << " " << i % 7 << " l";
    text << " S\n";
  }
  return text.str();
}

std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last `count` lines of `log`.
std::vector<std::string> Tail(const std::string& log, size_t count) {
  std::vector<std::string> lines = Lines(log);
  if (lines.size() < count) return lines;
  return {lines.end() - static_cast<std::ptrdiff_t>(count), lines.end()};
}

// `lines` with the points of paths painted as absent left out: a path
// recorded inline still has them, one by reference is not read for them.
std::vector<std::string> WithoutPointsOfAbsentPaths(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    const size_t absent = line.find(" absent");
    if (absent != std::string::npos) line.resize(absent + 7);
  }
  return lines;
}

// A one-page document whose deflated content is QuotaFiller() and `paths`,
// and the page's machine (null when it cannot be made).
class DeflatedPage {
 public:
  // `keep` bytes of the deflated content are written (all of them when 0).
  DeflatedPage(runtime::LibraryContext* context, const std::string& paths, size_t keep = 0)
      : file_(File(paths, keep)),
        document_(context, file_),
        holder_(context, content::PageMachine::NewMachine(*document_, document_->GetObject(3, 0))) {}
  content::ContentMachine* Machine() const { return holder_.Get(); }

 private:
  static std::string File(const std::string& paths, size_t keep) {
    std::string deflated = pdftest::Deflate(QuotaFiller() + paths);
    if (keep != 0) deflated.resize(std::min(keep, deflated.size()));
    return testsupport::SmallPdfFile({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        testsupport::StreamBody("/Filter /FlateDecode", deflated),
    });
  }
  // The document reads these bytes where they stand.
  std::string file_;
  pdftest::OpenDocument document_;
  content::MachineHolder holder_;
};

class PathReferenceTest : public ::testing::Test {
 protected:
  PathReferenceTest() { context_.memory.SetBudget(runtime::kNoLimit); }

  // The log of `paths` recorded inline (played alone, far below the quota).
  std::string Inline(const std::string& paths) {
    Program program(&context_, paths);
    CachingHandler handler(&context_, &program.Resources());
    content::ContentStream::Run(program.Machine(), handler);
    return handler.Log();
  }

  // The last `lines` of the log of `paths` played a second time past the
  // quota by a handler that paints nothing of them and says `wantsClipPoints`
  // of the clips among them.
  std::vector<std::string> ReplayedPaintingNothing(const std::string& paths, bool wantsClipPoints, size_t lines) {
    Program program(&context_, QuotaFiller() + paths);
    CachingHandler handler(&context_, &program.Resources());
    handler.paintsNothing = true;
    handler.wantsUnseenClipPoints = wantsClipPoints;
    content::ContentStream::Run(program.Machine(), handler);
    handler.ClearLog();
    content::ContentStream::Run(program.Machine(), handler);
    return Tail(handler.Log(), lines);
  }

  runtime::LibraryContext context_;
};

// A caching handler that runs `pause` at its first painted path, for a
// playback that stops there while another goes on.
class PausingHandler : public CachingHandler {
 public:
  PausingHandler(runtime::LibraryContext* context, const runtime::ObjectHandle* resources, std::function<void()> pause)
      : CachingHandler(context, resources), pause_(std::move(pause)) {}
  void PaintPath(content::ContentStream& player, bool present, const content::PathPaint& paint,
                 const content::PathSegments& segments) override {
    if (pause_) std::exchange(pause_, nullptr)();
    CachingHandler::PaintPath(player, present, paint, segments);
  }

 private:
  std::function<void()> pause_;
};

using PlaybackThreadsTest = runtime::ThreadFixture;

TEST_F(PathReferenceTest, PathsByReferencePaintAsInline) {
  const std::string paths = MixedPaths(40);
  const std::vector<std::string> expected = Lines(Inline(paths));
  ASSERT_GT(expected.size(), 200u);

  Program program(&context_, QuotaFiller() + paths);
  CachingHandler handler(&context_, &program.Resources());
  // The first run parses as it plays: the paths come from the points the
  // parser kept, and the one too long to keep from the record, which holds
  // the last path parsed; none is read again. The second reads every path
  // again from a finished program, but those of the last slice parsed.
  for (int run = 0; run < 2; ++run) {
    handler.ClearLog();
    ASSERT_FALSE(testsupport::RaisedCode(
        [&] { content::ContentStream::Run(program.Machine(), handler); }))
        << "run " << run;
    EXPECT_EQ(Tail(handler.Log(), expected.size()), expected) << "run " << run;
    EXPECT_EQ(handler.pointsOutside, 0u) << "run " << run;
    if (run == 0) {
      EXPECT_EQ(program.Machine().PathRereads(), 0u);
    }
  }
  EXPECT_GT(program.Machine().PathRereads(), 200u);
  // The recorder kept only the first path's segments.
  EXPECT_EQ(program.Machine().Program().segments.Size(), content::ContentMachine::kMaxInlineSegments);

  // A handler without a record (a text collector) is told the paths are
  // absent; the operations around them still play, and so does a clip
  // without a path, which is recorded as the empty path it is.
  content::LoggingHandler collector(&context_, content::PlaySetup{}, &program.Resources());
  content::ContentStream::Run(program.Machine(), collector);
  const std::vector<std::string> absent = Tail(collector.Log(), expected.size());
  ASSERT_EQ(absent.size(), expected.size());
  for (size_t i = 0; i < absent.size(); ++i) {
    if (expected[i].rfind("PaintPath", 0) != 0 || expected[i].find(" m") == std::string::npos) {
      EXPECT_EQ(absent[i], expected[i]);
    } else {
      EXPECT_NE(absent[i].find(" absent"), std::string::npos) << absent[i];
      EXPECT_EQ(absent[i].find(" m"), std::string::npos) << absent[i];
    }
  }
}

// A program played again soon (the next band of its page) keeps its paths
// past the quota inline while the budget has room to keep it whole: the
// next playback then reads none of them again. Without that promise, or
// without a budget to say there is room, or with too little room, the
// paths are kept by position as before. They paint the same either way.
TEST_F(PathReferenceTest, PathsPastTheQuotaStayInlineForAProgramPlayedAgainWithRoom) {
  const std::string paths = MixedPaths(40);
  const std::vector<std::string> expected = Lines(Inline(paths));
  const struct {
    const char* name;
    uint32_t budget;
    // Memory held elsewhere while the program is recorded and played.
    uint32_t held;
    bool playedAgain;
    bool inlinePastQuota;
  } kCases[] = {
      {"played again within the device's budget", runtime::kHostMemoryBudget, 0, true, true},
      {"played once", runtime::kHostMemoryBudget, 0, false, false},
      {"played again without a budget", runtime::kNoLimit, 0, true, false},
      // Held memory reaches the budget's purge threshold: the program gets
      // the megabyte above it, but no room to be kept.
      {"played again within a budget without room", runtime::kHostMemoryBudget, 9u << 20, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    runtime::LibraryContext context;
    context.memory.SetBudget(c.budget);
    void* const held = c.held != 0 ? context.memory.Allocate(c.held) : nullptr;
    struct Release {
      runtime::MemoryContext& memory;
      void* block;
      ~Release() { memory.Free(block); }
    } release{context.memory, held};
    DeflatedPage page(&context, paths);
    content::ContentMachine* machine = page.Machine();
    ASSERT_NE(machine, nullptr);
    CachingHandler handler(&context, &machine->Program().Resources());
    for (int run = 0; run < 2; ++run) {
      handler.ClearLog();
      ASSERT_FALSE(testsupport::RaisedCode([&] { content::ContentStream::Run(*machine, handler, c.playedAgain); }))
          << "run " << run;
      EXPECT_EQ(Tail(handler.Log(), expected.size()), expected) << "run " << run;
    }
    EXPECT_EQ(machine->Program().segments.Size() > content::ContentMachine::kMaxInlineSegments, c.inlinePastQuota);
    EXPECT_EQ(machine->PathRereads() == 0, c.inlinePastQuota) << machine->PathRereads() << " read again";
  }
}

// Two playbacks of one program on two cooperative threads, each with its
// own promise: the page's band painter says its program is played again,
// an extraction of the same program says it is played once. The slices
// read for the band painter keep their paths past the quota inline, however
// the other playback began in between: what one playback says is its own,
// not the shared program's. Both play what the content holds.
TEST_F(PlaybackThreadsTest, EachPlaybackKeepsItsOwnPlayedAgainPromise) {
  context.memory.SetBudget(runtime::kHostMemoryBudget);
  const std::string paths = MixedPaths(40);
  const std::vector<std::string> expected = [&] {
    Program alone(&context, paths);
    CachingHandler handler(&context, &alone.Resources());
    content::ContentStream::Run(alone.Machine(), handler);
    return Lines(handler.Log());
  }();
  DeflatedPage page(&context, paths);
  content::ContentMachine* machine = page.Machine();
  ASSERT_NE(machine, nullptr);

  // The band painter stops at its first path (the quota's filler, read in
  // the first slice) until the extraction has begun; the extraction stops
  // at its first path until the band painter has played to its end, which
  // reads every later slice.
  enum Step { kNone, kAgainWaits, kOnceWaits, kAgainDone, kOnceDone };
  Step step = kNone;
  struct Playback {
    bool playedAgain;
    Step waitsAs;
    Step goesOnAt;
    Step endsAs;
  };
  const Playback playbacks[2] = {{true, kAgainWaits, kOnceWaits, kAgainDone}, {false, kOnceWaits, kAgainDone, kOnceDone}};
  std::string logs[2];
  std::optional<uint32_t> errors[2];
  for (int i = 0; i < 2; ++i) {
    Start([&, i](runtime::LibraryContext* threadContext) {
      const Playback& playback = playbacks[i];
      PausingHandler handler(threadContext, &machine->Program().Resources(), [&] {
        step = playback.waitsAs;
        while (step < playback.goesOnAt) runtime::YieldThread(threadContext);
      });
      errors[i] = testsupport::RaisedCode([&] { content::ContentStream::Run(*machine, handler, playback.playedAgain); });
      logs[i] = handler.Log();
      step = playback.endsAs;
    });
    scheduler.RunUntil([&] { return step == playbacks[i].waitsAs; });
    ASSERT_EQ(step, playbacks[i].waitsAs) << "playback " << i;
  }
  scheduler.RunUntil([&] { return step == kOnceDone; });
  ASSERT_EQ(step, kOnceDone);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(errors[i]) << "playback " << i;
    EXPECT_EQ(Tail(logs[i], expected.size()), expected) << "playback " << i;
  }
  EXPECT_GT(machine->Program().segments.Size(), content::ContentMachine::kMaxInlineSegments);
  EXPECT_EQ(machine->PathRereads(), 0u);
}

TEST_F(PathReferenceTest, PositionBeyondTwentyFourBits) {
  // Positions from 0xFFFFFF on take two extra words in the program.
  const std::string paths = "1 2 m 3 4 l 5 6 7 8 9 10 c h f 0 0 5 5 re S\n";
  const std::string expected = Inline(paths);
  std::string content = QuotaFiller();
  content.append(0x1000000 - content.size() + 3, ' ');
  content += paths;
  Program program(&context_, content);
  CachingHandler handler(&context_, &program.Resources());
  content::ContentStream::Run(program.Machine(), handler);
  // Parsing left the second path in the record; playing again reads the
  // first one from its long position.
  handler.ClearLog();
  content::ContentStream::Run(program.Machine(), handler);
  EXPECT_EQ(Tail(handler.Log(), 2), Lines(expected));
  EXPECT_GE(handler.Slot().position, uint64_t{0x1000000});
}

TEST_F(PathReferenceTest, ReadingAgainChecksTheData) {
  const std::string content = "0 0 m 10 10 l S BT ET 5 5 m";
  Program program(&context_, content);
  CachingHandler handler(&context_, &program.Resources());
  content::ContentStream::Run(program.Machine(), handler);
  content::ContentMachine& machine = program.Machine();
  content::PathCacheSlot& slot = handler.Slot();

  const struct {
    const char* name;
    uint64_t position;
    std::optional<uint32_t> error;
    uint32_t segments;
  } kCases[] = {
      {"a painted path", 0, std::nullopt, 2},
      {"inside a path", 6, std::nullopt, 1},
      {"a text object", content.find("BT"), 2, 0},
      {"a path never painted", content.find("5 5 m"), 2, 0},
      {"past the end", content.size() + 100, 2, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(testsupport::RaisedCode([&] { machine.RereadPath(c.position, slot); }), c.error)
        << c.name;
    EXPECT_EQ(slot.segments.Size(), c.segments) << c.name;
    EXPECT_EQ(slot.Holds(machine.Serial(), c.position), !c.error) << c.name;
  }
}

TEST_F(PathReferenceTest, ReplayBoundsEachPathAndReusesCachedPathsAndReadsClipsItDoesNotPaint) {
  // Two paths by reference after the quota share one exact box, grown to
  // cover both; each also carries its own in whole units, rounded outward.
  // A path is given what the two boxes have in common.
  Program program(&context_, QuotaFiller() + "1 1 m 4.25 1 l 4.25 4.75 l f 50 50 5 5 re f\n");
  CachingHandler handler(&context_, &program.Resources());
  content::ContentStream::Run(program.Machine(), handler);
  handler.boxes.clear();
  handler.ClearLog();
  content::ContentStream::Run(program.Machine(), handler);
  ASSERT_EQ(handler.boxes.size(), 3u);
  constexpr runtime::Fixed kOne = runtime::kFixedOne;
  EXPECT_EQ(handler.boxes[1], (runtime::Rect{kOne, kOne, 5 * kOne, 5 * kOne}));
  EXPECT_EQ(handler.boxes[2], (runtime::Rect{50 * kOne, 50 * kOne, 55 * kOne, 55 * kOne}));
  EXPECT_EQ(handler.pointsOutside, 0u);

  // A path whose position is the one the record holds is not read again:
  // one path by reference, played twice.
  Program single(&context_, QuotaFiller() + "1 1 3 3 re f\n");
  CachingHandler once(&context_, &single.Resources());
  content::ContentStream::Run(single.Machine(), once);
  const uint32_t reads = single.Machine().PathRereads();
  content::ContentStream::Run(single.Machine(), once);
  EXPECT_EQ(single.Machine().PathRereads(), reads);
  EXPECT_EQ(Tail(once.Log(), 1), Tail(Inline("1 1 3 3 re f\n"), 1));

  // A "W n" path past the quota is read even when the handler paints
  // nothing of it: it still clips.
  const std::vector<std::string> last = ReplayedPaintingNothing("10 10 m 20 10 l 20 20 l h W n\n", true, 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].find(" absent"), std::string::npos) << last[0];
  EXPECT_NE(last[0].find(" clip"), std::string::npos) << last[0];
  EXPECT_NE(last[0].find("20 20"), std::string::npos) << last[0];
}

// A clip past the quota that BeginPath finds changes nothing is read again
// only for a handler that wants its points; one that does not (the painter:
// such a clip leaves nothing paintable) gets it as absent without the
// stream being read, and the paths after it still play from the right
// place.
TEST_F(PathReferenceTest, AnUnseenClipIsReadOnlyForAHandlerThatWantsItsPoints) {
  for (const bool wants : {true, false}) {
    SCOPED_TRACE(wants);
    const std::vector<std::string> last =
        ReplayedPaintingNothing("10 10 m 20 10 l 20 20 l h W n 30 30 5 5 re f\n", wants, 2);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_NE(last[0].find(" clip"), std::string::npos) << last[0];
    EXPECT_EQ(last[0].find(" absent") != std::string::npos, !wants) << last[0];
    EXPECT_EQ(last[0].find("20 20") != std::string::npos, wants) << last[0];
    EXPECT_NE(last[1].find(" fill"), std::string::npos) << last[1];
  }
}

// Memory the caches hold, given back when they are asked for room.
class HeldCache : public runtime::CachePurger {
 public:
  HeldCache(runtime::MemoryContext& memory, size_t bytes) : memory_(memory), block_(memory.Allocate(bytes)) {}
  ~HeldCache() override { Release(); }
  uint64_t EntryCount() const override { return 0; }
  void FreeBytes(uint64_t, bool) override {
    ++requests;
    Release();
  }
  int requests = 0;

 private:
  void Release() {
    memory_.Free(block_);
    block_ = nullptr;
  }
  runtime::MemoryContext& memory_;
  void* block_;
};

// A page's deflated content cannot seek back: its kept paths are read
// from a second stream over the content, forward, while the parser's
// stream goes on where it stands. They paint as inline paths in every
// playback. With the caches filled to just short of the point where they
// are asked for memory there is no room for that stream: the caches give
// it back, rather than every kept path decoding the content from its
// start again (seconds on a page of thousands of long paths).
TEST_F(PathReferenceTest, PathsOfADeflatedPageAreReadFromASecondStream) {
  const std::string paths = MixedPaths(40);
  const std::vector<std::string> expected = Lines(Inline(paths));
  for (const bool cachesNearTheSoftLimit : {false, true}) {
    SCOPED_TRACE(cachesNearTheSoftLimit ? "caches near the soft limit" : "memory plentiful");
    DeflatedPage page(&context_, paths);
    content::ContentMachine* machine = page.Machine();
    ASSERT_NE(machine, nullptr);
    CachingHandler handler(&context_, &machine->Program().Resources());
    runtime::MemoryContext& memory = context_.memory;
    runtime::CachePurger* const caches = context_.caches;
    const uint64_t counted = memory.largestCountedBlock, soft = memory.softLimit, hard = memory.hardLimit;
    std::optional<HeldCache> cache;
    for (int run = 0; run < 2; ++run) {
      // The first run parses as it plays and reads no path again; the
      // second reads them from the finished program.
      if (run == 1 && cachesNearTheSoftLimit) {
        cache.emplace(memory, 512 * 1024);
        context_.caches = &*cache;
        memory.largestCountedBlock = runtime::kNoLimit;
        memory.softLimit = memory.bytesInUse + 64 * 1024;
        memory.hardLimit = memory.bytesInUse + 8 * 1024 * 1024;
      }
      handler.ClearLog();
      const auto raised = testsupport::RaisedCode([&] { content::ContentStream::Run(*machine, handler); });
      context_.caches = caches;
      memory.largestCountedBlock = counted;
      memory.softLimit = soft;
      memory.hardLimit = hard;
      ASSERT_FALSE(raised.has_value()) << "run " << run;
      EXPECT_EQ(Tail(handler.Log(), expected.size()), expected) << "run " << run;
      EXPECT_EQ(handler.pointsOutside, 0u) << "run " << run;
      if (run == 0) {
        ASSERT_EQ(machine->PathRereads(), 0u);
      }
    }
    EXPECT_GT(machine->PathRereads(), 100u);
    if (cache) {
      EXPECT_EQ(cache->requests, 1);
    }
  }
}

// The kept paths of a deflated page lie past a long run of content. The
// first playback that reads them again decodes its way there and saves
// the decoder's state near the first of them; each later playback (the
// next band of the page) resumes there. Paths read back from the saved
// state are the paths read from the start, and content damaged after it
// ends where it ended before.
TEST_F(PathReferenceTest, PathsReadAgainFromASavedDecoderStateAreThePathsReadFromTheStart) {
  const std::string paths = MixedPaths(40);
  const size_t deflatedSize = pdftest::Deflate(QuotaFiller() + paths).size();
  const struct {
    const char* name;
    size_t keep;
  } kCases[] = {
      {"intact", 0},
      {"cut short among the kept paths", deflatedSize * 3 / 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DeflatedPage page(&context_, paths, c.keep);
    content::ContentMachine* machine = page.Machine();
    ASSERT_NE(machine, nullptr);
    CachingHandler handler(&context_, &machine->Program().Resources());
    std::vector<std::string> logs;
    for (int run = 0; run < 4; ++run) {
      handler.ClearLog();
      testsupport::RaisedCode([&] { content::ContentStream::Run(*machine, handler); });
      logs.push_back(handler.Log());
    }
    // The first run parses as it plays; the others read the paths again.
    EXPECT_GT(machine->PathRereads(), 100u);
    ASSERT_GT(Lines(logs[0]).size(), 100u);
    if (c.keep == 0) {
      EXPECT_EQ(Tail(logs[0], Lines(Inline(paths)).size()), Lines(Inline(paths)));
    }
    for (int run = 1; run < 4; ++run) EXPECT_EQ(logs[run], logs[0]) << "run " << run;
    EXPECT_EQ(handler.pointsOutside, 0u);
  }
}

// Paths by reference share a box among several; when the run alternates
// between small shapes far apart and page-sized rectangles (a clip around
// each of thousands of shadings), the shared box is the whole page. A
// painter of one band must leave out, unread, the shapes outside the band
// as it does when they are recorded inline, and paint the rest as inline.
// Content damaged among those paths ends where it ended before, whether a
// path there is read again or left out.
TEST_F(PathReferenceTest, APathOutsideThePaintedAreaIsNotReadAgainThoughItsSharedBoxReachesIt) {
  std::ostringstream text;
  constexpr int kShapes = 60;
  for (int i = 0; i < kShapes; ++i) {
    const int x = 3 * i;
    text << "q " << x << " 180 m " << x + 2 << ".5 180 l " << x + 1 << " 182.75 l h W n 0 0 200 200 re W n\n"
         << "0 0 1 rg 0 0 200 200 re f Q\n";
  }
  const std::string paths = text.str();
  const size_t deflatedSize = pdftest::Deflate(QuotaFiller() + paths).size();
  constexpr runtime::Fixed kOne = runtime::kFixedOne;
  // The small shapes lie in the top band; the rectangles cover both.
  const runtime::Rect kTop{0, 170 * kOne, 200 * kOne, 200 * kOne};
  const runtime::Rect kBottom{0, 0, 200 * kOne, 50 * kOne};
  for (const size_t keep : {size_t{0}, deflatedSize * 3 / 4}) {
    SCOPED_TRACE(keep == 0 ? "intact" : "cut short among the paths");
    // Paths read again by the second playback of each band.
    uint32_t rereadsOf[2] = {};
    for (const bool top : {true, false}) {
      SCOPED_TRACE(top ? "top band" : "bottom band");
      const runtime::Rect area = top ? kTop : kBottom;
      DeflatedPage page(&context_, paths, keep);
      content::ContentMachine* machine = page.Machine();
      ASSERT_NE(machine, nullptr);
      CachingHandler handler(&context_, &machine->Program().Resources());
      handler.wantsUnseenClipPoints = false;
      handler.area = area;
      std::vector<std::string> logs;
      // The first run parses as it plays; the others read the paths again
      // or leave them out.
      for (int run = 0; run < 3; ++run) {
        handler.ClearLog();
        const uint32_t before = machine->PathRereads();
        testsupport::RaisedCode([&] { content::ContentStream::Run(*machine, handler); });
        logs.push_back(handler.Log());
        if (run == 1) rereadsOf[top ? 0 : 1] = machine->PathRereads() - before;
      }
      if (keep == 0) {
        Program program(&context_, paths);
        CachingHandler inlineHandler(&context_, &program.Resources());
        inlineHandler.area = area;
        content::ContentStream::Run(program.Machine(), inlineHandler);
        const std::vector<std::string> expected = WithoutPointsOfAbsentPaths(Lines(inlineHandler.Log()));
        ASSERT_EQ(expected.size(), 6u * kShapes);
        EXPECT_EQ(Tail(logs[0], expected.size()), expected);
      }
      for (int run = 1; run < 3; ++run) EXPECT_EQ(logs[run], logs[0]) << "run " << run;
      EXPECT_EQ(handler.pointsOutside, 0u);
    }
    // The top band reads the three paths of each shape the parser no
    // longer keeps; the bottom band only the two rectangles of each.
    EXPECT_GT(rereadsOf[1], 0u);
    EXPECT_LE(3 * rereadsOf[1], 2 * rereadsOf[0] + 3) << rereadsOf[1] << " of " << rereadsOf[0];
  }
}

// The first playback paints the paths the parser kept, asking for them in
// order; a band leaves out those outside it, so the next path it asks for
// often lies further on than the one after the last found, by gaps of
// every length. Each must still be found among the kept paths (none read
// again) and paint its own points, as recorded inline.
TEST_F(PathReferenceTest, KeptPathsAreFoundPastThePathsABandLeavesOut) {
  std::ostringstream text;
  for (int i = 0; i < 600; ++i) {
    // In the band (top) when i² mod 11 < 4: runs in and out of it of
    // irregular lengths.
    const int y = (i * i) % 11 < 4 ? 180 : 10;
    text << i % 190 << " " << y << " m " << i % 190 + 5 << " " << y + i % 7 << " l " << i % 190 + 2 << " "
         << y + 9 << " l f\n";
  }
  const std::string paths = text.str();
  constexpr runtime::Fixed kOne = runtime::kFixedOne;
  const runtime::Rect kTop{0, 170 * kOne, 200 * kOne, 200 * kOne};

  Program inlineProgram(&context_, paths);
  CachingHandler inlineHandler(&context_, &inlineProgram.Resources());
  inlineHandler.area = kTop;
  content::ContentStream::Run(inlineProgram.Machine(), inlineHandler);
  const std::vector<std::string> expected = WithoutPointsOfAbsentPaths(Lines(inlineHandler.Log()));
  ASSERT_GT(expected.size(), 200u);

  Program program(&context_, QuotaFiller() + paths);
  CachingHandler handler(&context_, &program.Resources());
  handler.area = kTop;
  ASSERT_FALSE(testsupport::RaisedCode([&] { content::ContentStream::Run(program.Machine(), handler); }));
  EXPECT_EQ(WithoutPointsOfAbsentPaths(Tail(handler.Log(), expected.size())), expected);
  EXPECT_EQ(program.Machine().PathRereads(), 0u);
  EXPECT_EQ(handler.pointsOutside, 0u);
}

}  // namespace
