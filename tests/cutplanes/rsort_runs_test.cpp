// rsortRunsPrefix against rsortPrefix on the expanded line: keys, the sign
// of zero, and the carried positions of the leading positions.
#include "cutplanes/rsort_runs.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "cutplanes/rsort.hpp"

namespace velk::cutplanes {
namespace {

// Bounds for one family of random lines. Run counts and run lengths are drawn from 1 up to their
// maximum, so no run is empty.
struct Shape {
  const char* name;
  int maxRuns;
  int maxLength;
  int distinctKeys;  // keys drawn from this many values (with both zeros among them)
};

// Compares one line both ways; returns a description of the first mismatch.
std::string compare(const std::vector<float>& runKeys, const std::vector<std::int32_t>& lengths, int prefix,
                    RunSortWork& work) {
  // Run r becomes lengths[r] adjacent copies of its key: keys 0.5, 0 with lengths 2, 1 expand to
  // 0.5 0.5 0, carrying positions 0 1 2.
  std::vector<float> line;
  for (std::size_t r = 0; r < runKeys.size(); ++r)
    line.insert(line.end(), static_cast<std::size_t>(lengths[r]), runKeys[r]);
  const int n = static_cast<int>(line.size());
  std::vector<std::int32_t> carried(line.size());
  std::iota(carried.begin(), carried.end(), 0);
  rsortPrefix(line.data(), n, carried.data(), prefix);
  // The output buffers hold exactly min(prefix, n) entries, so for a prefix beyond the line
  // rsortRunsPrefix must stop writing at n.
  const int wanted = std::min(prefix, n);
  std::vector<float> keys(static_cast<std::size_t>(wanted));
  std::vector<std::int32_t> got(keys.size());
  rsortRunsPrefix(static_cast<int>(runKeys.size()), runKeys.data(), lengths.data(), prefix, keys.data(), got.data(),
                  work);
  // Keys are compared by bits because -0.0f == 0.0f would hide a swap of the two zeros.
  for (int m = 0; m < wanted; ++m)
    if (std::bit_cast<std::uint32_t>(keys[m]) != std::bit_cast<std::uint32_t>(line[m]) || got[m] != carried[m])
      return "position " + std::to_string(m) + " of " + std::to_string(n) + ": key " + std::to_string(keys[m]) +
             " carried " + std::to_string(got[m]) + ", rsort " + std::to_string(line[m]) + " carried " +
             std::to_string(carried[m]);
  return "";
}

TEST(RsortRuns, LeadingPositionsAreRsorts) {
  const Shape shapes[] = {
      {"few long runs of few keys", 8, 400, 3},
      {"a roll call's stretches", 120, 60, 40},
      {"many short runs", 300, 4, 30},
      {"single positions", 200, 1, 50},
      {"short lines", 5, 3, 4},
      {"all distinct keys", 150, 30, 100000},
  };
  std::mt19937 rng(20261222);
  // One work object serves all shapes and trials, so a long line's leftovers would show up as a
  // mismatch on a shorter one.
  RunSortWork work;
  for (const Shape& shape : shapes) {
    std::uniform_int_distribution<int> runsOf(1, shape.maxRuns), lengthOf(1, shape.maxLength),
        keyOf(0, shape.distinctKeys - 1);
    for (int trial = 0; trial < 400; ++trial) {
      const int nRuns = runsOf(rng);
      std::vector<float> runKeys(static_cast<std::size_t>(nRuns));
      std::vector<std::int32_t> lengths(runKeys.size());
      for (int r = 0; r < nRuns; ++r) {
        const int v = keyOf(rng);
        // With 3 distinct keys, v = 0, 1, 2 gives -0, +0 and 0.125. Draws are independent, so
        // neighbouring runs may share a key.
        runKeys[r] = v == 0 ? -0.0f : static_cast<float>(v - 1) * 0.125f;  // both zeros among the keys
        lengths[r] = lengthOf(rng);
      }
      int n = 0;
      for (int len : lengths) n += len;
      // The "short lines" shape has at most 5 * 3 = 15 positions, so there 101 always exceeds n; n
      // / 2 is 0 when n is 1.
      for (int prefix : {0, 1, 11, 101, n / 2, n, n + 5}) {
        const std::string mismatch = compare(runKeys, lengths, prefix, work);
        ASSERT_EQ(mismatch, "") << shape.name << ", trial " << trial << ", prefix " << prefix;
      }
    }
  }
}

TEST(RsortRuns, EmptyLineAndNoPrefixWriteNothing) {
  RunSortWork work;
  float key = 7.0f;
  std::int32_t carried = 9;
  // With no runs the key and length arrays may be null, even though the prefix asks for 5
  // positions.
  rsortRunsPrefix(0, nullptr, nullptr, 5, &key, &carried, work);
  const float runKey = 1.0f;
  const std::int32_t length = 4;
  rsortRunsPrefix(1, &runKey, &length, 0, &key, &carried, work);
  // Both calls share these sentinels, so a write by either one would change 7 or 9.
  EXPECT_EQ(key, 7.0f);
  EXPECT_EQ(carried, 9);
}

}  // namespace
}  // namespace velk::cutplanes
