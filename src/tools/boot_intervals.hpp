// The bootstrap intervals of a run's legislators, as velk-boot collect
// leaves them beside the run (intervals.csv), for velk-export, velk-plot
// and velk-report: the library's reader (runs/run_intervals.hpp), under the
// names the commands use.
#pragma once

#include "runs/run_intervals.hpp"
#include "tools/run_folder.hpp"

namespace velk::tools {

using runs::IntervalsPlan;
using runs::kIntervalsPlanColumns;
using runs::LegislatorIntervalRow;
using runs::readRunIntervals;
using runs::RunIntervals;

}  // namespace velk::tools
