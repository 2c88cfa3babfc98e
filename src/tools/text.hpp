// Small text helpers shared by the companion commands.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velk::tools {

// A fault in a command's input or arguments. The message already names the
// file and the line ("members.csv:12: ...") where there is one; the commands
// print it on standard error and exit with status 1.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A bad value of an option or argument (one that does not fit the option, or
// the run it names); the commands exit with status 2.
class UsageError : public ToolError {
 public:
  using ToolError::ToolError;
};

std::string_view trim(std::string_view s);
std::string lower(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);

// The longest prefix of text of at most maxBytes bytes that does not end
// inside a UTF-8 sequence (a malformed byte counts as one character).
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

// The 0-based offset of the first byte of text that does not belong to a
// well-formed UTF-8 sequence (overlong forms, surrogates and values above
// U+10FFFF are not well formed); npos when the whole text is UTF-8.
std::size_t invalidUtf8At(std::string_view text);
// Text with every byte that is not part of a well-formed UTF-8 sequence
// replaced by U+FFFD, for pictures and pages made from files of unknown
// encoding.
std::string validUtf8(std::string_view text);
// Latin-1 (ISO 8859-1) text as UTF-8.
std::string latin1ToUtf8(std::string_view text);

// A whole decimal integer (optional sign, blanks around it allowed); nothing
// for anything else.
std::optional<long long> parseInteger(std::string_view text);
// The same, also written with a point and zeros after it ("109.0"), as
// tables with missing values print whole numbers.
std::optional<long long> parseWholeNumber(std::string_view text);
// A real number as C's strtod reads it, the whole text; nothing otherwise.
std::optional<double> parseReal(std::string_view text);

// The shortest decimal text that reads back as v ("0.938", "-0.2", "12");
// "NA" for a NaN.
std::string shortest(double v);

// Reads a whole file; throws ToolError naming it when it cannot be opened.
std::string readFile(const std::string& path);

// Files written whole or not at all: each is written under a temporary name
// in its own folder (every write, the flush to disk and the close checked),
// and only when all of them are complete are they renamed to their names. A
// failure removes the temporary files and leaves whatever was there before.
class FileBatch {
 public:
  FileBatch() = default;
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;
  ~FileBatch();  // removes what was staged and not committed

  // Writes text under a temporary name beside path. Throws ToolError
  // "path: cannot be written: reason".
  void stage(const std::string& path, std::string_view text);
  // Renames every staged file to its name. Throws ToolError when a rename
  // fails (the files renamed before it stay).
  void commit();

 private:
  std::vector<std::pair<std::string, std::string>> staged_;  // temporary name, final name
};

// One file written whole or not at all (a FileBatch of one).
void writeFile(const std::string& path, std::string_view text);

// Creates a folder and its parents; throws ToolError "dir: cannot create the
// folder: reason" (never a raw filesystem message).
void makeFolder(const std::string& dir);

}  // namespace velk::tools
