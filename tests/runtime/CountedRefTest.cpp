/*
 * Tests check that CountedRef and ObjectHandle keep reference counts exact. They cover copies
 * unwound by a thrown error, self-assignment, moves and swaps. They also check that releasing the
 * last reference frees the object and its memory.
 */
#include "runtime/objects/CountedRef.h"

#include <gtest/gtest.h>

#include "runtime/errors/ErrorTrap.h"
#include "runtime/memory/LibraryContext.h"
#include "runtime/objects/ObjectHandle.h"
#include "runtime/objects/RefCount.h"
#include "runtime/objects/ValueStore.h"

namespace runtime {
namespace {

// Counts its own destruction through a shared int, so tests can see exactly when the last holder
// lets go.
struct Tracked {
  explicit Tracked(int* destroyedCount) : destroyed(destroyedCount) {}
  ~Tracked() { ++*destroyed; }
  runtime::RefCount refCount;
  int* destroyed;
};

using TrackedRef = CountedRef<Tracked>;

class CountedRefTest : public ::testing::Test {
 protected:
  Tracked* NewTracked() { return NewObject<Tracked>(&context, &destroyed); }
  LibraryContext context;
  int destroyed = 0;
};

TEST_F(CountedRefTest, ThrowPassingAHolderReleasesItExactlyOnce) {
  Tracked* target = NewTracked();
  TrackedRef owner = TrackedRef::Adopt(&context, target);
  // TryCatch returns false when the body raised an error, and TakeAnyError accepts every error
  // code.
  const bool finished = TryCatch(
      nullptr,
      [&] {
        TrackedRef first = owner;
        TrackedRef second(first);
        // The count is 3 because owner and the two copies each hold one.
        EXPECT_EQ(target->refCount.Value(), 3u);
        ThrowRuntime(kMalformed);
      },
      TakeAnyError);
  ASSERT_FALSE(finished);
  // Both copies gave their count back once: in their cleanups, and not
  // again in their destructors.
  EXPECT_EQ(target->refCount.Value(), 1u);
  EXPECT_EQ(destroyed, 0);
  owner.Release();
  EXPECT_EQ(destroyed, 1);
  // A second Release on an emptied reference must not destroy again.
  owner.Release();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(CountedRefTest, LastHolderDestroysAndSelfAssignmentKeeps) {
  const uint64_t before = context.memory.bytesInUse;
  {
    TrackedRef a = TrackedRef::Adopt(&context, NewTracked());
    TrackedRef& same = a;
    // Self-assignment must keep the count at 1 rather than dropping the only reference.
    a = same;
    EXPECT_EQ(a->refCount.Value(), 1u);
    TrackedRef b;
    b = a;
    EXPECT_EQ(a->refCount.Value(), 2u);
    TrackedRef c(std::move(b));
    EXPECT_FALSE(b);
    EXPECT_EQ(c->refCount.Value(), 2u);
    // a gives up its own reference and takes c's, so the count falls from 2 to 1.
    a = std::move(c);
    EXPECT_EQ(a->refCount.Value(), 1u);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
  // Destroying the object must also return its allocation to the context.
  EXPECT_EQ(context.memory.bytesInUse, before);
}

TEST_F(CountedRefTest, HandleCopiedThenThrownLeavesStoreCountAsBefore) {
  StoreRef store = StoreRef::Adopt(&context, ValueStore::New(&context));
  const ObjectValue name = store->Name("Key");
  ObjectHandle handle(&context, &name, store.Get());
  EXPECT_EQ(store->refCount.Value(), 2u);
  ASSERT_FALSE(TryCatch(
      nullptr,
      [&] {
        ObjectHandle copy(handle);
        ObjectHandle typed = copy.AsName();
        // The count is 4: the store itself, handle, copy and typed.
        EXPECT_EQ(store->refCount.Value(), 4u);
        // Asking a name for a dictionary raises an error, and the count check after the catch
        // relies on it.
        typed.AsDictionary();
      },
      TakeAnyError));
  EXPECT_EQ(store->refCount.Value(), 2u);

  ObjectHandle other;
  ObjectHandle::Swap(handle, other);
  EXPECT_TRUE(handle.IsNull());
  EXPECT_EQ(other->AsName().View(), "Key");
  ObjectHandle& same = other;
  other = same;
  EXPECT_EQ(store->refCount.Value(), 2u);
  // The last reference to the store frees it and every value in it.
  store.Release();
  // The value stays readable because other still holds the store's last count.
  EXPECT_EQ(other->AsName().View(), "Key");
  other.Release();
  EXPECT_EQ(context.memory.bytesInUse, 0u);
}

}  // namespace
}  // namespace runtime
