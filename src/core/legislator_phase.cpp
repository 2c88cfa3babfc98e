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
#include "numeric/linalg.hpp"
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

// The placement in the members arithmetic: ktpxi on the legislator's own
// roll calls, whose pseudo-inverse alone maps his line searches back to a
// point. Where he voted on every roll call this is the literal placement.
legislators::PlacementResult placeMember(RunState& s, int i, LegislatorWork& work) {
  const int nDims = s.nDims;
  const int m = s.cast.votesOf(i);
  // A vote is known here by three parallel arrays: entry q of rollCalls is the roll call, the same
  // entry of codesOf(i) is his vote on it, and slots[q] is the cell of s.castErrors that holds its
  // error flag.
  const std::int32_t* rollCalls = s.cast.rollCallsOf(i);
  const std::size_t* slots = s.cast.slotsOf(i);
  Matrix<float>& normals = work.memberNormals;
  // The column count was fixed in the constructor, so setting the row count and the data length by
  // hand gives this legislator's m x nDims shape within the storage reserved there. m must not
  // exceed the count the work object was built for.
  normals.rows = m;
  normals.data.resize(static_cast<std::size_t>(m) * static_cast<std::size_t>(nDims));
  // Packs the planes he voted on into rows 0 to m - 1. If he voted on roll calls 2, 5 and 9, plane
  // 5 becomes row 1. From here to the end of the placement, planes are addressed by q and no
  // longer by j.
  for (int q = 0; q < m; ++q) {
    const int j = rollCalls[q];
    const float* from = s.normals.row(j);
    std::copy(from, from + nDims, normals.row(q));
    work.memberCuts[q] = s.cutPoints[j];
    work.memberLowCodes[q] = s.lowCodes[j];
    work.memberHighCodes[q] = s.highCodes[j];
  }
  (void)start::pseudoInverseOf(normals, work.memberPseudoInverse);
  // ktpxi gets a one-row configuration and legislator index 0, so his current point is copied in
  // first and the placed point is copied back afterwards.
  float* point = work.memberPoint.row(0);
  std::copy(s.points.row(i), s.points.row(i) + nDims, point);
  // The roll-call numbers are 0, 1, 2, ... because normals, cuts and codes were packed in the
  // order of his votes. Passing the run's own numbers would index past the packed rows.
  const legislators::CastVotes own{m, work.memberNumbers.data(), s.cast.codesOf(i)};
  const legislators::PlacementResult placed =
      legislators::ktpxi(0, own, work.memberLowCodes.data(), work.memberHighCodes.data(), work.memberPseudoInverse,
                         work.memberPoint, normals, work.memberCuts.data(), work.memberFlags, work.placement);
  std::copy(point, point + nDims, s.points.row(i));
  // Scatters the packed flags back to the run's cells. Only this legislator's point and slots are
  // written, which lets other threads place other legislators at the same time.
  for (int q = 0; q < m; ++q) s.castErrors[slots[q]] = work.memberFlags.at(0, q);
  return placed;
}

// The perturbation search's accepted trials of legislator i at this
// radius, one record each, in the order they were accepted.
void writePerturbationChecks(int i, float radius, int nDims, const legislators::PerturbationWork& work,
                             records::Streams& log) {
  // Parsed once, at the first call. Initialising a function-local static is thread-safe, which
  // matters because this runs inside the parallel loop.
  static const records::Format checkLine = records::Format::parse(records::kPerturbationCheckRecord);
  std::vector<records::Value> items;
  for (std::size_t a = 0; a < work.accepted.size(); ++a) {
    const legislators::PerturbationWork::Accepted& t = work.accepted[a];
    // Each accepted trial owns 2 x nDims consecutive floats. With nDims = 2, trial a = 3 starts at
    // float 12 and the loop below appends floats 12 to 15.
    const float* points = work.acceptedPoints.data() + 2 * a * static_cast<std::size_t>(nDims);
    items.clear();
    items.insert(items.end(), {i + 1, t.trial, t.errors, t.before, radius});
    for (int k = 0; k < 2 * nDims; ++k) items.emplace_back(points[k]);
    log.write(records::kLog23, checkLine.write(items));
  }
}

}  // namespace

// Both sources give the same view: a count, roll-call numbers and vote codes. With s.members set,
// the lists stay default-constructed in legislatorPhase and must not be consulted, so the votes
// come from s.cast.
legislators::CastVotes castOf(const RunState& s, const legislators::CastVoteLists& lists, int i) {
  if (!s.members) return lists.of(i);
  return {s.cast.votesOf(i), s.cast.rollCallsOf(i), s.cast.codesOf(i)};
}

// The member buffers are set up only when they will be used. In that case nRollCalls is the
// largest number of votes any one legislator cast, not the run's roll-call count, so the buffers
// fit every legislator a thread may meet.
LegislatorWork::LegislatorWork(int nRollCalls, int nDims, bool members)
    : placement(nRollCalls, nDims), perturbation(nRollCalls, nDims) {
  if (!members) return;
  // Only the column count is final here. placeMember sets the rows for each legislator, and the
  // reserved capacity spares it a new allocation.
  memberNormals.rows = 0;
  memberNormals.cols = nDims;
  memberNormals.data.reserve(static_cast<std::size_t>(nRollCalls) * static_cast<std::size_t>(nDims));
  memberPseudoInverse.data.reserve(static_cast<std::size_t>(nRollCalls) * static_cast<std::size_t>(nDims));
  memberCuts.resize(static_cast<std::size_t>(nRollCalls));
  memberLowCodes.resize(static_cast<std::size_t>(nRollCalls));
  memberHighCodes.resize(static_cast<std::size_t>(nRollCalls));
  memberPoint.resize(1, nDims);
  memberFlags.resize(1, nRollCalls);
  memberNumbers.resize(static_cast<std::size_t>(nRollCalls));
  for (int q = 0; q < nRollCalls; ++q) memberNumbers[q] = q;
}

// placeLegislator
//
// ktpxi places the legislator; in the last iteration the perturbation search then probes
// around the point with radii 0.20, 0.19, ... 0.01 (each by single-precision
// subtraction), and every round that beats his error count recounts his row.
LegislatorTotals placeLegislator(RunState& s, int i, const legislators::CastVotes& cast, bool lastIteration,
                                 numeric::Random& rng, LegislatorWork& work, records::Streams& log) {
  static const records::Format error2Line = records::Format::parse("(' ERROR2 IN LEGISLATOR CLASSIFICATION',I5,2I7)");
  static const records::Format recountLine = records::Format::parse(records::kPlacementRecountRecord);
  // With s.members set, placeMember takes the votes from s.cast itself, and the cast argument
  // matters only to the perturbation rounds below.
  const legislators::PlacementResult placed =
      s.members ? placeMember(s, i, work)
                : legislators::ktpxi(i, cast, s.lowCodes.data(), s.highCodes.data(), s.pseudoInverse, s.points,
                                     s.normals, s.cutPoints.data(), s.errors, work.placement);
  // A disagreement between the two counts is only recorded; errorCount remains the figure that is
  // carried on.
  if (placed.recount != placed.errorCount) log.write(records::kLog21, recountLine.write({}));
  LegislatorTotals t;
  t.placementErrors = placed.errorCount;
  int errorCount = placed.errorCount;

  if (lastIteration) {
    const int nDims = s.nDims;
    float radius = 0.2f;
    // All rounds run even when an earlier one reaches zero errors. The item loop jumps each stream
    // by a fixed count, 20 x 20 x nDims draws: with nDims = 2 that is 800, so legislator index 3
    // starts at draw 2400. Leaving early would break that count.
    for (int round = 0; round < kPerturbationRounds; ++round) {
      const int bestErrors =
          legislators::perturbationSearch(i, kPerturbationTrials, s.points, cast, s.normals, s.lowCodes.data(),
                                          s.highCodes.data(), s.cutPoints.data(), radius, rng, work.perturbation, true);
      // Written before the next round reuses the work object, and before the radius shrinks, so
      // the record shows the radius that was searched.
      writePerturbationChecks(i, radius, nDims, work.perturbation, log);
      radius = radius - 0.01f;
      // A tie does not count as an improvement: the error row and errorCount are then left alone.
      if (bestErrors < errorCount) {
        errorCount = bestErrors;
        const float* x = s.points.row(i);
        // The recount starts again from the stored point, so the error cells describe where he now
        // stands and also verify the count the search reported.
        int count = 0;
        // The cells of votes not cast are 0 and stay so.
        const std::size_t* slots = s.members ? s.cast.slotsOf(i) : nullptr;
        for (int m = 0; m < cast.count; ++m) {
          const int j = cast.rollCalls[m];
          const double p = dot(s.normals.row(j), x, nDims);
          const bool wrong =
              numeric::misclassified<double>(cast.votes[m], p, s.cutPoints[j], s.lowCodes[j], s.highCodes[j]);
          (s.members ? s.castErrors[slots[m]] : s.errors.at(i, j)) = wrong ? 1 : 0;
          count += wrong ? 1 : 0;
        }
        // The record shows the search's count and then the recount. The search's count stays in
        // errorCount and is the bar for the next round.
        if (count != errorCount) log.write(records::kConsole, error2Line.write({i + 1, errorCount, count}));
      }
    }
  }

  // Without perturbation rounds this equals placementErrors.
  t.finalErrors = errorCount;
  t.votes = placed.voteCount;
  s.legislatorVotes[i] = placed.voteCount;
  // The tally at the end of the phase adds to this cell, so a count left from the previous
  // iteration would otherwise be included.
  s.legislatorErrors[i] = 0;
  return t;
}

// Runs in a fixed order: the shared pseudo-inverse, the parallel placement, the comparison with
// the previous points, the fit records, and last the tally over the finished error cells. The
// planes stay fixed throughout, so no legislator's placement depends on another's.
long long legislatorPhase(RunState& s, int iteration, bool lastIteration, records::Streams& out) {
  // Counts of votes at the run's width (records/run_layout.hpp).
  const auto counts = [&](std::string_view layout) {
    // These layouts depend on the run's vote-count width, so unlike the fixed layouts they are not
    // kept in statics, which would freeze the first run's width.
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
  // Resized only when the shape differs, because the old contents are the points the change below
  // is measured against.
  if (s.previousPoints.rows != n || s.previousPoints.cols != nDims) s.previousPoints.resize(n, nDims);

  // The members arithmetic makes each legislator's own inverse.
  legislators::CastVoteLists cast;
  if (!s.members) {
    static const records::Format inverseLine = records::Format::parse(records::kInverseMatrixErrorRecord);
    // Computed once, before the threads start, since every legislator then reads the same matrix.
    // A failed check is reported and the phase continues with the result.
    const float checkSum = start::pseudoInverseOf(s.normals, s.pseudoInverse);
    if (checkSum > numeric::kInverseCheckTolerance)
      out.write(records::kConsole | records::kLog23, inverseLine.write({checkSum}));
    cast = legislators::CastVoteLists(s.votes);
  }

  // One element per legislator, so the threads write without locks; the last callback adds them up
  // in legislator order after the loop.
  std::vector<LegislatorTotals> totals(static_cast<std::size_t>(n));
  int placementErrors = 0, finalErrors = 0, votes = 0;
  // Outside the last iteration the draw count is 0 and s.rng stays where it is. The item callback
  // returns void, so it cannot end the loop and the returned index needs no check.
  forEachItem(
      s, n, lastIteration ? static_cast<std::uint64_t>(kLegislatorDrawsPerDim) * nDims : 0,
      [&] { return s.members ? LegislatorWork(s.cast.mostVotes(), nDims, true) : LegislatorWork(nRc, nDims); },
      [&](int i, numeric::Random& rng, LegislatorWork& work, records::Streams& log) {
        totals[i] = placeLegislator(s, i, castOf(s, cast, i), lastIteration, rng, work, log);
      },
      out,
      [&](int i) {
        placementErrors += totals[i].placementErrors;
        finalErrors += totals[i].finalErrors;
        votes += totals[i].votes;
      });

  // Configuration change against the previous iteration's points.
  float change = 0.0f;
  // In the first iteration previousPoints holds no earlier configuration, so the change is
  // reported as 0.
  if (iteration > 1) {
    double cross = 0.0, current = 0.0, previous = 0.0;
    for (std::size_t e = 0; e < s.points.data.size(); ++e) {
      const double x = s.points.data[e];
      const double y = s.previousPoints.data[e];
      cross += y * x;
      current += x * x;
      previous += y * y;
    }
    // This is the cosine between the two configurations taken as long vectors. Points that merely
    // double give cross = 2, current = 4, previous = 1, so root = 2 and change = 1: uniform growth
    // does not show. A zero root leaves change at 0 and avoids the division.
    const float root = static_cast<float>(std::sqrt(current * previous));
    if (root > 0.0f) change = static_cast<float>(cross / root);
  }
  // Must follow the comparison above, which would otherwise measure the points against themselves.
  std::copy(s.points.data.begin(), s.points.data.end(), s.previousPoints.data.begin());

  // The fit uses the errors of the placement alone; the count after the perturbation rounds
  // appears only in the checks record below.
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
  // Integer sums do not depend on the order of the additions, so relaxed atomics give the same
  // totals on every thread count.
  std::atomic<long long> offPlane{0};
  // The cells of votes not cast are 0: every writer of the error matrix
  // leaves them so.
  const double perLegislator = s.members ? static_cast<double>(s.cast.count()) / n : nRc;
  numeric::parallelFor(n, 4.0 * nDims * perLegislator, [&](int i) {
    const float* x = s.points.row(i);
    const legislators::CastVotes c = castOf(s, cast, i);
    const std::size_t* slots = s.members ? s.cast.slotsOf(i) : nullptr;
    int flagged = 0;
    int far = 0;
    for (int m = 0; m < c.count; ++m) {
      const int j = c.rollCalls[m];
      // The flag is read as the placement left it, while the distance test below is worked out
      // afresh from the final point.
      flagged += s.members ? s.castErrors[slots[m]] : s.errors.at(i, j);
      const double p = dot(s.normals.row(j), x, nDims);
      far +=
          numeric::misclassifiedBeyond(c.votes[m], p, s.cutPoints[j], s.lowCodes[j], s.highCodes[j], kOffPlaneMargin);
    }
    s.legislatorErrors[i] += flagged;
    matrixTotal.fetch_add(flagged, std::memory_order_relaxed);
    offPlane.fetch_add(far, std::memory_order_relaxed);
  });
  // Puts the misclassified votes clear of their plane beside the error count the placements
  // reported.
  out.write(records::kLog23, checksLine.write({nDims, iteration, offPlane.load(), finalErrors}));
  return matrixTotal.load();
}

}  // namespace velk::core
