// Checked output files.
#include "cli/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/run_data.hpp"

namespace velk::cli {

using core::RunError;

namespace {

// A threshold, not a cap: write() appends the whole text first, so 100000 bytes added to an empty
// buffer leave in one flush.
constexpr std::size_t kBuffer = 1 << 16;

std::string notRegular(mode_t mode) {
  if (S_ISLNK(mode)) return "is a symbolic link; velk does not write through links (remove it, or run elsewhere)";
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe)";
  return "is not a regular file";
}

}  // namespace

std::string writeError(int error) {
  if (error == EFBIG) return std::string(std::strerror(error)) + ", past a file-size limit such as ulimit -f";
  return std::strerror(error);
}

void checkOutputName(const std::filesystem::path& path, const std::string& shown) {
  // AT_FDCWD resolves a relative path against the current directory; writable keeps its default,
  // so write permission is checked too.
  checkOutputNameAt(AT_FDCWD, path.string(), shown);
}

void checkOutputNameAt(int dir, const std::string& name, const std::string& shown, bool writable) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // An absent name passes, since the run can create it; any other failure to examine it is
    // refused.
    if (errno == ENOENT) return;
    throw RunError(shown + ": cannot be examined (" + std::strerror(errno) + ")");
  }
  // The mode is that of the name itself, because AT_SYMLINK_NOFOLLOW keeps fstatat from reporting
  // a link's target.
  if (!S_ISREG(st.st_mode))
    throw RunError(shown + ": " + notRegular(st.st_mode) + "; expected an output file of the run (or none)");
  // The result file is replaced by a rename, which a read-only file would not
  // stop: a file the user may not write is kept, as an open would keep it.
  if (writable && ::faccessat(dir, name.c_str(), W_OK, 0) != 0)
    throw RunError(shown + ": cannot be replaced (" + std::strerror(errno) + ")");
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_), shown_(std::move(other.shown_)), buffer_(std::move(other.buffer_)) {
  // Ownership moves with the descriptor: without this both destructors would close the same
  // number.
  other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // Text still buffered for the old file is dropped here, not flushed.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    shown_ = std::move(other.shown_);
    buffer_ = std::move(other.buffer_);
    other.fd_ = -1;
  }
  return *this;
}

OutputFile OutputFile::create(int dir, const std::string& name, std::string shown) {
  // O_EXCL with O_NOFOLLOW: nothing that is there (a link, a FIFO put in
  // the file's place) is opened or followed.
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) throw RunError(shown + ": cannot be created (" + std::strerror(errno) + ")");
  return OutputFile(fd, std::move(shown));
}

void OutputFile::setMode(mode_t mode) {
  if (::fchmod(fd_, mode) != 0) fail("given the permissions of the file it replaces", errno);
}

void OutputFile::fail(const char* doing, int error) const {
  throw RunError(shown_ + ": cannot be " + doing + " (" + writeError(error) + ")");
}

void OutputFile::write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kBuffer) flush();
}

void OutputFile::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    // The system may take only part: if 50000 of 70000 bytes go out, the next pass writes the
    // remaining 20000 from offset 50000.
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      // Emptied before the throw, so a later closeQuietly() does not write again the part already
      // in the file.
      buffer_.clear();
      fail("written", e);
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void OutputFile::sync() {
  flush();
  // EINVAL and EROFS mean that the file does not support syncing, not that data was lost.
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail("written", errno);
}

void OutputFile::close() {
  if (fd_ < 0) return;
  flush();
  const int fd = fd_;
  // Cleared before the checked close, so that if fail() throws, the destructor does not close the
  // number a second time. When flush() throws instead, the descriptor is still held and the
  // destructor closes it.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail("written", errno);
}

void OutputFile::closeQuietly() noexcept {
  if (fd_ < 0) return;
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // An error or a write of nothing ends the loop; the rest of the buffer is discarded, as
    // nothing may be thrown here.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  ::close(fd_);
  fd_ = -1;
}

}  // namespace velk::cli
