// The directory lock of a run.
#include "cli/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/run_directory.hpp"
#include "core/run_data.hpp"

namespace velk::cli {

using core::RunError;

RunLock::RunLock(const RunDirectory& dir) {
  const std::string shown = dir.shown();
  // O_NOFOLLOW makes the open fail when the name is a symbolic link. O_CLOEXEC matters for the
  // lock itself: a program started by exec would otherwise inherit the open file and keep the lock
  // after this run has ended.
  fd_ = ::openat(dir.fd(), kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd_ < 0)
    throw RunError(std::string("the lock file ") + kLockFileName + " cannot be created in " + shown + " (" +
                   std::strerror(errno) + "); velk needs to write in the directory it runs in");
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // The close that follows may overwrite errno, and the choice between the two messages depends
    // on it.
    const int e = errno;
    ::close(fd_);
    // The destructor does not run for a constructor that throws, so the descriptor is closed here
    // by hand.
    fd_ = -1;
    if (e == EWOULDBLOCK)
      throw RunError("another velk run is working in " + shown + " (it holds the lock file " + kLockFileName +
                     "); wait for it to end, or run in another directory");
    throw RunError(std::string("the lock file ") + kLockFileName + " in " + shown + " cannot be locked (" +
                   std::strerror(e) + ")");
  }
}

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the file releases the lock
}

}  // namespace velk::cli
