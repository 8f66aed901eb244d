#pragma once
// One playback of a machine's program into a content handler, made by Run
// on its stack. The program is pulled from the machine as playback reaches
// its end; q/Q and BT/ET play as nested spans; every operation is charged
// to the thread's work budget. What one playback needs (its cursor, its
// repeat cache, the resources it looks names up in, whether its program is
// played again soon, its place among the program's players) is held here,
// never on the program, which other playbacks may be reading at the same
// time.
#include <cstdint>
#include <string_view>
#include <utility>

#include "content/ContentHandler.h"
#include "content/ContentMachine.h"
#include "content/FormCache.h"
#include "runtime/errors/CleanupHolder.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/errors/OperatorTrace.h"

namespace content {

class ContentStream {
 public:
  // Plays the whole program into `handler`, then raises the error the
  // parser stored, if any. `playedAgain`: the program is played again soon
  // (see ContentMachine::ParseMore).
  static void Run(ContentMachine& machine, ContentHandler& handler, bool playedAgain = false);
  // Run for text extraction: the extraction's stop signal (the
  // "TextExtract" error of code 0) ends the run normally, and what the
  // handler gathered up to it stays with the handler; every other error
  // passes on unchanged. False when the stop ended it.
  static bool RunCatchingTextExtractStop(ContentMachine& machine, ContentHandler& handler);
  // Runs `body`, which plays content into a text handler, so that the
  // extraction's stop ends it normally, as above. False when the stop
  // ended it.
  template <class Body>
  static bool CatchTextExtractStop(runtime::LibraryContext* owner, Body&& body);
  // The parsed program of a form XObject, from the document's form cache
  // (parsed on a miss); `out` holds it while it plays.
  static ContentMachine& ForForm(FormCache::Ref& out, FormCache& cache, pdf::Document& document,
                                 const runtime::ObjectHandle& form, const runtime::ObjectHandle* enclosing);

  // Plays from the cursor to the end of `span` (its `Q`, its `ET`, or the
  // end of the program).
  void PlaySpan(Span& span);
  // Plays a text span that has been played once again from its start, with
  // the repeat cache as it was then; the cursor and the cache are back
  // where they were afterwards.
  void ReplaySpan(const Span& span);

  ContentMachine& Machine() { return machine_; }
  ContentHandler& Handler() { return handler_; }
  ProgramCursor& Cursor() { return cursor_; }
  runtime::OperatorTrace& Cache() { return trace_; }

 private:
  ContentStream(ContentMachine& machine, ContentHandler& handler, bool playedAgain);
  ~ContentStream();
  ContentStream(const ContentStream&) = delete;
  ContentStream& operator=(const ContentStream&) = delete;

  // The playback's place among the program's players, from construction
  // until the playback ends. On the cleanup chain: a throw runs the chain
  // before the playback's destructor, and a node further down (the holder
  // of a page's machine) may free the machine on the way.
  class PlayerEntry : public runtime::CleanupHolder<PlayerEntry> {
   public:
    explicit PlayerEntry(ContentMachine& machine);
    ~PlayerEntry() { Release(); }
    void Release();

   private:
    ContentMachine* machine_;
  };

  // True when the span has ended.
  bool Play(Span& span, int32_t cost);
  bool PlayCode(uint8_t code, Span& span);
  // Gives back the program played so far where the machine allows it.
  void DropPlayed();
  void PlayOperation(uint8_t code);
  void PlayObject();
  void PlayPath();

  uint8_t ReadByte();
  uint32_t ReadWord();
  runtime::Fixed ReadFixed() { return static_cast<runtime::Fixed>(ReadWord()); }
  std::string_view ReadName();
  runtime::Matrix ReadMatrix();

  ContentMachine& machine_;
  // Read only: the machine alone records into it.
  const ContentProgram& program_;
  ContentHandler& handler_;
  const bool playedAgain_;
  PlayerEntry entry_;
  // Names are looked up in the resources the program was recorded
  // against; the handler's are back when the playback ends.
  GraphicsState& resourcesState_;
  const runtime::ObjectHandle* const handlerResources_;
  runtime::OperatorTrace trace_;
  ProgramCursor cursor_;
  // Where the current shared box of paths kept by reference is.
  uint32_t sharedBoxWord_ = UINT32_MAX;
  // Text objects open: a text span may be played again from its start,
  // so nothing played is dropped while one is open.
  uint32_t openTextSpans_ = 0;
};

template <class Body>
bool ContentStream::CatchTextExtractStop(runtime::LibraryContext* owner, Body&& body) {
  // The domain is compared by its characters: records raised elsewhere
  // need not share the constant's address.
  return runtime::TryCatch(owner, std::forward<Body>(body), [](const runtime::ErrorRecord& error) {
    return runtime::HandledIf(error.Is(runtime::kTextExtractDomain, 0));
  });
}

}  // namespace content
