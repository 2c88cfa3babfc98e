// The legislator phase (see legislator_phase.hpp).
#include "core/legislator_phase.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/item_loop.hpp"
#include "numeric/fit_shares.hpp"
#include "numeric/threads.hpp"
#include "numeric/vote_geometry.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "start/zvecinv.hpp"
#include "votes/vote_codes.hpp"

namespace velk::core {

namespace {

using numeric::dot;

// A misclassified vote farther than this from its cut is off the plane:
// rounding cannot have put it on the wrong side.
constexpr double kOffPlaneMargin = 0.001f;

}  // namespace

// placeLegislator
//
// ktpxi places the legislator; in the last iteration the perturbation search then probes
// around the point with radii 0.20, 0.19, ... 0.01 (each by single-precision
// subtraction), and every round that beats his error count recounts his row.
LegislatorTotals placeLegislator(RunState& s, int i, const legislators::CastVotes& cast, bool lastIteration,
                                 numeric::Random& rng, LegislatorWork& work, records::Streams& log) {
  static const records::Format error2Line = records::Format::parse("(' ERROR2 IN LEGISLATOR CLASSIFICATION',I5,2I7)");
  const legislators::PlacementResult placed =
      legislators::ktpxi(i, cast, s.lowCodes.data(), s.highCodes.data(), s.pseudoInverse, s.points, s.normals,
                         s.cutPoints.data(), s.errors, work.placement, &log);
  LegislatorTotals t;
  t.placementErrors = placed.errorCount;
  int errorCount = placed.errorCount;

  if (lastIteration) {
    const int nDims = s.nDims;
    float radius = 0.2f;
    for (int round = 0; round < kPerturbationRounds; ++round) {
      const int bestErrors =
          legislators::perturbationSearch(i, kPerturbationTrials, s.points, cast, s.normals, s.lowCodes.data(),
                                          s.highCodes.data(), s.cutPoints.data(), radius, rng, work.perturbation, &log);
      radius = radius - 0.01f;
      if (bestErrors < errorCount) {
        errorCount = bestErrors;
        const float* x = s.points.row(i);
        int count = 0;
        // The cells of votes not cast are 0 and stay so.
        for (int m = 0; m < cast.count; ++m) {
          const int j = cast.rollCalls[m];
          const double p = dot(s.normals.row(j), x, nDims);
          const bool wrong =
              numeric::misclassified<double>(cast.votes[m], p, s.cutPoints[j], s.lowCodes[j], s.highCodes[j]);
          s.errors.at(i, j) = wrong ? 1 : 0;
          count += wrong ? 1 : 0;
        }
        if (count != errorCount) log.write(records::kConsole, error2Line.write({i + 1, errorCount, count}));
      }
    }
  }

  t.finalErrors = errorCount;
  t.votes = placed.voteCount;
  s.legislatorVotes[i] = placed.voteCount;
  s.legislatorErrors[i] = 0;
  return t;
}

long long legislatorPhase(RunState& s, int iteration, bool lastIteration, records::Streams& out) {
  // Counts of votes at the run's width (records/run_layout.hpp).
  const auto counts = [&](std::string_view layout) {
    return records::Format::parse(records::withVoteCountWidth(layout, s.voteCountWidth));
  };
  const records::Format legislatorsLine = counts("(3X,' LEGISLATORS',I3,2I8,4F9.5)");
  const records::Format errorLegislatorsLine = counts("(' ERROR LEGISLATORS     ',I3,I4,2I8,4F10.5)");
  const records::Format checksLine = counts("(' ERROR ON CLASSIFICATION CHECKS - LEGS',I3,I4,2I8)");

  const int n = s.nLegislators;
  const int nRc = s.nRollCalls;
  const int nDims = s.nDims;
  if (static_cast<int>(s.legislatorVotes.size()) != n) s.legislatorVotes.assign(n, 0);
  if (static_cast<int>(s.legislatorErrors.size()) != n) s.legislatorErrors.assign(n, 0);
  if (s.previousPoints.rows != n || s.previousPoints.cols != nDims) s.previousPoints.resize(n, nDims);

  start::zvecinv(s.normals, s.pseudoInverse, out);
  const legislators::CastVoteLists cast(s.votes);

  std::vector<LegislatorTotals> totals(static_cast<std::size_t>(n));
  int placementErrors = 0, finalErrors = 0, votes = 0;
  forEachItem(
      s, n, lastIteration ? static_cast<std::uint64_t>(kLegislatorDrawsPerDim) * nDims : 0,
      [&] { return LegislatorWork(nRc, nDims); },
      [&](int i, numeric::Random& rng, LegislatorWork& work, records::Streams& log) {
        totals[i] = placeLegislator(s, i, cast.of(i), lastIteration, rng, work, log);
      },
      out,
      [&](int i) {
        placementErrors += totals[i].placementErrors;
        finalErrors += totals[i].finalErrors;
        votes += totals[i].votes;
      });

  // Configuration change against the previous iteration's points.
  float change = 0.0f;
  if (iteration > 1) {
    double cross = 0.0, current = 0.0, previous = 0.0;
    for (std::size_t e = 0; e < s.points.data.size(); ++e) {
      const double x = s.points.data[e];
      const double y = s.previousPoints.data[e];
      cross += y * x;
      current += x * x;
      previous += y * y;
    }
    const float root = static_cast<float>(std::sqrt(current * previous));
    if (root > 0.0f) change = static_cast<float>(cross / root);
  }
  std::copy(s.points.data.begin(), s.points.data.end(), s.previousPoints.data.begin());

  const numeric::FitShares sh = numeric::fitShares(placementErrors, votes, s.minorityTotal);
  out.write(records::kLog21,
            legislatorsLine.write({nDims, placementErrors, votes, sh.error, sh.correct, sh.apre, change}));
  out.write(records::kLog23, errorLegislatorsLine.write(
                                 {iteration, nDims, placementErrors, votes, sh.error, sh.correct, sh.apre, change}));
  out.write(records::kConsole,
            legislatorsLine.write({nDims, placementErrors, votes, sh.error, sh.correct, sh.apre, change}));
  s.keepFit(velk::Phase::kLegislators, iteration, placementErrors, votes, sh.correct, sh.apre);

  // Tally per legislator, and the errors off the plane.
  std::atomic<long long> matrixTotal{0};
  std::atomic<long long> offPlane{0};
  // The cells of votes not cast are 0: every writer of the error matrix
  // leaves them so.
  numeric::parallelFor(n, 4.0 * nDims * nRc, [&](int i) {
    const float* x = s.points.row(i);
    const legislators::CastVotes c = cast.of(i);
    int flagged = 0;
    int far = 0;
    for (int m = 0; m < c.count; ++m) {
      const int j = c.rollCalls[m];
      flagged += s.errors.at(i, j);
      const double p = dot(s.normals.row(j), x, nDims);
      far +=
          numeric::misclassifiedBeyond(c.votes[m], p, s.cutPoints[j], s.lowCodes[j], s.highCodes[j], kOffPlaneMargin);
    }
    s.legislatorErrors[i] += flagged;
    matrixTotal.fetch_add(flagged, std::memory_order_relaxed);
    offPlane.fetch_add(far, std::memory_order_relaxed);
  });
  out.write(records::kLog23, checksLine.write({nDims, iteration, offPlane.load(), finalErrors}));
  return matrixTotal.load();
}

}  // namespace velk::core
