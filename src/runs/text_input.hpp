// Input files opened as velk opens its own, read with bounds, and the few
// text rules their readers share (the run folder's reader, velk-import and
// the other companion commands). Every fault is a velk::InputError whose
// message names the file, and the line where there is one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <velk/velk.hpp>

#include "records/input_file.hpp"

namespace velk::runs {

// The text without blanks, tabs and line ends at either end.
std::string_view trim(std::string_view s);
// ASCII letters in lower case; every other byte as it is.
std::string lower(std::string_view s);

// The longest prefix of text of at most maxBytes bytes that does not end
// inside a UTF-8 sequence (a malformed byte counts as one character).
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

// A whole decimal integer (optional sign, blanks around it allowed); nothing
// for anything else.
std::optional<long long> parseInteger(std::string_view text);
// A real number as C's strtod reads it, the whole text; nothing otherwise.
std::optional<double> parseReal(std::string_view text);

// An input file, opened as velk opens its own: a regular file only (a FIFO,
// a device or a directory is refused at once, never waited on). Throws
// InputError "path: reason", with "; expected what" after it when what is
// given ("run/VELK21.DAT: cannot be opened (it does not exist); expected the
// run log of a finished run").
std::unique_ptr<records::InputFile> openInput(const std::string& path, const std::string& what = "");

// Reads a whole input file (openInput); throws InputError naming it when it
// cannot be opened or read, or holds more than maxBytes.
std::string readFile(const std::string& path, const std::string& what = "",
                     std::uintmax_t maxBytes = std::uintmax_t{1} << 32);

// The lines of an input file (openInput), each at most maxLength bytes
// without its line end (a CR before the LF is dropped). Throws InputError
// "path:line: ..." for a longer line, "path: cannot be read ..." for a
// failing read.
class InputLines {
 public:
  InputLines(const std::string& path, std::size_t maxLength, const std::string& what = "");
  ~InputLines();
  // The next line; false at the end of the file.
  bool next(std::string& line);
  long long lineNumber() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::size_t maxLength_;
  std::unique_ptr<records::InputFile> file_;
  std::unique_ptr<records::LineReader> reader_;
};

}  // namespace velk::runs
