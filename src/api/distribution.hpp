// The spread of a sample: quantiles and moments as the bootstrap summaries
// report them.
#pragma once

#include <vector>

#include <velk/uncertainty.hpp>

namespace velk::api {

// quantile: R's type 7, linear between order statistics.
//   sorted  in  the sample, ascending, not empty
//   p       in  0 .. 1
double quantile(const std::vector<double>& sorted, double p);

// describe: count, mean, sd (divisor count - 1), min, 2.5%, median, 97.5%,
// max, summed in the order given. NaN where undefined.
//   values  in/out  the sample; sorted on return
Distribution describe(std::vector<double>& values);

// The standard deviation (divisor count - 1) of a sample in the order
// given; NaN below two values.
double standardDeviation(const std::vector<double>& values);

}  // namespace velk::api
