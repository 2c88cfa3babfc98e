// The bootstrap intervals beside a run (see run_intervals.hpp).
#include "runs/run_intervals.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "runs/csv_reader.hpp"
#include "runs/text_input.hpp"

namespace velk::runs {

// Reads the table of bootstrap intervals that belongs to a run and ties it to that run before
// returning it. readRunIntervals takes a RunFolder that is already filled, builds the header its
// dimensions call for, then walks the table in step with the vote file's rows. Each row must agree
// with the folder on number, name, screening and, for kept legislators, the estimates; a mismatch
// throws InputError. When plan columns are present, the rows must all name one plan, which
// describe words for messages.
std::string IntervalsPlan::describe() const {
  if (!known) return "a plan it does not name";
  return "the plan " + id + " (" + std::to_string(planned) + " replicate" + (planned == 1 ? "" : "s") +
         ", master seed " + std::to_string(masterSeed) + ")";
}

// The largest count on a row, since rows may differ; 0 for a table without rows.
int RunIntervals::replicates() const {
  int most = 0;
  for (const LegislatorIntervalRow& r : rows) most = std::max(most, r.replicates);
  return most;
}

RunIntervals readRunIntervals(const RunFolder& run, const std::string& named) {
  RunIntervals out;
  const std::string path = named.empty() ? (std::filesystem::path(run.dir) / "intervals.csv").string() : named;
  std::error_code ignored;
  // Only the default path may be absent, and the result then keeps present as it was constructed.
  // A dangling link does not count as absent, because symlink_status looks at the link itself, so
  // it goes on to openInput.
  if (named.empty() && std::filesystem::symlink_status(path, ignored).type() == std::filesystem::file_type::not_found)
    return out;
  const std::unique_ptr<records::InputFile> file =
      openInput(path, "a table of intervals (velk-boot collect writes intervals.csv)");
  std::istream& in = *file;
  out.present = true;
  out.path = path;
  out.dims = run.control.nDims;
  const int d = out.dims;
  CsvReader reader(in, path, ',');
  std::vector<std::string> header, f;
  // The header depends on the dimensions: one gives 4 + 4 + 3 = 11 columns, two give 4 + 8 = 12
  // and no ranks. The fixed field indices below rely on this exact match.
  std::string expected = "input_row,name,kept,replicates";
  for (int k = 1; k <= d; ++k) {
    const std::string n = std::to_string(k);
    expected += ",dim" + n + ",se" + n + ",lo" + n + ",hi" + n;
  }
  if (d == 1) expected += ",rank,rank_lo,rank_hi";
  std::string got;
  if (reader.next(header))
    for (const std::string& h : header) got += (got.empty() ? "" : ",") + h;
  const bool withPlan = got == expected + kIntervalsPlanColumns;
  if (got != expected && !withPlan)
    throw InputError(path + ":1: expected the header " + expected + " (intervals of a run in " + std::to_string(d) +
                     " dimension" + (d == 1 ? "" : "s") + "), got " + got);
  // NA becomes NaN; other text that is not a number throws with the reader's current place.
  const auto number = [&](const std::string& text, const char* column) {
    if (text == "NA") return std::numeric_limits<double>::quiet_NaN();
    const auto v = parseReal(text);
    if (!v) throw InputError(reader.where() + ": " + column + ": expected a number or NA, got \"" + text + "\"");
    return *v;
  };
  while (reader.next(f)) {
    if (f.size() != header.size())
      throw InputError(reader.where() + ": " + std::to_string(f.size()) + " fields; expected " +
                       std::to_string(header.size()));
    const std::size_t r = out.rows.size();
    // Must come before inputNames[r] is read below.
    if (r >= run.inputNames.size())
      throw InputError(reader.where() + ": more rows than the " + std::to_string(run.inputNames.size()) +
                       " records of the run's vote file");
    // The row number is compared as text, so "01" does not pass for row 1.
    if (f[0] != std::to_string(r + 1) || trim(f[1]) != trim(run.inputNames[r]))
      throw InputError(reader.where() + ": expected row " + std::to_string(r + 1) + ", " + run.inputNames[r] +
                       ", of the run's vote file; got " + f[0] + ", " + f[1]);
    LegislatorIntervalRow row;
    row.kept = f[2] == "TRUE";
    if (row.kept != (run.keptRowOfInput[r] > 0))
      throw InputError(reader.where() + ": kept is " + f[2] + ", but the run " +
                       (row.kept ? "screened this legislator out" : "kept this legislator"));
    if (row.kept) {
      row.replicates = static_cast<int>(number(f[3], "replicates"));
      for (int k = 0; k < d; ++k) {
        // Four columns per dimension follow the first four: k = 1 starts at column 8.
        const std::size_t c = 4 + 4 * static_cast<std::size_t>(k);
        row.estimate.push_back(number(f[c], "dim"));
        row.se.push_back(number(f[c + 1], "se"));
        row.lo.push_back(number(f[c + 2], "lo"));
        row.hi.push_back(number(f[c + 3], "hi"));
      }
      const LegislatorResult& l = run.legislators[static_cast<std::size_t>(run.keptRowOfInput[r] - 1)];
      bool same = true;
      if (d == 1) {
        row.rank = number(f[8], "rank");
        row.rankLo = number(f[9], "rank_lo");
        row.rankHi = number(f[10], "rank_hi");
        // A NaN rank fails this comparison, so NA is refused here as another run's estimate would
        // be.
        same = std::fabs(row.rank - l.measure) < 0.01;
      } else {
        for (int k = 0; k < d; ++k)
          same = same && std::fabs(row.estimate[static_cast<std::size_t>(k)] - l.coords[static_cast<std::size_t>(k)]) <=
                             0.0005 + 1e-6;
      }
      if (!same)
        throw InputError(reader.where() +
                         ": the estimates are not the run's own points: the intervals are of another "
                         "run of these votes (velk-boot collect writes them for the run they are about)");
    }
    // Screened-out rows are stored too, so rows[r] stays aligned with inputNames[r].
    out.rows.push_back(std::move(row));
    if (withPlan) {
      // The plan fields are the last three columns: in one dimension 14 columns give c = 11.
      const std::size_t c = header.size() - 3;
      const auto seed = parseInteger(f[c + 1]);
      const auto planned = parseInteger(f[c + 2]);
      // The upper bound on planned keeps the cast to int below in range.
      if (f[c].size() != 16 || f[c].find_first_not_of("0123456789abcdef") != std::string::npos || !seed || !planned ||
          *planned < 0 || *planned > INT32_MAX)
        throw InputError(reader.where() +
                         ": plan_id, master_seed, planned: expected the plan's id (16 hex digits), "
                         "its master seed and its count of replicates");
      IntervalsPlan p{true, f[c], *seed, static_cast<int>(*planned)};
      // The first row sets the plan and later rows are held to it, screened-out ones included.
      if (!out.plan.known)
        out.plan = p;
      else if (p.id != out.plan.id || p.masterSeed != out.plan.masterSeed || p.planned != out.plan.planned)
        throw InputError(reader.where() + ": the row names another plan than the rows before it (" + p.describe() +
                         ", not " + out.plan.describe() + ")");
    }
  }
  // Surplus rows were refused in the loop, so this catches a table that ends early.
  if (out.rows.size() != run.inputNames.size())
    throw InputError(path + ": " + std::to_string(out.rows.size()) + " rows; the run's vote file has " +
                     std::to_string(run.inputNames.size()));
  return out;
}

}  // namespace velk::runs
