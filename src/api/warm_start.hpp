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

// warmStart: the starting configuration of a run of `votes` from an
// earlier result. The kept legislators (input rows `kept`) are matched by
// name (by row when the votes carry no names) to the result's points; the
// others are placed against its planes on its roll calls (the first columns
// of the votes), or start at the origin without planes (or without a
// point: NaN coordinates, except in a one-dimensional result read from a
// folder, whose legislators start from their ranks spaced evenly from -1 to
// 1). In two or more dimensions each kept roll call (input columns
// `columns`) among the result's starts from its plane. Throws InputError
// when no kept legislator is one the result placed (another chamber).
StartConfiguration warmStart(const Result& start, const Votes& votes, const std::vector<int>& kept,
                             const std::vector<int>& columns, const Options& options);

// scale() with the eigen start replaced by `start` when it is set.
Result scaleWith(Votes votes, const Options& options, Sink* sink, const StartPoints& start);

}  // namespace velk::api
