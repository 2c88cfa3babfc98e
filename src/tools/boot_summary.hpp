// The tables velk-boot collect writes: the restarts, the replicates' fits,
// the legislators' intervals and the roll calls' spread, and a page of text
// that says what they hold.
#pragma once

#include <string>
#include <vector>

#include <velk/uncertainty.hpp>

#include "tools/boot_intervals.hpp"
#include "tools/boot_plan.hpp"

namespace velk::tools {

inline constexpr const char* kIntervalsName = "intervals.csv";
inline constexpr const char* kRestartsName = "restarts.csv";
inline constexpr const char* kReplicatesName = "replicates.csv";
inline constexpr const char* kSpreadName = "rollcall_spread.csv";
inline constexpr const char* kSummaryName = "summary.txt";

// restarts.csv: restart,seed,errors,votes,correct,apre,mean_distance,max_distance,kept
std::string restartsCsv(const RestartSummary& s);

// replicates.csv: replicate,seed,errors,votes,correct,apre,placed,shared,reflected,rms_distance
std::string replicatesCsv(const BootstrapSummary& s);

// intervals.csv, one row per record of the vote file:
// input_row,name,kept,replicates, then per dimension k dimK,seK,loK,hiK, and
// in one dimension rank,rank_lo,rank_hi. NA where there is no value.
//   names  in  the vote file's names, one per record
//   plan   in  the plan the intervals are of (the last three columns,
//              kIntervalsPlanColumns), or null for none
std::string intervalsCsv(const BootstrapSummary& s, const std::vector<std::string>& names,
                         const IntervalsPlan* plan = nullptr);

// rollcall_spread.csv, one row per roll call of the vote record:
// position,kept,replicates,rms_angle,angle95, and in two dimensions
// angle,angle_lo,angle_hi (degrees).
std::string spreadCsv(const BootstrapSummary& s);

// summary.txt: what was run, what is missing, the restarts' spread, the
// replicates' fits, and the typical interval.
//   excluded  in  one line per task left out ("task 7 (replicate 4): missing")
std::string summaryText(const Plan& plan, const RestartSummary& restarts, const BootstrapSummary* bootstrap,
                        const std::vector<std::string>& excluded);

}  // namespace velk::tools
