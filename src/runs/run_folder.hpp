// A finished run's folder as the library reads it (for velk::readRun, the
// companion commands and velk --start-from): the control
// file, the vote file it names, the three files the run writes, and the
// members.csv and rollcall_labels.csv that velk-import leaves beside the
// vote file. Nothing in the folder is taken on trust: the run's settings come
// from its own log, and every file must agree with them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cuts/line_cuts.hpp"
#include "records/run_layout.hpp"
#include "records/run_records.hpp"

namespace velk::runs {

inline constexpr const char* kControlName = records::kControlFileName;
inline constexpr const char* kResultName = records::kResultName;
inline constexpr const char* kDetailName = records::kDetailLogName;
inline constexpr const char* kLogName = records::kRunLogName;
inline constexpr const char* kMembersName = "members.csv";
inline constexpr const char* kLabelsName = "rollcall_labels.csv";

// The five lines of the control file, with the run's defaults applied to the
// five settings that have them (so the values are the ones the run used).
// Lines 1, 2, 4 and 5 count up to column 64, as velk reads them.
struct ControlFile {
  std::string voteFile;  // line 1, trailing blanks removed
  std::string title;     // line 2, trailing blanks removed
  int nDims = 0;
  int nRollCalls = 0;
  int nIterations = 0;
  int nameLength = 0;
  int polarity1 = 1;
  int polarity2 = 1;
  int minVotes = 10;
  float cutoff = 0.005f;
  int sharpenPasses = 5;
  std::string voteFormat;
  std::string legislatorFormat;
};

//   path  in  the control file
// Throws InputError "path:line: ..." for a missing line or a field of line 3
// that does not read as a number.
ControlFile readControlFile(const std::string& path);

//   lines      in  the five lines of a control file (or of its echo in the run log)
//   fileName   in  where they are, for messages
//   firstLine  in  the 1-based line of lines[0] in that file
ControlFile readControlLines(const std::vector<std::string>& lines, const std::string& fileName, int firstLine);

using LegislatorResult = records::LegislatorRecord;
using RollCallResult = records::RollCallRecord;
using EigenRow = records::EigenRow;

// The fit of the whole run, from the closing records of the run log.
struct FitSummary {
  bool known = false;  // the run log has its fit record
  bool fitted = true;  // false for a run in more dimensions that made no outer iteration
  int errors = 0;
  int votes = 0;
  double errorShare = 0.0;
  double correctShare = 0.0;
  double apre = 0.0;
  int iterations = 0;      // outer iterations run (more dimensions)
  double meanVolume = -1;  // mean polytope distance (more dimensions), -1 unknown
};

// A row of members.csv.
struct Member {
  int inputRow = 0;                          // 1-based row of the vote file
  long long line = 0;                        // its line in members.csv
  std::map<std::string, std::string> cells;  // column name -> value
};

struct RunFolder {
  std::string dir;
  ControlFile control;                 // as the run read it (its echo in the run log)
  std::string runDate;                 // the header record, trimmed
  long long seed = 0;                  // the seed that makes the run again (the log's, or its state from the clock)
  std::string arithmetic = "literal";  // "members" when the run log records the members arithmetic
  std::string startedFrom;             // the run it started from (velk --start-from), as its log records it
  int legislatorsRead = 0, legislatorsKept = 0;
  int rollCallsRead = 0, rollCallsKept = 0;
  std::vector<LegislatorResult> legislators;  // kept, in row order
  std::vector<RollCallResult> rollCalls;      // kept, in row order
  std::vector<EigenRow> eigenvalues;
  FitSummary fit;
  // The vote file's records: per row (0-based) its name field, trailing
  // blanks removed, and its kept row (1-based, 0 when screened out); per
  // kept legislator its row of the vote file (1-based).
  std::vector<std::string> inputNames;
  std::vector<int> keptRowOfInput;
  std::vector<int> inputRowOfKept;
  // Per roll call of the vote record (position - 1): its kept row, or 0.
  std::vector<int> keptRowOfPosition;
  // members.csv, when it is there: its column names in order and per vote
  // file row (0-based) its row, or nothing.
  std::vector<std::string> memberColumns;
  std::vector<std::optional<Member>> members;
  // Labels of the roll calls by input position, from rollcall_labels.csv.
  std::vector<std::string> labelColumns;
  std::map<int, std::vector<std::string>> rollCallLabels;
  std::vector<std::string> warnings;  // things a command should mention on standard error
  // One dimension, a fitted run: per kept roll call the place on the final
  // ranks of a cut that gives its recorded errors there (the library's rule,
  // cuts/line_cuts.hpp); NaN where none can. The result file's own cut rank
  // (RollCallResult::cut) is that of the starting refinement. Empty
  // otherwise.
  std::vector<double> cut1DRanks;

  bool oneDimensional() const { return control.nDims == 1; }
  bool hasMembers() const;
  // The value of a members.csv column for kept legislator i ("" when unknown).
  std::string memberValue(std::size_t i, const std::string& column) const;
  // The same for row r (0-based) of the vote file.
  std::string inputMemberValue(std::size_t r, const std::string& column) const;
  // The data's own name of the roll call at a position of the vote record:
  // its rollnumber (congress:rollnumber when the run spans congresses), its
  // matrix header, or without rollcall_labels.csv the position itself.
  // A column named label gives it alone; columns that describe a roll call
  // (isRollCallDescription) are never part of it.
  std::string rollCallLabel(int position) const;
};

// Whether a rollcall_labels.csv column describes its roll call (date,
// description, question, ...) rather than names it.
bool isRollCallDescription(const std::string& column);

//   dir          in  the run's folder
//   membersPath  in  members.csv to use; empty: dir/members.csv when present
// Throws InputError naming the file and line for anything missing, unreadable
// or at odds with the run: a control file changed after the run, logs or
// results of different runs, a vote file that is not the one the run read,
// members whose names are not those of the vote file's rows.
RunFolder readRunFolder(const std::string& dir, const std::string& membersPath = "");

// The vote digits (0-9) of the kept legislators on the kept roll calls, read
// again from the run's vote file, roll call by roll call:
// codes[(rollCallRow - 1) * legislators + (legislatorRow - 1)] with the rows
// after screening. Throws InputError as readRunFolder does, and when the file
// no longer holds the records the folder was read with.
std::vector<std::int8_t> readKeptVotes(const RunFolder& run);

// A one-dimensional run as the library's rule of its cuts takes it: the
// ranks and errors of the records and the screened votes of digits
// (readKeptVotes).
cuts::RankLine rankLine(const RunFolder& run, const std::vector<std::int8_t>& digits);

}  // namespace velk::runs
