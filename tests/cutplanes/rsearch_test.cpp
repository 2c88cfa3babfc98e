// rsearch: the random search of a roll call's normal vector, its draws and
// roundings.
#include "cutplanes/rsearch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "search_fixture.hpp"

namespace velk::cutplanes {
namespace {

using testing::fitAlong;
using testing::makePoints;
using testing::unit2;
using testing::votesFromPlane;

std::vector<float> diagonal(int nDims) {
  const float c = static_cast<float>(1.0 / std::sqrt(static_cast<double>(nDims)));
  return std::vector<float>(static_cast<std::size_t>(nDims), c);
}

// Nothing beats zero errors: every trial is evaluated and rejected, the
// stream still advances by nTrials x nDims draws, and the cutting point is
// left at the last trial's.
TEST(RsearchTest, ZeroBestErrorsAcceptsNothingButDrawsEveryDeviate) {
  const std::int32_t seed = 123457;
  for (const int nDims : {2, 3, 5}) {
    for (const int nTrials : {0, 1, 25}) {
      SCOPED_TRACE(nDims * 100 + nTrials);
      const Matrix<float> points = makePoints(50, nDims, 17);
      const std::vector<float> start = diagonal(nDims);
      const auto votes = votesFromPlane(points, start, 0.0f, 5, 4);
      SearchWork work(50, nDims);

      numeric::Random rng(seed);
      numeric::Random jumped(seed);
      jumped.jump(static_cast<std::uint64_t>(nTrials) * nDims);
      std::vector<float> normal = start;
      float cut = 42.0f, bestCut = -7.0f;
      int bestErrors = 0, low = -1, high = -1;
      EXPECT_FALSE(
          rsearch(0.2f, nTrials, points, votes.data(), normal.data(), cut, bestErrors, bestCut, low, high, rng, work));
      EXPECT_EQ(rng.state(), jumped.state());
      EXPECT_EQ(normal, start);
      EXPECT_EQ(bestErrors, 0);
      EXPECT_EQ(bestCut, -7.0f);
      EXPECT_EQ(low, -1);
      EXPECT_EQ(high, -1);

      // The last trial alone, replayed from its own place in the stream.
      numeric::Random last(seed);
      float lastCut = 42.0f;
      if (nTrials > 0) {
        last.jump(static_cast<std::uint64_t>(nTrials - 1) * nDims);
        std::vector<float> z = start;
        int none = 0;
        rsearch(0.2f, 1, points, votes.data(), z.data(), lastCut, none, bestCut, low, high, last, work);
      }
      EXPECT_EQ(cut, lastCut);
    }
  }
}

// The first trial's vector, with the stated single-precision roundings: each
// disturbed component, the norms and the move of stepLength toward r.
TEST(RsearchTest, TrialVectorFollowsItsRoundings) {
  const int nDims = 3;
  const Matrix<float> points = makePoints(30, nDims, 29);
  const std::vector<float> z{0.48f, -0.6f, 0.64f};
  const auto votes = votesFromPlane(points, z, 0.2f);
  SearchWork work(30, nDims);

  numeric::Random draws(987654);
  float r[3], y[3];
  double sum = 0.0;
  for (int k = 0; k < nDims; ++k) {
    r[k] = (draws.rnunf() - 0.5f) * 0.4f + z[k];
    sum += static_cast<double>(r[k]) * r[k];
  }
  const float s = static_cast<float>(std::sqrt(sum));
  sum = 0.0;
  for (int k = 0; k < nDims; ++k) {
    r[k] = r[k] / s;
    sum += (static_cast<double>(z[k]) - r[k]) * (static_cast<double>(z[k]) - r[k]);
  }
  const float distance = static_cast<float>(std::sqrt(sum));
  sum = 0.0;
  for (int k = 0; k < nDims; ++k) {
    y[k] = z[k] + (0.2f / distance) * (r[k] - z[k]);
    sum += static_cast<double>(y[k]) * y[k];
  }
  const float length = static_cast<float>(std::sqrt(sum));
  for (float& v : y) v = v / length;

  numeric::Random rng(987654);
  std::vector<float> normal = z;
  float cut = 0.0f, bestCut = 0.0f;
  int bestErrors = std::numeric_limits<int>::max(), low = 0, high = 0;
  ASSERT_TRUE(rsearch(0.2f, 1, points, votes.data(), normal.data(), cut, bestErrors, bestCut, low, high, rng, work));
  for (int k = 0; k < nDims; ++k) EXPECT_EQ(normal[k], y[k]) << k;
  const Kel1ptResult fit = fitAlong(points, votes, y, work);
  EXPECT_EQ(bestErrors, fit.errors());
  EXPECT_EQ(bestCut, fit.cutPoint);
  EXPECT_EQ(cut, fit.cutPoint);
  EXPECT_EQ(low, fit.lowCode);
  EXPECT_EQ(high, fit.highCode);
}

// Starting far from the plane that cast the votes, several trials improve in
// turn. Trials one at a time give exactly what one call gives, so each trial
// starts from the vector accepted last, a step away from it; the results
// describe the last improving trial.
TEST(RsearchTest, SuccessiveImprovingTrialsStartFromTheLastAccepted) {
  const int n = 120;
  const Matrix<float> points = makePoints(n, 2, 31);
  const auto votes = votesFromPlane(points, unit2(80.0), 0.1f, 10);
  SearchWork work(n, 2);
  const std::vector<float> start = unit2(20.0);
  const int startErrors = fitAlong(points, votes, start.data(), work).errors();

  const std::int32_t seed = 4242;
  numeric::Random whole(seed);
  std::vector<float> normalA = start;
  float cutA = 0.0f, bestCutA = 0.0f;
  int errorsA = startErrors, lowA = 0, highA = 0;
  ASSERT_TRUE(
      rsearch(0.2f, 25, points, votes.data(), normalA.data(), cutA, errorsA, bestCutA, lowA, highA, whole, work));

  numeric::Random single(seed);
  std::vector<float> normalB = start;
  float cutB = 0.0f, bestCutB = 0.0f;
  int errorsB = startErrors, lowB = 0, highB = 0, improvements = 0;
  for (int t = 0; t < 25; ++t) {
    const std::vector<float> before = normalB;
    const int errorsBefore = errorsB;
    if (rsearch(0.2f, 1, points, votes.data(), normalB.data(), cutB, errorsB, bestCutB, lowB, highB, single, work)) {
      ++improvements;
      EXPECT_LT(errorsB, errorsBefore);
      const double dx = normalB[0] - before[0], dy = normalB[1] - before[1];
      EXPECT_LE(std::sqrt(dx * dx + dy * dy), 0.21) << t;
      EXPECT_NEAR(std::hypot(normalB[0], normalB[1]), 1.0, 1e-6) << t;
    } else {
      EXPECT_EQ(normalB, before) << t;
    }
  }
  EXPECT_GE(improvements, 2);
  EXPECT_EQ(normalA, normalB);
  EXPECT_EQ(cutA, cutB);
  EXPECT_EQ(errorsA, errorsB);
  EXPECT_EQ(bestCutA, bestCutB);
  EXPECT_EQ(lowA, lowB);
  EXPECT_EQ(highA, highB);
  EXPECT_EQ(whole.state(), single.state());

  EXPECT_LT(errorsA, startErrors);
  const Kel1ptResult fit = fitAlong(points, votes, normalA.data(), work);
  EXPECT_EQ(fit.errors(), errorsA);
  EXPECT_EQ(fit.cutPoint, bestCutA);
  EXPECT_EQ(fit.lowCode, lowA);
  EXPECT_EQ(fit.highCode, highA);
}

// In one dimension the disturbed vector always normalises back onto the
// normal vector (D = 0): no trial has a direction to move in, none is
// evaluated, and the draws are made all the same.
TEST(RsearchTest, RandomVectorOnTheNormalIsNotATrial) {
  const Matrix<float> points = makePoints(20, 1, 37);
  const std::vector<float> start{1.0f};
  const auto votes = votesFromPlane(points, start, 0.0f, 0, 3);
  SearchWork work(20, 1);
  numeric::Random rng(77);
  numeric::Random jumped(77);
  jumped.jump(25);
  std::vector<float> normal = start;
  float cut = 42.0f, bestCut = -7.0f;
  int bestErrors = std::numeric_limits<int>::max(), low = -1, high = -1;
  EXPECT_FALSE(rsearch(0.2f, 25, points, votes.data(), normal.data(), cut, bestErrors, bestCut, low, high, rng, work));
  EXPECT_EQ(rng.state(), jumped.state());
  EXPECT_EQ(normal, start);
  EXPECT_EQ(cut, 42.0f);
  EXPECT_EQ(bestCut, -7.0f);
  EXPECT_EQ(bestErrors, std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace velk::cutplanes
