// The rules every phase shares: the classification of a vote against a
// cutting point, and the shares of a fit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numeric/fit_shares.hpp"
#include "numeric/vote_geometry.hpp"

namespace velk::numeric {
namespace {

TEST(Misclassified, RuleTable) {
  struct Case {
    int vote;
    double p, cut;
    int low, high;
    bool wrong;
  };
  const Case cases[] = {
      {1, -0.5, 0.0, 1, 6, false},  // yea predicted below, cast below
      {6, -0.5, 0.0, 1, 6, true},
      {6, 0.5, 0.0, 1, 6, false},
      {1, 0.5, 0.0, 1, 6, true},
      {1, -0.5, 0.0, 6, 1, true},  // the other polarity
      {6, 0.5, 0.0, 6, 1, true},
      {6, 0.0, 0.0, 1, 6, false},  // on the cut: never wrong
      {1, 0.0, 0.0, 6, 1, false},
      {0, 0.5, 0.0, 1, 6, false},  // not cast, screened and on a line
      {9, -0.5, 0.0, 1, 6, false},
      {0, 0.5, 0.0, 0, 0, false},  // not cast against a roll call not yet fitted
      {1, std::numeric_limits<double>::quiet_NaN(), 0.0, 6, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(misclassified(c.vote, c.p, c.cut, c.low, c.high), c.wrong)
        << c.vote << " at " << c.p << " against " << c.cut << " (" << c.low << ", " << c.high << ")";
    EXPECT_EQ(misclassified(c.vote, static_cast<float>(c.p), static_cast<float>(c.cut), c.low, c.high), c.wrong);
    // With no margin the rule beyond a margin is the rule itself.
    EXPECT_EQ(misclassifiedBeyond(c.vote, c.p, c.cut, c.low, c.high, 0.0), c.wrong);
  }
}

TEST(Misclassified, BeyondAMarginOnly) {
  const double margin = 0.001f;
  EXPECT_FALSE(misclassifiedBeyond(6, -0.0009, 0.0, 1, 6, margin));
  EXPECT_TRUE(misclassifiedBeyond(6, -0.0011, 0.0, 1, 6, margin));
  EXPECT_FALSE(misclassifiedBeyond(1, 0.5 + 0.0009, 0.5, 1, 6, margin));
  EXPECT_TRUE(misclassifiedBeyond(1, 0.5 + 0.0011, 0.5, 1, 6, margin));
  EXPECT_FALSE(misclassifiedBeyond(0, 0.5 + 0.0011, 0.5, 1, 6, margin));
}

TEST(FitShares, SharesOfAFit) {
  const FitShares f = fitShares(3, 40, 12);
  EXPECT_EQ(f.error, 3.0f / 40.0f);
  EXPECT_EQ(f.correct, 1.0f - 3.0f / 40.0f);
  EXPECT_EQ(f.apre, 9.0f / 12.0f);
  EXPECT_EQ(pre(2, 8), 6.0f / 8.0f);
  EXPECT_EQ(correctFraction(2, 8), 6.0f / 8.0f);
  EXPECT_EQ(pre(0, 0), 0.0f);
  EXPECT_EQ(correctFraction(0, 0), 0.0f);
}

// A fit without a classified vote: the phases and the final pass print a
// correct share of 0, the closing record of a one-dimensional run its
// complement 1; the APRE follows the minority total alone (the final pass of
// a run without an iteration prints 1 for its no errors).
TEST(FitShares, FitWithoutVotes) {
  const FitShares phase = fitShares(0, 0, 0);
  EXPECT_EQ(phase.error, 0.0f);
  EXPECT_EQ(phase.correct, 0.0f);
  EXPECT_EQ(phase.apre, 0.0f);
  const FitShares closing = fitShares(0, 0, 0, EmptyFit::kComplementCorrect);
  EXPECT_EQ(closing.error, 0.0f);
  EXPECT_EQ(closing.correct, 1.0f);
  const FitShares noPhase = fitShares(0, 0, 30);
  EXPECT_EQ(noPhase.correct, 0.0f);
  EXPECT_EQ(noPhase.apre, 1.0f);
}

// The two roundings agree on counts below 2^24 and part beyond.
TEST(FitShares, SingleAndRoundedSharesOfLargeCounts) {
  EXPECT_EQ(share(2, 3), roundedShare(2, 3));
  EXPECT_EQ(share(16777215, 16777216), roundedShare(16777215, 16777216));
  EXPECT_EQ(share(16777217, 16777218), 1.0f - 0x1p-23f);
  EXPECT_EQ(roundedShare(16777217, 16777218), 1.0f - 0x1p-24f);
  EXPECT_EQ(roundedShare(5, 0), 0.0f);
}

TEST(MajorityFit, StepsOfTheRefinement) {
  const MajorityFit f = majorityFit(40, 4, 30);
  EXPECT_EQ(f.correct, 1.0f - 4.0f / 40.0f);
  EXPECT_EQ(f.majority, 30.0f / 40.0f);
  EXPECT_EQ(f.apre, (f.correct - f.majority) / (1.0f - f.majority));
  // Every roll call one-sided: a perfect fit with no reduction of error.
  const MajorityFit none = majorityFit(0, 0, 0);
  EXPECT_EQ(none.correct, 1.0f);
  EXPECT_EQ(none.majority, 1.0f);
  EXPECT_EQ(none.apre, 0.0f);
  EXPECT_EQ(majorityFit(10, 0, 10).apre, 0.0f);
}

}  // namespace
}  // namespace velk::numeric
