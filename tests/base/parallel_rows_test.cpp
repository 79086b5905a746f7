// Row chunks over the resident workers: every row exactly once, in chunks of the asked size,
// whatever the number of workers, and calls made while one runs finish on their own thread.

#include "base/parallel_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orv {
namespace {

class ParallelRows : public ::testing::Test {
 protected:
  void TearDown() override { setRowWorkers(saved_); }
  int32_t saved_ = rowWorkers();
};

TEST_F(ParallelRows, CoverEveryRowOnceInChunksOfTheAskedSize) {
  struct Case {
    int32_t workers, count, minRows;
  };
  for (const Case c : {Case{0, 100, 7}, Case{1, 768, 16}, Case{3, 768, 16}, Case{3, 5, 1},
                       Case{2, 10, 10}, Case{2, 11, 10}, Case{3, 1000, 0}, Case{1, 0, 4}}) {
    SCOPED_TRACE(testing::Message()
                 << c.workers << " workers, " << c.count << " rows by " << c.minRows);
    setRowWorkers(c.workers);
    for (int repeat = 0; repeat < 20; ++repeat) {
      std::vector<std::atomic<int>> seen(static_cast<size_t>(c.count));
      std::atomic<int> shortChunks{0};
      parallelRows(c.count, c.minRows, [&](int32_t begin, int32_t end) {
        ASSERT_LT(begin, end);
        if (end - begin < c.minRows && end != c.count) ++shortChunks;
        for (int32_t y = begin; y < end; ++y) ++seen[static_cast<size_t>(y)];
      });
      for (int32_t y = 0; y < c.count; ++y) ASSERT_EQ(seen[static_cast<size_t>(y)], 1) << y;
      EXPECT_EQ(shortChunks, 0);
    }
  }
}

TEST_F(ParallelRows, WithoutWorkersEveryChunkRunsOnTheCaller) {
  setRowWorkers(0);
  std::set<std::thread::id> threads;
  parallelRows(64, 1, [&](int32_t, int32_t) { threads.insert(std::this_thread::get_id()); });
  EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// A call from inside a chunk, and calls from two threads at once, run to the end.
TEST_F(ParallelRows, CallsDuringACallFinish) {
  setRowWorkers(3);
  std::atomic<int64_t> total{0};
  parallelRows(8, 1, [&](int32_t begin, int32_t end) {
    for (int32_t y = begin; y < end; ++y)
      parallelRows(50, 5, [&](int32_t b, int32_t e) { total += e - b; });
  });
  EXPECT_EQ(total, 8 * 50);

  total = 0;
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t)
    callers.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        parallelRows(300, 10, [&](int32_t b, int32_t e) { total += e - b; });
    });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(total, 3 * 200 * 300);
}

// A chunk that throws ends the call with its exception, after the chunks under way; the
// workers take the next call as before.
TEST_F(ParallelRows, AChunkThatThrowsEndsTheCall) {
  setRowWorkers(3);
  for (int32_t failing : {0, 37, 99}) {
    std::atomic<int> running{0};
    EXPECT_THROW(parallelRows(100, 1,
                              [&](int32_t begin, int32_t) {
                                ++running;
                                if (begin == failing) throw std::runtime_error("chunk");
                                std::this_thread::sleep_for(std::chrono::microseconds(200));
                                --running;
                              }),
                 std::runtime_error);
    EXPECT_EQ(running, 1) << "a chunk was still running after the call";
  }
  std::atomic<int32_t> rows{0};
  parallelRows(100, 1, [&](int32_t begin, int32_t end) { rows += end - begin; });
  EXPECT_EQ(rows, 100);
}

}  // namespace
}  // namespace orv
