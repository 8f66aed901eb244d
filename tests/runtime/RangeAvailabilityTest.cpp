/*
 * Tests RangeAvailability, which keeps two RangeSets, first for ranges that have arrived and
 * second for ranges still wanted, and tells registered RangeListeners when ranges are added. Add
 * moves the given ranges into first, cuts them out of second, and calls each listener in the order
 * Listen was called. AddNew adds only the part found in neither set, and tells the listeners only
 * when something is added.
 */
#include "runtime/threads/RangeAvailability.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace runtime {
namespace {

// Appends its letter to a shared log on each call, so the log shows both how many calls there were
// and their order.
struct Listener : RangeListener {
  Listener(std::string* target, char letter) : log(target), mark(letter) {}
  void OnRangesAdded(RangeAvailability*) override { *log += mark; }
  std::string* log;
  char mark;
};

// Builds a set by adding each range in turn.
RangeSet RangeSetOf(LibraryContext* context, std::vector<Range> ranges) {
  RangeSet set(context);
  for (const Range& r : ranges) set.Add(r.start, r.end);
  return set;
}

TEST(RangeAvailabilityTest, AddMovesRangesFromWantedToArrivedAndTellsListenersInOrder) {
  LibraryContext context;
  RangeAvailability record(&context);
  std::string log;
  Listener a(&log, 'a'), b(&log, 'b');
  record.Listen(&a);
  record.Listen(&b);
  record.second = RangeSetOf(&context, {{0, 100}});

  // Moving {10, 20} to first splits second's {0, 100} into {0, 10} and {20, 100}, and the log
  // becomes "ab".
  record.Add(RangeSetOf(&context, {{10, 20}}));
  EXPECT_EQ(record.first.Ranges(), (std::vector<Range>{{10, 20}}));
  EXPECT_EQ(record.second.Ranges(), (std::vector<Range>{{0, 10}, {20, 100}}));
  EXPECT_EQ(log, "ab");

  // Wholly arrived already: nothing added, nobody told.
  record.AddNew(RangeSetOf(&context, {{12, 18}}));
  EXPECT_EQ(log, "ab");
  // Nor when the rest is in the second set.
  record.AddNew(RangeSetOf(&context, {{15, 30}}));
  EXPECT_EQ(log, "ab");
  EXPECT_EQ(record.first.Ranges(), (std::vector<Range>{{10, 20}}));
  // Only the part in neither set is added.
  record.second = RangeSetOf(&context, {{25, 100}});
  // With second reduced to {25, 100}, only 20–25 is new; it joins {10, 20} as {10, 25}.
  record.AddNew(RangeSetOf(&context, {{15, 30}}));
  EXPECT_EQ(record.first.Ranges(), (std::vector<Range>{{10, 25}}));
  EXPECT_EQ(record.second.Ranges(), (std::vector<Range>{{25, 100}}));
  EXPECT_EQ(log, "abab");
  EXPECT_EQ(record.lock.count, 1);
}

}  // namespace
}  // namespace runtime
