// A known configuration in an estimate's frame and the intervals' hold on it
// (see coverage.hpp).
#include "api/coverage.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numeric>

#include "api/align.hpp"

namespace velk::api {
namespace {

// Fits the shift, rotation or reflection and optional scale that carry a known configuration onto
// an estimate, applies that map in either direction, and counts how often intervals hold the
// truth. Configurations are row-major, n x d, and the use flags pick the rows that enter a fit or
// a count. The counting does no aligning itself, so truth and intervals must already share a
// frame. Ranks come either over all rows in use or only among legislators who voted on a common
// roll call; the latter read the n x n matrix that servedTogether builds.
std::vector<double> meanOf(int n, int d, const auto* x, const std::uint8_t* use) {
  std::vector<double> mean(static_cast<std::size_t>(d), 0.0);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (!use[i]) continue;
    ++count;
    for (int k = 0; k < d; ++k) mean[static_cast<std::size_t>(k)] += x[static_cast<std::size_t>(i) * d + k];
  }
  if (count > 0)
    for (double& m : mean) m /= count;
  return mean;
}

}  // namespace

// The frame maps a truth row x to factor * (x - truthMean) q + estimateMean. The factor keeps its
// initial value unless the chosen scale sets it below.
TruthFrame truthFrame(int n, int d, const double* truth, const float* estimate, const std::uint8_t* use,
                      TruthScale scale) {
  assert(n >= 0 && d >= 1);
  const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(d);
  TruthFrame f;
  // Both means run over the same rows, since procrustes fits no shift and needs the two
  // configurations centred alike.
  f.truthMean = meanOf(n, d, truth, use);
  f.estimateMean = meanOf(n, d, estimate, use);
  std::vector<double> t(cells, 0.0), e(cells, 0.0);
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!use[i]) continue;
    double squared = 0.0;
    for (int k = 0; k < d; ++k) {
      const std::size_t at = static_cast<std::size_t>(i) * d + k;
      t[at] = truth[at] - f.truthMean[static_cast<std::size_t>(k)];
      e[at] = estimate[at] - f.estimateMean[static_cast<std::size_t>(k)];
      squared += t[at] * t[at];
    }
    largest = std::max(largest, squared);
  }
  f.q.assign(static_cast<std::size_t>(d * d), 0.0);
  std::vector<double> work(static_cast<std::size_t>(alignWorkSize(d)));
  procrustes(n, d, t.data(), e.data(), use, f.q.data(), work.data());
  // The row in use farthest from the mean lands at distance 1: a largest squared distance of 4
  // gives a factor of 0.5.
  if (scale == TruthScale::kUnit && largest > 0.0) f.factor = 1.0 / std::sqrt(largest);
  if (scale == TruthScale::kLeastSquares) {
    // The best rotation does not depend on a positive scale, so q can be fitted first and the
    // factor afterwards as cross / squares. Turned values 1 and -1 against 2 and -2 give 4 / 2 =
    // 2.
    double cross = 0.0, squares = 0.0;
    for (int i = 0; i < n; ++i) {
      if (!use[i]) continue;
      for (int k = 0; k < d; ++k) {
        double turned = 0.0;
        for (int a = 0; a < d; ++a)
          turned += t[static_cast<std::size_t>(i) * d + a] * f.q[static_cast<std::size_t>(a * d + k)];
        cross += turned * e[static_cast<std::size_t>(i) * d + k];
        squares += turned * turned;
      }
    }
    // A factor of zero or below would collapse or mirror the configuration, and toTruthFrame
    // divides by it.
    if (squares > 0.0 && cross > 0.0) f.factor = cross / squares;
  }
  return f;
}

// Maps all n rows, including those that took no part in the fit. For d > 1 out must not overlap
// truth, because each output coordinate reads the whole input row.
void toEstimateFrame(const TruthFrame& f, int n, int d, const double* truth, double* out) {
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < d; ++k) {
      double sum = 0.0;
      for (int a = 0; a < d; ++a)
        sum += (truth[static_cast<std::size_t>(i) * d + a] - f.truthMean[static_cast<std::size_t>(a)]) *
               f.q[static_cast<std::size_t>(a * d + k)];
      out[static_cast<std::size_t>(i) * d + k] = f.factor * sum + f.estimateMean[static_cast<std::size_t>(k)];
    }
}

// The inverse of toEstimateFrame: q is orthogonal, so its transpose undoes it, which here means
// summing over k instead of a. The factor must not be zero.
void toTruthFrame(const TruthFrame& f, int n, int d, const float* estimate, double* out) {
  for (int i = 0; i < n; ++i)
    for (int a = 0; a < d; ++a) {
      double sum = 0.0;  // (y - estimateMean) q^T / factor + truthMean
      for (int k = 0; k < d; ++k)
        sum += (estimate[static_cast<std::size_t>(i) * d + k] - f.estimateMean[static_cast<std::size_t>(k)]) *
               f.q[static_cast<std::size_t>(a * d + k)];
      out[static_cast<std::size_t>(i) * d + a] = sum / f.factor + f.truthMean[static_cast<std::size_t>(a)];
    }
}

double alignTruth(int n, int d, const double* truth, const float* estimate, const std::uint8_t* use, TruthScale scale,
                  double* out) {
  const TruthFrame f = truthFrame(n, d, truth, estimate, use, scale);
  toEstimateFrame(f, n, d, truth, out);
  return f.factor;
}

// Ranks start at 1 and rows not in use get NaN. Values in use must not be NaN, or the sort has no
// valid order.
std::vector<double> ranksOf(int n, const double* values, const std::uint8_t* use, double tie) {
  std::vector<int> order;
  for (int i = 0; i < n; ++i)
    if (use[i]) order.push_back(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return values[a] < values[b]; });
  std::vector<double> rank(static_cast<std::size_t>(n), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t first = 0; first < order.size();) {
    // Each value is compared with its neighbour, not with the group's first, so ties chain: with
    // tie = 0.1 the values 0, 0.08 and 0.16 form one group.
    std::size_t last = first + 1;
    while (last < order.size() && values[order[last]] - values[order[last - 1]] <= tie) ++last;
    // The mean of the places first + 1 to last: first = 1 and last = 3 cover places 2 and 3 and
    // share 2.5.
    const double shared = 0.5 * static_cast<double>(first + 1 + last);
    for (std::size_t r = first; r < last; ++r) rank[static_cast<std::size_t>(order[r])] = shared;
    first = last;
  }
  return rank;
}

// The rank bounds are read only when trueRank is given.
Coverage countCoverage(int n, int d, const double* truth, const float* estimate, const double* lo, const double* hi,
                       const std::uint8_t* use, const double* trueRank, const double* rankLo, const double* rankHi) {
  Coverage c;
  c.covered.assign(static_cast<std::size_t>(d), 0);
  double squares = 0.0;
  for (int i = 0; i < n; ++i) {
    if (!use[i]) continue;
    ++c.rows;
    bool all = true;
    for (int k = 0; k < d; ++k) {
      const std::size_t at = static_cast<std::size_t>(i) * d + k;
      // Both ends count as inside. A NaN bound fails the comparison, so that coordinate is a miss
      // and the row is not jointly covered.
      const bool in = lo[at] <= truth[at] && truth[at] <= hi[at];
      c.covered[static_cast<std::size_t>(k)] += in;
      all = all && in;
      squares += (estimate[at] - truth[at]) * (estimate[at] - truth[at]);
    }
    c.joint += all;
    if (trueRank != nullptr) c.rankCovered += rankLo[i] <= trueRank[i] && trueRank[i] <= rankHi[i];
  }
  // The mean is per coordinate, not per point: one row in two dimensions with errors 3 and 4 gives
  // sqrt(25 / 2), about 3.54.
  if (c.rows > 0) c.rmsError = std::sqrt(squares / (static_cast<double>(c.rows) * d));
  return c;
}

std::vector<std::uint8_t> servedTogether(const Votes& votes, const std::uint8_t* use) {
  const int n = votes.legislators, m = votes.rollCalls;
  // One bit per roll call, rounded up to whole words: 64 roll calls take one word, 65 take two.
  const std::size_t words = (static_cast<std::size_t>(m) + 63) / 64;
  std::vector<std::uint64_t> cast(static_cast<std::size_t>(n) * words, 0);
  // Only codes 1 to 6 set a bit. Roll call 70 is bit 6 of word 1.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < m; ++j)
      if (const int v = votes(i, j); v >= 1 && v <= 6)
        cast[static_cast<std::size_t>(i) * words + static_cast<std::size_t>(j) / 64] |= std::uint64_t{1} << (j % 64);
  std::vector<std::uint8_t> together(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
  for (int a = 0; a < n; ++a) {
    if (!use[a]) continue;
    for (int b = a; b < n; ++b) {
      if (!use[b]) continue;
      const std::uint64_t* x = &cast[static_cast<std::size_t>(a) * words];
      const std::uint64_t* y = &cast[static_cast<std::size_t>(b) * words];
      // The diagonal is set even for a legislator in use who cast no vote, which servedWithRanks
      // asserts. For other pairs the scan stops at the first word with a common roll call.
      bool shared = a == b;
      for (std::size_t w = 0; w < words && !shared; ++w) shared = (x[w] & y[w]) != 0;
      together[static_cast<std::size_t>(a) * n + b] = together[static_cast<std::size_t>(b) * n + a] = shared;
    }
  }
  return together;
}

// One plus those below, plus a half for each tie, which gives the mean of the tied places: three
// equal values each get 1 + 0.5 + 0.5 = 2. Unlike in ranksOf, only exactly equal values tie.
std::vector<double> servedWithRanks(int n, const std::uint8_t* together, const double* values,
                                    const std::uint8_t* use) {
  std::vector<double> rank(static_cast<std::size_t>(n), std::numeric_limits<double>::quiet_NaN());
  for (int i = 0; i < n; ++i) {
    if (!use[i]) continue;
    assert(together[static_cast<std::size_t>(i) * n + i]);
    double r = 1.0;
    for (int j = 0; j < n; ++j) {
      if (j == i || !together[static_cast<std::size_t>(i) * n + j]) continue;
      r += values[j] < values[i] ? 1.0 : values[j] == values[i] ? 0.5 : 0.0;
    }
    rank[static_cast<std::size_t>(i)] = r;
  }
  return rank;
}

// Only legislators whose whole interval lies to one side are sure to rank below or above;
// overlapping or touching intervals leave the order open.
void servedWithRankIntervals(int n, const std::uint8_t* together, const double* lo, const double* hi,
                             const std::uint8_t* use, double* rankLo, double* rankHi) {
  for (int i = 0; i < n; ++i) {
    rankLo[i] = rankHi[i] = std::numeric_limits<double>::quiet_NaN();
    if (!use[i]) continue;
    int served = 0, below = 0, above = 0;
    for (int j = 0; j < n; ++j) {
      if (!together[static_cast<std::size_t>(i) * n + j]) continue;
      ++served;
      if (j == i) continue;
      below += hi[j] < lo[i];
      above += lo[j] > hi[i];
    }
    // With 5 served, i included, 1 surely below and 2 surely above, the rank runs from 2 to 3. The
    // assertion relies on lo <= hi in each row, so that nobody counts on both sides, and on the
    // diagonal of together being set.
    rankLo[i] = 1.0 + below;
    rankHi[i] = static_cast<double>(served - above);
    assert(rankLo[i] <= rankHi[i]);
  }
}

}  // namespace velk::api
