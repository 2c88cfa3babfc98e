// kel0pt: the fixed-polarity cut of the legislator line searches, its fast
// path held to the literal one.
#include "cutplanes/kel0pt.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "cutplanes/rsort.hpp"

namespace velk::cutplanes {
namespace {

// Fits with both paths and checks they agree before returning.
Kel0ptResult fitBoth(const std::vector<float>& keys, const std::vector<std::int32_t>& codes) {
  const int n = static_cast<int>(keys.size());
  Kel0ptWork work(n);
  const Kel0ptResult fast = kel0pt(n, keys.data(), codes.data(), work);
  const Kel0ptResult literal = kel0ptLiteral(n, keys.data(), codes.data(), work);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.cutPoint), std::bit_cast<std::uint32_t>(literal.cutPoint));
  EXPECT_EQ(fast.correctLow, literal.correctLow);
  EXPECT_EQ(fast.errorLow, literal.errorLow);
  EXPECT_EQ(fast.correctHigh, literal.correctHigh);
  EXPECT_EQ(fast.errorHigh, literal.errorHigh);
  return fast;
}

TEST(Kel0pt, AllSixesPutTheCutBelowTheLine) {
  const Kel0ptResult r = fitBoth({-0.4f, -0.1f, 0.2f, 0.9f}, {6, 6, 6, 6});
  EXPECT_EQ(r.cutPoint, -0.4f - 0.001f);
  EXPECT_EQ(r.correctHigh, 4);
  EXPECT_EQ(r.errorHigh + r.errorLow + r.correctLow, 0);
}

TEST(Kel0pt, AllOnesLeaveTheLargestKeyAbove) {
  const Kel0ptResult r = fitBoth({-0.4f, -0.1f, 0.2f, 0.9f}, {1, 1, 1, 1});
  EXPECT_EQ(r.cutPoint, (0.2f + 0.9f) * 0.5f);
  EXPECT_EQ(r.correctLow, 3);
  EXPECT_EQ(r.errorHigh, 1);
  EXPECT_EQ(r.errorLow + r.correctHigh, 0);
}

TEST(Kel0pt, SingleOneGivesTheOnlyCandidate) {
  const Kel0ptResult r = fitBoth({0.3f}, {1});
  EXPECT_EQ(r.cutPoint, 0.3f - 0.001f);
  EXPECT_EQ(r.errorHigh, 1);
  EXPECT_EQ(r.correctLow + r.errorLow + r.correctHigh, 0);
}

// Candidates -0.3 (after the first key) and 0.2 (after the third) both leave
// one error; 0.0 leaves two. The one nearer zero is 0.2.
TEST(Kel0pt, EqualBestCountsTakeThePositionNearestZero) {
  const Kel0ptResult r = fitBoth({-0.5f, -0.1f, 0.1f, 0.3f}, {1, 6, 1, 6});
  EXPECT_EQ(r.cutPoint, (0.1f + 0.3f) * 0.5f);
  EXPECT_EQ(r.errorLow + r.errorHigh, 1);
  EXPECT_EQ(r.correctLow, 2);
  EXPECT_EQ(r.errorLow, 1);
  EXPECT_EQ(r.correctHigh, 1);
}

TEST(Kel0pt, EqualKeysGiveACandidateAtTheirValue) {
  const Kel0ptResult r = fitBoth({-0.7f, 0.25f, 0.25f, 0.8f}, {1, 1, 6, 6});
  EXPECT_EQ(r.cutPoint, 0.25f);
  EXPECT_EQ(r.errorLow + r.errorHigh, 0);
}

TEST(Kel0pt, CallerArraysAreNotChanged) {
  const std::vector<float> keys = {0.5f, -0.2f, 0.1f};
  const std::vector<std::int32_t> codes = {6, 1, 9};
  std::vector<float> k2 = keys;
  std::vector<std::int32_t> c2 = codes;
  Kel0ptWork work(3);
  kel0pt(3, k2.data(), c2.data(), work);
  kel0ptLiteral(3, k2.data(), c2.data(), work);
  EXPECT_EQ(k2, keys);
  EXPECT_EQ(c2, codes);
}

// Random lines of the legislator line search: parameters with ties and
// mirror values, codes 1 and 6 (and a few others), more than 101 ties at
// times. Both paths must agree in every field.
TEST(Kel0pt, FastPathMatchesTheLiteralOneOnRandomLines) {
  std::mt19937 gen(314159);
  Kel0ptWork work(3000);
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = static_cast<int>(gen() % (trial % 10 == 0 ? 2500 : 50)) + 1;
    const int kind = static_cast<int>(gen() % 3);
    std::vector<float> keys(static_cast<std::size_t>(n));
    for (auto& p : keys) {
      if (kind == 0)
        p = static_cast<float>(static_cast<int>(gen() % 9) - 4) * 0.125f;
      else if (kind == 1)
        p = (gen() % 2 ? 1.0f : -1.0f) * static_cast<float>(gen() % 3) * 0.3f;
      else
        p = static_cast<float>(static_cast<int>(gen() % 20001) - 10000) * 1.0e-4f;
    }
    std::vector<std::int32_t> codes(static_cast<std::size_t>(n));
    const unsigned sixShare = gen() % 101;
    for (auto& c : codes) {
      const unsigned u = gen() % 100;
      c = u % 41 == 0 ? 9 : (u < sixShare ? 6 : 1);
    }
    rsort(keys.data(), n, codes.data());
    const Kel0ptResult f = kel0pt(n, keys.data(), codes.data(), work);
    const Kel0ptResult l = kel0ptLiteral(n, keys.data(), codes.data(), work);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(f.cutPoint), std::bit_cast<std::uint32_t>(l.cutPoint)) << "trial " << trial;
    ASSERT_EQ(f.correctLow, l.correctLow);
    ASSERT_EQ(f.errorLow, l.errorLow);
    ASSERT_EQ(f.correctHigh, l.correctHigh);
    ASSERT_EQ(f.errorHigh, l.errorHigh);
  }
}

// Every field of two results, the cut bit for bit.
void expectSameResult(const Kel0ptResult& f, const Kel0ptResult& l, int trial) {
  ASSERT_EQ(std::bit_cast<std::uint32_t>(f.cutPoint), std::bit_cast<std::uint32_t>(l.cutPoint)) << "trial " << trial;
  ASSERT_EQ(f.correctLow, l.correctLow) << "trial " << trial;
  ASSERT_EQ(f.errorLow, l.errorLow) << "trial " << trial;
  ASSERT_EQ(f.correctHigh, l.correctHigh) << "trial " << trial;
  ASSERT_EQ(f.errorHigh, l.errorHigh) << "trial " << trial;
}

// The literal kernel on a copy of the line sorted by rsort.
Kel0ptResult literalOnSorted(std::vector<float> keys, std::vector<std::int32_t> codes, Kel0ptWork& work) {
  const int n = static_cast<int>(keys.size());
  rsort(keys.data(), n, codes.data());
  return kel0ptLiteral(n, keys.data(), codes.data(), work);
}

// sortAndKel0pt on unsorted endpoint lines against rsort and the literal
// kernel: long lines (the radix path) whose parameters collide often, with
// codes 1 and 6 mixed inside the ties, zeros of both signs, and lines where
// the ties sit at the best position. Every field must agree.
TEST(Kel0pt, SortingOnlyWhereTiesMatterMatchesRsortAndTheLiteralKernel) {
  std::mt19937 gen(2718);
  RsortWork sort(8000);
  Kel0ptWork work(8000);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = 256 + static_cast<int>(gen() % (trial % 7 == 0 ? 7000 : 800));
    std::vector<float> keys(static_cast<std::size_t>(n));
    std::vector<std::int32_t> codes(static_cast<std::size_t>(n));
    // Stretches of correct votes around a best position, as a line search
    // sees them: mostly 1 below the middle and 6 above, with noise.
    const int grid = 50 + static_cast<int>(gen() % 5000);
    const unsigned noise = gen() % 30;
    for (int m = 0; m < n; ++m) {
      const int g = static_cast<int>(gen() % static_cast<unsigned>(grid)) - grid / 2;
      keys[m] = static_cast<float>(g) * (trial % 2 ? 0.01f : 0.37f);
      const bool below = g < 0;
      codes[m] = (gen() % 100 < noise) != below ? 1 : 6;
    }
    if (trial % 4 == 0)
      for (int m = 0; m < 6; ++m) keys[gen() % n] = m % 2 ? 0.0f : -0.0f;
    std::vector<float> k = keys;
    std::vector<std::int32_t> c = codes;
    const Kel0ptResult f = sortAndKel0pt(n, k.data(), c.data(), sort, work);
    ASSERT_NO_FATAL_FAILURE(expectSameResult(f, literalOnSorted(keys, codes, work), trial));
    for (int m = 1; m < n; ++m) ASSERT_LE(k[m - 1], k[m]);
  }
}

// kel0ptUnsorted against rsort and the literal kernel on line-search-shaped
// lines long enough for its buckets: the best position in a crowd of
// collisions, keys bunched with far outliers (coarse buckets), all one code,
// codes that count for neither side, zeros of both signs at the best place.
TEST(Kel0pt, SortingOnlyTheBucketsNearTheBestMatchesRsortAndTheLiteralKernel) {
  std::mt19937 gen(31415);
  RsortWork sort(40000);
  Kel0ptWork work(40000);
  for (int trial = 0; trial < 1200; ++trial) {
    const int n = 1024 + static_cast<int>(gen() % (trial % 5 == 0 ? 30000 : 4000));
    std::vector<float> keys(static_cast<std::size_t>(n));
    std::vector<std::int32_t> codes(static_cast<std::size_t>(n));
    const int shape = trial % 6;
    const int grid = shape == 0 ? 40 + static_cast<int>(gen() % 200) : 200 + static_cast<int>(gen() % 200000);
    const unsigned noise = gen() % 40;
    const int middle = static_cast<int>(gen() % 201) - 100;
    for (int m = 0; m < n; ++m) {
      const int g = static_cast<int>(gen() % static_cast<unsigned>(grid)) - grid / 2;
      float key = static_cast<float>(g) * (trial % 2 ? 0.001f : 0.37f);
      if (shape == 1 && gen() % 500 == 0) key *= 1.0e4f;  // a few far outliers
      if (shape == 2) key = std::ldexp(1.0f, static_cast<int>(gen() % 40) - 20) * (g < 0 ? -1.0f : 1.0f);
      keys[m] = key;
      const bool below = g < middle;
      codes[m] = (gen() % 100 < noise) != below ? 1 : 6;
      if (shape == 3) codes[m] = trial % 4 == 1 ? 6 : 1;
      if (shape == 4 && gen() % 7 == 0) codes[m] = 9;
    }
    if (shape == 5)
      for (int m = 0; m < 40; ++m) keys[gen() % n] = m % 2 ? 0.0f : -0.0f;
    std::vector<float> k = keys, literalKeys = keys;
    std::vector<std::int32_t> c = codes, literalCodes = codes;
    const Kel0ptResult f = kel0ptUnsorted(n, k.data(), c.data(), sort, work);
    rsort(literalKeys.data(), n, literalCodes.data());
    const Kel0ptResult l = kel0ptLiteral(n, literalKeys.data(), literalCodes.data(), work);
    ASSERT_NO_FATAL_FAILURE(expectSameResult(f, l, trial));
  }
}

}  // namespace
}  // namespace velk::cutplanes
