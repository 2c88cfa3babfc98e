// rsort: Singleton's quicksort, including its order of equal keys.
#include "cutplanes/rsort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace velk::cutplanes {
namespace {

struct Sorted {
  std::vector<float> keys;
  std::vector<std::int32_t> carried;
};

Sorted sortWithNumbers(std::vector<float> keys) {
  std::vector<std::int32_t> carried(keys.size());
  std::iota(carried.begin(), carried.end(), 1);
  rsort(keys.data(), static_cast<int>(keys.size()), carried.data());
  return {keys, carried};
}

TEST(Rsort, EmptyAndNegativeCountsTouchNothing) {
  float keys[2] = {2.0f, 1.0f};
  std::int32_t carried[2] = {7, 8};
  rsort(keys, 0, carried);
  rsort(keys, -3, carried);
  EXPECT_EQ(keys[0], 2.0f);
  EXPECT_EQ(keys[1], 1.0f);
  EXPECT_EQ(carried[0], 7);
  EXPECT_EQ(carried[1], 8);
}

TEST(Rsort, SingleKeyIsUnchanged) {
  const Sorted s = sortWithNumbers({3.5f});
  EXPECT_EQ(s.keys, std::vector<float>{3.5f});
  EXPECT_EQ(s.carried, std::vector<std::int32_t>{1});
}

TEST(Rsort, AllEqualKeysKeepTheCarriedOrder) {
  for (int n : {2, 3, 5, 11, 12, 13, 40, 301}) {
    const Sorted s = sortWithNumbers(std::vector<float>(static_cast<std::size_t>(n), 0.25f));
    std::vector<std::int32_t> expected(static_cast<std::size_t>(n));
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(s.carried, expected) << "n = " << n;
  }
}

// Worked through the steps by hand: p = 1 + trunc(3 * 0.4140625) = 2; the
// median-of-three exchanges (1,2) then (2,4) give 1 1 2 2 with carried
// 2 4 3 1; the partition exchanges nothing (k meets l on equal keys), the
// part (3, 4) is stacked and later finished by insertion without a move.
// The two 2s come out in the reverse of their input order.
TEST(Rsort, FourKeysWithTies) {
  const Sorted s = sortWithNumbers({2.0f, 1.0f, 2.0f, 1.0f});
  EXPECT_EQ(s.keys, (std::vector<float>{1.0f, 1.0f, 2.0f, 2.0f}));
  EXPECT_EQ(s.carried, (std::vector<std::int32_t>{2, 4, 3, 1}));
}

// Worked through the steps by hand: the first pivot is position 5
// (1 + trunc(12 * 53/128)); after the median of three and the partition the
// low part 1..4 holds 0 1 1 1 (carried 13 2 8 5) and is partitioned down to
// single keys (the segment starting at 1 never goes to insertion), while the
// stacked part 5..13 (3 2 3 2 2 3 1 2 3, carried 4 6 7 3 9 10 11 12 1) is
// finished by straight insertion.
TEST(Rsort, ThirteenKeysWithTies) {
  const Sorted s = sortWithNumbers({3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 0});
  EXPECT_EQ(s.keys, (std::vector<float>{0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));
  EXPECT_EQ(s.carried, (std::vector<std::int32_t>{13, 2, 8, 5, 11, 6, 3, 9, 12, 4, 7, 10, 1}));
}

TEST(Rsort, RandomKeysComeOutSortedAndPermuted) {
  std::mt19937 gen(12345);
  for (int trial = 0; trial < 400; ++trial) {
    const int n = static_cast<int>(gen() % 700) + 1;
    // Few distinct values in half of the trials, so that ties abound.
    const int distinct = trial % 2 == 0 ? static_cast<int>(gen() % 6) + 1 : 1000000;
    std::vector<float> keys(static_cast<std::size_t>(n));
    for (auto& x : keys)
      x = static_cast<float>(static_cast<int>(gen() % static_cast<unsigned>(distinct)) - distinct / 2) * 0.125f;
    const std::vector<float> original = keys;
    const Sorted s = sortWithNumbers(keys);
    ASSERT_TRUE(std::is_sorted(s.keys.begin(), s.keys.end())) << "trial " << trial;
    std::vector<std::int32_t> ids = s.carried;
    std::sort(ids.begin(), ids.end());
    for (int m = 0; m < n; ++m) {
      ASSERT_EQ(ids[static_cast<std::size_t>(m)], m + 1);
      // Each key travels with its number.
      ASSERT_EQ(s.keys[static_cast<std::size_t>(m)],
                original[static_cast<std::size_t>(s.carried[static_cast<std::size_t>(m)] - 1)]);
    }
  }
}

// The prefix sort against the full one on the lines it is used for: error
// rates of candidate tables (long plateaus of equal values along a walk), few
// distinct values, and keys without ties; the leading positions must hold the
// same keys and the same carried numbers.
TEST(RsortPrefix, LeadingPositionsAreThoseOfTheFullSort) {
  std::mt19937 gen(777);
  for (int trial = 0; trial < 600; ++trial) {
    const int n = static_cast<int>(gen() % (trial % 3 == 0 ? 6000 : 400)) + 1;
    std::vector<float> keys(static_cast<std::size_t>(n));
    switch (trial % 3) {
      case 0: {  // a walk with plateaus, as the rates of a line with many missing votes
        int e = static_cast<int>(gen() % 40);
        for (auto& x : keys) {
          if (gen() % 8 == 0) e += gen() % 2 == 0 ? 1 : (e > 0 ? -1 : 1);
          x = static_cast<float>(e) / 300.0f;
        }
        break;
      }
      case 1:
        for (auto& x : keys) x = static_cast<float>(gen() % 4);
        break;
      default:
        for (auto& x : keys) x = static_cast<float>(gen() % 1000003) * 0.5f;
    }
    std::vector<float> full = keys;
    std::vector<std::int32_t> fullIds(static_cast<std::size_t>(n));
    std::iota(fullIds.begin(), fullIds.end(), 0);
    rsort(full.data(), n, fullIds.data());
    for (int prefix : {0, 1, 7, 101, n - 1, n, n + 3}) {
      std::vector<float> part = keys;
      std::vector<std::int32_t> partIds(static_cast<std::size_t>(n));
      std::iota(partIds.begin(), partIds.end(), 0);
      rsortPrefix(part.data(), n, partIds.data(), prefix);
      for (int m = 0; m < std::min(prefix, n); ++m) {
        ASSERT_EQ(part[static_cast<std::size_t>(m)], full[static_cast<std::size_t>(m)])
            << "trial " << trial << " prefix " << prefix << " at " << m;
        ASSERT_EQ(partIds[static_cast<std::size_t>(m)], fullIds[static_cast<std::size_t>(m)])
            << "trial " << trial << " prefix " << prefix << " at " << m;
      }
      // The rest is a rearrangement of the remaining keys.
      std::vector<std::int32_t> ids = partIds;
      std::sort(ids.begin(), ids.end());
      for (int m = 0; m < n; ++m) ASSERT_EQ(ids[static_cast<std::size_t>(m)], m);
    }
  }
}

}  // namespace
}  // namespace velk::cutplanes
