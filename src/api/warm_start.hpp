// The library's scaling with a given starting configuration in place of the
// eigen start (a warm start), shared by scale() and its overload that takes
// an earlier result.
#pragma once

#include <functional>
#include <vector>

#include <velk/velk.hpp>

namespace velk::api {

// The starting configuration of a run: given the votes and the input rows of
// the legislators screening kept, their coordinates, kept legislators x
// dimensions, column-major (dimension k of every legislator, then k + 1).
using StartPoints = std::function<std::vector<float>(const Votes& votes, const std::vector<int>& keptRows)>;

// The starting configuration of a run of `votes` from an earlier result:
// the kept legislators (input rows `kept`) matched by name (by row when the
// votes carry no names) to the result's points; the others placed against
// its planes on its roll calls (the first columns of the votes), or at the
// origin without planes (or without a point: NaN coordinates, except in a
// one-dimensional result read from a folder, whose legislators start from
// their ranks spaced evenly from -1 to 1). Column-major as StartPoints.
// Throws InputError
// when no kept legislator is one the result placed (another chamber).
std::vector<float> warmStartPoints(const Result& start, const Votes& votes, const std::vector<int>& kept,
                                   const Options& options);

// scale() with the eigen start replaced by `start` when it is set.
Result scaleWith(Votes votes, const Options& options, Sink* sink, const StartPoints& start);

}  // namespace velk::api
