// The legislator phase of an outer iteration: every legislator is placed
// against the cutting planes that the roll-call phase just fitted.
#pragma once

#include "core/run_data.hpp"
#include "legislators/cast_votes.hpp"
#include "legislators/ktpxi.hpp"
#include "legislators/perturbation_search.hpp"
#include "numeric/random.hpp"
#include "records/streams.hpp"

namespace velk::core {

// Draws of the random stream per legislator and dimension in the last
// legislator phase: 20 perturbation rounds of 20 trials.
inline constexpr int kPerturbationRounds = 20;
inline constexpr int kPerturbationTrials = 20;
inline constexpr int kLegislatorDrawsPerDim = kPerturbationRounds * kPerturbationTrials;

// Work storage of one legislator's placement, sized once per phase for the
// run's counts. One per thread.
struct LegislatorWork {
  LegislatorWork(int nRollCalls, int nDims) : placement(nRollCalls, nDims), perturbation(nRollCalls, nDims) {}
  legislators::PlacementWork placement;
  legislators::PerturbationWork perturbation;
};

// What one legislator adds to the phase totals.
struct LegislatorTotals {
  int placementErrors = 0;  // errors of ktpxi's last line search
  int finalErrors = 0;      // his error count after the perturbation rounds
  int votes = 0;            // his non-missing votes
};

// placeLegislator: one legislator of the phase, against fixed planes.
//
//   s              in/out  reads votes, planes and the pseudo-inverse; writes
//                          legislator i's point, his row of the error matrix
//                          and his vote count (his error count is set to 0,
//                          the tally fills it)
//   i              in      0-based legislator
//   cast           in      his cast votes (CastVoteLists of s.votes); only
//                          their cells of his error row are written, the
//                          others stay 0
//   lastIteration  in      20 perturbation rounds follow the placement
//   rng            in/out  this legislator's own copy of the random stream,
//                          positioned at his draws; 400 nDims deviates are
//                          drawn in the last iteration, none otherwise
//   work           in/out  work storage for the run's counts
//   log            out     this legislator's records: ktpxi's and the perturbation search's,
//                          and " ERROR2 IN LEGISLATOR CLASSIFICATION" (console)
LegislatorTotals placeLegislator(RunState& s, int i, const legislators::CastVotes& cast, bool lastIteration,
                                 numeric::Random& rng, LegislatorWork& work, records::Streams& log);

// legislatorPhase: the legislator phase of one outer iteration.
//
//   s              in/out  the pseudo-inverse of the normals; every
//                          legislator's point, error row, vote and error
//                          counts; the previous configuration takes this
//                          iteration's; in the last iteration s.rng advances
//                          by nLegislators x 400 x nDims draws
//   iteration      in      1-based outer iteration
//   lastIteration  in      the iteration numbered nIterations
//   out            out     the phase's records, in the order of a serial run
//
// Returns the sum of the whole error matrix as the phase leaves it, which the
// schedule compares with 0 to end the iterations. Legislators are placed on
// many threads, legislator i with the stream jumped ahead by i x 400 x nDims
// draws and his records replayed in legislator order, so the results do not
// depend on the thread count (see item_loop.hpp). With s.cancel set no
// further legislator starts and RunCancelled is thrown after the loop.
long long legislatorPhase(RunState& s, int iteration, bool lastIteration, records::Streams& out);

}  // namespace velk::core
