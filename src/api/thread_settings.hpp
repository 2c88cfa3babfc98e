// The OpenMP settings of one library call, made on the calling thread and
// undone when the call returns.
//
// OpenMP keeps the thread count and the dynamic adjustment per thread (per
// task), so a call changes nothing for other threads of the process, nor for
// another call running at the same time. Dynamic adjustment is switched off
// for the call: the eigen solves rely on getting the two-thread region they
// ask for (numeric/linalg.cpp), inside which OpenBLAS runs on the calling
// thread alone and sets nothing process-wide.
#pragma once

#include <omp.h>

namespace velk::api {

class ThreadSettings {
 public:
  // threads: the call's thread count, or 0 for the thread's current setting.
  explicit ThreadSettings(int threads) : threads_(omp_get_max_threads()), dynamic_(omp_get_dynamic()) {
    omp_set_dynamic(0);
    if (threads > 0) omp_set_num_threads(threads);
  }
  ~ThreadSettings() {
    omp_set_num_threads(threads_);
    omp_set_dynamic(dynamic_);
  }
  ThreadSettings(const ThreadSettings&) = delete;
  ThreadSettings& operator=(const ThreadSettings&) = delete;

 private:
  int threads_;
  int dynamic_;
};

}  // namespace velk::api
