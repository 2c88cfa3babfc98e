// castStart: a starting configuration from the votes cast alone, for
// histories in the members arithmetic.
//
// The eigen start compares every pair of legislators over the roll calls
// both voted on; in a history most pairs never sat together, the matrix is
// legislators x legislators and its every-eigenvalue table cubic in them.
// This start takes the same pair statistics from the cast votes, only for
// the pairs who met, and keeps the second dimension of legislators who never
// served together (see castStart).
#pragma once

#include <atomic>
#include <vector>

#include "votes/member_votes.hpp"

namespace velk::start {

// What the start reports in place of the eigen start's eigenvalue table.
struct CastStartFit {
  std::vector<double> leading;  // the leading eigenvalues of B (at most 20), largest first
  double trace = 0.0;           // the trace of B: the sum of all its eigenvalues
  long long pairs = 0;          // pairs of legislators who voted together at least once
  long long pairsApart = 0;     // pairs who never did
  bool refined = false;         // the distances of the pairs refined the configuration
};

// The refinement by the pairs' distances runs when more than this share of
// the pairs never voted together: where (nearly) every pair met, the
// eigenvectors are the eigen start's own and are kept.
inline constexpr double kRefineApart = 0.01;

// castStart
//   cast     in   the screened cast votes (codes 1 yea, 6 nay)
//   nDims    in   dimensions wanted, 1 .. 25
//   vectors  out  resized to nLegislators x nDims, column-major: column k the
//                 legislators' coordinates on the k-th axis (largest
//                 spread first), centred and of unit length, the columns
//                 orthogonal, as the eigen start's eigenvectors are
//   cancel   in   read before every Lanczos and refinement step and every
//                 legislator's pairs; once set castStart throws Cancelled.
//                 Null: the start cannot be stopped
// The pairs' statistics follow the eigen start's: D(i, m) the squared share
// of disagreements on the roll calls both voted on, 0.25 for a pair that
// never voted together, B = -0.5 J D J. B is applied without being formed
// (B = -0.5 J S J + 0.125 J, S the sparse D - 0.25 off the diagonal) and its
// leading eigenvectors found by Lanczos with full reorthogonalisation.
// Where the pairs that never met are many (a history) the 0.25 they are
// given pulls the eras together and flattens the second dimension, so the
// configuration is then refined by the distances of the pairs that did meet
// alone (weighted least squares of distances against disagreement shares,
// by majorisation). Costs the sum over roll calls of their voters squared,
// and holds the pairs who met (12 bytes each) and legislators x 80 Lanczos
// vectors; no legislators x legislators array.
CastStartFit castStart(const votes::MemberVotes& cast, int nDims, std::vector<float>& vectors,
                       const std::atomic<bool>* cancel = nullptr);

}  // namespace velk::start
