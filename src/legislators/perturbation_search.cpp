// perturbationSearch (the method's stnderr): the random perturbation search
// around one legislator's point.
#include "legislators/perturbation_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "numeric/vector_clones.hpp"
#include "numeric/vote_geometry.hpp"
#include "votes/vote_codes.hpp"

namespace velk::legislators {

namespace {

// Misclassified votes at x among the roll calls the legislator voted on.
int countErrors(const float* x, int nDims, const CastVotes& cast, const Matrix<float>& normals,
                const std::int8_t* lowCodes, const std::int8_t* highCodes, const float* cutPoints) {
  int n = 0;
  // m runs over the cast votes only, while j is the roll call's own number, which indexes normals,
  // cutPoints and the code arrays at full length. Missing votes are not in the list, so they cost
  // nothing and cannot count as errors.
  for (int m = 0; m < cast.count; ++m) {
    const int j = cast.rollCalls[m];
    const double p = numeric::dot(x, normals.row(j), nDims);
    n += numeric::misclassified(cast.votes[m], p, static_cast<double>(cutPoints[j]), lowCodes[j], highCodes[j]);
  }
  return n;
}

// countErrors in two dimensions over the gathered roll calls: the same dot
// product (0 + x0 y0 is x0 y0 exactly) and the same rule, without branches.
VELK_ALWAYS_INLINE int countErrors2Body(const float* x, int count, const std::int8_t* vote, const PerturbationWork& w) {
  // The point is widened to double once, so both products and their sum are formed in double, with
  // no per-iteration conversion of x.
  const double x0 = x[0], x1 = x[1];
  const float* n0 = w.normal0.data();
  const float* n1 = w.normal1.data();
  const float* cut = w.cut.data();
  const std::int8_t* low = w.low.data();
  const std::int8_t* high = w.high.data();
  int n = 0;
#pragma omp simd reduction(+ : n)
  for (int m = 0; m < count; ++m) {
    const double p = x0 * static_cast<double>(n0[m]) + x1 * static_cast<double>(n1[m]);
    const double c = cut[m];
    const int v = vote[m];
    // Bitwise operators evaluate every comparison, which leaves no branch to stop the loop from
    // being vectorised. With low = 1, high = 6 and c = 0.1, a projection of 0.3 makes a vote of 1
    // add one error and a vote of 6 none; a projection exactly on the cutting point satisfies
    // neither comparison and adds none.
    n += (v != 0) & (((p < c) & (v == high[m])) | ((p > c) & (v == low[m])));
  }
  return n;
}

VELK_BOTH_WIDTHS(countErrors2)

}  // namespace

// direction and trial get their full length here because the search writes them by index; voted
// and vote only have room reserved, for at most one entry per roll call.
PerturbationWork::PerturbationWork(int nRollCalls, int nDims)
    : direction(static_cast<std::size_t>(nDims)), trial(static_cast<std::size_t>(nDims)) {
  voted.reserve(static_cast<std::size_t>(nRollCalls));
  vote.reserve(static_cast<std::size_t>(nRollCalls));
}

int perturbationSearch(int legislator, int nTrials, Matrix<float>& points, const VoteMatrix& votes,
                       const Matrix<float>& normals, const std::int8_t* lowCodes, const std::int8_t* highCodes,
                       const float* cutPoints, float radius, numeric::Random& rng, PerturbationWork& work, bool trace) {
  const CastVotes cast = castVotesOf(votes, legislator, work.voted, work.vote);
  return perturbationSearch(legislator, nTrials, points, cast, normals, lowCodes, highCodes, cutPoints, radius, rng,
                            work, trace);
}

int perturbationSearch(int legislator, int nTrials, Matrix<float>& points, const CastVotes& cast,
                       const Matrix<float>& normals, const std::int8_t* lowCodes, const std::int8_t* highCodes,
                       const float* cutPoints, float radius, numeric::Random& rng, PerturbationWork& work, bool trace) {
  const int nDims = points.cols;
  // x points into the caller's matrix, so copying a trial into it moves the legislator at once,
  // and the next trial starts from the moved point.
  float* x = points.row(legislator);
  float* d = work.direction.data();
  work.accepted.clear();
  work.acceptedPoints.clear();
  float* trial = work.trial.data();
  const bool two = nDims == 2;
  // The gathered arrays keep the order of the cast votes, so entry m of each one belongs to
  // cast.votes[m]. They hold nothing that depends on the point, so one gathering serves the
  // starting count and every trial.
  if (two) {
    const std::size_t count = static_cast<std::size_t>(cast.count);
    work.normal0.resize(count);
    work.normal1.resize(count);
    work.cut.resize(count);
    work.low.resize(count);
    work.high.resize(count);
    for (int m = 0; m < cast.count; ++m) {
      const int j = cast.rollCalls[m];
      work.normal0[m] = normals.row(j)[0];
      work.normal1[m] = normals.row(j)[1];
      work.cut[m] = cutPoints[j];
      work.low[m] = lowCodes[j];
      work.high[m] = highCodes[j];
    }
  }
  auto errorsAt = [&](const float* at) {
    return two ? countErrors2(at, cast.count, cast.votes, work)
               : countErrors(at, nDims, cast, normals, lowCodes, highCodes, cutPoints);
  };
  int bestErrors = errorsAt(x);

  // There is no early exit at zero errors: no trial could then be accepted, but the remaining
  // deviates must still be drawn to leave the shared stream in the same place.
  for (int n = 2; n <= nTrials + 1; ++n) {
    // A uniform draw from the cube (-1, 1)^nDims, normalised: the stream
    // advances by nDims whatever becomes of the trial.
    for (int k = 0; k < nDims; ++k) d[k] = 2.0f * (rng.rnunf() - 0.5f);
    const float length = static_cast<float>(std::sqrt(numeric::dot(d, d, nDims)));
    if (length == 0.0f) continue;  // every deviate 0.5: no direction to step along
    // Dividing by the length puts the trial at the given radius whatever the size of the draw:
    // with x = (0.1, 0.2), d = (0.3, -0.4), length 0.5 and radius 0.1 it is (0.16, 0.12).
    for (int k = 0; k < nDims; ++k) trial[k] = x[k] + radius * d[k] / length;

    const int e = errorsAt(trial);
    if (e >= bestErrors) continue;  // a tie never moves the point
    // The record must be taken before the two updates below, while x and bestErrors still describe
    // the point being left.
    if (trace) {
      work.accepted.push_back({n, e, bestErrors});
      work.acceptedPoints.insert(work.acceptedPoints.end(), x, x + nDims);
      work.acceptedPoints.insert(work.acceptedPoints.end(), trial, trial + nDims);
    }
    // bestErrors and x change together, so bestErrors remains the count at x and can be returned
    // without a recount.
    bestErrors = e;
    std::copy(trial, trial + nDims, x);
  }
  return bestErrors;
}

}  // namespace velk::legislators
