// velk-export's three tables (see export.hpp).
#include "tools/export.hpp"

#include <cmath>
#include <cstdio>

#include "cuts/line_cuts.hpp"
#include "tools/csv.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

// Builds three CSV tables from a loaded run: one row per legislator read, one per roll call
// position read, and a single row on the run as a whole. Legislators and roll calls that the run
// dropped still get a row, filled up with NA, so the tables line up with the input. Headers and
// cells are put together separately and must agree on the number of columns; nMeasures and nAfter
// carry that number to the NA rows. Bootstrap columns are joined to the legislators by input row.
const std::string kNa = "NA";

// members.csv columns that legislators.csv carries, and their names there.
std::vector<std::pair<std::string, std::string>> memberColumns(const RunFolder& run) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!run.hasMembers()) return out;
  for (const std::string& c : run.memberColumns) {
    if (c == "row" || c == "kept_row") continue;  // the run's own input_row and row say it
    // The first name looks the value up in the run, the second heads the column. name changes
    // because legislators.csv already has a column called that.
    out.emplace_back(c, c == "name" ? "full_name" : c);
  }
  return out;
}

std::string count(int v) { return std::to_string(v); }
std::string boolean(bool v) { return v ? "TRUE" : "FALSE"; }

// A setting as the control file prints it (0.025, not the float's digits).
std::string printed(float v) {
  // 0.025f is really about 0.0250000004; three decimals give "0.025", and reading that back leaves
  // shortest a double with few digits. Anything past the third decimal is lost.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  return shortest(std::stod(buf));
}

// A bootstrap value at the precision of the run's own columns (the result
// file's three decimals): an interval is no finer than the points it is of.
std::string threeDecimals(double v) {
  if (std::isnan(v)) return kNa;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return shortest(std::stod(buf));
}

}  // namespace

// A result of 0 means that no side can be named; rollCallsCsv writes it as NA.
int yeaSide(const RollCallResult& r) { return cuts::yeaSide(r.lowCode, r.highCode); }

// The bootstrap columns of legislators.csv: their names, and their values
// for row r of the vote file.
std::string intervalHeader(const RunIntervals& iv) {
  // Has to match intervalCells: 1 + 3 * dims columns and 2 more in one dimension, so 6 for one
  // dimension and 7 for two.
  std::string out = ",replicates";
  for (int k = 1; k <= iv.dims; ++k)
    out += ",se" + std::to_string(k) + ",lo" + std::to_string(k) + ",hi" + std::to_string(k);
  if (iv.dims == 1) out += ",rank_lo,rank_hi";
  return out;
}
std::string intervalCells(const RunIntervals& iv, std::size_t r) {
  // r is the 0-based input row, so rows must hold one entry per record of the vote file, in the
  // file's order.
  const LegislatorIntervalRow& row = iv.rows[r];
  if (!row.kept) {
    std::string na = ",NA";
    for (int k = 0; k < 3 * iv.dims + (iv.dims == 1 ? 2 : 0); ++k) na += ",NA";
    return na;
  }
  std::string out = "," + std::to_string(row.replicates);
  for (int k = 0; k < iv.dims; ++k) {
    const std::size_t c = static_cast<std::size_t>(k);
    out += "," + threeDecimals(row.se[c]) + "," + threeDecimals(row.lo[c]) + "," + threeDecimals(row.hi[c]);
  }
  if (iv.dims == 1) out += "," + threeDecimals(row.rankLo) + "," + threeDecimals(row.rankHi);
  return out;
}

std::string legislatorsCsv(const RunFolder& run, const RunIntervals* intervals) {
  const bool withIntervals = intervals != nullptr && intervals->present;
  const auto extra = memberColumns(run);
  const bool fitted = run.fit.fitted;
  // The number of result columns between correct and input_row: the rank alone, or the distance
  // and the coordinates, which makes 3 in two dimensions.
  const int nMeasures = run.oneDimensional() ? 1 : 1 + run.control.nDims;
  std::string out = "row,name,errors,votes,correct";
  if (run.oneDimensional()) {
    out += ",rank";
  } else {
    out += ",distance";
    for (int k = 1; k <= run.control.nDims; ++k) out += ",dim" + std::to_string(k);
  }
  out += ",input_row,kept";
  for (const auto& [from, to] : extra) out += "," + csvField(to);
  if (withIntervals) out += intervalHeader(*intervals);
  out += "\n";
  for (std::size_t r = 0; r < run.inputNames.size(); ++r) {
    // A 1-based row among the kept legislators; a value that is not positive marks one the run
    // dropped.
    const int kept = run.keptRowOfInput[r];
    if (kept > 0) {
      const LegislatorResult& l = run.legislators[static_cast<std::size_t>(kept - 1)];
      // Without a fit the errors, votes and share become NA, but the measure and the coordinates
      // are still written.
      out += count(l.row) + "," + csvField(l.name) + "," + (fitted ? count(l.errors) : kNa) + "," +
             (fitted ? count(l.votes) : kNa) + "," + (fitted ? shortest(l.correct) : kNa) + "," + shortest(l.measure);
      for (double x : l.coords) out += "," + shortest(x);
    } else {
      out += kNa + "," + csvField(run.inputNames[r]) + ",NA,NA,NA";
      for (int k = 0; k < nMeasures; ++k) out += ",NA";
    }
    out += "," + std::to_string(r + 1) + "," + boolean(kept > 0);
    for (const auto& [from, to] : extra) {
      // Looked up under the source name, not the one in the header. An empty value is written as
      // NA.
      const std::string v = run.inputMemberValue(r, from);
      out += "," + (v.empty() ? kNa : csvField(v));
    }
    if (withIntervals) out += intervalCells(*intervals, r);
    out += "\n";
  }
  return out;
}

std::string rollCallsCsv(const RunFolder& run) {
  const bool one = run.oneDimensional();
  const bool fitted = run.fit.fitted;
  std::string out = "row,position,yeas,nays,errors,pre,polarity";
  int nAfter = 1;  // result columns after polarity
  if (one) {
    out += ",cut_rank,cut1D,cut1D_rank";
    nAfter = 3;
  } else {
    out += ",cut";
    for (int k = 1; k <= run.control.nDims; ++k) out += ",normal" + std::to_string(k);
    out += ",legislators_below,legislators_above";
    // The cut, the normal's components and the two counts of legislators: 1 + 2 + 2 = 5 in two
    // dimensions.
    nAfter = run.control.nDims + 3;
  }
  out += ",kept";
  for (const std::string& c : run.labelColumns) out += "," + csvField(c);
  out += "\n";
  for (int position = 1; position <= run.rollCallsRead; ++position) {
    const int row = run.keptRowOfPosition[static_cast<std::size_t>(position - 1)];
    if (row > 0) {
      const RollCallResult& r = run.rollCalls[static_cast<std::size_t>(row - 1)];
      const int side = yeaSide(r);
      out += count(r.row) + "," + count(r.position) + "," + count(r.yeas) + "," + count(r.nays);
      if (fitted) {
        out += "," + count(r.errors) + "," + shortest(r.pre) + "," + (side == 0 ? kNa : count(side)) + "," +
               shortest(r.cut);
        for (double x : r.normal) out += "," + shortest(x);
        if (one) {
          // The ranks may cover fewer roll calls than were kept; past their end NAN takes the
          // place of a rank and prints as NA.
          const double at =
              row <= static_cast<int>(run.cut1DRanks.size()) ? run.cut1DRanks[static_cast<std::size_t>(row - 1)] : NAN;
          // The folder holds the final ranks, not the coordinates.
          out += ",NA," + (std::isnan(at) ? kNa : shortest(at));
        }
        if (!one) out += "," + count(r.below) + "," + count(r.above);
      } else {
        // Planes never fitted: no errors, no PRE, no cut to speak of.
        out += ",NA,NA,NA";
        for (int k = 0; k < nAfter; ++k) out += ",NA";
      }
    } else {
      // The five NAs stand for yeas, nays, errors, pre and polarity; the loop fills the columns
      // from there up to kept.
      out += "NA," + count(position) + ",NA,NA,NA,NA,NA";
      for (int k = 0; k < nAfter; ++k) out += ",NA";
    }
    out += "," + boolean(row > 0);
    if (!run.labelColumns.empty()) {
      // Labels are keyed by position and not by kept row, so dropped roll calls show theirs too. A
      // position without labels, or with fewer than there are columns, gets NA, while an empty
      // label stays empty.
      const auto it = run.rollCallLabels.find(position);
      for (std::size_t k = 0; k < run.labelColumns.size(); ++k)
        out += "," + (it == run.rollCallLabels.end() || k >= it->second.size() ? kNa : csvField(it->second[k]));
    }
    out += "\n";
  }
  return out;
}

std::string fitCsv(const RunFolder& run) {
  const ControlFile& c = run.control;
  const bool known = run.fit.known && run.fit.fitted;
  // Lets a number of the fit through when the run was fitted and its fit is known, and gives NA
  // otherwise.
  const auto fit = [&](const std::string& v) { return known ? v : kNa; };
  std::string out =
      "title,vote_file,dims,legislators_read,legislators_kept,rollcalls_read,rollcalls_kept,min_votes,cutoff,"
      "iterations,iterations_run,sharpen_passes,polarity1,polarity2,seed,fitted,errors,votes,correct,apre,"
      "mean_distance,run_date\n";
  // The 22 cells follow the header's names one for one, so a new column has to go into both at the
  // same place. A negative meanVolume counts as no value and becomes NA.
  out += csvField(c.title) + "," + csvField(c.voteFile) + "," + count(c.nDims) + "," + count(run.legislatorsRead) +
         "," + count(run.legislatorsKept) + "," + count(run.rollCallsRead) + "," + count(run.rollCallsKept) + "," +
         count(c.minVotes) + "," + printed(c.cutoff) + "," + count(c.nIterations) + "," +
         (run.oneDimensional() ? kNa : count(run.fit.iterations)) + "," + count(c.sharpenPasses) + "," +
         count(c.polarity1) + "," + count(c.polarity2) + "," + std::to_string(run.seed) + "," +
         boolean(run.fit.fitted) + "," + fit(count(run.fit.errors)) + "," + fit(count(run.fit.votes)) + "," +
         fit(shortest(run.fit.correctShare)) + "," + fit(shortest(run.fit.apre)) + "," +
         (run.fit.meanVolume >= 0 && run.fit.fitted ? shortest(run.fit.meanVolume) : kNa) + "," +
         csvField(run.runDate) + "\n";
  return out;
}

}  // namespace velk::tools
