// The run's four output streams: the console and the three files of its
// directory. The logs are replaced at the start and written record by
// record, so a run that stops early shows how far it got; the result file
// replaces the earlier one only when the run completes (finish()).
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "driver/output_file.hpp"
#include "records/streams.hpp"

namespace velk::driver {

class Progress;

class RunFiles : public records::Streams {
 public:
  //   dir       in  the run's directory
  //   console   in  standard output
  //   progress  in  the progress line to clear before each console record,
  //                 or null
  // Creates (or empties) "VELK21.DAT" and "VELK23.DAT" and a temporary file
  // for "VELK25.DAT". Throws RunError when an output name is a link or not
  // a regular file (checked for all three before any is touched), or a file
  // cannot be created.
  RunFiles(const std::filesystem::path& dir, std::ostream& console, Progress* progress);

  // Every record is checked: a failed write throws RunError naming the
  // stream.
  void write(unsigned mask, std::string_view record) override;
  // Closes the logs and puts the result file in place of the earlier one.
  void finish();
  // Removes the result file's temporary file: the earlier one stays.
  void discard() { result25_.discard(); }

 private:
  std::ostream& console_;
  Progress* progress_;
  OutputFile log21_, log23_;
  ResultFile result25_;
};

// How messages name a file of the run's directory: the name alone when the
// run is in the current directory.
std::string shownName(const std::filesystem::path& dir, const std::string& name);

}  // namespace velk::driver
