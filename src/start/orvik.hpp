// orvik: one-dimensional refinement of the starting configuration.
//
// Alternates a roll-call step (every roll call gets the cutting point and
// polarity that classify its votes best against the current positions) and a
// legislator step (every legislator moves to the point of the line that
// classifies his votes best against the fixed cutting points), both through
// kel1pt, and rescales the positions to -1 .. +1 after every cycle. Runs four
// to eight cycles, until the legislator-step fit stops improving.
#pragma once

#include <atomic>
#include <cstdint>

#include "numeric/matrix.hpp"
#include "records/streams.hpp"
#include "votes/member_votes.hpp"

namespace velk::start {

struct OrvikResult {
  float correctShare = 0.0f;  // share of correctly classified votes, last legislator step
  int voteTotal = 0;          // classified votes of the last roll-call step
  int majorityTotal = 0;      // votes on the majority side, last roll-call step
  bool stopped = false;       // a bookkeeping check between orvik and kel1pt failed; its
                              // console record is written and the run must end now
};

// Refines the first coordinate of the eigen start in one dimension.
//
//   votes           in      screened votes (1 yea, 6 nay, 0 missing; the codes 2, 3 count
//                           as yea, 4, 5 as nay, 7, 8, 9 as missing), nLegislators x
//                           nRollCalls; only read
//   nDims           in      dimensions of the run: 1 selects the run-log layouts (records to
//                           kLog21, kLog23 and the console), 2 or more the short layout
//                           (console and kLog23)
//   startPositions  in      nLegislators starting positions (first eigen coordinate)
//   positions       out     nLegislators refined positions, lowest at -1, highest at +1
//   rollCallCuts    out     nRollCalls cutting points of the last roll-call step, in the
//                           scale of the positions before the last rescale (not of the
//                           returned positions); 0 for a roll call without both yeas and
//                           nays
//   lowCodes        in/out  nRollCalls codes predicted below the cut (1 or 6), from the last
//   highCodes       in/out  roll-call step. A roll call without both yeas and nays is never
//                           cut and keeps the values it came in with: the caller should set
//                           every entry beforehand, lowCodes to 1 and highCodes to 6 (the
//                           polarity kel1pt gives when both polarities tie)
//   errors          in/out  error flags (cleared by the caller), nLegislators x nRollCalls,
//                           ld >= nLegislators + 1:
//                           the spare row nLegislators takes the sentinel point of every
//                           roll-call line (nothing reads it). Entries of missing votes and
//                           of roll calls without both yeas and nays are not written
//   out             in/out  report streams
//   cancel          in      read before every roll call and legislator of a step; once it
//                           is set no further one starts, and after the step's loop orvik
//                           throws Cancelled. Null: the refinement cannot be stopped
//
// Returns the fit of the last steps; when stopped is true the outputs hold the state
// reached at the failed check. With no legislator nothing is done or written. Throws
// std::invalid_argument when errors lacks the spare row or a roll call.
OrvikResult orvik(const VoteMatrix& votes, int nDims, const float* startPositions, float* positions,
                  float* rollCallCuts, std::int8_t* lowCodes, std::int8_t* highCodes, ErrorMatrix& errors,
                  records::Streams& out, const std::atomic<bool>* cancel = nullptr);

// The same refinement of the cast votes alone (codes 1 yea, 6 nay), for a
// run that holds no matrix: the same lines in the same order, so the same
// positions, cuts, codes, fit and records as orvik of the matrix of the
// same votes; no error flags are written.
OrvikResult orvik(const votes::MemberVotes& cast, int nDims, const float* startPositions, float* positions,
                  float* rollCallCuts, std::int8_t* lowCodes, std::int8_t* highCodes, records::Streams& out,
                  const std::atomic<bool>* cancel = nullptr);

// The end of the configuration that a cutting point goes to when it does worse
// than putting every legislator on one side: the nearer of low and high, and
// high when both are equally near.
float orvikNearerEnd(float cut, float low, float high);

}  // namespace velk::start
