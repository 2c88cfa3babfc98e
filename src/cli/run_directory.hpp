// The run's directory, held open for the whole run: every file of the run
// is opened, renamed and removed relative to it, so a run whose directory
// is renamed or moved while it works ends where it began, as a run started
// inside the directory does.
#pragma once

#include <filesystem>
#include <string>

namespace velk::cli {

// How messages name a file of the run's directory: the name alone when the
// run is in the current directory.
std::string shownName(const std::filesystem::path& dir, const std::string& name);

class RunDirectory {
 public:
  //   dir  in  the directory as given ("" or "." for the current one)
  // Throws RunError when dir is no directory, or cannot be reached (then
  // naming the control file the run could not look for).
  explicit RunDirectory(const std::filesystem::path& dir);
  ~RunDirectory();
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  // The descriptor, for the *at() calls; valid for the object's life.
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // How messages name the directory ("the current directory" for ".") and
  // a file in it (the name alone in the current directory).
  std::string shown() const;
  std::string shown(const std::string& name) const;
  // Puts the directory's entries (renames, new files) on the device; a
  // directory that cannot be opened for reading is left to the system.
  void sync() const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace velk::cli
