// roundedOrderedSum: a sum in another order settles the float of a running
// sum only when it must be that float.
#include "numeric/ordered_sum.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace velk::numeric {
namespace {

struct Sums {
  double running = 0.0, reversed = 0.0, absolute = 0.0;
};

Sums sumsOf(const std::vector<double>& terms) {
  Sums s;
  for (double t : terms) s.running += t;
  for (auto it = terms.rbegin(); it != terms.rend(); ++it) s.reversed += *it;
  for (double t : terms) s.absolute += std::fabs(t);
  return s;
}

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Terms with heavy cancellation and a wide spread of magnitudes, summed in
// index order and in reverse: whenever the reverse sum settles the rounding,
// it is the running sum's, after a division too.
TEST(OrderedSum, ASettledRoundingIsTheRunningSums) {
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int settled = 0, trials = 0;
  for (const int n : {2, 10, 1000, 30000}) {
    for (int trial = 0; trial < 300; ++trial, ++trials) {
      std::vector<double> terms(static_cast<std::size_t>(n));
      for (double& t : terms) t = unit(gen) * std::ldexp(1.0, static_cast<int>(gen() % 40) - 20);
      if (trial % 3 == 0) terms.back() = -std::accumulate(terms.begin(), terms.end() - 1, 0.0) + 1e-9 * unit(gen);
      const Sums s = sumsOf(terms);
      for (const double divisor : {1.0, static_cast<double>(n)}) {
        float got;
        if (!roundedOrderedSum(s.reversed, s.absolute, n, divisor, got)) continue;
        ++settled;
        ASSERT_EQ(bits(got), bits(static_cast<float>(s.running / divisor))) << "n " << n << " trial " << trial;
      }
    }
  }
  EXPECT_GT(settled, trials);  // most sums are settled (two divisors each)
}

// A running sum on a float's rounding edge, and sums that are not numbers,
// are left to the running sum.
TEST(OrderedSum, EdgesAndNonNumbersAreLeftToTheRunningSum) {
  const double edge = (1.0 + std::ldexp(1.0, -24));  // halfway between 1 and the next float
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double sum, absolute;
  } cases[] = {
      {"halfway between two floats", edge, 2.0},
      {"zero, reached by cancellation", 0.0, 2.0},
      {"infinite", inf, inf},
      {"not a number", std::nan(""), 1.0},
  };
  for (const auto& c : cases) {
    float got;
    EXPECT_FALSE(roundedOrderedSum(c.sum, c.absolute, 1000, 1.0, got)) << c.what;
  }
  float got;
  ASSERT_TRUE(roundedOrderedSum(0.0, 0.0, 5, 1.0, got));  // all terms zero
  EXPECT_EQ(bits(got), bits(0.0f));
}

}  // namespace
}  // namespace velk::numeric
