// ktpxi: placement of one legislator against fixed cutting planes by exact
// line searches; ktpxixj: one such line search.
//
// A line search reduces every roll call the legislator voted on to the
// stretch of the line parameter on which his vote comes out right, and lets
// kel0pt pick the parameter covered by the most stretches. ktpxi chooses the
// lines: the coordinate axes through the current point, a line towards a
// target built from the misclassified votes, and at the end the line between
// the results of a pass started at the origin and one started at the entry
// point.
//
// Everything a placement touches besides its own work object is the
// legislator's row of `points` and of `errors`, so legislators can be placed
// on many threads at once, one PlacementWork per thread.
#pragma once

#include <cstdint>
#include <vector>

#include "cutplanes/kel0pt.hpp"
#include "cutplanes/rsort.hpp"
#include "legislators/cast_votes.hpp"
#include "numeric/matrix.hpp"

namespace velk::legislators {

// Work storage of one placement, sized once for the run's counts. A placement
// reinitialises whatever it reads, so one object serves any number of calls
// (one at a time).
class PlacementWork {
 public:
  PlacementWork(int nRollCalls, int nDims);

  int nRollCalls() const { return nRollCalls_; }
  int nDims() const { return nDims_; }

  // The legislator's votes, one per roll call (the vote matrix stores a
  // legislator's row strided, and a placement reads it hundreds of times),
  // and his cast votes when read from the matrix.
  std::vector<std::int8_t> voteRow;
  std::vector<std::int32_t> castRollCalls;
  std::vector<std::int8_t> castVotes;
  // The roll calls voted on, in order, and the sums of the new point.
  std::vector<std::int32_t> voted;
  std::vector<double> sums;
  // A dense row's endpoints worked out for every roll call at once: the
  // larger and smaller parameter and which of them enter the list.
  std::vector<float> larger, smaller;
  std::vector<std::uint8_t> enters;
  // The endpoint list (2 per roll call at most) and its codes.
  std::vector<float> keys;
  std::vector<std::int32_t> codes;
  cutplanes::RsortWork sort;  // for the endpoint sort
  cutplanes::Kel0ptWork kel0pt;
  // 1 where the vote is misclassified at newPoint (the line search's own
  // copy of the legislator's row of the error matrix).
  std::vector<std::uint8_t> flags;
  // Points of nDims reals: line start S and end E, the entry point x0, the
  // pass-1 result R1, the line search's newPoint and meanTarget, and the
  // single-precision running sums behind meanTarget.
  std::vector<float> lineStart, lineEnd, entry, pass1, newPoint, meanTarget, targetSum;
  // Per inner iteration (15 x nDims, row-major): the point at its end and the
  // error count of the line search along each dimension.
  std::vector<float> historyPoint;
  std::vector<int> historyErrors;

 private:
  int nRollCalls_;
  int nDims_;
};

struct PlacementResult {
  int voteCount;   // the legislator's non-missing votes
  int errorCount;  // misclassified votes after the last line search
  // Misclassified votes recounted at the final point: another count than
  // errorCount after a rescale onto the sphere, which the caller reports
  // (records::kPlacementRecountRecord).
  int recount;
};

// The part of the line X(t) = S + t (E - S) inside the unit sphere, as the
// placement computes it before every line search.
struct LineBounds {
  float upper;
  float lower;
};

//   nDims  in  number of dimensions
//   S, E   in  nDims reals: line start and a second point of the line
// With A = |S|^2, B = |E - S|^2, C = 2 S.(E - S) (accumulated in double) and
// D = sqrt|C^2 - 4 B (A - 1)| rounded to single precision, returns
// ((D - C) / 2B, (-C - D) / 2B) when B > 1.0E-5 and (0, 0) otherwise. The
// absolute value under the root gives a line that misses the sphere two
// bounds all the same; a zero-width interval keeps every endpoint out.
LineBounds lineBounds(int nDims, const float* S, const float* E);

struct LineSearchResult {
  float step;      // the chosen parameter t*
  int errorCount;  // misclassified votes at newPoint
};

// One line search.
//
//   nRollCalls     in      number of roll calls
//   nDims          in      number of dimensions
//   voteRow        in      nRollCalls codes of the legislator: 1, 6, 0 missing
//   lowCodes       in      nRollCalls: vote predicted below each cutting point
//   highCodes      in      nRollCalls: vote predicted above each cutting point
//   pseudoInverse  in      nDims x nRollCalls: maps a point's projections on
//                          all normal vectors back to the point
//   S, E           in      nDims reals: the line X(t) = S + t (E - S)
//   normals        in      nRollCalls x nDims unit normal vectors
//   cutPoints      in      nRollCalls cutting points
//   upperBound,
//   lowerBound     in      endpoints are kept only strictly between them
//   work           in/out  work.newPoint, work.meanTarget (the mean of the
//                          misclassified votes' planes crossed to half their
//                          distance on the far side; zeros without errors)
//                          and work.flags receive the results
// Returns t* (0 when no endpoint lies inside the bounds) and the error count.
LineSearchResult ktpxixj(int nRollCalls, int nDims, const std::int8_t* voteRow, const std::int8_t* lowCodes,
                         const std::int8_t* highCodes, const Matrix<float>& pseudoInverse, const float* S,
                         const float* E, const Matrix<float>& normals, const float* cutPoints, float upperBound,
                         float lowerBound, PlacementWork& work);

// Placement of one legislator.
//
//   legislator     in      0-based row in points, votes and errors
//   votes          in      the screened votes (1, 6, 0 missing)
//   lowCodes       in      nRollCalls: vote predicted below each cutting point
//   highCodes      in      nRollCalls: vote predicted above each cutting point
//   pseudoInverse  in      nDims x nRollCalls, from zvecinv for these normals
//   points         in/out  the legislator's row is the entry point and
//                          receives the result (on or inside the unit sphere)
//   normals        in      nRollCalls x nDims unit normal vectors
//   cutPoints      in      nRollCalls cutting points
//   errors         out     the legislator's row: 1 where the final point
//                          misclassifies his vote, 0 elsewhere
//   work           in/out  work storage sized for these counts
// The counts are taken from votes.nRollCalls and points.cols. The returned
// error count is the last line search's, whatever the recount found.
PlacementResult ktpxi(int legislator, const VoteMatrix& votes, const std::int8_t* lowCodes,
                      const std::int8_t* highCodes, const Matrix<float>& pseudoInverse, Matrix<float>& points,
                      const Matrix<float>& normals, const float* cutPoints, ErrorMatrix& errors, PlacementWork& work);

// The same with the legislator's cast votes given (cast: his roll calls and
// votes, from CastVoteLists; the roll-call count is normals.rows). Only the
// cells of his cast votes are written in his row of errors: the others must
// be 0 already, as every writer of the error matrix leaves them.
PlacementResult ktpxi(int legislator, const CastVotes& cast, const std::int8_t* lowCodes, const std::int8_t* highCodes,
                      const Matrix<float>& pseudoInverse, Matrix<float>& points, const Matrix<float>& normals,
                      const float* cutPoints, ErrorMatrix& errors, PlacementWork& work);

}  // namespace velk::legislators
