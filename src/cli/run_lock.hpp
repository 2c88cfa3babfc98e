// One run at a time in a directory: two runs writing the same files would
// interleave their records and both report success.
//
// The lock is flock(2) on a lock file in the run's directory. It belongs to
// the open file, so it ends with the process however the process ends: a
// lock file left behind by a run that was killed is never stale, the next
// run simply takes the lock. The file itself stays (removing it would let a
// third run lock a new file while a second still holds the old one).
#pragma once

namespace velk::cli {

class RunDirectory;

inline constexpr const char* kLockFileName = ".velk.lock";

class RunLock {
 public:
  //   dir  in  the run's directory
  // Takes the lock without waiting; throws RunError when another run holds
  // it or the lock file cannot be made.
  explicit RunLock(const RunDirectory& dir);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace velk::cli
