// Reading the run's input files safely: only regular files are opened (a
// FIFO, a device or a directory could block a read forever or never end),
// and lines are read with a bound on their length, so that a file without
// line ends cannot grow one line without limit, and a failing read is told
// apart from the end of the file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace velk::records {

// A file that cannot be opened for reading, or is not a regular file.
// what() is the reason alone ("is a FIFO (named pipe), not a regular
// file"),
// for the caller to put after the file's name.
class InputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An input stream over a regular file.
class InputFile : public std::istream {
 public:
  //   path  in  the file; a symbolic link is followed
  // Opens without blocking, so that a FIFO is refused instead of waiting for
  // a writer. Throws InputFileError.
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The file's size in bytes when it was opened.
  std::uintmax_t size() const { return size_; }
  // Why the last read failed ("Input/output error"), or empty.
  std::string readError() const;

 private:
  class Buffer : public std::streambuf {
   public:
    int fd = -1;
    int error = 0;

   protected:
    int_type underflow() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override;

   private:
    char data_[1 << 16];
  };
  Buffer buffer_;
  std::uintmax_t size_ = 0;
};

// Reads lines of at most maxLength characters (without the line end).
class LineReader {
 public:
  enum class Status { kLine, kEnd, kTooLong, kFailed };

  //   in         in  the stream, read from its current position
  //   maxLength  in  the longest line accepted
  LineReader(std::istream& in, std::size_t maxLength);

  // The next line without its '\n' (a CR before it is kept). kEnd at the end
  // of the input, kTooLong when a line has more than maxLength characters
  // (line then holds its first maxLength + 1), kFailed when the stream can
  // no longer be read (a read error, never taken as the end of the file).
  Status next(std::string& line);
  // 1-based number of the line last returned (or refused).
  long long lineNumber() const { return lineNumber_; }

 private:
  std::istream& in_;
  std::size_t maxLength_;
  std::vector<char> buffer_;
  long long lineNumber_ = 0;
};

// The text with bytes that would act on a terminal (C0 controls, DEL)
// shown as \xNN, so that a message can quote file contents and names.
std::string printable(std::string_view text);

}  // namespace velk::records
