// The workers of a thread scope and the loops they run (see threads.hpp).
//
// A loop is handed out in chunks from one atomic counter. The calling thread
// publishes the loop, wakes the workers it wants (each sleeps on its own
// word, a futex), and takes chunks itself; when none is left it closes the
// loop and waits, asleep, for the workers still inside it. A worker that
// wakes after the loop was closed, or for a loop that wanted fewer threads,
// leaves without touching it. Entering and closing are ordered by
// sequentially consistent operations on `active` and `open`: either the
// worker sees the loop closed, or the caller sees the worker inside and
// waits for it.
#include "numeric/threads.hpp"

#include <omp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <velk/velk.hpp>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

namespace velk::numeric {

namespace {

thread_local ThreadScope* innermostScope = nullptr;
thread_local bool runningChunk = false;

// Stack of a worker: the kernels keep their work storage on the heap; the
// largest frames are a few tens of kilobytes. A small stack keeps a run's
// address space small under a memory limit.
constexpr std::size_t kWorkerStack = std::size_t{4} << 20;

// What the BLAS library takes of the address space for each thread that
// calls it at once with another: a buffer of 128 MB, allocated at the
// thread's first call (it is mostly never touched). Under an address-space
// limit (ulimit -v) the library waits forever when it cannot get one.
constexpr std::size_t kBlasBuffer = std::size_t{128} << 20;

// Whether one more worker fits the process's address-space limit beside
// `workers` started ones (whose buffers may be still to come), with as much
// again left for the run.
bool roomForAWorker(std::size_t workers) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  unsigned long long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const unsigned long long used = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
  const unsigned long long need = (workers + 2) * (kBlasBuffer + kWorkerStack);
  return used < limit.rlim_cur && limit.rlim_cur - used >= need;
}

}  // namespace

int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return std::max(1, omp_get_num_procs());
}

int maxThreads() { return std::max(64, 4 * processors()); }

int checkedThreadCount(long long requested, const char* what) {
  const int bound = maxThreads();
  if (requested < 1 || requested > bound)
    throw InputError(std::string(what) + ": expected a thread count from 1 to " + std::to_string(bound) +
                     " on this machine (4 per processor, at least 64), got " + std::to_string(requested));
  return static_cast<int>(requested);
}

class Team {
 public:
  Team() = default;
  ~Team() {
    stopping_.store(true);
    for (auto& w : workers_) {
      w->wake.fetch_add(1);
      w->wake.notify_one();
    }
    for (auto& w : workers_) pthread_join(w->thread, nullptr);
  }
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  // Starts workers until there are wanted - 1 of them, or as many as the
  // system lets it start and its address-space limit leaves room for.
  // Returns the threads available, the caller's included.
  int grow(int wanted) {
    while (static_cast<int>(workers_.size()) < wanted - 1 && !full_) {
      if (!roomForAWorker(workers_.size())) {
        full_ = true;
        break;
      }
      auto w = std::make_unique<Worker>();
      w->team = this;
      w->index = static_cast<int>(workers_.size()) + 1;
      pthread_attr_t attr;
      if (pthread_attr_init(&attr) != 0) break;
      pthread_attr_setstacksize(&attr, kWorkerStack);
      const int rc = pthread_create(&w->thread, &attr, &Team::workerMain, w.get());
      pthread_attr_destroy(&attr);
      // Out of threads or memory: the loops go on with the workers there are.
      if (rc != 0) {
        full_ = true;
        break;
      }
      workers_.push_back(std::move(w));
    }
    return static_cast<int>(workers_.size()) + 1;
  }

  void run(const detail::Loop& loop) {
    const int threads = std::min(loop.threads, grow(loop.threads));
    if (threads <= 1) {
      runSerially(loop);
      return;
    }
    // active_ need not be 0 here: a worker woken for an earlier loop that got
    // its core only after that loop closed counts itself in for a moment. It
    // then sees the loop closed, or the generation moved on, and leaves
    // without reading loop_ (which is written before the generation that
    // would let it in), so the loop below is published safely all the same.
    loop_ = loop;
    loop_.threads = threads;
    next_.store(0, std::memory_order_relaxed);
    error_ = nullptr;
    const std::uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
    generation_.store(generation, std::memory_order_seq_cst);
    open_.store(true, std::memory_order_seq_cst);
    for (int t = 1; t < threads; ++t) {
      Worker& w = *workers_[static_cast<std::size_t>(t - 1)];
      w.wake.store(generation, std::memory_order_release);
      w.wake.notify_one();
    }
    work(0);
    open_.store(false, std::memory_order_seq_cst);
    for (int inside = active_.load(std::memory_order_seq_cst); inside != 0;
         inside = active_.load(std::memory_order_seq_cst))
      active_.wait(inside, std::memory_order_seq_cst);
    if (error_) std::rethrow_exception(error_);
  }

 private:
  struct Worker {
    alignas(64) std::atomic<std::uint32_t> wake{0};
    Team* team = nullptr;
    int index = 0;
    pthread_t thread{};
  };

  static void runSerially(const detail::Loop& loop) {
    runningChunk = true;
    try {
      for (std::int64_t b = 0; b < loop.count; b += loop.chunk)
        loop.run(loop.context, b, std::min(loop.count, b + loop.chunk), 0);
    } catch (...) {
      runningChunk = false;
      throw;
    }
    runningChunk = false;
  }

  // Takes chunks until none is left (or a chunk failed).
  void work(int thread) {
    runningChunk = true;
    for (;;) {
      const std::int64_t b = next_.fetch_add(loop_.chunk, std::memory_order_relaxed);
      if (b >= loop_.count) break;
      try {
        loop_.run(loop_.context, b, std::min(loop_.count, b + loop_.chunk), thread);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(errorLock_);
        if (!error_) error_ = std::current_exception();
        next_.store(LLONG_MAX / 2, std::memory_order_relaxed);
      }
    }
    runningChunk = false;
  }

  void join(const Worker& w, std::uint32_t generation) {
    active_.fetch_add(1, std::memory_order_seq_cst);
    if (open_.load(std::memory_order_seq_cst) && generation_.load(std::memory_order_seq_cst) == generation &&
        w.index < loop_.threads)
      work(w.index);
    if (active_.fetch_sub(1, std::memory_order_seq_cst) == 1) active_.notify_all();
  }

  static void* workerMain(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    // BLAS calls made here stay on this thread.
    omp_set_num_threads(1);
    std::uint32_t seen = 0;
    for (;;) {
      std::uint32_t g = w.wake.load(std::memory_order_acquire);
      while (g == seen) {
        w.wake.wait(g, std::memory_order_acquire);
        g = w.wake.load(std::memory_order_acquire);
      }
      seen = g;
      if (w.team->stopping_.load()) return nullptr;
      w.team->join(w, g);
    }
  }

  std::vector<std::unique_ptr<Worker>> workers_;
  bool full_ = false;  // no further worker can start
  detail::Loop loop_{};
  alignas(64) std::atomic<std::int64_t> next_{0};
  alignas(64) std::atomic<int> active_{0};
  std::atomic<bool> open_{false};
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<bool> stopping_{false};
  std::mutex errorLock_;
  std::exception_ptr error_;
};

ThreadScope::ThreadScope(int threads, Work workPerThread)
    : threads_(std::max(1, threads)),
      workPerThread_(workPerThread > 0.0 ? workPerThread : kWorkPerThread),
      savedOmpThreads_(omp_get_max_threads()),
      outer_(innermostScope) {
  omp_set_num_threads(1);
  innermostScope = this;
}

ThreadScope::~ThreadScope() {
  team_.reset();
  innermostScope = outer_;
  omp_set_num_threads(savedOmpThreads_);
}

int threadBudget() {
  if (runningChunk || innermostScope == nullptr) return 1;
  return innermostScope->threads_;
}

int threadsFor(Work work) {
  const int budget = threadBudget();
  if (budget <= 1) return 1;
  const Work grain = innermostScope->workPerThread_;
  if (!(work >= 2.0 * grain)) return 1;
  const double warranted = work / grain;
  return warranted >= budget ? budget : std::max(1, static_cast<int>(warranted));
}

std::int64_t chunkFor(std::int64_t count, Work workPerItem, int threads) {
  if (threads <= 1 || count <= 1) return std::max<std::int64_t>(1, count);
  // Eight chunks a thread, none below a tenth of a thread's least share.
  std::int64_t chunk = count / (8 * static_cast<std::int64_t>(threads));
  if (workPerItem > 0.0) {
    const Work grain = innermostScope != nullptr ? innermostScope->workPerThread_ : kWorkPerThread;
    const double least = 0.1 * grain / workPerItem;
    if (static_cast<double>(chunk) < least) chunk = static_cast<std::int64_t>(least);
  }
  return std::clamp<std::int64_t>(chunk, 1, count);
}

Team* currentTeam(int wanted) {
  ThreadScope* scope = innermostScope;
  if (scope == nullptr || runningChunk || wanted <= 1) return nullptr;
  if (!scope->team_) scope->team_ = std::make_unique<Team>();
  return scope->team_.get();
}

namespace detail {

bool insideLoop() { return runningChunk; }

void runOnTeam(const Loop& loop) {
  Team* team = currentTeam(loop.threads);
  if (team == nullptr) {
    runningChunk = true;
    try {
      for (std::int64_t b = 0; b < loop.count; b += loop.chunk)
        loop.run(loop.context, b, std::min(loop.count, b + loop.chunk), 0);
    } catch (...) {
      runningChunk = false;
      throw;
    }
    runningChunk = false;
    return;
  }
  team->run(loop);
}

}  // namespace detail

}  // namespace velk::numeric
