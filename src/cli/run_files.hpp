// The run's four output streams: the console and the three files of its
// directory.
//
// While a run works it writes its files under names of their own,
// "VELK21.running.DAT", "VELK23.running.DAT" (record by record, so that a
// user can follow them) and "VELK25.running.DAT", and the earlier run's
// files stay as they are, usable by every command. A run that completes
// puts its three files in the place of the earlier ones as one
// (finish(), by the steps of records/run_layout.hpp); one that fails or is
// stopped keeps its logs as "VELK21.failed.DAT" and "VELK23.failed.DAT"
// and removes its result file (abandon()). A run killed outright leaves
// the earlier run or its own complete, and the next run tidies what it
// left (tidyRunDirectory).
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/output_file.hpp"
#include "records/streams.hpp"

namespace velk::cli {

class TerminalProgress;
class RunDirectory;
class RunFiles;

// Between a run's files and a thread of the same process that ends the
// process when the run does not stop in time after a stop request (a long
// LAPACK call does not look at it): the files are then left as those of a
// stopped run, never half put in place, and only this process's files are
// touched.
class FilesWatch {
 public:
  // The watcher's side. Leaves the run's files as a stopped run's (its logs
  // the failed run's, its result file removed) and returns true, with the
  // watch held: the caller ends the process at once. Also true when the
  // run holds no files (none made yet, or ended). False while the files are
  // being put in place: the run is complete and ends by itself.
  bool endForStop() noexcept;

 private:
  friend class RunFiles;
  std::mutex lock_;
  const RunFiles* running_ = nullptr;  // the run's files while it works
  bool committing_ = false;            // finish() has begun
};

class RunFiles : public records::Streams {
 public:
  //   dir       in  the run's directory (held by the caller, with its lock)
  //   console   in  standard output
  //   progress  in  the progress line to clear before each console record,
  //                 or null
  // Checks every name the run writes, tidies what a killed run left, then
  // creates the three running files, each with the permissions of the file
  // it is to replace. Throws RunError when a name is a link or not a regular
  // file, a file to be replaced may not be written, or a file cannot be
  // created.
  //   watch     in  where a stop watcher finds the files, or null
  RunFiles(const RunDirectory& dir, std::ostream& console, TerminalProgress* progress, FilesWatch* watch = nullptr);
  ~RunFiles();  // abandon() unless finish() put the files in place
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  // Every record is checked: a failed write throws RunError naming the
  // stream.
  void write(unsigned mask, std::string_view record) override;
  // Puts the three files on the device and in the place of the earlier
  // run's; removes the logs of an earlier failed run.
  void finish();
  // The run ends without results: its logs become the failed run's, its
  // result file goes. Never throws.
  void abandon() noexcept;

 private:
  friend class FilesWatch;
  // abandon()'s renames alone, by name, for a watcher on another thread
  // while the run may still be writing: the open files are not touched.
  void abandonByName() const noexcept;

  FilesWatch* watch_;
  const RunDirectory& dir_;
  std::ostream& console_;
  TerminalProgress* progress_;
  OutputFile log21_, log23_, result25_;
  bool created_ = false;  // the running files are there
  bool done_ = false;     // finished or abandoned
};

// What a run that was killed outright left in dir, put right (the caller
// holds the directory's lock, so no other run is working there):
//   - a commit marker: that run was complete, and its renames are finished;
//   - running logs without the marker: they become the failed run's logs,
//     and its running result file is removed;
//   - "VELK25.DAT.partial.PID.N" files (of earlier versions) whose process
//     is gone are removed.
// Throws RunError only when a rename of a complete run fails.
void tidyRunDirectory(const RunDirectory& dir);

}  // namespace velk::cli
