// Stopping a long computation from outside: the flag that a signal handler
// or a library caller sets, and the exception that ends the work once it is
// seen.
//
// Kernels with long parallel loops take the flag as an optional argument and
// read it before each item: once it is set no further item starts, the
// items in flight finish, and after the loop the kernel throws Cancelled
// (never from inside a parallel region).
#pragma once

#include <velk/velk.hpp>

#include <atomic>

namespace velk {

// True when flag is set; a null flag is never set.
inline bool cancelRequested(const std::atomic<bool>* flag) {
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

// Throws Cancelled when flag is set. Call it outside parallel regions.
inline void throwIfCancelled(const std::atomic<bool>* flag) {
  if (cancelRequested(flag)) throw Cancelled("the run was interrupted");
}

}  // namespace velk
