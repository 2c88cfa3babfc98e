// kel1pt: the cutting point and polarity of a sorted line, its flags, its
// ties, and its fast path held to the literal one.
#include "cutplanes/kel1pt.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "cutplanes/rsort.hpp"

namespace velk::cutplanes {
namespace {

// A line with item numbers 0, 1, 2, ... and a flag array that starts with
// every cell set, so that resets show.
struct Line {
  std::vector<float> x;
  std::vector<std::int8_t> v;
  std::vector<std::int32_t> ids;
  std::vector<std::uint8_t> flags;

  Line(std::vector<float> xs, std::vector<std::int8_t> vs) : x(std::move(xs)), v(std::move(vs)) {
    ids.resize(x.size());
    std::iota(ids.begin(), ids.end(), 0);
    flags.assign(x.size() + 1, 1);
  }
  int n() const { return static_cast<int>(x.size()); }
  Kel1ptResult fit(int mode = 0) {
    Kel1ptWork work(n());
    std::vector<std::uint8_t> literalFlags = flags;
    const Kel1ptResult literal = kel1ptLiteral(n(), x.data(), v.data(), ids.data(), mode, literalFlags.data(), 1, work);
    const Kel1ptResult fast = kel1pt(n(), x.data(), v.data(), ids.data(), mode, flags.data(), 1, work);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.cutPoint), std::bit_cast<std::uint32_t>(literal.cutPoint));
    EXPECT_EQ(fast.lowCode, literal.lowCode);
    EXPECT_EQ(flags, literalFlags);
    return fast;
  }
};

constexpr std::int8_t Y = 1, N = 6, M = 9;

void expectCounts(const Kel1ptResult& r, int correctLow, int errorLow, int correctHigh, int errorHigh) {
  EXPECT_EQ(r.correctLow, correctLow);
  EXPECT_EQ(r.errorLow, errorLow);
  EXPECT_EQ(r.correctHigh, correctHigh);
  EXPECT_EQ(r.errorHigh, errorHigh);
}

TEST(Kel1pt, SeparatedYeasBelowNays) {
  Line line({-0.5f, -0.2f, 0.1f, 0.4f}, {Y, Y, N, N});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.cutPoint, (-0.2f + 0.1f) * 0.5f);
  EXPECT_EQ(r.lowCode, 1);
  EXPECT_EQ(r.highCode, 6);
  expectCounts(r, 2, 0, 2, 0);
  EXPECT_EQ(r.errorRate, 0.0f);
  EXPECT_EQ(line.flags, (std::vector<std::uint8_t>{0, 0, 0, 0, 1}));
}

TEST(Kel1pt, SeparatedNaysBelowYeas) {
  Line line({-0.5f, -0.2f, 0.1f, 0.4f}, {N, N, Y, Y});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.cutPoint, (-0.2f + 0.1f) * 0.5f);
  EXPECT_EQ(r.lowCode, 6);
  EXPECT_EQ(r.highCode, 1);
  expectCounts(r, 2, 0, 2, 0);
}

TEST(Kel1pt, MissingVotesLeaveSeveralPerfectCutsAndTheOneNearestZeroWins) {
  Line line({-0.5f, -0.2f, 0.1f, 0.4f}, {Y, M, M, N});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.cutPoint, (-0.2f + 0.1f) * 0.5f);
  EXPECT_EQ(r.lowCode, 1);
  expectCounts(r, 1, 0, 1, 0);
  EXPECT_EQ(line.flags, (std::vector<std::uint8_t>{0, 0, 0, 0, 1}));
}

TEST(Kel1pt, YeasOnlyPutEveryoneAboveWithYeaAbove) {
  Line line({-0.3f, 0.0f, 0.2f, 0.7f}, {Y, Y, Y, Y});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.cutPoint, -0.3f - 0.001f);
  EXPECT_EQ(r.lowCode, 6);
  EXPECT_EQ(r.highCode, 1);
  expectCounts(r, 0, 0, 4, 0);
}

TEST(Kel1pt, NaysOnlyPutEveryoneAboveWithYeaBelow) {
  Line line({-0.3f, 0.0f, 0.2f, 0.7f}, {N, N, N, N});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.cutPoint, -0.3f - 0.001f);
  EXPECT_EQ(r.lowCode, 1);
  EXPECT_EQ(r.highCode, 6);
  expectCounts(r, 0, 0, 4, 0);
}

TEST(Kel1pt, YeasBelowAMissingTopPointTieTheTwoPolaritiesAndYeaGoesBelow) {
  Line line({-0.3f, 0.0f, 0.2f, 0.7f}, {Y, Y, Y, M});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.lowCode, 1);
  EXPECT_EQ(r.cutPoint, (0.2f + 0.7f) * 0.5f);
  expectCounts(r, 3, 0, 0, 0);
}

TEST(Kel1pt, GapOfMissingVotesTakesTheCutNearestZero) {
  Line line({-0.6f, -0.4f, -0.1f, 0.05f, 0.3f, 0.5f}, {Y, Y, M, M, N, N});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.cutPoint, (-0.1f + 0.05f) * 0.5f);
  EXPECT_EQ(r.lowCode, 1);
  expectCounts(r, 2, 0, 2, 0);
}

// Yea below: candidate 1 (cut -0.2) has one error; nay below: candidate 3
// (cut 0.3) has one error too. The tie goes to yea below.
TEST(Kel1pt, EqualBestCountsOfBothPolaritiesPutYeaBelow) {
  Line line({-0.3f, -0.1f, 0.2f, 0.4f}, {Y, N, N, Y});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.lowCode, 1);
  EXPECT_EQ(r.highCode, 6);
  EXPECT_EQ(r.cutPoint, (-0.3f - 0.1f) * 0.5f);
  expectCounts(r, 1, 0, 2, 1);
  EXPECT_EQ(r.errorRate, 1.0f / 4.0f);
  EXPECT_EQ(line.flags, (std::vector<std::uint8_t>{0, 0, 0, 1, 1}));
}

// Three points share 0.1. Yea below: the cut 0.1 (after the first two yeas)
// and the cut 0.4 both leave one error; 0.1 is nearer zero. The yea at 0.1
// counted above the cut is exactly on it, so no point is flagged.
TEST(Kel1pt, PointsOnTheChosenCutAreNotFlagged) {
  Line line({-0.6f, 0.1f, 0.1f, 0.1f, 0.7f}, {Y, Y, N, Y, N});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.cutPoint, 0.1f);
  EXPECT_EQ(r.lowCode, 1);
  expectCounts(r, 2, 0, 2, 1);
  EXPECT_EQ(line.flags, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1}));
}

TEST(Kel1pt, OnePointGivesTheCutBelowIt) {
  Line line({0.25f}, {Y});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.cutPoint, 0.25f - 0.001f);
  EXPECT_EQ(r.lowCode, 6);
  expectCounts(r, 0, 0, 1, 0);
}

TEST(Kel1pt, MissingAndForeignCodesAreResetAndNotCounted) {
  Line line({-0.5f, -0.2f, 0.1f, 0.4f, 0.6f}, {Y, 0, N, 3, N});
  const Kel1ptResult r = line.fit();
  EXPECT_EQ(r.votes(), 3);
  EXPECT_EQ(line.flags, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 1}));
}

// Mode 1 on a legislator's line: polarity fixed, flags written along a row
// (stride), the sentinel's cell left alone.
TEST(Kel1pt, ModeOneFixesThePolarityAndSkipsTheSentinel) {
  const std::vector<float> x = {-0.4f, -0.1f, 0.3f, 0.5f, 0.51f};
  const std::vector<std::int8_t> v = {N, N, Y, Y, M};
  const std::vector<std::int32_t> ids = {0, 1, 2, 3, 4};
  const std::ptrdiff_t stride = 3;
  std::vector<std::uint8_t> flags(5 * 3, 7);
  Kel1ptWork work(5);
  const Kel1ptResult r = kel1pt(5, x.data(), v.data(), ids.data(), 1, flags.data(), stride, work);
  // With yea below, everyone above (cut -0.401) and everyone below the
  // sentinel (cut 0.505) both leave the two yeas wrong; -0.401 is nearer zero.
  EXPECT_EQ(r.lowCode, 1);
  EXPECT_EQ(r.highCode, 6);
  EXPECT_EQ(r.errors(), 2);
  EXPECT_EQ(r.cutPoint, -0.4f - 0.001f);
  EXPECT_EQ(flags[0 * 3], 0);
  EXPECT_EQ(flags[1 * 3], 0);
  EXPECT_EQ(flags[2 * 3], 1);
  EXPECT_EQ(flags[3 * 3], 1);
  EXPECT_EQ(flags[4 * 3], 7);  // the sentinel's cell
  EXPECT_EQ(flags[1], 7);      // cells between the strided ones
  std::vector<std::uint8_t> literalFlags(5 * 3, 7);
  const Kel1ptResult l = kel1ptLiteral(5, x.data(), v.data(), ids.data(), 1, literalFlags.data(), stride, work);
  EXPECT_EQ(l.cutPoint, r.cutPoint);
  EXPECT_EQ(literalFlags, flags);
}

// 150 missing votes between a yea and a nay give 151 perfect cuts. Only the
// first 101 in rsort's order of the rates compete on |cut|.
TEST(Kel1pt, OnlyTheFirst101TiesInRsortOrderCompete) {
  const int n = 152;
  std::vector<float> x(n);
  std::vector<std::int8_t> v(n, M);
  for (int m = 0; m < n; ++m) x[static_cast<std::size_t>(m)] = 0.0125f * static_cast<float>(m - 120);
  v[0] = Y;
  v[n - 1] = N;
  Line line(x, v);
  const Kel1ptResult r = line.fit();

  // The tie list as defined: the first 101 rates in rsort's order, then
  // rsort of their absolute cuts.
  std::vector<float> rate(n), cut(n);
  std::vector<std::int32_t> order(n);
  for (int m = 0; m < n; ++m) {
    const int errors = (m == 0 ? 1 : 0);  // yea below: only candidate 1 is wrong (the yea above)
    rate[static_cast<std::size_t>(m)] = static_cast<float>(errors) / 2.0f;
    cut[static_cast<std::size_t>(m)] =
        m == 0 ? x[0] - 0.001f : (x[static_cast<std::size_t>(m - 1)] + x[static_cast<std::size_t>(m)]) * 0.5f;
    order[static_cast<std::size_t>(m)] = m;
  }
  rsort(rate.data(), n, order.data());
  std::vector<float> tieKey(101);
  std::vector<std::int32_t> tiePos(101);
  float nearestOverall = 10.0f;
  for (int m = 1; m < n; ++m) nearestOverall = std::min(nearestOverall, std::fabs(cut[static_cast<std::size_t>(m)]));
  for (int t = 0; t < 101; ++t) {
    tieKey[static_cast<std::size_t>(t)] = std::fabs(cut[static_cast<std::size_t>(order[static_cast<std::size_t>(t)])]);
    tiePos[static_cast<std::size_t>(t)] = t;
  }
  rsort(tieKey.data(), 101, tiePos.data());
  const float expected = cut[static_cast<std::size_t>(order[static_cast<std::size_t>(tiePos[0])])];
  EXPECT_EQ(r.cutPoint, expected);
  EXPECT_EQ(r.lowCode, 1);
  EXPECT_EQ(r.errors(), 0);
  // The cap matters here: the perfect cut nearest zero is not among the 101.
  EXPECT_NE(std::fabs(r.cutPoint), nearestOverall);
}

// Random lines built to stress the choice among ties: few distinct
// projections, values of both signs with equal magnitude, many missing
// votes (long runs of them give more than 101 tied candidates), foreign
// codes. Every field and every flag must agree with the literal path.
TEST(Kel1pt, FastPathMatchesTheLiteralOneOnRandomLines) {
  std::mt19937 gen(2718);
  Kel1ptWork work(2000);
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = static_cast<int>(gen() % (trial % 10 == 0 ? 1500 : 60)) + 1;
    const int kind = static_cast<int>(gen() % 4);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (auto& p : x) {
      switch (kind) {
        case 0:
          p = static_cast<float>(static_cast<int>(gen() % 7) - 3) * 0.1f;
          break;
        case 1:
          p = static_cast<float>(static_cast<int>(gen() % 3) - 1) * 0.25f;
          break;
        case 2:
          p = static_cast<float>(static_cast<int>(gen() % 2001) - 1000) * 0.001f;
          break;
        default:
          p = (gen() % 2 ? 1.0f : -1.0f) * static_cast<float>(gen() % 4) * 0.05f;
          break;
      }
    }
    std::vector<std::int32_t> scratch(static_cast<std::size_t>(n));
    rsort(x.data(), n, scratch.data());
    const unsigned missingShare = gen() % 100;
    std::vector<std::int8_t> v(static_cast<std::size_t>(n));
    for (auto& c : v) {
      const unsigned u = gen() % 100;
      if (u < missingShare)
        c = M;
      else if (u % 37 == 0)
        c = 0;
      else
        c = (gen() % 3 == 0) ? N : Y;
    }
    if (trial % 7 == 0 && n > 4) v[static_cast<std::size_t>(n - 1)] = M;  // a sentinel
    std::vector<std::int32_t> ids(static_cast<std::size_t>(n));
    std::iota(ids.begin(), ids.end(), 0);
    std::shuffle(ids.begin(), ids.end(), gen);
    for (int mode = 0; mode <= 1; ++mode) {
      std::vector<std::uint8_t> fastFlags(static_cast<std::size_t>(n), 5), literalFlags = fastFlags;
      const Kel1ptResult f = kel1pt(n, x.data(), v.data(), ids.data(), mode, fastFlags.data(), 1, work);
      const Kel1ptResult l = kel1ptLiteral(n, x.data(), v.data(), ids.data(), mode, literalFlags.data(), 1, work);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(f.cutPoint), std::bit_cast<std::uint32_t>(l.cutPoint))
          << "trial " << trial << " mode " << mode;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(f.errorRate), std::bit_cast<std::uint32_t>(l.errorRate));
      ASSERT_EQ(f.correctLow, l.correctLow);
      ASSERT_EQ(f.errorLow, l.errorLow);
      ASSERT_EQ(f.correctHigh, l.correctHigh);
      ASSERT_EQ(f.errorHigh, l.errorHigh);
      ASSERT_EQ(f.lowCode, l.lowCode);
      ASSERT_EQ(f.highCode, l.highCode);
      ASSERT_EQ(fastFlags, literalFlags);
    }
  }
}

}  // namespace
}  // namespace velk::cutplanes
