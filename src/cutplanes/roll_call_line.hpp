// The cutting point of one roll call's line of legislators, computed from the
// members who voted.
//
// A roll call's line holds every legislator, and in a chamber's history most
// of them were not members at the time: their votes are missing and count
// neither way. The counts of a candidate cut depend only on the cast votes
// below it, so the candidates between two neighbouring cast votes share their
// counts and differ only in where the missing votes between them put the cut.
// cutRollCall sorts the cast votes alone, finds the stretches between them
// with the fewest errors, and looks at the missing votes only to count and
// place the candidates inside those stretches. Where that cannot settle what
// kel1pt would return on the full line (more than 101 tied candidates, whose
// choice follows rsort's order of all the rates; a tie of projections near
// the best cut whose order rsort decides), it builds the full line.
#pragma once

#include <cstdint>
#include <vector>

#include "cutplanes/kel1pt.hpp"
#include "cutplanes/rsort.hpp"
#include "cutplanes/rsort_runs.hpp"

namespace velk::cutplanes {

// Work storage of cutRollCall for lines of up to nLegislators legislators;
// one per thread. cutRollCall allocates nothing but the run sort's pieces,
// which grow to the most a line has needed and are reused after.
class RollCallLineWork {
 public:
  explicit RollCallLineWork(int nLegislators);
  int capacity() const { return capacity_; }

  // The full line: sorted projections, legislator numbers and line codes.
  std::vector<float> keys;
  std::vector<std::int32_t> ids;
  std::vector<std::int8_t> codes;
  Kel1ptWork kel;
  RsortWork sort;

  // The cast votes: projections and codes in sorted order, the cast number
  // carried by the sort, the errors of the first polarity per stretch, the
  // stretches' missing votes, and the lookup from a projection to its
  // stretch.
  std::vector<float> castKeys;
  std::vector<std::int32_t> castOrder;
  std::vector<std::int8_t> castCodes;
  std::vector<std::int32_t> yeaLow;
  std::vector<std::int32_t> nayLow;
  std::vector<std::uint8_t> stretchFlags;
  std::vector<std::int32_t> stretchCount;
  // For a pass made literally: every stretch's missing votes, where each
  // stretch's candidates start, where its gathered votes start, the stretches
  // the tie list needs.
  std::vector<std::int32_t> gapCount, gapStart, gatherStart;
  std::vector<std::uint8_t> stretchWanted;
  std::vector<std::int32_t> cellStart;
  std::vector<std::uint64_t> collected;
  RsortWork castSort;
  // The literal pass's rates, one run per stretch, and their sort.
  std::vector<float> runRate;
  std::vector<std::int32_t> runLength;
  RunSortWork runSort;

  // How the last call was decided (for tests and benchmarks).
  enum class Route {
    kMembers,         // the cast votes and the missing votes of the tied stretches
    kMembersLiteral,  // a literal pass from the stretches' counts
    kFullLine,        // the full line
  };
  Route route = Route::kMembers;

 private:
  int capacity_;
};

// cutRollCall: kel1pt in mode 0 on the line of every legislator of a roll
// call.
//
//   n            in    legislators, 1 <= n <= work.capacity()
//   projections  in    n projections on the roll call's normal vector
//   votes        in    n vote codes of the roll call: 1 yea, 6 nay, 0 not cast
//                      (any other code takes the full line)
//   work         work  sized for at least n legislators
//
// Returns exactly what kel1pt (mode 0, no flags) returns on the line built
// literally: the n projections sorted by rsort carrying the legislator
// numbers, with the votes gathered in that order and a missing vote as 9.
Kel1ptResult cutRollCall(int n, const float* projections, const std::int8_t* votes, RollCallLineWork& work);

// The same by the full line: every projection sorted (rsort wherever a tie's
// order could matter), then kel1pt.
Kel1ptResult cutRollCallFull(int n, const float* projections, const std::int8_t* votes, RollCallLineWork& work);

// The literal way, the reference the others are held to: rsort of every
// projection, then kel1ptLiteral.
Kel1ptResult cutRollCallLiteral(int n, const float* projections, const std::int8_t* votes, RollCallLineWork& work);

}  // namespace velk::cutplanes
