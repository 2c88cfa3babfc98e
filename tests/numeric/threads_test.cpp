// The thread policy and its workers: every item once, chunks that do not
// depend on the threads, a thread count from the size of the work and the
// budget, exceptions (std::bad_alloc among them) carried to the caller,
// nested loops kept serial, and the caller's OpenMP setting left alone.
#include "numeric/threads.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <velk/velk.hpp>

#include <atomic>
#include <cstdint>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velk::numeric {
namespace {

TEST(Threads, EveryItemOnceInChunksThatDoNotDependOnTheThreads) {
  for (int threads : {1, 2, 3, 8}) {
    const ThreadScope scope(threads, 1.0);
    for (std::int64_t count : {1, 7, 64, 1000, 4099}) {
      for (std::int64_t chunk : {1, 3, 64, 5000}) {
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(count));
        std::atomic<bool> badRange{false}, badThread{false};
        forChunks(count, chunk, threads, [&](std::int64_t b, std::int64_t e, int thread) {
          if (b % chunk != 0 || e != std::min(count, b + chunk)) badRange = true;
          if (thread < 0 || thread >= threads) badThread = true;
          for (std::int64_t i = b; i < e; ++i) seen[static_cast<std::size_t>(i)]++;
        });
        for (std::int64_t i = 0; i < count; ++i)
          ASSERT_EQ(seen[static_cast<std::size_t>(i)].load(), 1) << threads << " threads, item " << i;
        EXPECT_FALSE(badRange.load());
        EXPECT_FALSE(badThread.load());
      }
    }
  }
}

// Many short loops one after another: a worker that wakes late for one must
// not take part in the next as if it were the first (a sum per loop shows
// an item run twice or missed).
TEST(Threads, ShortLoopsInQuickSuccessionEachRunEveryItemOnce) {
  const ThreadScope scope(6, 1.0);
  for (int loop = 0; loop < 3000; ++loop) {
    const int count = 1 + loop % 97;
    const long long sum = parallelSum(count, 1.0e6, [&](std::int64_t i) { return i + loop; });
    ASSERT_EQ(sum, static_cast<long long>(count) * (count - 1) / 2 + static_cast<long long>(count) * loop)
        << "loop " << loop;
  }
}

TEST(Threads, CountFromTheSizeOfTheWorkWithinTheBudget) {
  EXPECT_EQ(threadBudget(), 1) << "outside any scope";
  EXPECT_EQ(threadsFor(1e12), 1);
  const ThreadScope scope(8);
  EXPECT_EQ(threadBudget(), 8);
  EXPECT_EQ(threadsFor(0.0), 1);
  EXPECT_EQ(threadsFor(kWorkPerThread), 1) << "a loop of one thread's share stays on the caller";
  EXPECT_EQ(threadsFor(3.5 * kWorkPerThread), 3);
  EXPECT_EQ(threadsFor(1e12), 8);
  {
    const ThreadScope inner(2);
    EXPECT_EQ(threadsFor(1e12), 2) << "the innermost scope counts";
  }
  EXPECT_EQ(threadsFor(1e12), 8);
  // Inside a loop, every loop is serial.
  std::atomic<int> nested{0};
  forChunks(4, 1, 4, [&](std::int64_t, std::int64_t) {
    if (threadBudget() != 1 || threadsFor(1e12) != 1) nested++;
  });
  EXPECT_EQ(nested.load(), 0);
}

TEST(Threads, AFailedChunkEndsTheLoopAndItsErrorReachesTheCaller) {
  const ThreadScope scope(4, 1.0);
  for (int failing : {0, 37, 99}) {
    std::atomic<int> ran{0};
    EXPECT_THROW(forChunks(100, 1, 4,
                           [&](std::int64_t b, std::int64_t) {
                             ran++;
                             if (b == failing) throw std::bad_alloc();
                           }),
                 std::bad_alloc);
    EXPECT_LE(ran.load(), 100);
    EXPECT_THROW(parallelFor(1000, 1e6,
                             [&](std::int64_t i) {
                               if (i == failing) throw InputError("item " + std::to_string(i));
                             }),
                 InputError);
  }
  // The workers are still there for the next loop.
  EXPECT_EQ(parallelSum(1000, 1e6, [](std::int64_t i) { return i; }), 999 * 1000 / 2);
}

TEST(Threads, TheCallersOpenMpCountIsLeftAloneAndBlasCallsStayOnTheirThread) {
  const int before = omp_get_max_threads();
  omp_set_num_threads(5);
  {
    const ThreadScope scope(4, 1.0);
    EXPECT_EQ(omp_get_max_threads(), 1) << "a BLAS call on the scope's thread stays on it";
    std::atomic<int> wide{0};
    forChunks(64, 1, 4, [&](std::int64_t, std::int64_t) {
      if (omp_get_max_threads() != 1) wide++;
    });
    EXPECT_EQ(wide.load(), 0) << "nor one on a worker";
  }
  EXPECT_EQ(omp_get_max_threads(), 5);
  omp_set_num_threads(before);
}

// Two scopes on two threads have workers of their own.
TEST(Threads, ScopesOnTwoThreadsDoNotMeet) {
  std::atomic<long long> a{0}, b{0};
  auto work = [](std::atomic<long long>& total) {
    const ThreadScope scope(3, 1.0);
    for (int loop = 0; loop < 300; ++loop) total += parallelSum(500, 1e6, [](std::int64_t i) { return i; });
  };
  std::thread other([&] { work(b); });
  work(a);
  other.join();
  EXPECT_EQ(a.load(), 300LL * 499 * 500 / 2);
  EXPECT_EQ(b.load(), a.load());
}

TEST(Threads, CountsAreBoundedByTheMachine) {
  EXPECT_GE(maxThreads(), 64);
  EXPECT_GE(maxThreads(), 4 * processors());
  EXPECT_EQ(checkedThreadCount(1, "threads"), 1);
  EXPECT_EQ(checkedThreadCount(maxThreads(), "threads"), maxThreads());
  for (long long bad : {0LL, -1LL, static_cast<long long>(maxThreads()) + 1, 1000000LL}) {
    try {
      checkedThreadCount(bad, "threads");
      ADD_FAILURE() << bad << " accepted";
    } catch (const InputError& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.rfind("threads: expected a thread count from 1 to " + std::to_string(maxThreads()), 0), 0u) << m;
      EXPECT_NE(m.find(std::to_string(bad)), std::string::npos) << m;
    }
  }
}

TEST(Threads, PerThreadObjectsAreMadeOnFirstUseOnly) {
  const ThreadScope scope(4, 1.0);
  PerThread<std::vector<int>> slots(4);
  std::atomic<int> made{0};
  std::set<const void*> distinct;
  std::vector<const void*> at(256);
  forChunks(256, 1, 4, [&](std::int64_t b, std::int64_t, int thread) {
    std::vector<int>& v = slots.get(thread, [&] {
      made++;
      return std::vector<int>(8, thread);
    });
    at[static_cast<std::size_t>(b)] = &v;
  });
  for (const void* p : at) distinct.insert(p);
  EXPECT_EQ(static_cast<int>(distinct.size()), made.load());
  EXPECT_LE(made.load(), 4);
}

}  // namespace
}  // namespace velk::numeric
