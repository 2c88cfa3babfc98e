// The bootstrap intervals of a run's legislators, as velk-boot collect
// leaves them beside the run (intervals.csv), for velk-export, velk-plot
// and velk-report, and velk::readRun's FinishedRun::intervals.
//
// intervals.csv has one row per record of the vote file: input_row, name,
// kept, replicates, then per dimension k dimK (the run's own coordinate),
// seK (bootstrap standard error), loK and hiK (2.5% and 97.5% of the
// aligned replicates), and in one dimension rank, rank_lo and rank_hi. NA
// where there is no value. The last three columns say which plan the table
// is of, the same on every row: plan_id (the hash of its plan.txt that its
// task and result files carry), master_seed and planned (its bootstrap
// replicates); they do not depend on where the plan's folder is. A table
// written before they were added has none of them.
#pragma once

#include <string>
#include <vector>

#include "runs/run_folder.hpp"

namespace velk::runs {

struct LegislatorIntervalRow {
  bool kept = false;
  int replicates = 0;
  std::vector<double> estimate, se, lo, hi;  // per dimension
  double rank = 0, rankLo = 0, rankHi = 0;   // one dimension
};

// Which plan a table of intervals is of (known false for a table without
// the columns).
struct IntervalsPlan {
  bool known = false;
  std::string id;
  long long masterSeed = 0;
  int planned = 0;  // bootstrap replicates of the plan
  // "the plan 0123456789abcdef (200 replicates, master seed 4321)"
  std::string describe() const;
};

// The columns of the plan, as intervalsCsv writes them.
inline constexpr const char* kIntervalsPlanColumns = ",plan_id,master_seed,planned";

struct RunIntervals {
  bool present = false;  // the table was there and read
  int dims = 0;
  std::string path;                         // the file read
  std::vector<LegislatorIntervalRow> rows;  // per record of the vote file
  IntervalsPlan plan;
  // The replicates the intervals rest on: the most that placed a legislator.
  int replicates() const;
  // The row of kept legislator i (RunFolder::legislators[i]).
  const LegislatorIntervalRow& ofKept(const RunFolder& run, std::size_t i) const {
    return rows[static_cast<std::size_t>(run.inputRowOfKept[i] - 1)];
  }
};

// readRunIntervals: a table of intervals, checked against the run. The one
// reader of the table: velk-export, velk-plot and velk-report take what it
// accepts.
//
//   run   in  the finished run
//   path  in  the table; empty: intervals.csv in the run's folder
//
// Returns present false when path is empty and the run's folder has no
// intervals.csv. The table is read as velk reads its inputs: a regular file
// only, a FIFO or device refused at once. Throws InputError "FILE:line: ..." for a named table that
// cannot be opened, a table that cannot be read, or one that is not about
// this run: another number of rows or dimensions, other names, or estimates
// other than the run's own points (they come from another run of the data).
RunIntervals readRunIntervals(const RunFolder& run, const std::string& path = "");

}  // namespace velk::runs
