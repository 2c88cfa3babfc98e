// A finished run's folder as the companion commands read it: the control
// file, the vote file it names, the three files the run writes, and the
// members.csv that velk-import leaves beside the vote file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velk::tools {

inline constexpr const char* kControlName = "VELKSTRT_2006.DAT";
inline constexpr const char* kResultName = "VELK25.DAT";
inline constexpr const char* kDetailName = "VELK23.DAT";
inline constexpr const char* kLogName = "VELK21.DAT";

// The five lines of the control file, with the run's defaults applied to the
// five settings that have them (so the values are the ones the run used).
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
// Throws ToolError "path:line: ..." for a missing line or a field of line 3
// that does not read as a number.
ControlFile readControlFile(const std::string& path);

// One legislator record of the result file. In one dimension `measure` is
// the rank and there are no coordinates; otherwise it is the polytope
// distance and coords holds nDims values.
struct LegislatorResult {
  int row = 0;           // 1-based, after screening
  std::string name;      // the name field, trailing blanks removed
  int errors = 0;
  int votes = 0;
  double correct = 0.0;  // NaN when the record prints NaN
  double measure = 0.0;
  std::vector<double> coords;
};

// One roll-call record. In one dimension cut is the cut rank and normal is
// empty; below and above are known only in more dimensions (else -1).
struct RollCallResult {
  int row = 0;       // 1-based, after screening
  int position = 0;  // 1-based position in the vote record
  int yeas = 0;
  int nays = 0;
  int errors = 0;
  int below = -1;
  int above = -1;
  int lowCode = 0;   // vote predicted below the cutting point (1 or 6)
  int highCode = 0;  // and above it
  double pre = 0.0;
  double cut = 0.0;
  std::vector<double> normal;
};

// One row of the eigenvalue table of the detailed log: the eigenvalue of the
// double-centred disagreement matrix with its percentage and running sum,
// and the same for the vote-product matrix.
struct EigenRow {
  int rank = 0;
  double value = 0.0, percent = 0.0, cumulative = 0.0;
  double productValue = 0.0, productPercent = 0.0, productCumulative = 0.0;
};

// The fit of the whole run, from the closing lines of the run log.
struct FitSummary {
  bool known = false;
  int errors = 0;
  int votes = 0;
  double errorShare = 0.0;
  double correctShare = 0.0;
  double apre = 0.0;
  int iterations = 0;      // outer iterations run (more dimensions)
  double meanVolume = -1;  // mean polytope distance (more dimensions), -1 unknown
};

// A row of members.csv, matched to the result file's legislators.
struct Member {
  int inputRow = 0;                          // 1-based row of the vote file
  std::map<std::string, std::string> cells;  // column name -> value
};

struct RunFolder {
  std::string dir;
  ControlFile control;
  std::string runDate;  // the result file's header line, trimmed
  int legislatorsRead = 0, legislatorsKept = 0;
  int rollCallsRead = 0, rollCallsKept = 0;
  std::vector<LegislatorResult> legislators;  // in row order
  std::vector<RollCallResult> rollCalls;      // in row order
  std::vector<EigenRow> eigenvalues;
  FitSummary fit;
  // members.csv, when it is there: its column names in order, and per kept
  // legislator (same index as legislators) its row, or nothing.
  std::vector<std::string> memberColumns;
  std::vector<std::optional<Member>> members;
  // Labels of the roll calls by input position, from rollcall_labels.csv.
  std::vector<std::string> labelColumns;
  std::map<int, std::vector<std::string>> rollCallLabels;
  std::vector<std::string> warnings;  // things a command should mention on standard error

  bool oneDimensional() const { return control.nDims == 1; }
  // The value of a members.csv column for kept legislator i ("" when unknown).
  std::string memberValue(std::size_t i, const std::string& column) const;
};

//   dir          in  the run's folder
//   membersPath  in  members.csv to use; empty: dir/members.csv when present
// Throws ToolError naming the file and line for anything missing or unreadable
// (a run that stopped early leaves a result file without its records).
RunFolder readRunFolder(const std::string& dir, const std::string& membersPath = "");

}  // namespace velk::tools
