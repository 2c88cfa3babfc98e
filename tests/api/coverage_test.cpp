// The coverage measure on configurations whose answer is known by
// construction: an estimate that is the planted truth shifted, scaled,
// rotated or reflected on purpose must get the truth back exactly, and
// intervals built about it must be counted as they were built.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "api/coverage.hpp"

namespace velk::api {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Planted {
  std::vector<double> truth;
  std::vector<float> estimate;
};

// estimate = factor (truth - centre) r + shift, r a rotation by `angle` in
// the first two coordinates (the others kept), its first column negated when
// `reflect`.
Planted planted(int n, int d, double factor, double angle, bool reflect, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Planted p;
  for (int i = 0; i < n * d; ++i) p.truth.push_back(u(gen) + (i % d == 0 ? 0.3 : -0.2));  // mean far from zero
  std::vector<double> r(static_cast<std::size_t>(d * d), 0.0);
  for (int k = 0; k < d; ++k) r[static_cast<std::size_t>(k * d + k)] = 1.0;
  if (d >= 2) {
    r[0] = std::cos(angle), r[1] = std::sin(angle);
    r[static_cast<std::size_t>(d)] = -std::sin(angle), r[static_cast<std::size_t>(d + 1)] = std::cos(angle);
  }
  if (reflect)
    for (int a = 0; a < d; ++a) r[static_cast<std::size_t>(a * d)] = -r[static_cast<std::size_t>(a * d)];
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < d; ++k) {
      double sum = 0.0;
      for (int a = 0; a < d; ++a)
        sum += (p.truth[static_cast<std::size_t>(i * d + a)] - 0.7) * r[static_cast<std::size_t>(a * d + k)];
      p.estimate.push_back(static_cast<float>(factor * sum + 0.05 * (k + 1)));
    }
  return p;
}

TEST(Coverage, TruthShiftedScaledAndTurnedOnPurposeComesBackAsTheEstimate) {
  std::mt19937 gen(3);
  struct Case {
    int d;
    double factor, angle;
    bool reflect;
  };
  for (const Case& c :
       {Case{1, 0.8, 0.0, true}, Case{2, 1.0, 0.9, false}, Case{2, 1.3, -2.5, true}, Case{3, 0.6, 1.7, true}}) {
    const int n = 40, d = c.d;
    const Planted p = planted(n, d, c.factor, c.angle, c.reflect, gen);
    std::vector<std::uint8_t> use(n, 1);
    use[5] = 0;  // a row out of use is moved with the others but does not shape the fit
    std::vector<double> out(p.truth.size());
    const double factor =
        alignTruth(n, d, p.truth.data(), p.estimate.data(), use.data(), TruthScale::kLeastSquares, out.data());
    EXPECT_NEAR(factor, c.factor, 1e-6) << d << "D";
    for (std::size_t at = 0; at < out.size(); ++at) EXPECT_NEAR(out[at], p.estimate[at], 2e-6) << d << "D " << at;

    // Without the scale the shape is the truth's own, about the estimate's centre.
    alignTruth(n, d, p.truth.data(), p.estimate.data(), use.data(), TruthScale::kNone, out.data());
    double mean[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i)
      if (use[static_cast<std::size_t>(i)])
        for (int k = 0; k < d; ++k) mean[k] += p.estimate[static_cast<std::size_t>(i * d + k)] / (n - 1);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < d; ++k) {
        const std::size_t at = static_cast<std::size_t>(i * d + k);
        EXPECT_NEAR(out[at] - mean[k], (p.estimate[at] - mean[k]) / c.factor, 2e-6);
      }

    // The scaling's own unit: the largest distance from the centre is one.
    alignTruth(n, d, p.truth.data(), p.estimate.data(), use.data(), TruthScale::kUnit, out.data());
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
      if (!use[static_cast<std::size_t>(i)]) continue;
      double s = 0.0;
      for (int k = 0; k < d; ++k) s += std::pow(out[static_cast<std::size_t>(i * d + k)] - mean[k], 2);
      largest = std::max(largest, s);
    }
    EXPECT_NEAR(largest, 1.0, 1e-6);
  }
}

TEST(Coverage, IntervalsAreCountedAsTheyWereBuilt) {
  std::mt19937 gen(11);
  const int n = 30, d = 2;
  const Planted p = planted(n, d, 1.1, 0.6, true, gen);
  std::vector<std::uint8_t> use(n, 1);
  std::vector<double> truth(p.truth.size());
  alignTruth(n, d, p.truth.data(), p.estimate.data(), use.data(), TruthScale::kLeastSquares, truth.data());
  // Rows 0-19 hold the truth on both dimensions; rows 20-24 miss it on
  // dimension 2 (the interval lies above), rows 25-29 on dimension 1 (below).
  std::vector<double> lo(p.truth.size()), hi(p.truth.size());
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < d; ++k) {
      const std::size_t at = static_cast<std::size_t>(i * d + k);
      const double e = p.estimate[at];
      lo[at] = e - 0.01, hi[at] = e + 0.01;
      if (i >= 20 && i < 25 && k == 1) lo[at] = e + 0.001, hi[at] = e + 0.02;
      if (i >= 25 && k == 0) lo[at] = e - 0.02, hi[at] = e - 0.001;
    }
  Coverage c = countCoverage(n, d, truth.data(), p.estimate.data(), lo.data(), hi.data(), use.data());
  EXPECT_EQ(c.rows, 30);
  EXPECT_EQ(c.covered, (std::vector<int>{25, 25}));
  EXPECT_EQ(c.joint, 20);
  EXPECT_LT(c.rmsError, 1e-6);

  // The same truth turned without its centre (a rotation about the origin
  // alone) lies off by the shift: the measure this replaces found almost none.
  std::vector<double> uncentred(p.truth.size());
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < d; ++k)
      uncentred[static_cast<std::size_t>(i * d + k)] = truth[static_cast<std::size_t>(i * d + k)] + 0.1;
  c = countCoverage(n, d, uncentred.data(), p.estimate.data(), lo.data(), hi.data(), use.data());
  EXPECT_EQ(c.joint, 0);

  // Rows out of use count for nothing.
  use[0] = use[21] = 0;
  c = countCoverage(n, d, truth.data(), p.estimate.data(), lo.data(), hi.data(), use.data());
  EXPECT_EQ(c.rows, 28);
  EXPECT_EQ(c.covered, (std::vector<int>{23, 24}));
}

TEST(Coverage, RanksShareTheirTiesAndRankIntervalsAreCounted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> values = {0.5, -1.0, 0.5, nan, 2.0, 0.5000001};
  const std::vector<std::uint8_t> use = {1, 1, 1, 0, 1, 1};
  const std::vector<double> r = ranksOf(6, values.data(), use.data(), 1e-6);
  EXPECT_EQ(r[1], 1.0);
  EXPECT_EQ(r[0], 3.0);  // places 2, 3, 4 shared
  EXPECT_EQ(r[2], 3.0);
  EXPECT_EQ(r[5], 3.0);
  EXPECT_EQ(r[4], 5.0);
  EXPECT_TRUE(std::isnan(r[3]));

  const std::vector<double> truth = {0.1, 0.2, 0.3}, lo = {0, 0, 0}, hi = {1, 1, 1};
  const std::vector<float> estimate = {0.1f, 0.2f, 0.3f};
  const std::vector<std::uint8_t> all = {1, 1, 1};
  const std::vector<double> trueRank = {1, 2, 3}, rankLo = {1, 2.5, 1}, rankHi = {2, 3, 3};
  const Coverage c = countCoverage(3, 1, truth.data(), estimate.data(), lo.data(), hi.data(), all.data(),
                                   trueRank.data(), rankLo.data(), rankHi.data());
  EXPECT_EQ(c.rankCovered, 2);
}

TEST(Coverage, RanksAmongThoseWhoServedTogether) {
  // Two sittings bridged by row 2: rows 0, 1, 2 cast votes on roll call 0,
  // rows 2, 3, 4 on roll call 1 (row 1 also on roll call 2, alone); row 5
  // votes on both but is out of use, and row 3's absences (0) and
  // present-but-not-voting (7) on roll call 0 do not make him a member.
  Votes votes(6, 3);
  const int cast[6][3] = {{1, 0, 0}, {6, 0, 1}, {1, 6, 0}, {7, 1, 0}, {0, 6, 0}, {1, 1, 1}};
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 3; ++j) votes(i, j) = static_cast<std::int8_t>(cast[i][j]);
  const std::vector<std::uint8_t> use = {1, 1, 1, 1, 1, 0};
  const std::vector<std::uint8_t> together = servedTogether(votes, use.data());
  const std::vector<std::uint8_t> expected = {1, 1, 1, 0, 0, 0,  //
                                              1, 1, 1, 0, 0, 0,  //
                                              1, 1, 1, 1, 1, 0,  //
                                              0, 0, 1, 1, 1, 0,  //
                                              0, 0, 1, 1, 1, 0,  //
                                              0, 0, 0, 0, 0, 0};
  EXPECT_EQ(together, expected);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> values, rank;
  };
  for (const Case& c : {Case{{0.1, 0.5, 0.3, -0.2, 0.9, 0.0}, {1, 3, 3, 1, 3, nan}},
                        Case{{0.3, 0.5, 0.3, -0.2, 0.9, 0.0}, {1.5, 3, 2.5, 1, 3, nan}}}) {  // a tie shares
    const std::vector<double> r = servedWithRanks(6, together.data(), c.values.data(), use.data());
    for (int i = 0; i < 6; ++i)
      EXPECT_TRUE(r[i] == c.rank[i] || (std::isnan(r[i]) && std::isnan(c.rank[i]))) << i << ": " << r[i];
  }

  // Row 1's wide interval overlaps row 2's: neither is surely below the
  // other; row 0 lies wholly below both; rows 0 and 3 never met.
  const std::vector<double> lo = {0.05, 0.2, 0.25, -0.25, 0.85, -1}, hi = {0.15, 0.8, 0.35, -0.15, 0.95, 1};
  std::vector<double> rankLo(6), rankHi(6);
  servedWithRankIntervals(6, together.data(), lo.data(), hi.data(), use.data(), rankLo.data(), rankHi.data());
  EXPECT_EQ(std::vector<double>(rankLo.begin(), rankLo.begin() + 5), (std::vector<double>{1, 2, 3, 1, 3}));
  EXPECT_EQ(std::vector<double>(rankHi.begin(), rankHi.begin() + 5), (std::vector<double>{1, 3, 4, 1, 3}));
  EXPECT_TRUE(std::isnan(rankLo[5]) && std::isnan(rankHi[5]));
}

}  // namespace
}  // namespace velk::api
