// The votes of a finished run as the explorer shows them: every kept
// legislator's vote on every kept roll call, and whether the run's cut
// misclassifies it.
//
// The run's folder does not hold the error flags themselves, only what they
// add up to: each roll call's and each legislator's error count. The flags
// are worked out again with the run's own classification rule
// (numeric/vote_geometry.hpp) from what the result file does hold, so that
// they add up to its counts:
//
// - Two or more dimensions: the rule applied to the printed points, normal
//   vectors and cutting points. Rounding to the printed decimals can move a
//   projection by a bound that follows from the decimals; a vote that the
//   rule classifies the same way anywhere within that bound is settled, and
//   the few that lie nearer their cut are counted as errors where the
//   records' counts need them (a matching of roll calls to legislators).
// - One dimension: the result file gives the ranks and each roll call's
//   polarity and errors, but its cut rank is that of the starting
//   refinement, not the cut of the sharpened ranks that made the errors.
//   The cut is placed where the library's rule of every face puts it
//   (cuts::rankCuts, cuts/line_cuts.hpp): where it gives the record's
//   errors on the final ranks.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/run_folder.hpp"

namespace velk::tools {

// A vote as the page shows it.
enum class ShownVote : std::uint8_t {
  kNotMember = 0,  // digit 0
  kYea = 1,        // 1-3, classified correctly
  kNay = 2,        // 4-6
  kNotVoting = 3,  // 7-9
  kYeaWrong = 4,   // a yea the cut misclassifies
  kNayWrong = 5,   // a nay the cut misclassifies
};

struct VoteClasses {
  int legislators = 0;  // kept
  int rollCalls = 0;    // kept
  // rollCalls x legislators, one roll call after the other (rows after
  // screening), of ShownVote.
  std::vector<std::uint8_t> votes;
  // One dimension: per roll call the place of its cut on the legislators'
  // ranks (half way between two ranks, or half a rank beyond the ends); NaN
  // where no place gives its errors. Empty in more dimensions.
  std::vector<double> cutRanks;
  // How far the folder could tell. nearCut: votes (two or more dimensions)
  // nearer their cut than the printed decimals can place, or roll calls (one
  // dimension) with more than one place for their cut; settled: of the
  // votes, those counted as errors to agree with the records.
  long long nearCut = 0;
  long long settled = 0;
  // Roll calls and legislators whose flags here do not add up to their
  // record's error count (0 for a consistent folder).
  int rollCallsDiffer = 0;
  int legislatorsDiffer = 0;
};

// classifyVotes
//
//   run     in  the finished run
//   digits  in  readKeptVotes(run): the vote digits, roll call by roll call
//
// A run never fitted has no cut: every vote is shown without a flag.
VoteClasses classifyVotes(const RunFolder& run, const std::vector<std::int8_t>& digits);

}  // namespace velk::tools
