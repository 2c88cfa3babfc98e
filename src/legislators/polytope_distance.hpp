// polytopeDistance (the method's volume2; not a volume): how far a
// legislator's point is from the edge of his polytope, the cell of the unit
// ball that the planes of his roll calls cut out around it, measured by
// walks along random directions until they leave it: the longest distance
// walked, and the most steps.
#pragma once

#include <cstdint>
#include <vector>

#include "legislators/cast_votes.hpp"
#include "numeric/matrix.hpp"
#include "numeric/random.hpp"

namespace velk::legislators {

// Work storage of one call, sized once for the run's counts; one object per
// thread.
class PolytopeWork {
 public:
  PolytopeWork(int nRollCalls, int nDims);

  // The roll calls the legislator voted on, in order, and the projection of
  // his point on each of their normals (fixed for the whole call).
  std::vector<std::int32_t> voted;
  std::vector<std::int8_t> vote;
  std::vector<double> projection;
  // The direction of the walk and its trial point.
  std::vector<float> direction, trial;
  // A traced call's walks that never left the cell, in order (cleared when
  // it starts): the steps, the direction's number and the parameter
  // reached, and in walkPoints the last trial point and the direction
  // (2 nDims values per walk). The caller writes them with the
  // legislator's point (records::kPolytopeWalkRecord).
  struct Walk {
    int steps, direction;
    double parameter;
  };
  std::vector<Walk> walks;
  std::vector<float> walkPoints;
};

struct PolytopeDistance {
  float maxDistance;  // longest walk inside the cell and the ball
  int maxSteps;       // most steps of a walk; 501 when one never left
};

// Polytope measure.
//
//   legislator  in      0-based row in points and votes
//   points      in      the legislator's point x
//   votes       in      the screened votes; only missing (0) or not matters
//   normals     in      nRollCalls x nDims unit normal vectors
//   cutPoints   in      nRollCalls cutting points
//   rng         in/out  the run's stream; exactly 100 x nDims deviates are
//                       drawn
//   work        in/out  work storage sized for these counts
//   trace       in      keep in work.walks every direction that walked 500
//                       steps without leaving
// Walks from x along 100 random directions in steps of 0.001 (the first at
// 0.002) until the trial point leaves the unit ball or lies strictly beyond
// one of the legislator's planes, at most 500 steps. A draw whose deviates
// are all exactly 0.5 has no direction: it is skipped and adds neither a
// distance nor a step count.
PolytopeDistance polytopeDistance(int legislator, const Matrix<float>& points, const VoteMatrix& votes,
                                  const Matrix<float>& normals, const float* cutPoints, numeric::Random& rng,
                                  PolytopeWork& work, bool trace);

// The same with the legislator's cast votes given (cast: his roll calls, from
// CastVoteLists); work.voted and work.vote are not used.
PolytopeDistance polytopeDistance(int legislator, const Matrix<float>& points, const CastVotes& cast,
                                  const Matrix<float>& normals, const float* cutPoints, numeric::Random& rng,
                                  PolytopeWork& work, bool trace);

}  // namespace velk::legislators
