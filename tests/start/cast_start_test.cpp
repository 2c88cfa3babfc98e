// castStart: the eigen start's vectors where every pair of legislators met,
// the second dimension kept on a history where most never did, and the same
// bytes on any number of threads.
#include "start/cast_start.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "numeric/threads.hpp"
#include "start/talmun.hpp"
#include "votes/member_votes.hpp"

namespace velk::start {
namespace {

struct Planted {
  VoteMatrix votes;
  std::vector<double> truth;  // n x 2, row-major
};

// Points in the unit disc, cuts through it, 5% of the votes against the
// plane; legislator i serves roll calls from i (nRc - service) / (n - 1) on
// (service 0: all of them), and misses 5% of those.
Planted planted(int n, int nRc, int service, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), share(0.0, 1.0);
  Planted p{VoteMatrix(n, nRc), std::vector<double>(static_cast<std::size_t>(n) * 2)};
  for (int i = 0; i < n; ++i) {
    double x, y;
    do {
      x = unit(gen);
      y = unit(gen);
    } while (x * x + y * y > 1.0);
    p.truth[2 * i] = x;
    p.truth[2 * i + 1] = y;
  }
  const int span = service > 0 ? service : nRc;
  for (int j = 0; j < nRc; ++j) {
    const double angle = 3.14159265358979 * share(gen), cut = 0.5 * unit(gen);
    for (int i = 0; i < n; ++i) {
      const int from = i * (nRc - span) / (n - 1);
      const double flip = share(gen), away = share(gen);
      if (j < from || j >= from + span || away < 0.05) continue;
      const bool yea = (std::cos(angle) * p.truth[2 * i] + std::sin(angle) * p.truth[2 * i + 1] > cut) != (flip < 0.05);
      p.votes.at(i, j) = yea ? 1 : 6;
    }
  }
  return p;
}

// The smallest canonical correlation of the two-dimensional start with the
// truth: how well the worse-recovered direction of the truth is spanned.
double weakerCanonicalCorrelation(const std::vector<float>& vectors, const std::vector<double>& truth, int n) {
  double mean[4] = {};
  std::vector<double> z(static_cast<std::size_t>(n) * 4);
  for (int i = 0; i < n; ++i) {
    const double v[4] = {vectors[i], vectors[static_cast<std::size_t>(n) + i], truth[2 * i], truth[2 * i + 1]};
    for (int k = 0; k < 4; ++k) {
      z[static_cast<std::size_t>(i) * 4 + k] = v[k];
      mean[k] += v[k] / n;
    }
  }
  double c[4][4] = {};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k)
      for (int l = 0; l < 4; ++l)
        c[k][l] +=
            (z[static_cast<std::size_t>(i) * 4 + k] - mean[k]) * (z[static_cast<std::size_t>(i) * 4 + l] - mean[l]);
  // Squared canonical correlations: eigenvalues of Sxx^-1 Sxy Syy^-1 Syx (2 x 2).
  auto inverse = [](double a, double b, double d) {
    const double det = a * d - b * b;
    return std::vector<double>{d / det, -b / det, -b / det, a / det};
  };
  const std::vector<double> ix = inverse(c[0][0], c[0][1], c[1][1]), iy = inverse(c[2][2], c[2][3], c[3][3]);
  double sxy[2][2] = {{c[0][2], c[0][3]}, {c[1][2], c[1][3]}};
  double a[2][2] = {}, t[2][2] = {};
  for (int r = 0; r < 2; ++r)
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 2; ++k) t[r][s] += sxy[r][k] * iy[static_cast<std::size_t>(k) * 2 + s];
  for (int r = 0; r < 2; ++r)
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 2; ++k) a[r][s] += t[r][k] * sxy[s][k];
  double b[2][2] = {};
  for (int r = 0; r < 2; ++r)
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 2; ++k) b[r][s] += ix[static_cast<std::size_t>(r) * 2 + k] * a[k][s];
  const double tr = b[0][0] + b[1][1], det = b[0][0] * b[1][1] - b[0][1] * b[1][0];
  return std::sqrt(std::max(0.0, tr / 2 - std::sqrt(std::max(0.0, tr * tr / 4 - det))));
}

TEST(CastStart, WhereEveryPairMetItGivesTheEigenStartsVectors) {
  const Planted p = planted(150, 400, 0, 3);
  std::vector<float> ours, theirs, values;
  EigenStartReport report;
  const CastStartFit fit = castStart(votes::MemberVotes::fromMatrix(p.votes), 2, ours);
  talmun(p.votes, yeaShares(p.votes), 2, theirs, values, report);
  EXPECT_FALSE(fit.refined);
  EXPECT_EQ(fit.pairsApart, 0);
  ASSERT_EQ(ours.size(), theirs.size());
  for (int k = 0; k < 2; ++k) {
    double dot = 0.0;
    for (int i = 0; i < 150; ++i) dot += double(ours[k * 150 + i]) * theirs[k * 150 + i];
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5) << "vector " << k;
  }
  // The table's leading eigenvalues are the dense solver's.
  ASSERT_GE(fit.leading.size(), 2u);
  EXPECT_NEAR(fit.leading[0], values[149], 1e-4 * std::fabs(values[149]));
  EXPECT_NEAR(fit.leading[1], values[148], 1e-4 * std::fabs(values[148]));
}

TEST(CastStart, KeepsTheSecondDimensionOfAHistoryOnAnyNumberOfThreads) {
  const int n = 300;
  const Planted p = planted(n, 1500, 250, 11);
  const votes::MemberVotes cast = votes::MemberVotes::fromMatrix(p.votes);
  std::vector<float> one, four, eigen, values;
  CastStartFit fit;
  {
    const numeric::ThreadScope scope(1, 1.0);
    fit = castStart(cast, 2, one);
  }
  {
    const numeric::ThreadScope scope(4, 1.0);
    castStart(cast, 2, four);
  }
  EXPECT_TRUE(fit.refined);
  EXPECT_GT(fit.pairsApart, fit.pairs);
  ASSERT_EQ(one.size(), four.size());
  EXPECT_EQ(std::memcmp(one.data(), four.data(), one.size() * sizeof(float)), 0);
  EigenStartReport report;
  talmun(p.votes, yeaShares(p.votes), 2, eigen, values, report);
  const double ours = weakerCanonicalCorrelation(one, p.truth, n);
  const double theirs = weakerCanonicalCorrelation(eigen, p.truth, n);
  EXPECT_GT(ours, 0.95) << "eigen start " << theirs;
  EXPECT_GT(ours, theirs + 0.1) << "eigen start " << theirs;
}

}  // namespace
}  // namespace velk::start
