// The thread policy of the core: how many threads a call may use, how many a
// loop does use, and the workers that run the loops.
//
// - A call's thread budget is set for its calling thread by a ThreadScope
//   (the library's options, the batch program's OMP_NUM_THREADS); outside
//   any scope, and inside a loop's body, every loop runs serially.
// - A loop asks for threads by the size of its work: one whose work is
//   small runs on the calling thread alone, a larger one on as many threads
//   as it can keep busy, never more than the budget.
// - The workers belong to the scope: started when a loop first needs them,
//   they sleep in the kernel between loops (no spinning), and they end with
//   the scope. Nothing is shared between two scopes, so two calls on two
//   threads do not meet. The OpenMP runtime's threads are not used, and the
//   caller's OpenMP settings are left as they are.
// - The calling thread works too, and a worker that wakes late finds the
//   loop's items taken and goes back to sleep: a loop is never slower than
//   its calling thread alone by more than the items the workers hold.
// - Every BLAS or LAPACK call made on a scope's threads runs on its calling
//   thread alone (the OpenMP build of OpenBLAS follows the OpenMP thread
//   count of its calling thread, which the workers and the scope set to 1).
//
// Results never depend on the thread count: a loop's items are independent
// (each writes its own slots), and reductions add integers or sum per-chunk
// partials whose chunks do not depend on the threads (see forChunks).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace velk::numeric {

// Processors the process may run on (its CPU affinity), at least 1.
int processors();

// The most threads a call may ask for: 4 per processor, and at least 64.
// More than the processors gains nothing; the slack is for nodes shared
// under a scheduler that shows more processors than it grants, and tests.
int maxThreads();

// A requested count checked against maxThreads(): returns it when it is 1 ..
// maxThreads(), else throws velk::InputError whose message starts with what
// (the option's or variable's name) and gives the range.
int checkedThreadCount(long long requested, const char* what);

// The work of a loop, in elementary operations (about a nanosecond each: a
// comparison, a multiply-add): what decides how many threads it uses.
using Work = double;

// Work that warrants one more thread (some 150 microseconds): below it, the
// time to wake a thread and collect its results would be a good part of its
// share, and on a loaded machine, where a woken thread waits for a core,
// more.
inline constexpr Work kWorkPerThread = 150000.0;

class Team;

// The thread budget of the calling thread for a scope's lifetime: every
// loop started on this thread (not on other threads) meanwhile uses at most
// `threads` threads, its own included, one per workPerThread of its work.
// Scopes nest; the innermost counts. Also holds the calling thread's OpenMP
// thread count at 1 for the scope (restored afterwards), so that a BLAS call
// made on it stays on it. (A test that must see every loop on every thread
// gives a workPerThread of 1.)
class ThreadScope {
 public:
  explicit ThreadScope(int threads, Work workPerThread = kWorkPerThread);
  ~ThreadScope();
  ThreadScope(const ThreadScope&) = delete;
  ThreadScope& operator=(const ThreadScope&) = delete;

  int threads() const { return threads_; }

 private:
  int threads_;
  Work workPerThread_;
  int savedOmpThreads_;
  ThreadScope* outer_;
  std::unique_ptr<Team> team_;
  friend Team* currentTeam(int wanted);
  friend int threadBudget();
  friend int threadsFor(Work work);
  friend std::int64_t chunkFor(std::int64_t count, Work workPerItem, int threads);
};

// The budget of the calling thread: the innermost scope's count; 1 outside
// any scope and inside a loop's body.
int threadBudget();

// Threads a loop of `work` would use on the calling thread: 1 .. budget.
int threadsFor(Work work);

namespace detail {

// One loop handed to a team: run(context, begin, end, thread) over chunks
// of `chunk` items of 0 .. count - 1.
struct Loop {
  void (*run)(void* context, std::int64_t begin, std::int64_t end, int thread);
  void* context;
  std::int64_t count;
  std::int64_t chunk;
  int threads;
};

// Runs the loop on the calling thread's team (threads > 1) and returns when
// every chunk has run; rethrows the first exception a chunk threw (the
// chunks not yet started then do not run).
void runOnTeam(const Loop& loop);

// The calling thread is running a loop's chunk (its nested loops run
// serially).
bool insideLoop();

}  // namespace detail

// forChunks: body(begin, end) or body(begin, end, thread) over consecutive
// ranges that cover 0 .. count - 1, each exactly once, on up to `threads`
// threads (the calling thread is thread 0; thread < threads). Ranges are
// `chunk` items long (the last may be shorter) whatever the thread count,
// so a per-chunk partial result indexed by begin / chunk is the same on any
// number of threads. Returns once every range has run; an exception thrown
// by body is rethrown here.
template <class Body>
void forChunks(std::int64_t count, std::int64_t chunk, int threads, Body&& body) {
  if (count <= 0) return;
  if (chunk < 1) chunk = 1;
  using B = std::remove_reference_t<Body>;
  constexpr bool withThread = std::is_invocable_v<B&, std::int64_t, std::int64_t, int>;
  const std::int64_t chunks = (count + chunk - 1) / chunk;
  if (threads > chunks) threads = static_cast<int>(chunks);
  if (threads <= 1 || detail::insideLoop()) {
    for (std::int64_t b = 0; b < count; b += chunk) {
      const std::int64_t e = b + chunk < count ? b + chunk : count;
      if constexpr (withThread)
        body(b, e, 0);
      else
        body(b, e);
    }
    return;
  }
  detail::Loop loop{[](void* context, std::int64_t b, std::int64_t e, int thread) {
                      B& f = *static_cast<B*>(context);
                      if constexpr (withThread)
                        f(b, e, thread);
                      else
                        f(b, e);
                    },
                    const_cast<void*>(static_cast<const void*>(&body)), count, chunk, threads};
  detail::runOnTeam(loop);
}

// The chunk length that gives each of `threads` threads several chunks of
// a loop of count items (for balance on a busy machine) without making a
// chunk's work smaller than a fraction of kWorkPerThread.
std::int64_t chunkFor(std::int64_t count, Work workPerItem, int threads);

// parallelFor: body(i) or body(i, thread) for i = 0 .. count - 1, on as many
// threads as the work (workPerItem each) warrants within the budget.
template <class Body>
void parallelFor(std::int64_t count, Work workPerItem, Body&& body) {
  using B = std::remove_reference_t<Body>;
  const int threads = threadsFor(workPerItem * static_cast<double>(count));
  const std::int64_t chunk = chunkFor(count, workPerItem, threads);
  forChunks(count, chunk, threads, [&body](std::int64_t b, std::int64_t e, int thread) {
    for (std::int64_t i = b; i < e; ++i) {
      if constexpr (std::is_invocable_v<B&, std::int64_t, int>)
        body(i, thread);
      else
        body(i);
    }
  });
}

// parallelSum: the sum over i = 0 .. count - 1 of term(i), an integer, on as
// many threads as the work warrants (integer sums do not depend on order).
template <class Term>
long long parallelSum(std::int64_t count, Work workPerItem, Term&& term) {
  std::atomic<long long> total{0};
  const int threads = threadsFor(workPerItem * static_cast<double>(count));
  forChunks(count, chunkFor(count, workPerItem, threads), threads, [&](std::int64_t b, std::int64_t e) {
    long long part = 0;
    for (std::int64_t i = b; i < e; ++i) part += term(i);
    total.fetch_add(part, std::memory_order_relaxed);
  });
  return total.load();
}

// Two independent calls, side by side when the budget has two threads.
template <class A, class B>
void bothOf(A&& a, B&& b) {
  forChunks(2, 1, threadBudget() >= 2 ? 2 : 1, [&](std::int64_t i, std::int64_t) {
    if (i == 0)
      a();
    else
      b();
  });
}

// One object per thread of a loop, made on the thread's first use of it
// (a late worker that finds no item makes none).
template <class T>
class PerThread {
 public:
  explicit PerThread(int threads) : slots_(static_cast<std::size_t>(threads < 1 ? 1 : threads)) {}
  template <class Make>
  T& get(int thread, Make&& make) {
    std::optional<Slot>& s = slots_[static_cast<std::size_t>(thread)];
    if (!s) s.emplace(make);
    return s->value;
  }

 private:
  struct Slot {
    T value;
    template <class Make>
    explicit Slot(Make& make) : value(make()) {}
  };
  std::vector<std::optional<Slot>> slots_;
};

}  // namespace velk::numeric
