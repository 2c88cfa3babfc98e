// One restart or bootstrap replicate: its votes, its scaling, and what of its
// result the summaries read (see velk/uncertainty.hpp).
#include <cmath>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <velk/uncertainty.hpp>

#include "api/replicate.hpp"
#include "votes/clean.hpp"
#include "votes/vote_codes.hpp"

namespace velk {
namespace {

// The votes of a run that scales the given roll calls of the input.
Votes columnsOf(const Votes& votes, const std::vector<int>& columns) {
  // Columns count from 0 and may repeat: {4, 4, 1} gives a run of three roll calls, the first two
  // both copies of input column 4. Legislators keep their rows and names, so row i is the same
  // legislator in the run and in the input.
  Votes out(votes.legislators, static_cast<int>(columns.size()));
  out.names = votes.names;
  for (int i = 0; i < votes.legislators; ++i)
    for (std::size_t c = 0; c < columns.size(); ++c) out(i, static_cast<int>(c)) = votes(i, columns[c]);
  return out;
}

// A polarity legislator the run's screening would drop is left unset: his
// yeas and nays over the run's votes (codes 1-3 and 4-6) must exceed
// minVotes, as screening counts them.
std::optional<int> keptPolarity(const std::optional<int>& row, const Votes& votes, int minVotes) {
  // An unset or out-of-range row goes back unchanged. The range test has to come first, since the
  // loop below indexes the votes with the row.
  if (!row || *row < 0 || *row >= votes.legislators) return row;
  int counted = 0;
  for (int j = 0; j < votes.rollCalls; ++j)
    counted += velk::votes::isYea(votes(*row, j)) || velk::votes::isNay(votes(*row, j));
  return velk::votes::keptByVotes(counted, minVotes) ? row : std::nullopt;
}

}  // namespace

// Lays a run's result out by the input's roll calls, so that runs on different draws can be
// compared slot by slot. What the run did not keep stays NaN, with placed at 0 for a legislator.
Replicate replicateOf(const Result& result, RunKind kind, int number, std::int64_t seed,
                      const std::vector<int>& columns, int inputRollCalls) {
  const int d = result.dimensions;
  const float nan = kNotApplicable;
  Replicate r;
  r.kind = kind;
  r.number = number;
  r.seed = seed;
  r.fit = result.fit;
  r.dimensions = d;
  r.legislators = static_cast<int>(result.legislators.size());
  r.rollCalls = columns.empty() ? static_cast<int>(result.rollCalls.size()) : inputRollCalls;
  r.placed.assign(static_cast<std::size_t>(r.legislators), 0);
  // One row of d values per legislator: with d = 2, legislator 3 (counted from 0) has points[6]
  // and points[7].
  r.points.assign(static_cast<std::size_t>(r.legislators) * static_cast<std::size_t>(d), nan);
  if (d == 1) r.ranks.assign(static_cast<std::size_t>(r.legislators), nan);
  for (std::size_t i = 0; i < result.legislators.size(); ++i) {
    const Legislator& l = result.legislators[i];
    if (!l.kept) continue;
    r.placed[i] = 1;
    for (int k = 0; k < d; ++k)
      r.points[i * static_cast<std::size_t>(d) + static_cast<std::size_t>(k)] =
          l.coordinates[static_cast<std::size_t>(k)];
    if (d == 1) r.ranks[i] = l.rank;
  }
  r.directions.assign(static_cast<std::size_t>(r.rollCalls) * static_cast<std::size_t>(d), nan);
  r.cuts.assign(static_cast<std::size_t>(r.rollCalls), nan);
  for (std::size_t c = 0; c < result.rollCalls.size(); ++c) {
    const RollCall& rc = result.rollCalls[c];
    // Code 1 must stand on exactly one side of the cut. With it on both sides or on neither there
    // is no yea direction, and the slot keeps its NaNs.
    const bool yeaAbove = rc.highCode == 1 && rc.lowCode != 1, yeaBelow = rc.lowCode == 1 && rc.highCode != 1;
    if (!rc.kept || (!yeaAbove && !yeaBelow)) continue;
    // Back from the run's numbering to the input's: with columns {4, 4, 1}, c = 2 fills slot 1.
    const std::size_t j = columns.empty() ? c : static_cast<std::size_t>(columns[c]);
    float* out = r.directions.data() + j * static_cast<std::size_t>(d);
    if (!std::isnan(out[0])) continue;  // an earlier copy speaks for it
    // Direction and cut are flipped together, so that the yea side is the one above the cut. In
    // one dimension, with yeas below a cut rank of 40, they become -1 and -40; a legislator at
    // rank 30 then gives -30, which is above -40.
    const float sign = yeaAbove ? 1.0f : -1.0f;
    for (int k = 0; k < d; ++k) out[k] = sign * (d == 1 ? 1.0f : rc.normal[static_cast<std::size_t>(k)]);
    r.cuts[j] = sign * (d == 1 ? rc.cutRank : rc.cutPoint);
  }
  return r;
}

namespace api {

Replicate failedRun(RunKind kind, int number, std::int64_t seed, std::string message) {
  Replicate r;
  r.kind = kind;
  r.number = number;
  r.seed = seed;
  r.failed = true;
  r.failure = std::move(message);
  return r;
}

Replicate scaleRun(const Votes& votes, const Options& options, RunKind kind, int number, std::int64_t seed,
                   const std::vector<int>& columns, int threads, Result* result) {
  Options o = options;
  o.seed = seed;
  o.threads = threads;
  Result scaled;
  if (columns.empty()) {
    scaled = scale(votes, o);
  } else {
    Votes drawn = columnsOf(votes, columns);
    // A draw can leave a polarity legislator with too few votes, so both are checked against the
    // drawn votes, which must happen before these are moved into scale().
    o.polarityLegislator1 = keptPolarity(o.polarityLegislator1, drawn, o.minVotes);
    o.polarityLegislator2 = keptPolarity(o.polarityLegislator2, drawn, o.minVotes);
    scaled = scale(std::move(drawn), o);
  }
  // The record is read off before the result is moved out to the caller.
  Replicate r = replicateOf(scaled, kind, number, seed, columns, votes.rollCalls);
  if (result != nullptr) *result = std::move(scaled);
  return r;
}

}  // namespace api

Replicate runReplicate(const Votes& votes, const Options& options, RunKind kind, int number, std::int64_t seed,
                       const std::vector<int>& columns, int threads, Result* result) {
  try {
    return api::scaleRun(votes, options, kind, number, seed, columns, threads, result);
  } catch (const Cancelled&) {
    // A cancelled run is not a failed one: it leaves as an exception, while the errors below
    // become a record with its message.
    throw;
  } catch (const Error& e) {
    return api::failedRun(kind, number, seed, e.what());
  } catch (const std::bad_alloc&) {
    return api::failedRun(kind, number, seed, "not enough memory for the run's arrays");
  }
}

}  // namespace velk
