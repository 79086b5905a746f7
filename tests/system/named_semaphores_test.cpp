/*
 * Exercises NamedSemaphores directly. Each semaphore is found by its exact name and has a
 * capacity, a queue of waiting threads and its holders. enqueue orders waiters by priority, and
 * tryAcquire lets only the head of the queue take a free place. release frees a holder's place,
 * and remove refuses while any thread waits or holds.
 */
#include "system/named_semaphores.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Returns the waiters' thread ids in queue order. find is dereferenced without a check, so the
// name must exist.
std::vector<uint32_t> queueOf(const NamedSemaphores& s, const std::string& name) {
  std::vector<uint32_t> ids;
  for (const auto& w : s.find(name)->waiters) ids.push_back(w.thread);
  return ids;
}

TEST(NamedSemaphores, WaitersQueueByPriorityBehindTheirEquals) {
  NamedSemaphores s;
  ASSERT_TRUE(s.create("q", 2));
  s.enqueue("q", 2, 1);
  s.enqueue("q", 3, 5);
  s.enqueue("q", 4, 5);
  s.enqueue("q", 5, 3);
  // Priorities 5, 5, 3 and 1 go highest first, and the two threads of priority 5 keep their
  // arrival order.
  EXPECT_EQ(queueOf(s, "q"), (std::vector<uint32_t>{3, 4, 5, 2}));
  EXPECT_FALSE(s.tryAcquire("q", 4));  // only the head may take it
  EXPECT_TRUE(s.tryAcquire("q", 3));
  EXPECT_TRUE(s.tryAcquire("q", 4));
  EXPECT_FALSE(s.tryAcquire("q", 5));  // full
  EXPECT_EQ(s.release("q", 3), 0u);
  EXPECT_TRUE(s.tryAcquire("q", 5));
}

TEST(NamedSemaphores, AdmissionCountsWaitersOfAtLeastThatPriorityAndHolders) {
  NamedSemaphores s;
  s.create("a", 2);
  s.enqueue("a", 2, 4);
  s.tryAcquire("a", 2);  // one holder
  s.enqueue("a", 3, 4);
  EXPECT_EQ(s.admission("a", 4), 0u);  // capacity 2 >= one waiter ahead + one holder
  s.enqueue("a", 4, 4);
  EXPECT_EQ(s.admission("a", 4), NamedSemaphores::kNotAdmitted);  // 2 < 2 + 1
  EXPECT_EQ(s.admission("a", 5), 0u);  // no waiter of priority 5 or more ahead
  EXPECT_EQ(s.admission("none", 0), NamedSemaphores::kNoSuchName);
}

TEST(NamedSemaphores, NamesCompareByteForByteAndDeleteOnlyWhenUnused) {
  NamedSemaphores s;
  EXPECT_TRUE(s.create("Lock", 1));
  EXPECT_TRUE(s.create("lock", 1));
  EXPECT_FALSE(s.create("Lock", 3));
  s.enqueue("Lock", 7, 0);
  EXPECT_EQ(s.remove("Lock"), NamedSemaphores::kInUse);
  s.tryAcquire("Lock", 7);
  EXPECT_EQ(s.remove("Lock"), NamedSemaphores::kInUse);
  EXPECT_EQ(s.release("Lock", 8), NamedSemaphores::kNotHolder);
  EXPECT_EQ(s.release("Lock", 7), 0u);
  EXPECT_EQ(s.remove("Lock"), 0u);
  EXPECT_EQ(s.remove("Lock"), NamedSemaphores::kNoSuchName);
  EXPECT_EQ(s.release("Lock", 7), NamedSemaphores::kNoSuchName);
}

}  // namespace
}  // namespace orv
