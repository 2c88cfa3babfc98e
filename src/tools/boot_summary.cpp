// The tables of velk-boot collect (see boot_summary.hpp). Numbers are
// written as the shortest text that reads back to the same double, so the
// bytes follow from the values alone.
#include "tools/boot_summary.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/csv.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

// Formats finished summaries as four CSV tables and a page of text; apart from medians, extremes
// and interval widths for the page, it computes no statistics. A table function writes a header
// and then its rows, and both must add optional columns under the same condition or the cells
// shift against their names. Table cells go through the num overloads, which keep the full
// precision of a double or a float, while the page rounds its figures through fixed.
std::string num(double v) { return shortest(v); }

// A single-precision value (a run's fit) as the shortest text that reads
// back to the same float.
std::string num(float v) {
  if (std::isnan(v)) return "NA";
  char buf[32];
  // Starts at six digits and adds one until the text reads back as v; nine are enough for a finite
  // float, so the loop ends with a match. 0.1f gives "0.1" at once, while 1.0f / 3 needs eight
  // digits: "0.33333334".
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  return buf;
}
std::string boolean(bool v) { return v ? "TRUE" : "FALSE"; }

// Shared by the restart and replicate tables, whose headers name these four columns in this order.
// The single-precision shares pick the float overload of num; as doubles they would print digits
// that a float does not hold.
std::string fitColumns(const Fit& f) {
  return std::to_string(f.errors) + "," + std::to_string(f.votes) + "," + num(f.correct) + "," + num(f.apre);
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string describe(const Distribution& d, int decimals) {
  return "median " + fixed(d.median, decimals) + " (95% of replicates " + fixed(d.lo, decimals) + " to " +
         fixed(d.hi, decimals) + "; mean " + fixed(d.mean, decimals) + ", sd " + fixed(d.sd, decimals) + ")";
}

// Takes its argument by value because sorting reorders it. An even count gives the mean of the
// middle two, so 1, 2, 4, 9 gives 3. The input must hold no NaN, which has no place in the order
// std::sort needs.
double median(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

std::string restartsCsv(const RestartSummary& s) {
  std::string out = "restart,seed,errors,votes,correct,apre,mean_distance,max_distance,kept\n";
  // The kept run is matched by its restart number, not by its position in runs, so the numbers may
  // have gaps.
  for (const RestartRow& r : s.runs)
    out += std::to_string(r.number) + "," + std::to_string(r.seed) + "," + fitColumns(r.fit) + "," +
           num(r.meanDistance) + "," + num(r.maxDistance) + "," + boolean(r.number == s.kept) + "\n";
  return out;
}

std::string replicatesCsv(const BootstrapSummary& s) {
  std::string out = "replicate,seed,errors,votes,correct,apre,placed,shared,reflected,rms_distance\n";
  for (const ReplicateRow& r : s.replicates)
    out += std::to_string(r.number) + "," + std::to_string(r.seed) + "," + fitColumns(r.fit) + "," +
           std::to_string(r.placed) + "," + std::to_string(r.shared) + "," + boolean(r.reflected) + "," +
           num(r.rmsDistance) + "\n";
  return out;
}

// The table has 4 columns, 4 more per dimension, 3 for the rank in one dimension and 3 with a
// plan: 11 for d = 1 without a plan, 15 for d = 2 with one. names may be shorter than the list of
// legislators; rows beyond its end get an empty name.
std::string intervalsCsv(const BootstrapSummary& s, const std::vector<std::string>& names, const IntervalsPlan* plan) {
  const int d = s.dimensions;
  std::string out = "input_row,name,kept,replicates";
  for (int k = 1; k <= d; ++k) {
    const std::string n = std::to_string(k);
    out += ",dim" + n + ",se" + n + ",lo" + n + ",hi" + n;
  }
  if (d == 1) out += ",rank,rank_lo,rank_hi";
  if (plan != nullptr) out += kIntervalsPlanColumns;
  out += "\n";
  // The same three values end each row, so they are put together once. Their order has to follow
  // kIntervalsPlanColumns.
  const std::string source =
      plan == nullptr ? std::string()
                      : "," + plan->id + "," + std::to_string(plan->masterSeed) + "," + std::to_string(plan->planned);
  for (std::size_t i = 0; i < s.legislators.size(); ++i) {
    const LegislatorInterval& l = s.legislators[i];
    out += std::to_string(i + 1) + "," + csvField(i < names.size() ? std::string(trim(names[i])) : "") + "," +
           boolean(l.kept) + "," + (l.kept ? std::to_string(l.replicates) : "NA");
    for (int k = 0; k < d; ++k) {
      // Four NAs keep the row in step with the header, and the estimates of a legislator who was
      // not kept are not indexed.
      if (!l.kept) {
        out += ",NA,NA,NA,NA";
        continue;
      }
      const std::size_t c = static_cast<std::size_t>(k);
      out += "," + num(l.estimate[c]) + "," + num(l.se[c]) + "," + num(l.lo[c]) + "," + num(l.hi[c]);
    }
    if (d == 1) out += "," + num(l.rank) + "," + num(l.rankLo) + "," + num(l.rankHi);
    out += source + "\n";
  }
  return out;
}

std::string spreadCsv(const BootstrapSummary& s) {
  std::string out = "position,kept,replicates,rms_angle,angle95";
  // In a plane the direction of a normal is one angle, so these columns exist in two dimensions
  // alone.
  if (s.dimensions == 2) out += ",angle,angle_lo,angle_hi";
  out += "\n";
  for (std::size_t j = 0; j < s.rollCalls.size(); ++j) {
    const RollCallSpread& c = s.rollCalls[j];
    out += std::to_string(j + 1) + "," + boolean(c.kept) + "," + (c.kept ? std::to_string(c.replicates) : "NA") + "," +
           num(c.rmsAngle) + "," + num(c.angle95);
    if (s.dimensions == 2) out += "," + num(c.angle) + "," + num(c.angleLo) + "," + num(c.angleHi);
    out += "\n";
  }
  return out;
}

// Needs at least one restart, and one whose number is restarts.kept: the first starts the range of
// errors, and the second is read through a pointer. bootstrap may be null or hold no replicates;
// the page then ends after the restarts.
std::string summaryText(const Plan& plan, const RestartSummary& restarts, const BootstrapSummary* bootstrap,
                        const std::vector<std::string>& excluded) {
  std::string out = "velk-boot: " + plan.title + "\n";
  out += std::to_string(plan.dims()) + " dimension" + (plan.dims() == 1 ? "" : "s") + ", master seed " +
         std::to_string(plan.masterSeed) + ", " + std::to_string(plan.restarts) + " restart" +
         (plan.restarts == 1 ? "" : "s") + " and " + std::to_string(plan.replicates) + " bootstrap replicate" +
         (plan.replicates == 1 ? "" : "s") + " planned\n";
  if (plan.method == Method::kCalibrated)
    out += "the calibrated bootstrap: " + std::to_string(plan.chambers) + " chamber" + (plan.chambers == 1 ? "" : "s") +
           " planted about the kept restart, " + std::to_string(plan.chamberReplicates) + " replicates each\n";
  if (!excluded.empty()) {
    out += "left out (" + std::to_string(excluded.size()) + "):\n";
    for (const std::string& e : excluded) out += "  " + e + "\n";
  }
  long long lo = restarts.runs.front().fit.errors, hi = lo;
  double farthest = 0;
  const RestartRow* kept = nullptr;
  for (const RestartRow& r : restarts.runs) {
    lo = std::min(lo, r.fit.errors);
    hi = std::max(hi, r.fit.errors);
    // std::max keeps its first argument when the second is NaN, so a distance without a value
    // leaves the maximum as it was.
    farthest = std::max(farthest, r.meanDistance);
    if (r.number == restarts.kept) kept = &r;
  }
  out += "\nfull data: restart " + std::to_string(kept->number) + " of " + std::to_string(restarts.runs.size()) +
         " kept (seed " + std::to_string(kept->seed) + "): " + std::to_string(kept->fit.errors) + " errors in " +
         std::to_string(kept->fit.votes) + " votes, " + fixed(100.0 * kept->fit.correct, 1) + "% correct, APRE " +
         fixed(kept->fit.apre, 3) + "\n";
  if (restarts.runs.size() > 1)
    out += "restarts: " + std::to_string(lo) + " to " + std::to_string(hi) +
           " errors; their points lie on average at most " + fixed(farthest, 3) +
           " from the kept run's after alignment (restarts.csv)\n";
  if (bootstrap == nullptr || bootstrap->replicates.empty()) return out;
  const BootstrapSummary& b = *bootstrap;
  out += "\nbootstrap: " + std::to_string(b.replicates.size()) + " of " + std::to_string(b.planned) +
         " replicates summarised, aligned to the kept run (replicates.csv)\n";
  out += "  errors  " + describe(b.errors, 0) + "\n";
  out += "  correct " + describe(b.correct, 4) + "\n";
  out += "  APRE    " + describe(b.apre, 4) + "\n";
  for (int k = 0; k < b.dimensions; ++k) {
    std::vector<double> se, width;
    // se and width grow together, so both medians are over the same legislators: those kept who
    // have a standard error in this dimension. If there are none, median gives NaN.
    for (const LegislatorInterval& l : b.legislators)
      if (l.kept && !std::isnan(l.se[static_cast<std::size_t>(k)])) {
        se.push_back(l.se[static_cast<std::size_t>(k)]);
        width.push_back(l.hi[static_cast<std::size_t>(k)] - l.lo[static_cast<std::size_t>(k)]);
      }
    out += "  dimension " + std::to_string(k + 1) + ": median standard error " + fixed(median(se), 3) +
           ", median 95% interval width " + fixed(median(width), 3) + " (intervals.csv)\n";
  }
  if (b.dimensions == 1) {
    std::vector<double> width;
    // The width is the difference of the two places, so an interval from 10 to 14 counts as 4.
    for (const LegislatorInterval& l : b.legislators)
      if (l.kept && !std::isnan(l.rankLo)) width.push_back(l.rankHi - l.rankLo);
    out += "  ranks: median 95% interval width " + fixed(median(width), 1) + " places\n";
  }
  if (b.method == Method::kCalibrated) {
    const Calibration& c = b.calibration;
    out += "  calibrated on " + std::to_string(c.chambers) + " planted chamber" + (c.chambers == 1 ? "" : "s") +
           ": the intervals above are the plain ones widened";
    // One dimension reports a single factor and coverage, those of the ranks; otherwise there is
    // one of each per dimension, separated by commas. Coverages are shares, so 0.913 prints as
    // 91.3%.
    if (b.dimensions == 1) {
      out += " (ranks by " + fixed(c.rankFactor, 3) + " and to the places of ties); on the chambers the plain " +
             "rank intervals held " + fixed(100.0 * c.plainRankCoverage, 1) + "% of the truth\n";
    } else {
      out += " by";
      for (int k = 0; k < b.dimensions; ++k)
        out += std::string(k == 0 ? " " : ", ") + fixed(c.factor[static_cast<std::size_t>(k)], 3);
      out += "; on the chambers the plain intervals held";
      for (int k = 0; k < b.dimensions; ++k)
        out += std::string(k == 0 ? " " : ", ") + fixed(100.0 * c.plainCoverage[static_cast<std::size_t>(k)], 1) + "%";
      out += " of the truth\n";
    }
  }
  std::vector<double> angles;
  // Roll calls without an angle are left out because a NaN must not reach the sort in median.
  for (const RollCallSpread& c : b.rollCalls)
    if (c.kept && !std::isnan(c.rmsAngle)) angles.push_back(c.rmsAngle);
  out += "  roll calls: median root mean square angle of the cut's normal " + fixed(median(angles), 1) +
         " degrees (rollcall_spread.csv)\n";
  return out;
}

}  // namespace velk::tools
