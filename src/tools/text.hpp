// Small text helpers shared by the companion commands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/input_file.hpp"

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

// The text, or its first maxCharacters - 1 characters (UTF-8, whole ones)
// and an ellipsis when it has more.
std::string shortened(std::string_view text, std::size_t maxCharacters);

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

// An input file of a command, opened as velk opens its own: a regular file
// only (a FIFO, a device or a directory is refused at once, never waited
// on). Throws ToolError "path: reason", with "; expected what" after it when
// what is given ("run/VELK21.DAT: cannot be opened (it does not exist);
// expected the run log of a finished run").
std::unique_ptr<records::InputFile> openInput(const std::string& path, const std::string& what = "");

// Reads a whole input file (openInput); throws ToolError naming it when it
// cannot be opened or read, or holds more than maxBytes.
std::string readFile(const std::string& path, const std::string& what = "",
                     std::uintmax_t maxBytes = std::uintmax_t{1} << 32);

// The lines of an input file (openInput), each at most maxLength bytes
// without its line end (a CR before the LF is dropped). Throws ToolError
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

// Files written whole or not at all, as a set: each is written under a
// temporary name in its own folder (every write, the flush to disk and the
// close checked), and only when all of them are complete are they put in
// place; when one cannot be, those already put back are returned to what
// they were, so that the set is all new or all old. An output name that is
// a link, a directory, a FIFO or a device is refused as velk refuses it. A
// file replaced keeps its permissions.
//
// The temporary names are hidden and carry the machine and the process
// (".NAME.partial-HOST-PID-SERIAL"); those of processes of this machine that
// are no longer alive (killed outright) are removed from each folder the
// batch writes into, which is put on the device after the renames.
enum class Writing {
  kAlone,      // as above
  kOneOfMany,  // one of many files written one by one into a folder (velk-boot's
               // results): each file on the device, the folder neither swept nor
               // synced (the reader of the folder sweeps it once)
  kStaged,     // a file of a folder made whole elsewhere and put in place later
               // (a plan being made): nothing synced, which its maker does once
};

class FileBatch {
 public:
  explicit FileBatch(Writing writing = Writing::kAlone) : writing_(writing) {}
  FileBatch(const FileBatch&) = delete;
  FileBatch& operator=(const FileBatch&) = delete;
  ~FileBatch();  // removes what was staged and not committed

  // Writes text under a temporary name beside path. Throws ToolError
  // "path: cannot be written: reason", or the refusal of the name.
  void stage(const std::string& path, std::string_view text);
  // Removes path (a file or a folder) with the commit, restored when the
  // commit fails; nothing when there is nothing at path.
  void remove(const std::string& path);
  // Removes the files and folders asked for and renames every staged file
  // to its name. Throws ToolError when one cannot be, with every file and
  // folder of the set as it was before.
  void commit();

 private:
  struct Staged {
    std::string temporary, final, previous;  // previous: the old file's hidden name while it is replaced
    bool placed = false;
  };
  struct Removal {
    std::string path, hidden;
    bool moved = false;
  };
  std::string hiddenName(const std::string& path);
  void rollBack();

  Writing writing_;
  std::vector<Staged> staged_;
  std::vector<Removal> removals_;
  std::vector<std::string> swept_;  // folders already swept
  int names_ = 0;                   // hidden names made so far
};

// One file written whole or not at all (a FileBatch of one).
void writeFile(const std::string& path, std::string_view text, Writing writing = Writing::kAlone);

// Removes the hidden temporary files and folders that processes of this
// machine no longer alive left in dir (FileBatch's names, and the folder of
// a plan being made). Returns how many.
int removeDeadPartials(const std::string& dir);

// A hidden temporary name beside path for this process:
// DIR/.NAME.partial-HOST-PID-SERIAL (NAME cut to 120 bytes), which
// removeDeadPartials removes once the process is gone.
std::string partialName(const std::string& path, long long serial);

// Throws ToolError (velk's message) unless path is absent or a regular file
// the user may write.
void checkOutputName(const std::string& path);

// Puts a folder's entries on the device (a best effort: nothing is said when
// the system cannot).
void syncFolder(const std::string& dir);
// Puts everything written to the file system that holds dir on the device:
// once for a folder of many files written with Writing::kStaged. Throws
// ToolError when the system reports a failed write.
void syncFileSystem(const std::string& dir);

// Creates a folder and its parents; throws ToolError "dir: cannot create the
// folder: reason" (never a raw filesystem message).
void makeFolder(const std::string& dir);

}  // namespace velk::tools
