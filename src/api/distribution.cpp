// Quantiles and moments of a sample (see distribution.hpp).
#include "api/distribution.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velk::api {

// The position h counts from 0 along the sorted sample, and its fraction weights the two
// neighbours. With 5 values and p = 0.025, h is 4 * 0.025 = 0.1, so the result lies a tenth of the
// way from the smallest value to the second.
double quantile(const std::vector<double>& sorted, double p) {
  const double h = static_cast<double>(sorted.size() - 1) * p;
  const std::size_t below = static_cast<std::size_t>(std::floor(h));
  // At p = 1, or with a single value, there is no upper neighbour to read, so the largest value is
  // returned.
  if (below + 1 >= sorted.size()) return sorted.back();
  return sorted[below] + (h - static_cast<double>(below)) * (sorted[below + 1] - sorted[below]);
}

double standardDeviation(const std::vector<double>& values) {
  if (values.size() < 2) return std::numeric_limits<double>::quiet_NaN();
  double mean = 0.0;
  for (double v : values) mean += v;
  mean /= static_cast<double>(values.size());
  double squares = 0.0;
  for (double v : values) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

Distribution describe(std::vector<double>& values) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Distribution d;
  d.count = static_cast<int>(values.size());
  if (values.empty()) {
    d.mean = d.sd = d.min = d.lo = d.median = d.hi = d.max = nan;
    return d;
  }
  double sum = 0.0;
  for (double v : values) sum += v;
  d.mean = sum / static_cast<double>(values.size());
  // Must come before the sort: adding in another order could change the rounding of the last
  // digits.
  d.sd = standardDeviation(values);
  std::sort(values.begin(), values.end());
  d.min = values.front();
  d.max = values.back();
  d.lo = quantile(values, 0.025);
  d.median = quantile(values, 0.5);
  d.hi = quantile(values, 0.975);
  return d;
}

}  // namespace velk::api
