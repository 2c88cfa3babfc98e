// Reading the run's input files safely: only regular files are opened (a
// FIFO, a device or a directory could block a read forever or never end),
// and lines are read with a bound on their length, so that a file without
// line ends cannot grow one line without limit, and a failing read is told
// apart from the end of the file.
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <istream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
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
  //   dir   in  an open directory (AT_FDCWD: the current one) that a
  //             relative path is taken from, whatever its name is by now
  //   path  in  the file
  InputFile(int dir, const std::filesystem::path& path);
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

// The bytes of a UTF-8 byte-order mark, which some editors put before the
// first line of a text file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Removes a byte-order mark from the start of line (the first line of a
// file); true when there was one.
bool dropByteOrderMark(std::string& line);

// The lines of a data file taken as its records: a byte-order mark before
// the first line is dropped, and blank lines (empty, or blanks only) at the
// end of the file end the data instead of being read as records. Blank
// lines with a record after them are passed on as they are.
class DataLines {
 public:
  //   source  in  gives the file's next line without its line end, false at
  //               the end; what it throws reaches the caller after the
  //               lines before it
  explicit DataLines(std::function<bool(std::string&)> source) : source_(std::move(source)) {}

  bool next(std::string& line);
  // 1-based number of the line last returned.
  long long lineNumber() const { return lineNumber_; }
  bool droppedByteOrderMark() const { return byteOrderMark_; }
  // How many blank lines ended the file.
  long long blankLinesAtEnd() const { return blankLinesAtEnd_; }

 private:
  static bool blank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

  std::function<bool(std::string&)> source_;
  // Blank lines read ahead, as runs of (length, count), and what followed
  // them: a line, or the source's exception.
  std::deque<std::pair<std::size_t, long long>> blanks_;
  bool pending_ = false;
  std::string pendingLine_;
  std::exception_ptr pendingError_;
  bool ended_ = false;
  bool first_ = true;
  bool byteOrderMark_ = false;
  long long lineNumber_ = 0;
  long long blankLinesAtEnd_ = 0;
};

// The text with bytes that would act on a terminal (C0 controls, DEL)
// shown as \xNN, so that a message can quote file contents and names.
std::string printable(std::string_view text);

}  // namespace velk::records
