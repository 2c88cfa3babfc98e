// The records that end a one-dimensional run, and the values of a
// legislator record, which the final pass of a multi-dimensional run writes
// too. The shares they print are numeric/fit_shares.hpp's.
#pragma once

#include <initializer_list>
#include <vector>

#include "core/run_data.hpp"
#include "records/streams.hpp"

namespace velk::core {

// Whether a run's planes were fitted: always in one dimension; in more,
// when a roll-call phase ran (with no outer iteration the eigen start is
// given as it is, and its zero errors are no fit). velk::fitted gives the
// faces this rule from a result; a run folder's reader from its logs.
constexpr bool planesFitted(int dimensions, int rollCallPhases) { return dimensions == 1 || rollCallPhases > 0; }

// Ranks, the two legislator blocks, the two roll-call blocks and the
// L-PERMUTATIONS line.
void oneDimensionalResults(RunState& s, const RunParameters& p, records::Streams& out);

// The values of one legislator record, in the order the control file's
// legislator format takes them: number, name characters, errors, votes,
// then the reals.
std::vector<records::Value> legislatorRecordValues(int number, const char* name, int nameLength, int errors, int votes,
                                                   std::initializer_list<float> reals);

}  // namespace velk::core
