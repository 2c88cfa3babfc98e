// Per-legislator intervals for the explorer, from a table beside the run:
// the bootstrap's standard errors and 2.5% / 97.5% bounds per dimension, in
// one dimension the bounds of the rank.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tools/run_folder.hpp"

namespace velk::tools {

struct LegislatorInterval {
  bool known = false;                // the table has a row for him
  std::vector<double> se, lo, hi;    // per dimension (more dimensions); NaN where not given
  double rankLo = NAN, rankHi = NAN;  // one dimension
};

// readIntervals
//
//   run   in  the finished run
//   path  in  a CSV table with a header row: input_row (the line of the vote
//             file, as legislators.csv has it), then any of se1 .. seN,
//             lo1 .. loN, hi1 .. hiN (N the run's dimensions) and rank_lo,
//             rank_hi; other columns are ignored. NA or an empty cell is a
//             value not given.
//
// Returns one entry per kept legislator (rows of screened-out legislators
// are ignored). Throws ToolError "path:line: ..." for a table without
// input_row, a row that is not one of the vote file's, a row given twice,
// or a cell that is not a number.
std::vector<LegislatorInterval> readIntervals(const RunFolder& run, const std::string& path);

}  // namespace velk::tools
