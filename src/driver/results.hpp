// The records that end a one-dimensional run, and the helpers for the fit
// shares that every report prints.
#pragma once

#include "driver/run_data.hpp"
#include "records/streams.hpp"

namespace velk::driver {

// A share whose denominator is zero (a legislator without a classified vote,
// a phase that classified nothing) is printed as 0.
// Counts are converted to single precision and divided there, as the
// records' shares always were.
inline float share(long long numerator, long long denominator) {
  return denominator != 0 ? static_cast<float>(numerator) / static_cast<float>(denominator) : 0.0f;
}

// Ranks, the two legislator blocks, the two roll-call blocks and the
// L-PERMUTATIONS line.
void oneDimensionalResults(RunState& s, const RunParameters& p, records::Streams& out);

// The values of one legislator record, in the order the control file's
// legislator format takes them: number, name characters, errors, votes,
// then the reals.
std::vector<records::Value> legislatorRecordValues(int number, const char* name, int nameLength,
                                                   int errors, int votes,
                                                   std::initializer_list<float> reals);

}  // namespace velk::driver
