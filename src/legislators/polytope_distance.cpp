// polytopeDistance (the method's volume2): the random walks that measure how
// far one legislator's point lies inside his polytope.
#include "legislators/polytope_distance.hpp"

#include <cmath>
#include <cstddef>

#include "numeric/vote_geometry.hpp"

namespace velk::legislators {

namespace {

// Changing the number of directions also changes how many deviates a call takes from the stream,
// and so shifts the draws that follow it.
constexpr int kDirections = 100;
constexpr int kMaxSteps = 500;

using numeric::dot;

}  // namespace

PolytopeWork::PolytopeWork(int nRollCalls, int nDims)
    : direction(static_cast<std::size_t>(nDims)), trial(static_cast<std::size_t>(nDims)) {
  voted.reserve(static_cast<std::size_t>(nRollCalls));
  projection.reserve(static_cast<std::size_t>(nRollCalls));
}

PolytopeDistance polytopeDistance(int legislator, const Matrix<float>& points, const VoteMatrix& votes,
                                  const Matrix<float>& normals, const float* cutPoints, numeric::Random& rng,
                                  PolytopeWork& work, bool trace) {
  // Only the roll-call numbers of this list are used by the walks; how he voted plays no part,
  // since a plane bounds the cell from either side.
  const CastVotes cast = castVotesOf(votes, legislator, work.voted, work.vote);
  return polytopeDistance(legislator, points, cast, normals, cutPoints, rng, work, trace);
}

PolytopeDistance polytopeDistance(int legislator, const Matrix<float>& points, const CastVotes& cast,
                                  const Matrix<float>& normals, const float* cutPoints, numeric::Random& rng,
                                  PolytopeWork& work, bool trace) {
  const int nDims = points.cols;
  const float* x = points.row(legislator);
  work.walks.clear();
  work.walkPoints.clear();
  // An unvoted plane never bounds the cell.
  work.projection.clear();
  // x does not move during the call, so its side of each plane is worked out once and then
  // compared with the trial point at every step; entry m belongs to cast.rollCalls[m].
  for (int m = 0; m < cast.count; ++m) work.projection.push_back(dot(x, normals.row(cast.rollCalls[m]), nDims));
  const int nVoted = cast.count;

  float* e = work.direction.data();
  float* P = work.trial.data();
  // Both starting values lie below what a walk can give, so the first one replaces them; they come
  // back unchanged only if every draw was skipped.
  PolytopeDistance result{-999.0f, -99};
  // The walk's parameter is accumulated step by step in double from the
  // single-precision constants.
  const double firstStep = 0.002f;
  const double stepLength = 0.001f;

  for (int i = 1; i <= kDirections; ++i) {
    for (int k = 0; k < nDims; ++k) e[k] = rng.rnunf() - 0.5f;
    const float length = static_cast<float>(std::sqrt(dot(e, e, nDims)));
    if (length == 0.0f) continue;  // every deviate 0.5: no direction to walk
    // With e at unit length, t is the distance from x.
    for (int k = 0; k < nDims; ++k) e[k] = e[k] / length;

    double t = firstStep;
    // One more than the limit marks a walk that never left; only a stop below overwrites it.
    int steps = kMaxSteps + 1;
    for (int n = 1; n <= kMaxSteps; ++n) {
      // Each trial point is computed afresh from x, so single-precision rounding does not build up
      // along the walk. Step n lies at about 0.002 + (n - 1) 0.001, which puts step 500 at 0.501.
      for (int k = 0; k < nDims; ++k)
        P[k] = static_cast<float>(static_cast<double>(x[k]) + t * static_cast<double>(e[k]));
      bool stop = dot(P, P, nDims) >= 1.0;
      for (int m = 0; m < nVoted && !stop; ++m) {
        const int j = cast.rollCalls[m];
        // With a = 0.1 and c = 0.15, b = 0.16 ends the walk and b = 0.15 does not. If x itself
        // lies on the plane (a = c), neither test can hold and that plane never ends a walk.
        const double a = work.projection[m];
        const double b = dot(P, normals.row(j), nDims);
        const double c = cutPoints[j];
        // Strictly across the plane; touching it does not leave the cell.
        stop = (a < c && c < b) || (a > c && c > b);
      }
      if (stop) {
        steps = n;
        break;
      }
      t += stepLength;
    }
    if (steps > kMaxSteps && trace) {
      work.walks.push_back({steps, i, t});
      work.walkPoints.insert(work.walkPoints.end(), P, P + nDims);
      work.walkPoints.insert(work.walkPoints.end(), e, e + nDims);
    }

    // P is still the last point tested, so a walk that stops is measured up to its first point
    // outside: leaving at step 3 gives about 0.004.
    double distanceSquared = 0.0;
    for (int k = 0; k < nDims; ++k) {
      const double diff = P[k] - x[k];  // the difference in single precision
      distanceSquared += diff * diff;
    }
    const float distance = static_cast<float>(std::sqrt(distanceSquared));
    if (distance > result.maxDistance) result.maxDistance = distance;
    if (steps > result.maxSteps) result.maxSteps = steps;
  }
  return result;
}

}  // namespace velk::legislators
