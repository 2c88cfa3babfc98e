// sharpen: the window reordering of a one-dimensional configuration, held to
// the literal definition on small and random cases.
#include "cutplanes/sharpen.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "cutplanes/kel1pt.hpp"
#include "cutplanes/rsort.hpp"
#include "numeric/cancel.hpp"
#include "numeric/threads.hpp"
#include "sharpen_literal.hpp"

namespace velk::cutplanes {
namespace {

// Everything sharpen reads and writes.
struct Config {
  VoteMatrix votes;
  std::vector<std::int8_t> low, high;
  std::vector<float> points, cuts;
  ErrorMatrix errors;

  Config(int nLeg, int nRc)
      : votes(nLeg, nRc),
        low(static_cast<std::size_t>(nRc), 1),
        high(static_cast<std::size_t>(nRc), 6),
        points(static_cast<std::size_t>(nLeg)),
        cuts(static_cast<std::size_t>(nRc)),
        errors(nLeg, nRc, 1) {}

  void sharpen(int windowSize) {
    cutplanes::sharpen(windowSize, votes, low.data(), high.data(), points.data(), cuts.data(), errors);
  }
  void sharpenLiteral(int windowSize) {
    testing::sharpenLiteral(windowSize, votes, low.data(), high.data(), points.data(), cuts.data(), errors);
  }

  // Fits every two-sided roll call on the current order, as the last refit of
  // an accepted window would, so that the flags count the current errors.
  void refit() {
    const int nLeg = votes.nLegislators;
    std::vector<float> slot(points);
    std::vector<std::int32_t> order(static_cast<std::size_t>(nLeg));
    std::iota(order.begin(), order.end(), 0);
    rsort(slot.data(), nLeg, order.data());
    Kel1ptWork work(nLeg + 1);
    for (int j = 0; j < votes.nRollCalls; ++j) {
      std::vector<float> x;
      std::vector<std::int8_t> v;
      std::vector<std::int32_t> ids;
      for (int q = 0; q < nLeg; ++q) {
        const std::int8_t raw = votes.at(order[static_cast<std::size_t>(q)], j);
        const std::int8_t c = raw >= 1 && raw <= 3 ? 1 : raw >= 4 && raw <= 6 ? 6 : 9;
        if (c == 9) continue;
        x.push_back(slot[static_cast<std::size_t>(q)]);
        v.push_back(c);
        ids.push_back(order[static_cast<std::size_t>(q)]);
      }
      bool yea = false, nay = false;
      for (auto c : v) (c == 1 ? yea : nay) = true;
      if (!yea || !nay) continue;
      x.push_back(x.back() + 0.01f);
      v.push_back(9);
      ids.push_back(nLeg);
      const Kel1ptResult r =
          kel1ptLiteral(static_cast<int>(x.size()), x.data(), v.data(), ids.data(), 0, errors.rollCall(j), 1, work);
      cuts[static_cast<std::size_t>(j)] = r.cutPoint;
      low[static_cast<std::size_t>(j)] = static_cast<std::int8_t>(r.lowCode);
      high[static_cast<std::size_t>(j)] = static_cast<std::int8_t>(r.highCode);
    }
  }

  // Votes given as one string per roll call, one character per legislator:
  // y, n, or . for missing.
  void setVotes(const std::vector<std::string>& rollCalls) {
    for (std::size_t j = 0; j < rollCalls.size(); ++j)
      for (std::size_t i = 0; i < rollCalls[j].size(); ++i)
        votes.at(static_cast<int>(i), static_cast<int>(j)) = rollCalls[j][i] == 'y'   ? 1
                                                             : rollCalls[j][i] == 'n' ? 6
                                                                                      : 0;
  }
};

void expectSame(const Config& a, const Config& b, const std::string& where) {
  ASSERT_EQ(a.points.size(), b.points.size());
  for (std::size_t i = 0; i < a.points.size(); ++i)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.points[i]), std::bit_cast<std::uint32_t>(b.points[i]))
        << where << ": point of legislator " << i;
  for (std::size_t j = 0; j < a.cuts.size(); ++j) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(a.cuts[j]), std::bit_cast<std::uint32_t>(b.cuts[j]))
        << where << ": cut of roll call " << j;
    ASSERT_EQ(a.low[j], b.low[j]) << where << ": lowCode of roll call " << j;
    ASSERT_EQ(a.high[j], b.high[j]) << where << ": highCode of roll call " << j;
  }
  for (int j = 0; j < a.errors.nRollCalls; ++j)
    for (int i = 0; i < a.errors.ld; ++i)
      ASSERT_EQ(a.errors.at(i, j), b.errors.at(i, j)) << where << ": flag (" << i << ", " << j << ")";
}

Config evenlySpaced(const std::vector<std::string>& rollCalls) {
  const int nLeg = static_cast<int>(rollCalls[0].size());
  Config c(nLeg, static_cast<int>(rollCalls.size()));
  c.setVotes(rollCalls);
  for (int i = 0; i < nLeg; ++i) c.points[static_cast<std::size_t>(i)] = 0.1f * static_cast<float>(i + 1);
  return c;
}

TEST(Sharpen, NoWindowWhenTheWindowCoversEveryLegislator) {
  for (int k : {3, 4, 5}) {
    Config c = evenlySpaced({"yny", "nyy"});
    c.cuts = {3.0f, -2.0f};
    c.low = {6, 6};
    c.high = {1, 1};
    c.errors.at(1, 0) = 1;
    c.errors.at(3, 1) = 2;  // the sentinel row
    const Config before = c;
    c.sharpen(k);
    expectSame(c, before, "k = " + std::to_string(k));
  }
}

// Legislators 1 and 2 vote the wrong way round on the first roll call:
// exchanging them removes its one error.
TEST(Sharpen, WindowOfTwoExchangesTwoAdjacentLegislators) {
  Config c = evenlySpaced({"ynynn", "yyynn"});
  c.refit();
  ASSERT_EQ(c.errors.at(2, 0), 1);
  c.sharpen(2);
  EXPECT_EQ(c.points, (std::vector<float>{0.1f, 0.3f, 0.2f, 0.4f, 0.5f}));
  EXPECT_EQ(c.cuts[0], (0.2f + 0.3f) * 0.5f);
  EXPECT_EQ(c.cuts[1], (0.3f + 0.4f) * 0.5f);
  EXPECT_EQ(c.low, (std::vector<std::int8_t>{1, 1}));
  EXPECT_EQ(c.high, (std::vector<std::int8_t>{6, 6}));
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(c.errors.at(i, j), 0) << i << ", " << j;
}

// Only moving the highest legislator would remove the error; windows of two
// never reach it.
TEST(Sharpen, TheHighestLegislatorNeverMoves) {
  Config c = evenlySpaced({"yyny"});
  c.refit();
  const Config before = c;
  c.sharpen(2);
  expectSame(c, before, "window 2");
}

TEST(Sharpen, AnOrderNoWindowImprovesKeepsPointsAndFlagsButRefitsCuts) {
  Config c = evenlySpaced({"yynnn", "nnnyy"});
  c.refit();
  const Config fitted = c;
  c.cuts = {9.0f, 9.0f};
  c.low = {6, 1};
  c.high = {1, 6};
  c.sharpen(3);
  expectSame(c, fitted, "window 3");
}

TEST(Sharpen, OneSidedRollCallsAreLeftAlone) {
  Config c = evenlySpaced({"ynynn", "yy.yy", "n.nnn"});
  c.refit();
  c.cuts[1] = 7.5f;
  c.cuts[2] = -7.5f;
  c.low[1] = 6;
  c.high[1] = 1;
  for (int i = 0; i <= 5; ++i) {
    c.errors.at(i, 1) = static_cast<std::uint8_t>(i % 2);
    c.errors.at(i, 2) = static_cast<std::uint8_t>((i + 1) % 2);
  }
  const Config before = c;
  c.sharpen(2);
  EXPECT_NE(c.points, before.points);  // the first roll call's exchange was made
  for (int j = 1; j <= 2; ++j) {
    EXPECT_EQ(c.cuts[static_cast<std::size_t>(j)], before.cuts[static_cast<std::size_t>(j)]);
    EXPECT_EQ(c.low[static_cast<std::size_t>(j)], before.low[static_cast<std::size_t>(j)]);
    EXPECT_EQ(c.high[static_cast<std::size_t>(j)], before.high[static_cast<std::size_t>(j)]);
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(c.errors.at(i, j), before.errors.at(i, j)) << i << ", " << j;
  }
}

// Random configurations, compared field by field with the literal routine
// after each of several passes.
Config randomConfig(std::mt19937& gen, int nLeg, int nRc, bool sharedCoordinates = true) {
  Config c(nLeg, nRc);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<float> ideal(static_cast<std::size_t>(nLeg));
  for (auto& x : ideal) x = unit(gen);
  const unsigned missing = gen() % 40;
  const unsigned noise = gen() % 30;
  for (int j = 0; j < nRc; ++j) {
    const float cut = unit(gen);
    const bool yeaBelow = gen() % 2 == 0;
    const bool oneSided = gen() % 9 == 0;
    for (int i = 0; i < nLeg; ++i) {
      bool yea = (ideal[static_cast<std::size_t>(i)] < cut) == yeaBelow;
      if (gen() % 100 < noise) yea = !yea;
      if (oneSided) yea = true;
      // Now and then the other codes that count as yea, nay or missing.
      const bool other = gen() % 8 == 0;
      std::int8_t v = static_cast<std::int8_t>(yea ? (other ? 2 + gen() % 2 : 1) : (other ? 4 + gen() % 2 : 6));
      if (gen() % 100 < missing) v = static_cast<std::int8_t>(other ? 7 + gen() % 3 : 0);
      c.votes.at(i, j) = v;
    }
  }
  // Coordinates near the ideal points, often rounded onto a coarse grid so
  // that legislators share coordinates.
  const int grid = sharedCoordinates ? static_cast<int>(gen() % 4) : 0;
  for (int i = 0; i < nLeg; ++i) {
    float x = ideal[static_cast<std::size_t>(i)] + 0.3f * unit(gen);
    if (grid > 0) x = static_cast<float>(static_cast<int>(x * static_cast<float>(grid) * 2.0f)) * 0.25f;
    if (x == 0.0f && gen() % 2 == 0) x = -0.0f;  // equal keys with different bits
    c.points[static_cast<std::size_t>(i)] = x;
  }
  if (gen() % 2 == 0) {
    c.refit();
  } else {
    for (auto& f : c.errors.data) f = static_cast<std::uint8_t>(gen() % 3 == 0);
    for (auto& x : c.cuts) x = unit(gen);
  }
  return c;
}

TEST(Sharpen, MatchesTheLiteralRoutineOnRandomConfigurations) {
  std::mt19937 gen(4242);
  for (int trial = 0; trial < 160; ++trial) {
    const int nLeg = static_cast<int>(gen() % 11) + 3;
    const int nRc = static_cast<int>(gen() % 9) + 1;
    Config fast = randomConfig(gen, nLeg, nRc);
    Config literal = fast;
    // The driver's schedule (2, 3, 4, 5), then some passes in random sizes.
    std::vector<int> passes = {2, 3, 4, 5};
    for (int p = 0; p < 3; ++p) passes.push_back(static_cast<int>(gen() % 4) + 2);
    if (nLeg > 9) passes = {2, 3, 4, 2, 3};  // keep the literal routine quick
    for (std::size_t p = 0; p < passes.size(); ++p) {
      fast.sharpen(passes[p]);
      literal.sharpenLiteral(passes[p]);
      expectSame(
          fast, literal,
          "trial " + std::to_string(trial) + " pass " + std::to_string(p) + " window " + std::to_string(passes[p]));
    }
  }
}

TEST(Sharpen, MatchesTheLiteralRoutineOnLongerLinesWithSmallWindows) {
  std::mt19937 gen(777);
  for (int trial = 0; trial < 12; ++trial) {
    Config fast = randomConfig(gen, 40 + static_cast<int>(gen() % 20), 15);
    Config literal = fast;
    for (int k : {2, 3, 2}) {
      fast.sharpen(k);
      literal.sharpenLiteral(k);
      expectSame(fast, literal, "trial " + std::to_string(trial) + " window " + std::to_string(k));
    }
  }
}

TEST(Sharpen, WindowSizesOutsideTwoToFive) {
  std::mt19937 gen(99);
  Config c = randomConfig(gen, 12, 8);
  Config one = c;
  one.sharpen(1);
  expectSame(one, c, "window 1");
  Config big = c, five = c;
  big.sharpen(7);
  five.sharpen(5);
  expectSame(big, five, "window 7 as 5");
}

// The roll calls are shared out among threads; the result may not depend on
// how many there are.
TEST(Sharpen, ResultDoesNotDependOnTheThreadCount) {
  std::mt19937 gen(5150);
  const Config start = randomConfig(gen, 260, 700, false);
  Config one = start, many = start;
  for (int k : {2, 3, 4}) one.sharpen(k);
  {
    const numeric::ThreadScope four(4, 1.0);
    for (int k : {2, 3, 4}) many.sharpen(k);
  }
  expectSame(one, many, "1 vs 4 threads");
  EXPECT_NE(one.points, start.points);
}

// A set cancel flag ends the pass before its first window.
TEST(Sharpen, CancelFlagEndsThePass) {
  Config c = evenlySpaced({"nyyyyy", "yynnnn"});
  const std::atomic<bool> cancel{true};
  EXPECT_THROW(
      cutplanes::sharpen(2, c.votes, c.low.data(), c.high.data(), c.points.data(), c.cuts.data(), c.errors, &cancel),
      Cancelled);
}

}  // namespace
}  // namespace velk::cutplanes
