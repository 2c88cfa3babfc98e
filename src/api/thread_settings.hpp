// The thread budget of one library call, set on the calling thread and
// undone when the call returns (numeric/threads.hpp).
//
// The budget is the call's own count, or with 0 the calling thread's OpenMP
// thread count (OMP_NUM_THREADS, else the processors the process may use);
// either way at most numeric::maxThreads(), or the call fails with an
// InputError that names the setting. The call's loops run on workers of its
// own that sleep when idle, so two calls on two threads do not meet, and
// the caller's OpenMP settings come back as they were.
#pragma once

#include <omp.h>
#include <velk/velk.hpp>

#include <string>

#include "numeric/threads.hpp"

namespace velk::api {

// The budget a call of `threads` (0: the OpenMP default) has; throws
// InputError naming `what` when it is negative or above the bound.
inline int threadBudgetOf(long long threads, const char* what = "options: threads") {
  if (threads == 0) {
    const int fromOpenMp = omp_get_max_threads();
    if (fromOpenMp > numeric::maxThreads())
      return numeric::checkedThreadCount(fromOpenMp, "the OpenMP thread count (OMP_NUM_THREADS)");
    return fromOpenMp < 1 ? 1 : fromOpenMp;
  }
  if (threads < 0)
    throw InputError(std::string(what) + ": expected 0 (the default) or a thread count from 1 to " +
                     std::to_string(numeric::maxThreads()) + ", got " + std::to_string(threads));
  return numeric::checkedThreadCount(threads, what);
}

class ThreadSettings {
 public:
  // threads: the call's thread count, or 0 for the thread's OpenMP setting.
  explicit ThreadSettings(int threads) : scope_(threadBudgetOf(threads)) {}
  ThreadSettings(const ThreadSettings&) = delete;
  ThreadSettings& operator=(const ThreadSettings&) = delete;

  int threads() const { return scope_.threads(); }

 private:
  numeric::ThreadScope scope_;
};

}  // namespace velk::api
