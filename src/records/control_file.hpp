// The control file "VELKSTRT_2006.DAT": five lines that name the vote file,
// title the run, give its nine settings and its two run-time formats.
//
// One reader for velk and the companion commands: it returns the settings
// with the defaults applied, holds every line to the 64 columns the settings
// have, and checks what a run cannot do without, with messages that name
// the file, the line and the columns. The echo records that a run writes of
// the file are a separate function, so a reader that only wants the settings
// needs no streams.
#pragma once

#include <filesystem>
#include <istream>
#include <stdexcept>
#include <string>

#include "records/format.hpp"
#include "records/streams.hpp"

namespace velk::records {

// The room the control file's fields have, for its reader here and for the
// writer of control files (velk-import): every line holds its text in 64
// columns; the counts of line 3 are I5 fields (kControlSettingsRecord),
// so none passes 99999; the record layouts have room for 25 coordinates;
// a lopsided cutoff below 0.005 (F6.3) is taken as 0.005.
inline constexpr std::size_t kControlColumns = 64;
inline constexpr int kControlLargestCount = 99999;
inline constexpr int kControlMostDimensions = 25;
inline constexpr float kControlLeastCutoff = 0.005f;

// The settings of a run as its control file gives them (the companion
// commands read the run's echo of them into tools::ControlFile).
struct ControlSettings {
  std::string name;                  // how messages name the file
  std::string dataFileName;          // line 1, trailing blanks removed (the echo keeps 64 columns)
  std::string dataFileField;         // line 1 as 64 columns
  std::string runTitle;              // line 2, 64 columns
  int nDims = 0;                     // line 3, columns 1-5
  int nRollCalls = 0;                // columns 6-10: vote codes per record
  int nIterations = 0;               // columns 11-15
  int nameLength = 0;                // columns 16-20
  int polarityLegislator1 = 1;       // columns 21-25 (1-based, among the retained legislators)
  int polarityLegislator2 = 1;       // columns 26-30
  int minVotes = 10;                 // columns 31-35
  float lopsidedCutoff = 0.005f;     // columns 36-41
  int nSharpenPasses = 5;            // columns 42-46
  std::string voteFormatText;        // line 4, 64 columns
  std::string legislatorFormatText;  // line 5, 64 columns
  Format voteFormat;
  Format legislatorFormat;
  bool byteOrderMark = false;  // the file began with one, which was skipped
};

// A control file that cannot be used. what() names the file, the line (and
// the columns or field) and what was expected: "VELKSTRT_2006.DAT: line 3,
// columns 11-15 (nIterations): ...".
class ControlFileError : public std::runtime_error {
 public:
  ControlFileError(const std::string& message, int line, ControlSettings partial, int echoLines);
  // The line at fault, 1-5; 0 for the file as a whole.
  int line() const { return line_; }
  // What was read before the fault, and how many of its lines a run echoes
  // before it stops: a run's logs show how far the file could be read.
  const ControlSettings& partial() const { return partial_; }
  int echoLines() const { return echoLines_; }

 private:
  int line_;
  ControlSettings partial_;
  int echoLines_;
};

// readControlFile
//   path  in  the control file; it must be a regular file
//   name  in  how messages name it (empty: the path as given)
// Reads the five lines, applies the defaults (a polarity legislator, the
// minimum votes or the sharpening passes of 0 become 1, 1, 10 and 5, a cutoff
// below 0.005 becomes 0.005) and checks: every line present, plain text
// within its 64 columns (the title is cut there), line 3 readable with
// nDims 1 to 25, nRollCalls and nameLength at least 1, no negative setting,
// both formats parseable, a vote format that reads no more items than a
// record has, and a legislator format that can write every legislator
// record (checkLegislatorFormat with one legislator). Lines after the fifth
// are not read; a UTF-8 byte-order mark before line 1 is skipped (and
// noted in byteOrderMark). Throws ControlFileError.
ControlSettings readControlFile(const std::filesystem::path& path, const std::string& name = "");
// The same with a relative path taken from the open directory dir.
ControlSettings readControlFile(int dir, const std::filesystem::path& path, const std::string& name);
ControlSettings readControlFile(std::istream& in, const std::string& name);

// checkLegislatorFormat
//   c             in  the settings
//   nLegislators  in  the most legislators the result file can number
// Writes a trial legislator record with the largest values it can carry (the
// legislator number, error and vote counts of nRollCalls, coordinates of
// -1.000, a correct fraction of 1.000, the rank of the last legislator in
// one dimension) and refuses a format that writes asterisks, quoted texts,
// fields without a width (I0, F0.d) or records longer than
// kMaxLegislatorRecord columns: the companion commands read the result file
// back with this format. Throws ControlFileError naming line 5 and the
// column of the descriptor at fault.
void checkLegislatorFormat(const ControlSettings& c, int nLegislators);
inline constexpr int kMaxLegislatorRecord = 4096;

// writeControlEcho
//   c            in   the settings (or what was read of them)
//   out          out  the echo of lines first to last, each to the run log and
//                     then the console; after line 5 the separator of 78
//                     asterisks to the run log
//   first, last  in   1 <= first, last <= 5
void writeControlEcho(const ControlSettings& c, Streams& out, int first, int last);

}  // namespace velk::records
