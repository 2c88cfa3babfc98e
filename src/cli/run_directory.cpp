// The run's directory, held by a descriptor.
#include "cli/run_directory.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/run_data.hpp"
#include "records/run_layout.hpp"

namespace velk::cli {

using core::RunError;

RunDirectory::RunDirectory(const std::filesystem::path& dir) : path_(dir.empty() ? std::filesystem::path(".") : dir) {
  // O_PATH asks nothing of the directory itself: a directory the user may
  // search but not list still holds a run.
  fd_ = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ >= 0) return;
  const int e = errno;
  if (e == ENOENT || e == ENOTDIR)
    throw RunError(shown() + ": not a directory; expected the directory with the control file " +
                   records::kControlFileName);
  throw RunError(std::string(records::kControlFileName) + ": cannot be examined in " + shown() + " (" +
                 std::strerror(e) + ")");
}

RunDirectory::~RunDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

std::string RunDirectory::shown() const { return path_ == "." ? std::string("the current directory") : path_.string(); }

std::string shownName(const std::filesystem::path& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return (dir / name).string();
}

std::string RunDirectory::shown(const std::string& name) const { return shownName(path_, name); }

void RunDirectory::sync() const {
  const int d = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return;
  ::fsync(d);
  ::close(d);
}

}  // namespace velk::cli
