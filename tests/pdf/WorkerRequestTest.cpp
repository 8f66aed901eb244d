// Requests posted to a worker: linked to it and queued in order; with no
// memory nothing is posted.
#include "pdf/WorkerRequest.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/threads/ThreadHandle.h"
#include "runtime/memory/TransientBlocks.h"
#include "runtime/threads/WorkerThread.h"
#include "tests/pdf/PdfTestSupport.h"

namespace {

// Posting allocates a request, so with the hard limit set to what is already in use the second
// post fails and queues nothing.
TEST(WorkerRequestTest, PostsLinkedRequestsAndNothingWithoutMemory) {
  runtime::LibraryContext context;
  // No budget, so only the hard limit set below can make the post fail.
  context.memory.SetBudget(runtime::kNoLimit);
  pdftest::PdfWriter writer;
  writer.Object(1, "<< /Type /Catalog >>").ClassicTable("/Root 1 0 R");
  const std::string bytes = writer.Text();
  pdftest::OpenDocument document(&context, bytes);
  runtime::ThreadState* ring = nullptr;
  // ThreadHandle owns the started worker; a null result is caught by the next assertion.
  runtime::ThreadHandle worker(&context, runtime::WorkerThread::Start(&context, &ring));
  ASSERT_NE(worker.Get(), nullptr);
  auto& thread = static_cast<runtime::WorkerThread&>(*worker.Get());
  runtime::MessageQueue queue(&context);

  EXPECT_TRUE(pdf::WorkerRequest::Post(*document, thread, queue, {1, 4, nullptr}));
  const uint64_t limit = context.memory.hardLimit;
  // Any further allocation now goes over the limit.
  context.memory.hardLimit = context.memory.bytesInUse;
  EXPECT_FALSE(pdf::WorkerRequest::Post(*document, thread, queue, {2, 5, nullptr}));
  // Restored so the third post can allocate again.
  context.memory.hardLimit = limit;
  EXPECT_TRUE(pdf::WorkerRequest::Post(*document, thread, queue, {3, 6, nullptr}));

  // The queue yields requests in post order, 1 then 3; the failed kind 2 never entered it.
  for (const uint32_t kind : {1u, 3u}) {
    auto* request = static_cast<pdf::WorkerRequest*>(queue.Take());
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->description.kind, kind);
    EXPECT_EQ(request->worker, &thread);
    // Taken requests belong to the test and are freed here; DestroyAndFree runs the destructor and
    // returns the memory to the context.
    runtime::DestroyAndFree(&context, request);
  }
  EXPECT_TRUE(queue.IsEmpty());
}

}  // namespace
