// clean: screening of lopsided roll calls and legislators with too few votes.
#pragma once

#include <vector>

#include "numeric/matrix.hpp"
#include "votes/member_votes.hpp"
#include "votes/vote_file.hpp"

namespace velk::votes {

// Per retained roll call: its 1-based position in the input record and its
// yea and nay counts over the retained legislators.
struct RollCallTally {
  std::vector<int> position;
  std::vector<int> yeas;
  std::vector<int> nays;
};

// The screened data.
struct Screened {
  VoteMatrix votes;         // retained legislators x retained roll calls, codes 1, 6, 0; empty
                            // when screened from cast votes (cleanCast), which fill `cast`
  MemberVotes cast;         // cleanCast: the retained cast votes, codes 1 and 6
  std::vector<char> names;  // retained legislators x nameLength, row-major
  RollCallTally tally;
  std::vector<int> legislatorRows;  // per retained legislator, his 0-based record in the input
  int nLegislators = 0;
  int nRollCalls = 0;
  // What the screening report counts: the records and roll calls read, and
  // the roll calls screened out (none when no legislator is kept).
  int nRead = 0;
  int nRollCallsRead = 0;
  int nRollCallsRejected = 0;
};

// The screening rule of a legislator: he is kept when his yea and nay votes
// over all roll calls read number more than minVotes (velk::keptLegislators
// gives the faces the same count).
constexpr bool keptByVotes(long long yeaAndNay, int minVotes) { return yeaAndNay > minVotes; }

//   raw             in   the records as read
//   lopsidedCutoff  in   a roll call is kept when its minority share exceeds it
//   minVotes        in   a legislator is kept when his yeas plus nays exceed it
// Returns the compacted matrix; the error matrix spare row is not part of it.
// The screening report is the caller's (core::reportScreening).
Screened clean(const RawVotes& raw, float lopsidedCutoff, int minVotes);

// The same screening of the cast votes of a long table, without a matrix.
//   nRecords, nRollCalls  in  the legislators and roll calls read
//   nameLength, names     in  nRecords names of nameLength characters, row-major
//   votes                 in  every cell given, at most once each, indices inside the
//                             counts, input codes 0-9 (the caller checks); taken over
//                             and freed
//   lopsidedCutoff, minVotes  as for clean (the same report follows)
// Returns the retained legislators and roll calls as clean does, the votes in
// `cast` (1 yea, 6 nay) and no matrix.
Screened cleanCast(int nRecords, int nRollCalls, int nameLength, const std::vector<char>& names,
                   std::vector<CastVote>&& votes, float lopsidedCutoff, int minVotes);

}  // namespace velk::votes
