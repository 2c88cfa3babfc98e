// The files a run writes, with every write, flush and close checked: a full
// disk or a failing device ends the run with one line that names the file,
// never with a success over a cut-off file.
//
// No output is written through a symbolic link or into anything but a
// regular file: a name that is a link, a directory, a FIFO or a device is
// refused before the run touches any file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velk::driver {

//   path   in  an output file's path
//   shown  in  how messages name it
// Throws RunError unless path is absent or a regular file (not a link) that
// the user may write.
void checkOutputName(const std::filesystem::path& path, const std::string& shown);

// A file opened for writing, buffered; each failure throws RunError naming
// the file and the system's reason.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // closes without checks: a failed run's cleanup
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The file at path, created or emptied (in place: a log). Throws RunError
  // for a link or a file that is not a regular file.
  static OutputFile replace(const std::filesystem::path& path, std::string shown);
  // A new file at path; false when the name is taken.
  static bool createNew(const std::filesystem::path& path, std::string shown, OutputFile& file);

  void write(std::string_view text);
  void flush();
  // flush, then have the system put the data on the device.
  void sync();
  void close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  OutputFile(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) {}
  [[noreturn]] void fail(const char* doing, int error) const;

  int fd_ = -1;
  std::string shown_;
  std::string buffer_;
};

// The result file, written under a temporary name in its own directory and
// renamed over its name by commit(); a run that ends without commit() (an
// error, a stop, a signal) removes the temporary file, so the result of an
// earlier run stays as it was.
class ResultFile {
 public:
  //   dir    in  the run's directory
  //   name   in  the file's name in dir
  //   shown  in  how messages name it
  ResultFile(const std::filesystem::path& dir, const std::string& name, const std::string& shown);
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  void write(std::string_view text) { file_.write(text); }
  // Puts the whole file on the device and renames it over the result file.
  void commit();
  // Closes and removes the temporary file (also done by the destructor).
  void discard();

 private:
  std::filesystem::path dir_;
  std::filesystem::path final_;
  std::filesystem::path temporary_;
  std::string shown_;
  OutputFile file_;
  bool done_ = false;  // committed or discarded
};

}  // namespace velk::driver
