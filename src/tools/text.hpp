// Small text helpers shared by the companion commands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <velk/velk.hpp>

#include "records/input_file.hpp"
#include "runs/text_input.hpp"

namespace velk::tools {

// A fault in a command's input or arguments. The message already names the
// file and the line ("members.csv:12: ...") where there is one; the commands
// print it on standard error and exit with status 1. It is the library's
// InputError, so that the run folder's reader and the input files the
// commands share with the library (runs/) fail as the commands' own do.
using ToolError = velk::InputError;

// A bad value of an option or argument (one that does not fit the option, or
// the run it names); the commands exit with status 2.
class UsageError : public ToolError {
 public:
  using ToolError::ToolError;
};

// The text rules of runs/text_input.hpp, which the library's readers share.
using runs::lower;
using runs::trim;
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool containsIgnoreCase(std::string_view haystack, std::string_view needle);

using runs::utf8Prefix;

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

using runs::parseInteger;
// A whole number as parseInteger reads it, also written with a point and zeros after it ("109.0"), as
// tables with missing values print whole numbers.
std::optional<long long> parseWholeNumber(std::string_view text);
using runs::parseReal;

// The shortest decimal text that reads back as v ("0.938", "-0.2", "12");
// "NA" for a NaN.
std::string shortest(double v);

// Input files as the library's readers open them (runs/text_input.hpp).
using runs::InputLines;
using runs::openInput;
using runs::readFile;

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
