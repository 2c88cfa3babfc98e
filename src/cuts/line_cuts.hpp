// The cuts of a one-dimensional result as every face gives them, and the
// side of a cut where the yeas are predicted.
//
// A one-dimensional run's errors are those of the final order of the
// legislators, after the sharpening passes; the cut rank of its result file
// is that of the starting refinement, which on the final order gives other
// counts. Every face therefore gives, per roll call, a cut that reproduces
// the roll call's errors on the final positions, worked out here in one of
// two ways:
//
// - lineCutOfFlags: from the run's own error flags (the library's scale(),
//   which holds them), exactly: the cut on the coordinates whose
//   misclassified votes are the flagged ones.
// - rankCuts: from what a finished run's folder holds (the ranks, each roll
//   call's polarity and errors, each legislator's errors, the votes): the
//   cut is placed where it gives the record's errors on the final ranks;
//   among such places the one the cutting-point rule takes (nearest the
//   origin of the line), for the origin whose cuts best agree with the
//   legislators' error counts.
//
// Both apply the classification rule of numeric/vote_geometry.hpp: a vote
// below the cut is wrong when it is the high code, above it when it is the
// low code, on it never.
#pragma once

#include <cstdint>
#include <vector>

namespace velk::cuts {

// The side of a cut where the yeas are predicted, from the polarity codes
// (1 yea, 6 nay): 1 above (the high code is a yea), -1 below, 0 neither (a
// roll call without a fitted cut).
constexpr int yeaSide(int lowCode, int highCode) {
  return highCode == 1 && lowCode != 1 ? 1 : (lowCode == 1 && highCode != 1 ? -1 : 0);
}

// The polarity codes of a yea side, the inverse of yeaSide: 1 gives the
// low code 6 and the high code 1, -1 the reverse, any other value none
// (both 0).
struct SideCodes {
  int lowCode, highCode;
};
constexpr SideCodes codesOfYeaSide(int side) {
  return side == 1 ? SideCodes{6, 1} : (side == -1 ? SideCodes{1, 6} : SideCodes{0, 0});
}

// The vote predicted at projection p for a roll call of cut `cut` and the
// polarity codes: lowCode below the cut, highCode above it, 0 on the cut
// itself (no prediction; the rule counts such a vote as no error).
template <class Real>
constexpr int predictedCode(Real p, Real cut, int lowCode, int highCode) {
  return p < cut ? lowCode : (p > cut ? highCode : 0);
}

// ---------------------------------------------------------------- from the flags

struct LineCut {
  float cut = 0.0f;    // on the coordinates
  double rank = 0.0;   // the same place on the ranks: half way between the voters around it
  int errors = 0;      // misclassified votes with this cut
  int mismatches = 0;  // votes whose flag the cut does not give (0: the flags exactly)
};

//   n         in  legislators
//   x         in  their coordinates
//   ranks     in  their ranks
//   order     in  0 .. n-1 in ascending order of x
//   codes     in  the roll call's screened votes (1 yea, 6 nay, 0 not cast)
//   flags     in  its error flags (1: misclassified)
//   lowCode   in  the vote predicted below the cut
//   highCode  in  the vote predicted above it
//   errors    in  the roll call's errors (the flags' sum)
// Returns, among the cuts half way between two neighbouring voters' distinct
// coordinates (or 0.01 beyond the first or last voter, or at a voter's
// coordinate), the one whose count is nearest errors, then that gives the
// fewest votes another flag, then nearest 0. A roll call without a voter
// gets a cut at 0.
LineCut lineCutOfFlags(int n, const float* x, const float* ranks, const std::int32_t* order, const std::int8_t* codes,
                       const std::uint8_t* flags, int lowCode, int highCode, int errors);

// ---------------------------------------------------------------- from the counts

// A finished one-dimensional run as its folder gives it.
struct RankLine {
  int legislators = 0;                // kept
  int rollCalls = 0;                  // kept
  std::vector<double> ranks;          // per legislator
  std::vector<int> legislatorErrors;  // per legislator, as recorded
  std::vector<int> lowCodes;          // per roll call
  std::vector<int> highCodes;         // per roll call
  std::vector<int> rollCallErrors;    // per roll call, as recorded
  std::vector<std::int8_t> codes;     // rollCalls x legislators screened votes, roll call after roll call
};

struct RankCuts {
  // The legislators in ascending order of rank (ties in row order).
  std::vector<int> order;
  // Per roll call: the cut's place in `order` (the legislators before it lie
  // below the cut), -1 where the roll call has no voter; and its place on
  // the ranks, half way between the voters around it or half a rank beyond
  // the first or last of them (NaN without one).
  std::vector<int> place;
  std::vector<double> rank;
  // Roll calls with more than one place of the record's errors.
  long long ambiguous = 0;
};

RankCuts rankCuts(const RankLine& line);

}  // namespace velk::cuts
