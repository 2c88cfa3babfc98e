// velk-export: a finished run as three tidy tables with a header row.
#pragma once

#include <string>

#include "tools/boot_intervals.hpp"
#include "tools/run_folder.hpp"

namespace velk::tools {

// legislators.csv, one row per record of the vote file in its order: row
// (after screening), name (the vote file's name field), errors, votes,
// correct (fraction), then distance (polytope distance) and dim1..dimN, or
// in one dimension rank; then input_row (line of the vote file) and kept
// (TRUE, or FALSE for a legislator screening removed, whose results are NA);
// then the columns of members.csv, its name as full_name. Missing values are
// NA; so are the errors, votes and correct fraction of a run never fitted.
// With the run's bootstrap intervals, the last columns are replicates and
// per dimension seK, loK, hiK, and in one dimension rank_lo, rank_hi, at the
// three decimals of the run's own columns.
std::string legislatorsCsv(const RunFolder& run, const RunIntervals* intervals = nullptr);

// rollcalls.csv, one row per roll call of the vote record: row, position (in
// the vote record), yeas, nays, errors, pre, polarity (1: the yea side is
// above the cutting point, -1: below, NA: no plane), then cut and
// normal1..normalN with legislators_below and legislators_above, or in one
// dimension cut_rank (the result file's, that of the starting refinement),
// cut1D (the cut on the coordinates, which the folder does not hold: NA, as
// the tables of the library's result have it) and cut1D_rank (the place on
// the final ranks of a cut that gives the roll call's errors there:
// RunFolder::cut1DRanks); then kept (FALSE for a roll call screening removed:
// NA results) and the labels of rollcall_labels.csv, when present.
std::string rollCallsCsv(const RunFolder& run);

// fit.csv, one row: the run's settings as it read them, its seed, and the
// fit (errors, votes, correct share, APRE; NA when the run was never fitted).
std::string fitCsv(const RunFolder& run);

// The polarity of a roll call as rollcalls.csv gives it: 1, -1 or 0 for none.
int yeaSide(const RollCallResult& r);

}  // namespace velk::tools
