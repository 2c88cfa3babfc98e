// rsortLine against rsort on random lines: the same keys and the same
// carried integers, with and without ties.
#include "cutplanes/rsort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace velk::cutplanes {
namespace {

void expectSameAsRsort(const std::vector<float>& input, RsortWork& work, const char* what) {
  const int n = static_cast<int>(input.size());
  std::vector<float> fast = input, slow = input;
  std::vector<std::int32_t> fastIds(n), slowIds(n);
  for (int m = 0; m < n; ++m) fastIds[m] = slowIds[m] = m;
  rsortLine(fast.data(), n, fastIds.data(), work);
  rsort(slow.data(), n, slowIds.data());
  for (int m = 0; m < n; ++m) {
    ASSERT_EQ(std::signbit(fast[m]), std::signbit(slow[m])) << what << " n " << n << " at " << m;
    ASSERT_EQ(fast[m], slow[m]) << what << " n " << n << " at " << m;
    ASSERT_EQ(fastIds[m], slowIds[m]) << what << " n " << n << " at " << m;
  }
}

TEST(RsortLine, SamePermutationAsRsortOnRandomLines) {
  std::mt19937 gen(2024);
  RsortWork work(40000);
  std::uniform_real_distribution<float> wide(-1.0e3f, 1.0e3f);
  std::uniform_int_distribution<int> few(-20, 20);
  for (int n : {1, 2, 255, 256, 257, 1000, 4099, 40000}) {
    // Distinct keys (almost surely): the radix path.
    std::vector<float> keys(n);
    for (float& k : keys) k = wide(gen);
    expectSameAsRsort(keys, work, "continuous");
    // Already sorted and reversed.
    std::vector<float> sorted = keys;
    std::vector<std::int32_t> ids(n, 0);
    rsort(sorted.data(), n, ids.data());
    expectSameAsRsort(sorted, work, "sorted");
    std::vector<float> reversed(sorted.rbegin(), sorted.rend());
    expectSameAsRsort(reversed, work, "reversed");
    // Many ties: rsort decides their order.
    for (float& k : keys) k = static_cast<float>(few(gen)) * 0.25f;
    expectSameAsRsort(keys, work, "ties");
    // One tie among distinct keys, and the two zeros, which compare equal.
    for (float& k : keys) k = wide(gen);
    if (n >= 2) {
      keys[n - 1] = keys[0];
      expectSameAsRsort(keys, work, "one tie");
      keys[0] = 0.0f;
      keys[n - 1] = -0.0f;
      expectSameAsRsort(keys, work, "signed zeros");
    }
    // Keys of every sign and magnitude, with the infinities.
    for (float& k : keys) k = std::ldexp(wide(gen), few(gen) * 6);
    keys[0] = INFINITY;
    if (n >= 2) keys[1] = -INFINITY;
    expectSameAsRsort(keys, work, "magnitudes");
  }
}

// rsortLine with codes that are interchangeable when equal against rsort:
// the same key bits and the same codes at every position.
void expectSameArraysAsRsort(const std::vector<float>& keys, const std::vector<std::int32_t>& codes, RsortWork& work,
                             int trial) {
  const int n = static_cast<int>(keys.size());
  std::vector<float> fast = keys, slow = keys;
  std::vector<std::int32_t> fastCodes = codes, slowCodes = codes;
  rsortLine(fast.data(), n, fastCodes.data(), work, [](std::int32_t a, std::int32_t b) { return a == b; });
  rsort(slow.data(), n, slowCodes.data());
  for (int m = 0; m < n; ++m) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(fast[m]), std::bit_cast<std::uint32_t>(slow[m]))
        << "trial " << trial << " at " << m;
    ASSERT_EQ(fastCodes[m], slowCodes[m]) << "trial " << trial << " at " << m;
  }
}

// Ties whose carried values the caller calls interchangeable may leave the
// radix order; the arrays the caller reads must still be rsort's. Here the
// carried values are codes, interchangeable when equal: keys and codes come
// out exactly as rsort leaves them, ties of equal codes and all.
TEST(RsortLine, InterchangeableTiesGiveTheSameArraysAsRsort) {
  std::mt19937 gen(99);
  RsortWork work(6000);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 256 + static_cast<int>(gen() % 5000);
    std::vector<float> keys(n);
    std::vector<std::int32_t> codes(n);
    const int distinct = trial % 3 == 0 ? 40 : 100000;
    for (int m = 0; m < n; ++m) {
      keys[m] = static_cast<float>(static_cast<int>(gen() % distinct) - distinct / 2) * 0.01f;
      // Mostly one code per key value, so that most ties are interchangeable.
      const bool odd = gen() % 50 == 0;
      codes[m] = ((std::bit_cast<std::uint32_t>(keys[m]) >> 3) % 2 == 0) != odd ? 1 : 6;
    }
    if (trial % 5 == 0) keys[0] = -0.0f, keys[1] = 0.0f;  // zeros of both signs: rsort decides
    expectSameArraysAsRsort(keys, codes, work, trial);
  }
}

// A few ties that rsort must order among many it need not: only the
// quicksort's segments that can hold them are sorted by rsort's steps, so a
// tie at the lowest key (the segments of the pivot schedule), at the highest,
// or at zero of both signs must still come out as rsort leaves it.
TEST(RsortLine, FewOrderedTiesAmongInterchangeableOnes) {
  std::mt19937 gen(7);
  RsortWork work(20000);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 300 + static_cast<int>(gen() % 19000);
    std::vector<float> keys(n);
    std::vector<std::int32_t> codes(n);
    for (int m = 0; m < n; ++m) {
      keys[m] = static_cast<float>(static_cast<int>(gen() % 4000) - 2000) * 0.5f;
      codes[m] = static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(keys[m]) % 7);
    }
    // Keys of one value carry one code, except the ordered ties below.
    auto orderedTie = [&](float value) {
      for (int q = 0; q < 3 + trial % 5; ++q) {
        const int m = static_cast<int>(gen() % n);
        keys[m] = value;
        codes[m] = 100 + q;
      }
    };
    const float lowest = *std::min_element(keys.begin(), keys.end());
    const float highest = *std::max_element(keys.begin(), keys.end());
    switch (trial % 4) {
      case 0:
        orderedTie(lowest);
        break;
      case 1:
        orderedTie(highest);
        break;
      case 2:
        orderedTie(0.0f), keys[gen() % n] = -0.0f;
        break;
      default:
        orderedTie(keys[gen() % n]), orderedTie(lowest - 1.0f);
        break;
    }
    expectSameArraysAsRsort(keys, codes, work, trial);
  }
}

// radixOrder is a stable sort by bit pattern, for the short lines of the
// narrow digits and the long ones of the wide digits alike: ties (and the
// two zeros, -0 first) in the order of their input positions.
TEST(RadixOrder, StableByBitPatternAtEveryLength) {
  std::mt19937 gen(99);
  for (const int n : {1, 2, 7, 100, 255, 256, 700, 1023, 1024, 1025, 5000}) {
    RsortWork work(n);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<float> keys(static_cast<std::size_t>(n));
      std::vector<std::int32_t> carried(keys.size());
      for (int m = 0; m < n; ++m) {
        const unsigned kind = gen() % 4;
        keys[m] = kind == 0 ? (gen() % 2 ? 0.0f : -0.0f)
                  : kind == 1
                      ? static_cast<float>(gen() % 5) * 0.25f - 0.5f
                      : std::ldexp(static_cast<float>(gen() % 100000) - 50000.0f, -static_cast<int>(gen() % 30));
        carried[m] = m;
      }
      std::vector<std::int32_t> want(carried);
      std::stable_sort(want.begin(), want.end(),
                       [&](std::int32_t a, std::int32_t b) { return orderedBits(keys[a]) < orderedBits(keys[b]); });
      ASSERT_TRUE(radixOrder(keys.data(), n, carried.data(), work));
      for (int m = 0; m < n; ++m) {
        ASSERT_EQ(work.sortedCarried(m), want[m]) << "n " << n << " trial " << trial << " position " << m;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(work.sortedKey(m)), std::bit_cast<std::uint32_t>(keys[want[m]]));
      }
    }
  }
}

}  // namespace
}  // namespace velk::cutplanes
