// Reading a finished run back: the records of the run log "VELK21.DAT", the
// detailed log "VELK23.DAT" and the result file "VELK25.DAT" that programs
// around velk rely on, parsed with the layouts of run_layout.hpp (the ones
// velk writes them with).
//
// Every reader works on the file's records in memory and is strict: a record
// that is missing, short, or not what its layout writes is an error naming
// the file and the line, never a value made up from blanks.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/format.hpp"

namespace velk::records {

// A record of a run's file that is missing or does not read with its layout.
// what() is "file:line: ..." (or "file: ..." when no line applies).
class RunRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The records of a file's text: split at line feeds, a carriage return before
// the line feed dropped; a last record without its line feed counts. A
// byte-order mark before the first record (an editor's) is no part of it.
std::vector<std::string> splitRecords(std::string_view text);

// The fit of a whole run: the last MACHINE PREC. record of a run in more
// dimensions, or the L-PERMUTATIONS record of a one-dimensional one.
struct FitRecord {
  bool known = false;
  int errors = 0;
  int votes = 0;
  double errorShare = 0.0;
  double correctShare = 0.0;
  double apre = 0.0;
};

// What the run log holds.
struct RunLogRecords {
  std::string header;                    // record 1, the run's date and time
  long long seed = 0;                    // the RANDOM NUMBER SEED record
  std::vector<std::string> controlEcho;  // records 3-7: the control file as the run read it
  int phaseIterations = 0;               // ROLL CALLS records of outer iterations (more dimensions)
  double meanDistance = -1.0;            // MEAN VOLUME LEG., -1 when absent
  FitRecord fit;
  bool closed = false;  // the closing ELAPSED TIME OF JOB record is there
  // The start time of the closing records (hour, minute, second,
  // hundredths), when they are there: a run whose seed record says 0 took
  // its generator's state from it (core::clockSeed).
  bool started = false;
  int startTime[4] = {0, 0, 0, 0};
  // "members" when the run log records the members arithmetic, else
  // "literal".
  std::string arithmetic = "literal";
  // The earlier run a run started from (velk --start-from): the text of
  // its record after kWarmStartRecord, the folder and, in parentheses, that
  // run's date and time; empty for a run from the eigen start.
  std::string startedFrom;
};

//   records   in  the run log's records (splitRecords)
//   fileName  in  its name, for messages
// Throws RunRecordError when the header, the seed record, the five echoed
// lines or the separator after them are not in their places.
RunLogRecords readRunLog(const std::vector<std::string>& records, const std::string& fileName);

// One row of the eigenvalue table: the eigenvalue of the double-centred
// disagreement matrix with its percentage and running sum, and the same for
// the matrix of vote products.
struct EigenRow {
  int rank = 0;
  double value = 0.0, percent = 0.0, cumulative = 0.0;
  double productValue = 0.0, productPercent = 0.0, productCumulative = 0.0;
};

// The screening report: the counts read (the record-count line), then the
// ROLL-CALLS and LEGISLATORS lines.
struct ScreeningRecords {
  int legislatorsRead = 0, rollCallsRead = 0;
  int rollCallsRejected = 0, rollCallsKept = 0;
  double cutoff = 0.0;
  int legislatorsRejected = 0, legislatorsKept = 0, minVotes = 0;
};

struct DetailLogRecords {
  std::string header;
  ScreeningRecords screening;
  std::vector<EigenRow> eigenvalues;  // rows past the last eigenvalue left out
};

//   records   in  the detailed log's records
//   fileName  in  its name, for messages
// Records 2-4 must be the record counts and the two screening lines (the
// LEGISLATORS line in the layout of legislatorsReadLayout for the count
// read); the eigenvalue table follows the second solver-status record and
// may be absent (a run that stopped before its eigen start).
DetailLogRecords readDetailLog(const std::vector<std::string>& records, const std::string& fileName);

// One legislator record of the result file. In one dimension `measure` is
// the rank and coords is empty; otherwise it is the polytope distance and
// coords holds nDims values. A field printed as NaN reads as a NaN.
struct LegislatorRecord {
  int row = 0;       // 1-based, after screening
  std::string name;  // the name cells, trailing blanks removed
  int errors = 0;
  int votes = 0;
  double correct = 0.0;
  double measure = 0.0;
  std::vector<double> coords;
  int line = 0;  // 1-based line of the result file
};

// One roll-call record. In one dimension cut is the cut rank and normal is
// empty, and below and above are -1.
struct RollCallRecord {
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
  int line = 0;
};

// What the reader needs to know of the run to read its result file.
struct ResultShape {
  int nDims = 0;
  int nameLength = 0;
  int nLegislators = 0;    // kept by screening
  int nRollCalls = 0;      // kept by screening
  int nRollCallsRead = 0;  // per vote record
};

struct ResultRecords {
  std::string header;
  std::vector<LegislatorRecord> legislators;  // in row order
  std::vector<RollCallRecord> rollCalls;      // in row order
};

//   records           in  the result file's records
//   fileName          in  its name, for messages
//   legislatorFormat  in  the run's legislator-record format
//   shape             in  the run's counts
// Reads the header, the legislator records (in one dimension the rank-order
// block, the separator and the legislator-order block, which is returned),
// the roll-call records (and in one dimension the separator and the block in
// cut-rank order), and nothing after them. Each record must carry its row,
// roll-call positions must rise within 1..nRollCallsRead. Throws
// RunRecordError naming the line for a missing, short or unreadable record;
// a file that ends early says the run did not finish.
ResultRecords readResultFile(const std::vector<std::string>& records, const std::string& fileName,
                             const Format& legislatorFormat, const ResultShape& shape);

}  // namespace velk::records
