// A table of bootstrap intervals about a run, in the layout velk-boot
// collect writes, made from the run's own points: the report tests need one
// whose values they know without running the bootstrap.
#pragma once

#include <cmath>
#include <string>

#include "tools/csv.hpp"
#include "tools/run_folder.hpp"
#include "tools/text.hpp"

namespace velk::tools::testing {

// intervalsTable
//
//   run    in  the finished run
//   below  in  each kept legislator's loK is his coordinate minus this, his
//              rank_lo his rank minus this
//   above  in  hiK and rank_hi: plus this; seK is (below + above) / 4
//
// Every kept legislator has 7 replicates; the screened-out have NA.
inline std::string intervalsTable(const RunFolder& run, double below, double above) {
  const int d = run.control.nDims;
  std::string out = "input_row,name,kept,replicates";
  for (int k = 1; k <= d; ++k) {
    const std::string n = std::to_string(k);
    out += ",dim" + n + ",se" + n + ",lo" + n + ",hi" + n;
  }
  if (d == 1) out += ",rank,rank_lo,rank_hi";
  out += "\n";
  for (std::size_t r = 0; r < run.inputNames.size(); ++r) {
    const int kept = run.keptRowOfInput[r];
    out += std::to_string(r + 1) + "," + csvField(std::string(trim(run.inputNames[r]))) + "," +
           (kept > 0 ? "TRUE,7" : "FALSE,NA");
    const LegislatorResult* l = kept > 0 ? &run.legislators[static_cast<std::size_t>(kept - 1)] : nullptr;
    for (int k = 0; k < d; ++k) {
      // A one-dimensional run's files give its ranks, not its points.
      const double x = l == nullptr ? NAN : d == 1 ? 0.0 : l->coords[static_cast<std::size_t>(k)];
      out += l == nullptr ? ",NA,NA,NA,NA"
                          : "," + shortest(x) + "," + shortest((below + above) / 4) + "," + shortest(x - below) + "," +
                                shortest(x + above);
    }
    if (d == 1)
      out += l == nullptr
                 ? ",NA,NA,NA"
                 : "," + shortest(l->measure) + "," + shortest(l->measure - below) + "," + shortest(l->measure + above);
    out += "\n";
  }
  return out;
}

}  // namespace velk::tools::testing
