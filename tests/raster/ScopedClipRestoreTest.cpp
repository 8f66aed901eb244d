/*
 * Tests ScopedClipRestore on an InverseBounds. The rect and bounds saved at construction come back
 * at scope end, when a runtime error unwinds past the record, or on an early Restore, after which
 * scope end changes nothing.
 */
#include <gtest/gtest.h>

#include "raster/ScopedRestore.h"
#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "tests/support/RaisedCode.h"

namespace {

using runtime::FixedFromInt;

TEST(ScopedClipRestoreTest, TheClipAndItsInverseBoundsComeBack) {
  runtime::LibraryContext context;
  runtime::InverseBounds target;
  target.first = {2 * runtime::kFixedOne, 0, 0, 2 * runtime::kFixedOne, 0, 0};
  target.UpdateInverse();
  target.rect = {0, 0, FixedFromInt(10), FixedFromInt(10)};
  // Bounds are the rect mapped through the inverse of a scale by 2: a rect up to 10 gives bounds
  // up to 5, and narrowing to 2 to 4 gives bounds up to 2.
  target.Recompute();
  const runtime::Rect rect = target.rect, bounds = target.bounds;
  auto narrow = [&] {
    target.rect = {FixedFromInt(2), FixedFromInt(2), FixedFromInt(4), FixedFromInt(4)};
    target.Recompute();
  };
  {
    raster::ScopedClipRestore restore(&context, &target);
    narrow();
    EXPECT_EQ(target.bounds.x1, FixedFromInt(2));
  }
  EXPECT_EQ(target.rect, rect);
  EXPECT_EQ(target.bounds, bounds);
  EXPECT_EQ(target.bounds.x1, FixedFromInt(5));

  // A throw passing the record puts it back; so does an early Restore,
  // after which the scope's end does nothing more.
  const auto code = testsupport::RaisedCode([&] {
    raster::ScopedClipRestore restore(&context, &target);
    narrow();
    runtime::ThrowRuntime(runtime::kMalformed);
  });
  EXPECT_EQ(code, runtime::kMalformed);
  EXPECT_EQ(target.bounds, bounds);
  {
    raster::ScopedClipRestore restore(&context, &target);
    narrow();
    restore.Restore();
    EXPECT_EQ(target.rect, rect);
    // Narrowing after Restore sticks, since the record's destructor no longer puts anything back,
    // so bounds.x1 stays 2.
    narrow();
  }
  EXPECT_EQ(target.bounds.x1, FixedFromInt(2));
}

}  // namespace
