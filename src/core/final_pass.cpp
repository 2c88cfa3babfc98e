// The final pass of a multi-dimensional run (see final_pass.hpp).
#include "core/final_pass.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/item_loop.hpp"
#include "core/legislator_phase.hpp"
#include "core/results.hpp"
#include "legislators/polytope_distance.hpp"
#include "numeric/fit_shares.hpp"
#include "numeric/threads.hpp"
#include "numeric/vote_geometry.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "votes/vote_codes.hpp"

namespace velk::core {

namespace {

constexpr double kTolerance = numeric::kResultMargin;

using numeric::dot;
using votes::kNay;
using votes::kNotCast;
using votes::kYea;

// Writes the same line to both logs and the console. The votes cast (legislators times roll calls,
// less the missing) only choose the layout; the shares are taken over lastPhaseVotes. The product
// is formed in long long, so a large matrix cannot overflow int.
void writeMachinePrecision(const RunState& s, long long count, records::Streams& out) {
  const long long castVotes = static_cast<long long>(s.nLegislators) * s.nRollCalls - s.missingCount;
  const records::Format line = records::Format::parse(records::machinePrecisionLayout(castVotes));
  const numeric::FitShares sh = numeric::fitShares(count, s.lastPhaseVotes, s.minorityTotal);
  const std::string text = line.write({s.nDims, count, s.lastPhaseVotes, sh.error, sh.correct, sh.apre});
  out.write(records::kLog21, text);
  out.write(records::kLog23, text);
  out.write(records::kConsole, text);
}

// What the record of one roll call carries besides its plane.
struct RollCallRecord {
  // below and above count strict inequalities, so a point exactly on the plane is in neither and
  // their sum can be less than the number of legislators.
  int yeas = 0, nays = 0, errors = 0, below = 0, above = 0;
};

}  // namespace

long long machinePrecisionErrors(const RunState& s) {
  const int n = s.nLegislators;
  const int nRc = s.nRollCalls;
  const int nDims = s.nDims;
  if (s.members)
    return numeric::parallelSum(nRc, 4.0 * nDims * static_cast<double>(s.cast.count()) / nRc, [&](int j) {
      long long count = 0;
      const float* normal = s.normals.row(j);
      const double cut = s.cutPoints[j];
      for (std::size_t e = s.cast.rollCallBegin(j); e < s.cast.rollCallEnd(j); ++e) {
        const double p = dot(normal, s.points.row(s.cast.voters()[e]), nDims);
        count += numeric::misclassifiedBeyond(s.cast.codes()[e], p, cut, s.lowCodes[j], s.highCodes[j], kTolerance);
      }
      return count;
    });
  return numeric::parallelSum(nRc, 4.0 * nDims * n, [&](int j) {
    long long count = 0;
    const float* normal = s.normals.row(j);
    const double cut = s.cutPoints[j];
    const std::int8_t* votes = s.votes.rollCall(j);
    for (int i = 0; i < n; ++i) {
      // The matrix has an entry for every legislator, so votes not cast are dropped before the
      // projection is computed.
      if (votes[i] == kNotCast) continue;
      const double p = dot(normal, s.points.row(i), nDims);
      count += numeric::misclassifiedBeyond(votes[i], p, cut, s.lowCodes[j], s.highCodes[j], kTolerance);
    }
    return count;
  });
}

// The order of the steps matters. The legislators are measured first, then the errors are counted
// on the planes as they stand, and only then are the planes turned and the roll-call records built
// from them. The means divide by the number of legislators, which must not be zero.
void finalPass(RunState& s, const RunParameters& p, records::Streams& out) {
  static const records::Format volumeLine = records::Format::parse(records::kMeanVolumeRecord);
  const int n = s.nLegislators;
  const int nRc = s.nRollCalls;
  const int nDims = s.nDims;
  // Counts of the wrong size are replaced by zeros, so the record callback below can index them
  // for every legislator.
  if (static_cast<int>(s.legislatorVotes.size()) != n) s.legislatorVotes.assign(n, 0);
  if (static_cast<int>(s.legislatorErrors.size()) != n) s.legislatorErrors.assign(n, 0);

  // Polytope measure of every legislator, then his record: number, name,
  // errors, votes, correct fraction, maxDistance, coordinates.
  std::vector<float> length(n), maxDistance(n);
  std::vector<int> maxSteps(n);
  std::vector<records::Value> values;
  // With s.members set this stays empty, because s.cast already holds the lists.
  const legislators::CastVoteLists cast =
      s.members ? legislators::CastVoteLists() : legislators::CastVoteLists(s.votes);
  // The first callback makes a work area, the second measures a legislator and the last writes his
  // record. Each legislator has a fixed share of the random stream: with two dimensions it is 200
  // draws, so index 3 starts 600 draws in, whichever thread takes it. Changing the number of draws
  // changes the results of all later legislators.
  forEachItem(
      s, n, static_cast<std::uint64_t>(kVolumeDrawsPerDim) * nDims,
      [&] { return legislators::PolytopeWork(s.members ? s.cast.mostVotes() : nRc, nDims); },
      [&](int i, numeric::Random& rng, legislators::PolytopeWork& work, records::Streams& log) {
        const float* x = s.points.row(i);
        length[i] = static_cast<float>(std::sqrt(dot(x, x, nDims)));
        const legislators::PolytopeDistance v = legislators::polytopeDistance(
            i, s.points, castOf(s, cast, i), s.normals, s.cutPoints.data(), rng, work, true);
        // The walks that never left his cell, with his point.
        static const records::Format walkLine = records::Format::parse(records::kPolytopeWalkRecord);
        for (std::size_t w = 0; w < work.walks.size(); ++w) {
          // Each walk owns 2 * nDims consecutive floats: with two dimensions walk 3 starts at
          // float 12.
          const float* at = work.walkPoints.data() + 2 * w * static_cast<std::size_t>(nDims);
          std::vector<records::Value> items{i + 1, work.walks[w].steps, work.walks[w].direction,
                                            work.walks[w].parameter};
          for (int k = 0; k < 2 * nDims; ++k) items.emplace_back(at[k]);
          for (int k = 0; k < nDims; ++k) items.emplace_back(x[k]);
          // Written to the stream handed to this item, not to out, so that records of legislators
          // measured at the same time do not mix.
          log.write(records::kLog23, walkLine.write(items));
        }
        maxDistance[i] = v.maxDistance;
        maxSteps[i] = v.maxSteps;
      },
      out,
      [&](int i) {
        // values is one buffer shared by all calls, so this callback must run for one legislator
        // at a time.
        const int votes = s.legislatorVotes[i];
        const int errors = s.legislatorErrors[i];
        values =
            legislatorRecordValues(i + 1, s.names.data() + static_cast<std::size_t>(i) * p.nameLength, p.nameLength,
                                   errors, votes, {numeric::correctFraction(errors, votes), maxDistance[i]});
        for (int k = 0; k < nDims; ++k) values.emplace_back(s.points(i, k));
        out.write(records::kResult25, p.legislatorFormat.write(values));
      });
  s.legislatorMeasure = maxDistance;

  // Volume statistics.
  double distanceSum = 0.0, stepsSum = 0.0;
  for (int i = 0; i < n; ++i) {
    distanceSum += maxDistance[i];
    stepsSum += maxSteps[i];
  }
  // The means are rounded to float before the deviations are taken from them, so keeping them in
  // double could change printed digits.
  const float distanceMean = static_cast<float>(distanceSum / n);
  const float stepsMean = static_cast<float>(stepsSum / n);
  double distanceSquares = 0.0, stepsSquares = 0.0;
  double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (int i = 0; i < n; ++i) {
    const double dd = static_cast<double>(maxDistance[i]) - distanceMean;
    const double ds = static_cast<double>(maxSteps[i]) - stepsMean;
    distanceSquares += dd * dd;
    stepsSquares += ds * ds;
    // The correlation pairs a legislator's largest step count with the distance of his point from
    // the origin.
    const double xv = maxSteps[i];
    const double yv = length[i];
    sx += xv;
    sy += yv;
    sxx += xv * xv;
    syy += yv * yv;
    sxy += xv * yv;
  }
  // Divides by n, not n - 1: distances 1 and 3 have mean 2, squares summing to 2, and deviation 1.
  const float distanceDeviation = static_cast<float>(std::sqrt(distanceSquares / n));
  const float stepsDeviation = static_cast<float>(std::sqrt(stepsSquares / n));
  const double nn = n;
  // For steps 1, 2, 3 and lengths 2, 4, 6 the two factors are 6 and 24, the root is 12, the
  // numerator below is 84 - 72 = 12 and the correlation is 1. Should rounding make the product
  // negative, the root is NaN, which fails the test below and also gives 0.
  const float root = static_cast<float>(std::sqrt((nn * sxx - sx * sx) * (nn * syy - sy * sy)));
  // Steps or lengths that do not vary have no correlation: it prints as 0.
  const float correlation = root > 0.0f ? static_cast<float>((nn * sxy - sx * sy) / root) : 0.0f;
  out.write(records::kLog21, volumeLine.write({distanceMean, distanceDeviation}));
  out.write(records::kLog23,
            volumeLine.write({distanceMean, distanceDeviation, stepsMean, stepsDeviation, correlation}));
  out.write(records::kConsole, volumeLine.write({distanceMean, distanceDeviation}));

  writeMachinePrecision(s, machinePrecisionErrors(s), out);

  // Roll-call records; every normal vector leaves with a non-negative first
  // component.
  std::vector<RollCallRecord> records(static_cast<std::size_t>(nRc));
  // Each pass touches only the plane, codes, error flags and record of its own roll call, so the
  // threads need no lock.
  numeric::parallelFor(nRc, 4.0 * nDims * n, [&](int j) {
    float* normal = s.normals.row(j);
    // Normal (-0.6, 0.8) with cut 0.2 becomes (0.6, -0.8) with cut -0.2. A point that projected to
    // 0.5, above the cut, now projects to -0.5, below it, which is why the codes change places.
    // This must come before the cut is read and the sides are counted.
    if (normal[0] < 0.0f) {
      for (int k = 0; k < nDims; ++k) normal[k] = -normal[k];
      s.cutPoints[j] = -s.cutPoints[j];
      std::swap(s.lowCodes[j], s.highCodes[j]);
    }
    const double cut = s.cutPoints[j];
    RollCallRecord& r = records[j];
    if (s.members) {
      // Every kept legislator counts below or above the plane; the votes
      // are the voters'.
      for (int i = 0; i < n; ++i) {
        const double pr = dot(normal, s.points.row(i), nDims);
        // The sides are compared exactly, while an error must pass the tolerance: a vote barely on
        // the wrong side counts in below or above but not in errors.
        r.below += pr < cut;
        r.above += pr > cut;
      }
      for (std::size_t e = s.cast.rollCallBegin(j); e < s.cast.rollCallEnd(j); ++e) {
        const std::int8_t vote = s.cast.codes()[e];
        r.yeas += vote == kYea;
        r.nays += vote == kNay;
        const double pr = dot(normal, s.points.row(s.cast.voters()[e]), nDims);
        const bool wrong = numeric::misclassifiedBeyond(vote, pr, cut, s.lowCodes[j], s.highCodes[j], kTolerance);
        // castErrors runs parallel to the codes and voters, with the same index e.
        s.castErrors[e] = wrong ? 1 : 0;
        r.errors += wrong ? 1 : 0;
      }
      return;
    }
    const std::int8_t* votes = s.votes.rollCall(j);
    std::uint8_t* flags = s.errors.rollCall(j);
    for (int i = 0; i < n; ++i) {
      r.yeas += votes[i] == kYea;
      r.nays += votes[i] == kNay;
      // Cleared for every legislator, so no flag of an earlier pass survives.
      flags[i] = 0;
      const double pr = dot(normal, s.points.row(i), nDims);
      r.below += pr < cut;
      r.above += pr > cut;
      if (numeric::misclassifiedBeyond(votes[i], pr, cut, s.lowCodes[j], s.highCodes[j], kTolerance)) {
        flags[i] = 1;
        ++r.errors;
      }
    }
  });

  // More dimensions than the layout's reals, and counts that outgrow their
  // fields, widen the record rather than break it.
  const records::Format rollCallFormat = records::Format::parse(records::rollCallRecordLayout(nDims, n, p.nRollCalls));
  long long recordErrors = 0;
  // Serial, so that the records leave in roll-call order.
  for (int j = 0; j < nRc; ++j) {
    const RollCallRecord& r = records[j];
    // A cut parts the legislators off it; its errors are votes cast.
    assert(r.below + r.above <= n && r.errors <= r.yeas + r.nays);
    recordErrors += r.errors;
    // The smaller side is the base of the measure: 60 yeas and 40 nays pass 40.
    const float pre = numeric::pre(r.errors, std::min(r.yeas, r.nays));
    values.clear();
    // The values must follow the order of the layout: nine integers, then the pre value, the cut
    // and the normal, which makes 13 values with two dimensions.
    for (int v : {j + 1, s.tally.position[j], r.yeas, r.nays, r.errors, r.below, r.above,
                  static_cast<int>(s.lowCodes[j]), static_cast<int>(s.highCodes[j])})
      values.emplace_back(v);
    s.keepRollCallRecord(j, r.errors, pre);
    s.keepRollCallSides(j, r.below, r.above);
    values.emplace_back(pre);
    values.emplace_back(s.cutPoints[j]);
    for (int k = 0; k < nDims; ++k) values.emplace_back(s.normals(j, k));
    out.write(records::kResult25, rollCallFormat.write(values));
  }

  // This second line uses the sum of the errors in the records just written, counted on the turned
  // planes, and the fit kept below rests on the same sum.
  writeMachinePrecision(s, recordErrors, out);
  const numeric::FitShares fit = numeric::fitShares(recordErrors, s.lastPhaseVotes, s.minorityTotal);
  s.keepFit(velk::Phase::kFinal, 0, recordErrors, s.lastPhaseVotes, fit.correct, fit.apre);
}

}  // namespace velk::core
