// perturbationSearch (the method's stnderr; not a standard error): random
// trials at a fixed distance around one legislator's point,
// moving it to any trial that misclassifies strictly fewer of his votes.
#pragma once

#include <cstdint>
#include <vector>

#include "legislators/cast_votes.hpp"
#include "numeric/matrix.hpp"
#include "numeric/random.hpp"

namespace velk::legislators {

// Work storage of one call, sized once for the run's counts; one object per
// thread.
class PerturbationWork {
 public:
  PerturbationWork(int nRollCalls, int nDims);

  // The roll calls the legislator voted on, in order, and his votes on them
  // (a trial only ever looks at these).
  std::vector<std::int32_t> voted;
  std::vector<std::int8_t> vote;
  // The direction drawn and the trial point.
  std::vector<float> direction, trial;
  // In two dimensions, the voted roll calls' normals, cutting points and
  // codes side by side, so that a trial's count runs as a vector loop.
  std::vector<float> normal0, normal1, cut;
  std::vector<std::int8_t> low, high;
  // A traced call's accepted trials, in order (cleared when it starts): the
  // trial's number, the errors at the trial point and before it, and in
  // acceptedPoints the point before and the trial point (2 nDims values
  // per trial). The caller writes them (records::kPerturbationCheckRecord).
  struct Accepted {
    int trial, errors, before;
  };
  std::vector<Accepted> accepted;
  std::vector<float> acceptedPoints;
};

// Random perturbation search.
//
//   legislator  in      0-based row in points and votes
//   nTrials     in      number of random trials (trial 1 is the current
//                       point itself, trials 2 .. nTrials + 1 are drawn)
//   points      in/out  the legislator's row is replaced by every accepted
//                       trial point (which may lie outside the unit sphere)
//   votes       in      the screened votes (1, 6, 0 missing)
//   normals     in      nRollCalls x nDims unit normal vectors
//   lowCodes    in      nRollCalls: vote predicted below each cutting point
//   highCodes   in      nRollCalls: vote predicted above each cutting point
//   cutPoints   in      nRollCalls cutting points
//   radius      in      distance of every trial point from the current point
//   rng         in/out  the run's stream; exactly nTrials x nDims deviates
//                       are drawn
//   work        in/out  work storage sized for these counts
//   trace       in      keep the accepted trials in work.accepted
// Returns the error count of the legislator's point at return. A draw whose
// deviates are all exactly 0.5 has no direction: that trial counts as not
// improving.
int perturbationSearch(int legislator, int nTrials, Matrix<float>& points, const VoteMatrix& votes,
                       const Matrix<float>& normals, const std::int8_t* lowCodes, const std::int8_t* highCodes,
                       const float* cutPoints, float radius, numeric::Random& rng, PerturbationWork& work, bool trace);

// The same with the legislator's cast votes given (cast: his roll calls and
// votes, from CastVoteLists); work.voted and work.vote are not used.
int perturbationSearch(int legislator, int nTrials, Matrix<float>& points, const CastVotes& cast,
                       const Matrix<float>& normals, const std::int8_t* lowCodes, const std::int8_t* highCodes,
                       const float* cutPoints, float radius, numeric::Random& rng, PerturbationWork& work, bool trace);

}  // namespace velk::legislators
