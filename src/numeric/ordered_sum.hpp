// The single-precision rounding of a running double sum, known from a sum
// of the same terms in another order.
//
// A running sum of n doubles rounds at every step, and the order of the steps
// fixes its last bits; a vector loop adds the same terms in another order.
// Both lie within gamma(n-1) * sum |t| of the exact sum (gamma(m) = m u / (1 -
// m u), u = 2^-53: the bound of recursive summation, which holds for any
// order), so within twice that of each other. Several sums of the method run
// over every roll call or every legislator and are then rounded to single
// precision: their dependent additions, not their arithmetic, set their
// speed. When every double within the bound of the vector sum rounds to one
// float, that float is the running sum's; otherwise the caller adds in order.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace velk::numeric {

// The bound on |running sum - any-order sum| for n terms of absolute sum
// absSum, with room for the rounding of absSum itself and of the interval's
// ends.
inline double orderedSumSlack(double anyOrderSum, double absSum, long long n) {
  constexpr double u = 0x1p-53;
  return 2.1 * static_cast<double>(n) * u * absSum + 4.0 * u * std::fabs(anyOrderSum);
}

// roundedOrderedSum
//
//   anyOrderSum  in   the terms summed in double in any order
//   absSum       in   their absolute values summed in double in any order
//   n            in   number of terms
//   divisor      in   the running sum is divided by it (in double) before
//                     rounding; 1 for none
//   out          out  float(running sum / divisor), when decided
//
// Returns true when every double in the bound rounds (after the division)
// to the same float, bit for bit; false when only the running sum can tell
// (including NaN and infinite sums).
inline bool roundedOrderedSum(double anyOrderSum, double absSum, long long n, double divisor, float& out) {
  const double slack = orderedSumSlack(anyOrderSum, absSum, n);
  const float lo = static_cast<float>((anyOrderSum - slack) / divisor);
  const float hi = static_cast<float>((anyOrderSum + slack) / divisor);
  if (std::isnan(lo) || std::bit_cast<std::uint32_t>(lo) != std::bit_cast<std::uint32_t>(hi)) return false;
  out = lo;
  return true;
}

}  // namespace velk::numeric
