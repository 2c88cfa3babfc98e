// ktpxi, ktpxixj, lineBounds: legislator placement by exact line searches.
#include "legislators/ktpxi.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "cutplanes/rsort.hpp"
#include "numeric/ordered_sum.hpp"
#include "numeric/vector_clones.hpp"
#include "numeric/vote_geometry.hpp"
#include "votes/vote_codes.hpp"

namespace velk::legislators {

namespace {

constexpr int kCycles = 5;            // target cycles per pass
constexpr int kInnerIterations = 15;  // axis sweeps per cycle
constexpr float kAxisEnd = 0.01f;     // coordinate of the axis line's second point

using numeric::dot;
using votes::kNotCast;

}  // namespace

PlacementWork::PlacementWork(int nRollCalls, int nDims)
    : voteRow(static_cast<std::size_t>(nRollCalls)),
      voted(static_cast<std::size_t>(nRollCalls)),
      sums(static_cast<std::size_t>(nDims)),
      larger(static_cast<std::size_t>(nRollCalls)),
      smaller(static_cast<std::size_t>(nRollCalls)),
      enters(static_cast<std::size_t>(nRollCalls)),
      keys(2 * static_cast<std::size_t>(nRollCalls)),
      codes(2 * static_cast<std::size_t>(nRollCalls)),
      sort(2 * nRollCalls),
      kel0pt(2 * nRollCalls),
      flags(static_cast<std::size_t>(nRollCalls)),
      lineStart(static_cast<std::size_t>(nDims)),
      lineEnd(static_cast<std::size_t>(nDims)),
      entry(static_cast<std::size_t>(nDims)),
      pass1(static_cast<std::size_t>(nDims)),
      newPoint(static_cast<std::size_t>(nDims)),
      meanTarget(static_cast<std::size_t>(nDims)),
      targetSum(static_cast<std::size_t>(nDims)),
      historyPoint(static_cast<std::size_t>(kInnerIterations) * nDims),
      historyErrors(static_cast<std::size_t>(kInnerIterations) * nDims),
      nRollCalls_(nRollCalls),
      nDims_(nDims) {}

LineBounds lineBounds(int nDims, const float* S, const float* E) {
  double a = 0.0, b = 0.0, c = 0.0;
  for (int k = 0; k < nDims; ++k) {
    const double s = S[k];
    const double step = E[k] - S[k];  // the direction coordinate is stored in single precision
    a += s * s;
    b += step * step;
    c += s * step;
  }
  c *= 2.0;
  // The absolute value keeps a line that misses the sphere from taking the
  // root of a negative number; it still gets two (meaningless) bounds.
  const float d = static_cast<float>(std::sqrt(std::fabs(c * c - 4.0 * b * (a - 1.0))));
  if (!(b > static_cast<double>(1.0e-5f))) return {0.0f, 0.0f};
  return {static_cast<float>((static_cast<double>(d) - c) / (2.0 * b)),
          static_cast<float>((-c - static_cast<double>(d)) / (2.0 * b))};
}

namespace {

// x . y over the D coordinates of a point, as numeric::dot sums them (D = 0:
// nDims at run time).
template <int D>
inline double dotOf(const float* x, const float* y, int nDims) {
  if constexpr (D == 0) {
    return dot(x, y, nDims);
  } else {
    double sum = 0.0;
    for (int k = 0; k < D; ++k) sum += static_cast<double>(x[k]) * static_cast<double>(y[k]);
    return sum;
  }
}

// The roll calls a legislator voted on, from his row of votes: eight codes
// at a time are skipped while all are "not cast".
int votedRollCalls(int nRollCalls, const std::int8_t* voteRow, std::int32_t* voted) {
  int nVoted = 0;
  int j = 0;
  for (; j + 8 <= nRollCalls; j += 8) {
    std::uint64_t word;
    std::memcpy(&word, voteRow + j, sizeof word);
    if (word == 0) continue;
    // Written whether voted or not, kept by the count: no branch to mispredict.
    for (int q = j; q < j + 8; ++q) {
      voted[nVoted] = q;
      nVoted += voteRow[q] != kNotCast ? 1 : 0;
    }
  }
  for (; j < nRollCalls; ++j)
    if (voteRow[j] != kNotCast) voted[nVoted++] = j;
  return nVoted;
}

// ktpxixj for points of D coordinates (0: nDims at run time). The passes
// over every roll call are kept apart from those over the roll calls voted
// on, so that the former run as plain vector loops; the sums of the new point
// run along the roll calls together, each in roll-call order.
template <int D>
VELK_ALWAYS_INLINE LineSearchResult lineSearchBody(int nRollCalls, int nDimsRun, const std::int8_t* voteRow,
                                                   const std::int8_t* lowCodes, const std::int8_t* highCodes,
                                                   const Matrix<float>& pseudoInverse, const float* S, const float* E,
                                                   const Matrix<float>& normals, const float* cutPoints,
                                                   float upperBound, float lowerBound, PlacementWork& work) {
  const int nDims = D == 0 ? nDimsRun : D;
  const float* nv = normals.data.data();
  // The rounded projection of a point on normal j. Each pass makes the
  // projections it needs rather than reading them from a pass before: the
  // arithmetic is cheaper than the memory.
  auto projection = [nv, nDims](const float* point, int j) {
    return static_cast<float>(dotOf<D>(point, nv + static_cast<std::size_t>(j) * nDims, nDims));
  };

  // Endpoints of the stretches on which each vote comes out right: the
  // larger parameter closes the stretch (code 6), the smaller opens it
  // (code 1). Dropping those outside the sphere while appending keeps the
  // list order of a filter applied afterwards.
  std::int32_t* voted = work.voted.data();
  const int nVoted = votedRollCalls(nRollCalls, voteRow, voted);
  float* keys = work.keys.data();
  std::int32_t* codes = work.codes.data();
  int nKeys = 0;
  if (2 * nVoted > nRollCalls) {
    // A row voted on mostly: the same endpoints for every roll call in one
    // vector pass (those not voted on, or dropped, are left out after), then
    // the list in roll-call order.
    float* largerOf = work.larger.data();
    float* smallerOf = work.smaller.data();
    std::uint8_t* enters = work.enters.data();
#pragma omp simd
    for (int j = 0; j < nRollCalls; ++j) {
      // Without branches, so that the loop runs as a vector loop.
      const float aj = projection(S, j), bj = projection(E, j);
      const int vote = voteRow[j];
      const float d = bj - aj;
      const int low = vote == lowCodes[j];
      const int kept =
          (vote != kNotCast) & (low | (vote == highCodes[j])) & (std::fabs(d) > 1.0e-5f) & (bj != cutPoints[j]);
      const float lowEnd = low ? -1.0f : cutPoints[j];
      const float highEnd = low ? cutPoints[j] : 1.0f;
      const float t1 = (lowEnd - aj) / d;
      const float t2 = (highEnd - aj) / d;
      const float large = t1 > t2 ? t1 : t2;
      const float small = t1 > t2 ? t2 : t1;
      largerOf[j] = large;
      smallerOf[j] = small;
      enters[j] = static_cast<std::uint8_t>((kept & (lowerBound < large) & (large < upperBound)) |
                                            ((kept & (lowerBound < small) & (small < upperBound)) << 1));
    }
    // Each endpoint is written and kept by the count, without a branch
    // (the list has room for two per roll call).
    for (int m = 0; m < nVoted; ++m) {
      const int j = voted[m];
      keys[nKeys] = largerOf[j];
      codes[nKeys] = 6;
      nKeys += enters[j] & 1;
      keys[nKeys] = smallerOf[j];
      codes[nKeys] = 1;
      nKeys += (enters[j] >> 1) & 1;
    }
  }
  for (int m = 0; m < nVoted && 2 * nVoted <= nRollCalls; ++m) {
    const int j = voted[m];
    const std::int8_t vote = voteRow[j];
    const float aj = projection(S, j), bj = projection(E, j);
    const float d = bj - aj;
    if (std::fabs(d) <= 1.0e-5f || bj == cutPoints[j]) continue;
    // -1 and +1 bound every projection of the unit ball on a unit normal.
    float lowEnd, highEnd;
    if (vote == lowCodes[j]) {
      lowEnd = -1.0f;
      highEnd = cutPoints[j];
    } else if (vote == highCodes[j]) {
      lowEnd = cutPoints[j];
      highEnd = 1.0f;
    } else {
      continue;
    }
    const float t1 = (lowEnd - aj) / d;
    const float t2 = (highEnd - aj) / d;
    const float larger = t1 > t2 ? t1 : t2;
    const float smaller = t1 > t2 ? t2 : t1;
    if (lowerBound < larger && larger < upperBound) {
      keys[nKeys] = larger;
      codes[nKeys++] = 6;
    }
    if (lowerBound < smaller && smaller < upperBound) {
      keys[nKeys] = smaller;
      codes[nKeys++] = 1;
    }
  }

  float step = 0.0f;
  if (nKeys > 0) step = cutplanes::kel0ptUnsorted(nKeys, keys, codes, work.sort, work.kel0pt).cutPoint;

  // Back from the projections at t* to the point: every roll call enters,
  // voted on or not, since the pseudo-inverse is built over all of them.
  // Each coordinate's sum runs in roll-call order; the coordinates' sums run
  // side by side.
  float* x = work.newPoint.data();
  const double t = step;
  const float* pinv = pseudoInverse.data.data();
  const std::size_t pinvStride = static_cast<std::size_t>(pseudoInverse.cols);
  // The projection at t* on normal j.
  auto at = [&](int j) {
    const double aj = projection(S, j);
    return aj + t * (static_cast<double>(projection(E, j)) - aj);
  };
  // The running sums decide the point once rounded; a vector sum of the same
  // terms gives that rounding unless a sum lies too near a float's edge.
  bool settled = false;
  if constexpr (D == 2) {
    // Both coordinates in one pass: the normals are read once.
    double any0 = 0.0, abs0 = 0.0, any1 = 0.0, abs1 = 0.0;
#pragma omp simd reduction(+ : any0, abs0, any1, abs1)
    for (int j = 0; j < nRollCalls; ++j) {
      const double q = at(j);
      const double v0 = static_cast<double>(pinv[j]) * q, v1 = static_cast<double>(pinv[pinvStride + j]) * q;
      any0 += v0;
      abs0 += std::fabs(v0);
      any1 += v1;
      abs1 += std::fabs(v1);
    }
    settled = numeric::roundedOrderedSum(any0, abs0, nRollCalls, 1.0, x[0]) &&
              numeric::roundedOrderedSum(any1, abs1, nRollCalls, 1.0, x[1]);
  } else if constexpr (D != 0) {
    double any[D], absolute[D];
    for (int k = 0; k < D; ++k) {
      double sum = 0.0, abs = 0.0;
#pragma omp simd reduction(+ : sum, abs)
      for (int j = 0; j < nRollCalls; ++j) {
        const double v = static_cast<double>(pinv[k * pinvStride + j]) * at(j);
        sum += v;
        abs += std::fabs(v);
      }
      any[k] = sum;
      absolute[k] = abs;
    }
    settled = true;
    for (int k = 0; k < D && settled; ++k)
      settled = numeric::roundedOrderedSum(any[k], absolute[k], nRollCalls, 1.0, x[k]);
  }
  if (!settled) {
    double local[D == 0 ? 1 : D];
    double* sums = D == 0 ? work.sums.data() : local;
    for (int k = 0; k < nDims; ++k) sums[k] = 0.0;
    for (int j = 0; j < nRollCalls; ++j) {
      const double q = at(j);
      for (int k = 0; k < nDims; ++k) sums[k] += static_cast<double>(pinv[k * pinvStride + j]) * q;
    }
    for (int k = 0; k < nDims; ++k) x[k] = static_cast<float>(sums[k]);
  }

  // Classify the new point by the unrounded projections.
  std::fill(work.flags.begin(), work.flags.begin() + nRollCalls, std::uint8_t{0});
  float* sum = work.targetSum.data();
  std::fill(sum, sum + nDims, 0.0f);
  int nErrors = 0;
  for (int m = 0; m < nVoted; ++m) {
    const int j = voted[m];
    const float* nj = nv + static_cast<std::size_t>(j) * nDims;
    const double p = dotOf<D>(x, nj, nDims);
    if (!numeric::misclassified(voteRow[j], p, static_cast<double>(cutPoints[j]), lowCodes[j], highCodes[j])) continue;
    work.flags[j] = 1;
    ++nErrors;
    // The point carried across plane j to half its distance on the far
    // side; the running sum is kept in single precision.
    const double across = 1.5 * (static_cast<double>(cutPoints[j]) - p);
    for (int k = 0; k < nDims; ++k) {
      const double crossed = static_cast<double>(x[k]) + across * static_cast<double>(nj[k]);
      sum[k] = static_cast<float>(static_cast<double>(sum[k]) + crossed);
    }
  }
  float* target = work.meanTarget.data();
  if (nErrors > 0) {
    const float count = static_cast<float>(nErrors);
    for (int k = 0; k < nDims; ++k) target[k] = sum[k] / count;
  } else {
    std::fill(target, target + nDims, 0.0f);
  }
  return {step, nErrors};
}

VELK_BOTH_WIDTHS_D(lineSearch)

}  // namespace

LineSearchResult ktpxixj(int nRollCalls, int nDims, const std::int8_t* voteRow, const std::int8_t* lowCodes,
                         const std::int8_t* highCodes, const Matrix<float>& pseudoInverse, const float* S,
                         const float* E, const Matrix<float>& normals, const float* cutPoints, float upperBound,
                         float lowerBound, PlacementWork& work) {
  switch (nDims) {
    case 1:
      return lineSearch<1>(nRollCalls, nDims, voteRow, lowCodes, highCodes, pseudoInverse, S, E, normals, cutPoints,
                           upperBound, lowerBound, work);
    case 2:
      return lineSearch<2>(nRollCalls, nDims, voteRow, lowCodes, highCodes, pseudoInverse, S, E, normals, cutPoints,
                           upperBound, lowerBound, work);
    case 3:
      return lineSearch<3>(nRollCalls, nDims, voteRow, lowCodes, highCodes, pseudoInverse, S, E, normals, cutPoints,
                           upperBound, lowerBound, work);
    default:
      return lineSearch<0>(nRollCalls, nDims, voteRow, lowCodes, highCodes, pseudoInverse, S, E, normals, cutPoints,
                           upperBound, lowerBound, work);
  }
}

PlacementResult ktpxi(int legislator, const VoteMatrix& votes, const std::int8_t* lowCodes,
                      const std::int8_t* highCodes, const Matrix<float>& pseudoInverse, Matrix<float>& points,
                      const Matrix<float>& normals, const float* cutPoints, ErrorMatrix& errors, PlacementWork& work) {
  const CastVotes cast = castVotesOf(votes, legislator, work.castRollCalls, work.castVotes);
  for (int j = 0; j < votes.nRollCalls; ++j) errors.at(legislator, j) = 0;
  return ktpxi(legislator, cast, lowCodes, highCodes, pseudoInverse, points, normals, cutPoints, errors, work);
}

PlacementResult ktpxi(int legislator, const CastVotes& cast, const std::int8_t* lowCodes, const std::int8_t* highCodes,
                      const Matrix<float>& pseudoInverse, Matrix<float>& points, const Matrix<float>& normals,
                      const float* cutPoints, ErrorMatrix& errors, PlacementWork& work) {
  const int nRollCalls = normals.rows;
  const int nDims = points.cols;
  std::int8_t* voteRow = work.voteRow.data();
  std::fill(voteRow, voteRow + nRollCalls, kNotCast);
  for (int m = 0; m < cast.count; ++m) voteRow[cast.rollCalls[m]] = cast.votes[m];

  float* x = points.row(legislator);
  float* S = work.lineStart.data();
  float* E = work.lineEnd.data();
  float* x0 = work.entry.data();
  float* r1 = work.pass1.data();
  const float* newPoint = work.newPoint.data();
  std::copy(x, x + nDims, x0);
  std::fill(r1, r1 + nDims, 0.0f);

  int errorCount = 0;
  auto search = [&]() {
    const LineBounds bounds = lineBounds(nDims, S, E);
    const LineSearchResult r = ktpxixj(nRollCalls, nDims, voteRow, lowCodes, highCodes, pseudoInverse, S, E, normals,
                                       cutPoints, bounds.upper, bounds.lower, work);
    errorCount = r.errorCount;
  };
  auto moveTo = [nDims](float* to, const float* from) { std::copy(from, from + nDims, to); };

  bool done = false;
  // Pass 1 starts at the origin, pass 2 at the entry point; the line between
  // their results is searched last.
  for (int pass = 0; pass < 2 && !done; ++pass) {
    if (pass == 0)
      std::fill(S, S + nDims, 0.0f);
    else
      moveTo(S, x0);
    moveTo(E, S);
    errorCount = 0;
    for (int cycle = 0; cycle < kCycles && !done; ++cycle) {
      for (int it = 0; it < kInnerIterations && !done; ++it) {
        float* itPoint = work.historyPoint.data() + static_cast<std::size_t>(it) * nDims;
        int* itErrors = work.historyErrors.data() + static_cast<std::size_t>(it) * nDims;
        for (int k = 0; k < nDims; ++k) {
          // E equals S everywhere else, so this is the axis of dimension k
          // through S.
          E[k] = kAxisEnd;
          search();
          itErrors[k] = errorCount;
          moveTo(x, newPoint);
          if (errorCount == 0) {
            done = true;
            break;
          }
          moveTo(S, newPoint);
          moveTo(E, newPoint);
          moveTo(itPoint, newPoint);
        }
        if (done || it == 0) continue;
        const float* prevPoint = itPoint - nDims;
        const int* prevErrors = itErrors - nDims;
        double movement = 0.0;
        int change = 0;
        for (int k = 0; k < nDims; ++k) {
          const double diff = itPoint[k] - prevPoint[k];
          movement += diff * diff;
          change += std::abs(itErrors[k] - prevErrors[k]);
        }
        if (movement <= static_cast<double>(1.0e-6f) || (it + 1 > 5 && change == 0)) break;
      }
      if (done) break;
      // Towards the mean of the misclassified votes' planes, crossed.
      moveTo(S, x);
      moveTo(E, work.meanTarget.data());
      search();
      moveTo(x, newPoint);
      moveTo(S, newPoint);
      moveTo(E, newPoint);
      if (pass == 0) moveTo(r1, newPoint);
      if (errorCount == 0) done = true;
    }
  }
  if (!done) {
    moveTo(S, x);
    moveTo(E, r1);
    search();
    moveTo(x, newPoint);
  }

  // A point that left the unit sphere is put back onto it.
  const double lengthSquared = dot(x, x, nDims);
  if (lengthSquared > 1.0) {
    const float length = static_cast<float>(std::sqrt(lengthSquared));
    for (int k = 0; k < nDims; ++k) x[k] = x[k] / length;
  }

  const int voteCount = cast.count;
  int recount = 0;
  for (int m = 0; m < cast.count; ++m) {
    const int j = cast.rollCalls[m];
    const bool wrong = numeric::misclassified(cast.votes[m], dot(x, normals.row(j), nDims),
                                              static_cast<double>(cutPoints[j]), lowCodes[j], highCodes[j]);
    errors.at(legislator, j) = wrong ? 1 : 0;
    recount += wrong ? 1 : 0;
  }
  return {voteCount, errorCount, recount};
}

}  // namespace velk::legislators
