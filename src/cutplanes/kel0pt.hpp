// kel0pt: the fixed-polarity twin of kel1pt, for the legislator line searches.
#pragma once

#include <cstdint>

#include "cutplanes/candidate_table.hpp"

namespace velk::cutplanes {

struct Kel0ptResult {
  float cutPoint = 0.0f;
  int correctHigh = 0;  // codes 6 above
  int errorHigh = 0;    // codes 1 above
  int correctLow = 0;   // codes 1 below
  int errorLow = 0;     // codes 6 below
};

// Work storage of kel0pt (the candidate table of its literal path), sized
// for the longest line; one per thread.
class Kel0ptWork : public CandidateTable {
 public:
  explicit Kel0ptWork(int maxPoints = 0) : CandidateTable(maxPoints) {}
};

//   nPoints  in  entries on the line, >= 1
//   keys     in  nPoints reals, ascending
//   codes    in  nPoints codes: 1 counts as correct below the chosen position,
//                6 as correct above it, anything else as neither
//   work     in  work storage with capacity >= nPoints
// Returns the position with the fewest code-1 entries above plus code-6
// entries below (ties within 1.0E-6 of the best share: the one nearest zero)
// and its four counts.
Kel0ptResult kel0pt(int nPoints, const float* keys, const std::int32_t* codes, Kel0ptWork& work);

// The literal version (full candidate table sorted with rsort), the reference
// for the fast path.
Kel0ptResult kel0ptLiteral(int nPoints, const float* keys, const std::int32_t* codes,
                           Kel0ptWork& work);

}  // namespace velk::cutplanes
