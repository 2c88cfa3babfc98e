// kel0pt: the fixed-polarity twin of kel1pt, for the legislator line searches.
#pragma once

#include <cstdint>

#include <vector>

#include "cutplanes/candidate_table.hpp"
#include "cutplanes/rsort.hpp"

namespace velk::cutplanes {

struct Kel0ptResult {
  float cutPoint = 0.0f;
  int correctHigh = 0;  // codes 6 above
  int errorHigh = 0;    // codes 1 above
  int correctLow = 0;   // codes 1 below
  int errorLow = 0;     // codes 6 below
};

// Work storage of kel0pt (the candidate table of its literal path) and of
// sortAndKel0pt (a sorted copy of the line), sized for the longest line; one
// per thread.
class Kel0ptWork : public CandidateTable {
 public:
  explicit Kel0ptWork(int maxPoints = 0)
      : CandidateTable(maxPoints),
        lineKeys(static_cast<std::size_t>(maxPoints > 0 ? maxPoints : 0)),
        lineCodes(lineKeys.size()) {}

  std::vector<float> lineKeys;
  std::vector<std::int32_t> lineCodes;
  // kel0ptUnsorted: each entry's bucket, the buckets' packed counts and
  // marks, and the entries of the buckets it sorts (grown with use).
  std::vector<std::uint16_t> bucketOf;
  std::vector<std::uint64_t> bucketCounts;
  std::vector<std::uint8_t> bucketMarks;
  std::vector<std::uint64_t> gathered;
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

// sortAndKel0pt: kel0pt on an unsorted line, as if rsort had sorted it.
//
//   nPoints  in      entries on the line, >= 1
//   keys     in/out  nPoints positions in any order; ascending on return
//   codes    in/out  nPoints codes (as for kel0pt), carried with their keys
//   sort     work    radix work for at least nPoints keys
//   work     work    capacity >= nPoints
//
// Returns what kel0pt returns on the line sorted by rsort. The order rsort
// gives equal keys decides the counts of the candidates between them, and
// only those: when the equal keys carry equal codes every order gives the
// same line, and when they do not, the candidates inside the tie can still be
// shown never to reach the fewest errors (each of them has at least the
// errors of the candidate below the tie minus the tie's code-1 entries).
// Only a tie near the best position, or a line whose choice follows rsort's
// order of the rates, takes rsort. On return the arrays hold rsort's order,
// or one that differs from it only inside ties that cannot matter.
// Allocates nothing.
Kel0ptResult sortAndKel0pt(int nPoints, float* keys, std::int32_t* codes, RsortWork& sort, Kel0ptWork& work);

// kel0ptUnsorted: sortAndKel0pt's result without sorting the whole line.
//
//   nPoints  in      entries on the line, >= 1
//   keys     in/out  nPoints positions in any order; on return in an
//                    unspecified order (the entries stay paired with codes)
//   codes    in/out  nPoints codes, as for kel0pt
//   sort     work    radix work for at least nPoints keys
//   work     work    capacity >= nPoints
//
// Returns what sortAndKel0pt returns. A line search needs only the chosen
// position, and that is decided near the fewest errors: the line is split
// into buckets of equal width, whose counts bound the errors of every
// position inside them, and only the buckets that can hold a tied position
// (and the bucket before each, for its largest key) are sorted. Lines where
// the scan cannot decide, or where most of the line would be sorted anyway,
// go to sortAndKel0pt.
Kel0ptResult kel0ptUnsorted(int nPoints, float* keys, std::int32_t* codes, RsortWork& sort, Kel0ptWork& work);

// The literal version (full candidate table sorted with rsort), the reference
// for the fast path.
Kel0ptResult kel0ptLiteral(int nPoints, const float* keys, const std::int32_t* codes, Kel0ptWork& work);

}  // namespace velk::cutplanes
