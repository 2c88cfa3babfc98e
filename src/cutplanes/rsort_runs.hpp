// rsortRuns: rsort's leading positions for a line given as runs of equal
// keys, in time that grows with the runs rather than with the keys.
//
// The tie list of a roll call's cutting point sorts the error rate of every
// candidate cut on the line, and in a chamber's history that line holds
// thousands of candidates but only as many distinct stretches as the roll
// call has voters: each stretch's candidates share one rate and stand next
// to each other. Singleton's quicksort moves such a line in blocks: its scans
// pass a run of keys on one side of the pivot in one step, and its exchanges
// swap two runs element by element, which leaves two runs again (each
// carrying the other's integers in reverse). rsortRuns makes those steps on
// runs, exactly as rsort makes them on keys, and so ends with rsort's
// permutation.
#pragma once

#include <cstdint>
#include <vector>

namespace velk::cutplanes {

// Work storage of rsortRuns; it grows to the largest line it has sorted, so
// that calls after the first on lines of the same shape allocate nothing.
struct RunSortWork {
  // The line as a list of pieces: piece q holds positions start[q] ..
  // start[q] + length[q] - 1, all of key[q], carrying first[q],
  // first[q] + step[q], ... ; next and prev link the pieces in line order.
  std::vector<float> key;
  std::vector<std::int32_t> first, step, start, length, next, prev;
};

// rsortRunsPrefix: the first `prefix` positions of rsortPrefix on the line
// made of the runs, carrying the line's positions.
//
//   nRuns       in    number of runs, >= 0
//   runKeys     in    nRuns keys, none of them NaN
//   runLengths  in    nRuns lengths, each >= 1; run r stands at the positions
//                     after those of runs 0 .. r-1
//   prefix      in    positions wanted, >= 0
//   keys        out   min(prefix, n) keys, n the sum of the lengths
//   carried     out   the line positions (0-based) they came from
//   work        work  storage, grown as needed
//
// keys and carried end as positions 0 .. min(prefix, n) - 1 of rsortPrefix
// applied to the n keys of the line with carried[m] = m.
void rsortRunsPrefix(int nRuns, const float* runKeys, const std::int32_t* runLengths, int prefix, float* keys,
                     std::int32_t* carried, RunSortWork& work);

}  // namespace velk::cutplanes
