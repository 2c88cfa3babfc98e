// sharpen: local reordering of the legislators of a one-dimensional run, and
// perm, the ordering generator it walks its windows with.
#pragma once

#include <atomic>
#include <cstdint>

#include "numeric/matrix.hpp"

namespace velk::cutplanes {

// Largest window: the ordering store holds all 5! orderings.
inline constexpr int kMaxSharpenWindow = 5;

// Advances order (n entries) to its next arrangement.
//
//   n          in      number of entries, >= 2
//   order      in/out  the arrangement; perm only exchanges its entries
//   permState  in/out  n counters; permState[0] = 0 before the first call
//
// After n! calls order is back where it started (the initial arrangement
// comes last) and permState[0] is 0 again, which ends the walk.
void perm(int n, std::int32_t* order, std::int32_t* permState);

// Slides a window of windowSize adjacent legislators along the sorted line
// and keeps the ordering inside the window with the fewest classification
// errors when it beats the current total.
//
//   windowSize  in      window width; below 2 nothing is done, above 5 it is
//                       taken as 5 (the largest ordering store)
//   votes       in      screened votes (1 yea, 6 nay, 0 missing; codes 2..3
//                       count as yea, 4..5 as nay, anything else as missing)
//   lowCodes    in/out  per roll call, the code predicted below the cut
//   highCodes   in/out  per roll call, the code predicted above the cut
//   points      in/out  one coordinate per legislator
//   cutPoints   in/out  one cutting point per roll call
//   errors      in/out  flags, with the spare sentinel row
//   cancel      in      read before every window: once it is set no further
//                       window is tried and sharpen throws Cancelled, leaving
//                       the arrays half-way (points moved, cuts not refitted)
//                       for the caller to drop. Null: the pass cannot be
//                       stopped
//
// Roll calls without both a yea and a nay are left untouched. When there is
// a window at all (more legislators than windowSize), every other roll call
// ends with cutPoints, lowCodes and highCodes fitted to the final order, its
// flags as the last accepted window left them (as given if none was), and
// its sentinel cell 0.
void sharpen(int windowSize, const VoteMatrix& votes, std::int8_t* lowCodes, std::int8_t* highCodes, float* points,
             float* cutPoints, ErrorMatrix& errors, const std::atomic<bool>* cancel = nullptr);

}  // namespace velk::cutplanes
