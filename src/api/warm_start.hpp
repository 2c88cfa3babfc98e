// The library's scaling with a given starting configuration in place of the
// eigen start (a warm start), shared by scale() and its overload that takes
// an earlier result.
#pragma once

#include <functional>
#include <vector>

#include <velk/velk.hpp>

namespace velk::api {

// The starting configuration of a run. Given the votes, the input rows of
// the legislators screening kept and the input columns of the roll calls it
// kept:
//   points   kept legislators x dimensions, column-major (dimension k of
//            every legislator, then k + 1), in place of the eigen start
//   normals  empty, or kept roll calls x dimensions, row-major: the plane
//            each roll call's first fit starts from (a zero row: the
//            direction of its yea and nay groups, as a run from the eigen
//            start has it)
struct StartConfiguration {
  std::vector<float> points;
  std::vector<float> normals;
};
using StartPoints = std::function<StartConfiguration(const Votes& votes, const std::vector<int>& keptRows,
                                                     const std::vector<int>& keptColumns)>;

// scale() with the eigen start replaced by `start` when it is set.
Result scaleWith(Votes votes, const Options& options, Sink* sink, const StartPoints& start);

}  // namespace velk::api
