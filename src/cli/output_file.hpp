// The files a run writes, with every write, flush and close checked: a full
// disk, a file-size limit or a failing device ends the run with one line
// that names the file, never with a success over a cut-off file.
//
// No output is written through a symbolic link or into anything but a
// regular file: a name that is a link, a directory, a FIFO or a device is
// refused before the run touches any file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace velk::cli {

//   path   in  an output file's path
//   shown  in  how messages name it
// Throws RunError unless path is absent or a regular file (not a link) that
// the user may write.
void checkOutputName(const std::filesystem::path& path, const std::string& shown);
// The same for name in the open directory dir; writable false asks only
// that the name be absent or a regular file (a name the run renames over or
// removes, which takes no permission on the file itself).
void checkOutputNameAt(int dir, const std::string& name, const std::string& shown, bool writable = true);

// The system's reason for a failed write, for a message: a file-size limit
// (ulimit -f, whose signal the program ignores) is named as one.
std::string writeError(int error);

// A new file opened for writing, buffered; each failure throws RunError
// naming the file and the system's reason.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // closes without checks: a failed run's cleanup
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  //   dir    in  the open directory
  //   name   in  the file's name in dir, where nothing may be
  //   shown  in  how messages name it
  // Never follows a link, never opens what is there already.
  static OutputFile create(int dir, const std::string& name, std::string shown);

  // Gives the file the permissions mode (those of the file it replaces).
  void setMode(mode_t mode);
  void write(std::string_view text);
  void flush();
  // flush, then have the system put the data on the device.
  void sync();
  void close();
  // Writes what it can of the buffer and closes, without a word: the logs
  // of a run that ends on an error keep all they can.
  void closeQuietly() noexcept;
  bool isOpen() const { return fd_ >= 0; }

 private:
  OutputFile(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) {}
  [[noreturn]] void fail(const char* doing, int error) const;

  int fd_ = -1;
  std::string shown_;
  std::string buffer_;
};

}  // namespace velk::cli
