// velk-export: a finished run as two tidy tables with a header row.
#pragma once

#include <string>

#include "tools/run_folder.hpp"

namespace velk::tools {

// legislators.csv: row, name, errors, votes, correct (fraction), then
// distance (polytope distance) and dim1..dimN, or in one dimension rank;
// then, when members.csv is matched, input_row, full_name and its other
// columns. Missing values are NA.
std::string legislatorsCsv(const RunFolder& run);

// rollcalls.csv: row, position (in the vote record), yeas, nays, errors, pre,
// polarity (1: the yea side is above the cutting point, -1: below, NA: no
// plane), then cut and normal1..normalN with legislators_below and
// legislators_above, or in one dimension cut_rank; then the roll-call labels
// that velk-import kept (rollcall_labels.csv), when present.
std::string rollCallsCsv(const RunFolder& run);

// The polarity of a roll call as rollcalls.csv gives it: 1, -1 or 0 for none.
int yeaSide(const RollCallResult& r);

}  // namespace velk::tools
