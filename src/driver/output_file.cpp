// Checked output files, and the result file's temporary name and rename.
#include "driver/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver/run_data.hpp"

namespace velk::driver {

namespace {

constexpr std::size_t kBuffer = 1 << 16;

std::string notRegular(mode_t mode) {
  if (S_ISLNK(mode)) return "is a symbolic link; velk does not write through links (remove it, or run elsewhere)";
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO (named pipe)";
  return "is not a regular file";
}

}  // namespace

void checkOutputName(const std::filesystem::path& path, const std::string& shown) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    throw RunError(shown + ": cannot be examined (" + std::strerror(errno) + ")");
  }
  if (!S_ISREG(st.st_mode))
    throw RunError(shown + ": " + notRegular(st.st_mode) + "; expected an output file of the run (or none)");
  // The result file is replaced by a rename, which a read-only file would not
  // stop: a file the user may not write is kept, as an open would keep it.
  if (::access(path.c_str(), W_OK) != 0) throw RunError(shown + ": cannot be replaced (" + std::strerror(errno) + ")");
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_), shown_(std::move(other.shown_)), buffer_(std::move(other.buffer_)) {
  other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    shown_ = std::move(other.shown_);
    buffer_ = std::move(other.buffer_);
    other.fd_ = -1;
  }
  return *this;
}

OutputFile OutputFile::replace(const std::filesystem::path& path, std::string shown) {
  // O_NONBLOCK: a FIFO put in the file's place must not hold the run at the
  // open; O_NOFOLLOW: a link is never followed. Emptied only once known to
  // be a regular file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    const int e = errno;
    if (e == ELOOP) throw RunError(shown + ": " + notRegular(S_IFLNK));
    throw RunError(shown + ": cannot be created (" + std::strerror(e) + ")");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RunError(shown + ": " + notRegular(st.st_mode) + "; expected an output file of the run (or none)");
  }
  OutputFile f(fd, std::move(shown));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (::ftruncate(fd, 0) != 0) f.fail("emptied", errno);
  return f;
}

bool OutputFile::createNew(const std::filesystem::path& path, std::string shown, OutputFile& file) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw RunError(shown + ": cannot be created (" + std::strerror(errno) + ")");
  }
  file = OutputFile(fd, std::move(shown));
  return true;
}

void OutputFile::fail(const char* doing, int error) const {
  throw RunError(shown_ + ": cannot be " + doing + " (" + std::strerror(error) + ")");
}

void OutputFile::write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kBuffer) flush();
}

void OutputFile::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      buffer_.clear();
      fail("written", e);
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void OutputFile::sync() {
  flush();
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) fail("written", errno);
}

void OutputFile::close() {
  if (fd_ < 0) return;
  flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) fail("written", errno);
}

ResultFile::ResultFile(const std::filesystem::path& dir, const std::string& name, const std::string& shown)
    : dir_(dir), final_(dir / name), shown_(shown) {
  // The run holds the directory's lock, so a name left by a run that was
  // killed outright is the only one that can be taken.
  for (int attempt = 0;; ++attempt) {
    temporary_ = dir / (name + ".partial." + std::to_string(::getpid()) + "." + std::to_string(attempt));
    if (OutputFile::createNew(temporary_, shown, file_)) return;
    if (attempt == 99) throw RunError(shown + ": no temporary name is free beside it");
  }
}

ResultFile::~ResultFile() { discard(); }

void ResultFile::discard() {
  if (done_) return;
  done_ = true;
  file_ = OutputFile();
  ::unlink(temporary_.c_str());
}

void ResultFile::commit() {
  file_.sync();
  file_.close();
  if (::rename(temporary_.c_str(), final_.c_str()) != 0)
    throw RunError(shown_ + ": cannot be replaced (" + std::strerror(errno) + ")");
  done_ = true;
  // The rename itself reaches the device with the directory.
  const int d = ::open(dir_.empty() ? "." : dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

}  // namespace velk::driver
