/*
 * Fills the bookmark tree on its own cooperative thread. Any error except cancellation is caught,
 * so the thread ends without raising it.
 */
#include "viewer/OutlineJob.h"

#include "runtime/errors/ErrorTrap.h"

namespace viewer {

OutlineJob::OutlineJob(runtime::LibraryContext* context, BookmarkTree* tree)
    : CoThread(context, runtime::kJobArenaBlockBytes, runtime::kJobArenaThreshold,
               runtime::kJobStackBytes),
      tree_(tree) {}

void OutlineJob::Run(runtime::LibraryContext* context) {
  runtime::CatchAllExceptCancel(context, [&] { tree_->Fill(); });
}

}  // namespace viewer
