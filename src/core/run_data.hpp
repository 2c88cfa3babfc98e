// The settings and the run-wide arrays of one run.
//
// The driver owns every array; they are allocated once, after screening,
// sized to the run's own counts, and handed to the kernels by reference.
#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <velk/velk.hpp>

#include "numeric/cancel.hpp"
#include "numeric/matrix.hpp"
#include "numeric/random.hpp"
#include "records/control_file.hpp"
#include "records/format.hpp"
#include "votes/clean.hpp"
#include "votes/member_votes.hpp"

namespace velk::core {

class Progress;

// An input fault that ends the run: the message names the file, the line
// (and field or column) and what was expected. The run writes it as one line
// on standard error and exits with a non-zero status; a library caller gets
// it as the velk::InputError it is.
class RunError : public velk::InputError {
 public:
  using velk::InputError::InputError;
};

// The run was asked to stop (a signal, a library caller's interrupt). Thrown
// between items, never inside one, so nothing half-written is kept. The
// kernels that take no RunState (the eigen start, the refinement) throw the
// same type.
using RunCancelled = velk::Cancelled;

// The settings of the control file "VELKSTRT_2006.DAT".
using RunParameters = records::ControlSettings;

// Everything the phases share. Codes are 1 yea, 6 nay.
struct RunState {
  int nLegislators = 0;
  int nRollCalls = 0;
  int nDims = 0;
  // The members arithmetic (velk::Arithmetic::Members): from the outer
  // iterations on, the phases read `cast` and flag `castErrors`, and the
  // matrices `votes`, `errors` and `imputed` are empty.
  bool members = false;
  // The members arithmetic's start: false, the fit of the cast votes
  // (start::castStart); true, the eigen start of the literal run, so that
  // the two arithmetics' phases can be compared from the same start.
  bool membersEigenStart = false;

  VoteMatrix votes;         // screened, no spare row
  std::vector<char> names;  // nLegislators x nameLength
  votes::RollCallTally tally;

  std::vector<float>
      eigenvectors;  // nLegislators x nDims, column-major, column k = eigenvector of the k-th largest eigenvalue
  std::vector<float> eigenvalues;  // ascending

  Matrix<float> points;                  // nLegislators x nDims
  Matrix<float> normals;                 // nRollCalls x nDims, unit normal vectors
  std::vector<float> cutPoints;          // nRollCalls
  std::vector<std::int8_t> lowCodes;     // predicted below the cut, per roll call
  std::vector<std::int8_t> highCodes;    // predicted above the cut
  ErrorMatrix errors;                    // one spare row for the sentinel of the one-dimensional kernel
  VoteMatrix imputed;                    // every missing vote filled with 1 or 6
  votes::MemberVotes cast;               // the members arithmetic: the cast votes by roll call and legislator
  std::vector<std::uint8_t> castErrors;  // per slot of `cast`: 1 where the vote is misclassified

  // The one-dimensional refinement's own results.
  std::vector<float> positions;
  std::vector<float> rollCallCuts;
  std::vector<std::int8_t> refinedLowCodes;
  std::vector<std::int8_t> refinedHighCodes;

  // A warm start's planes: nRollCalls x nDims row-major, the normal each
  // roll call's first fit starts from in place of the direction of its yea
  // and nay groups (a zero row: that direction after all). Empty: every
  // first fit starts from the groups. The first roll-call phase reads it
  // and lets it go.
  std::vector<float> startNormals;

  Matrix<float> previousNormals;  // for the plane-change statistic
  Matrix<float> previousPoints;   // for the configuration-change statistic
  Matrix<float> meanDifference;   // nDims x nLegislators: cross-product inverse times the points'
  Matrix<float> pseudoInverse;    // nDims x nRollCalls

  std::vector<int> legislatorVotes;   // per legislator, from the last legislator phase
  std::vector<int> legislatorErrors;  // (one dimension: from the results)
  std::vector<float> wiggle;          // per roll call

  int voteCountWidth = 8;       // of the count fields of votes (records::voteCountWidth)
  long long minorityTotal = 0;  // votes on the minority side, the APRE denominator
  long long missingCount = 0;   // entries 0 of the screened vote matrix
  int lastPhaseVotes = 0;       // phase votes of the last roll-call phase

  numeric::Random rng;  // the run's one random stream

  // What the records print beyond the arrays above, kept for a library
  // caller; the phases store each value where they compute it.
  std::vector<velk::Fit> fits;           // every phase line's fit in run order; the final one last
  std::vector<float> legislatorMeasure;  // polytope distance (two or more dimensions) or rank (one)
  std::vector<int> rollCallErrors;       // per roll call, as its result record prints them
  std::vector<float> rollCallPre;
  std::vector<float> rollCallCutRanks;  // one dimension only
  std::vector<int> rollCallsBelow;      // two or more dimensions: kept legislators below the cut
  std::vector<int> rollCallsAbove;      // and above it

  void keepFit(velk::Phase phase, int step, long long wrong, long long classified, float correct, float apre) {
    fits.push_back({phase, step, wrong, classified, correct, apre});
  }
  // Roll call j's result record; the arrays take the run's size on first use.
  void keepRollCallRecord(int j, int wrong, float pre, float cutRank = velk::kNotApplicable) {
    const auto size = static_cast<std::size_t>(nRollCalls);
    if (rollCallErrors.size() != size) {
      rollCallErrors.assign(size, 0);
      rollCallPre.assign(size, velk::kNotApplicable);
      rollCallCutRanks.assign(size, velk::kNotApplicable);
    }
    rollCallErrors[j] = wrong;
    rollCallPre[j] = pre;
    rollCallCutRanks[j] = cutRank;
  }
  // Roll call j's counts of legislators on either side of its plane.
  void keepRollCallSides(int j, int below, int above) {
    const auto size = static_cast<std::size_t>(nRollCalls);
    if (rollCallsBelow.size() != size) {
      rollCallsBelow.assign(size, 0);
      rollCallsAbove.assign(size, 0);
    }
    rollCallsBelow[j] = below;
    rollCallsAbove[j] = above;
  }

  // Where the phases report items done; null when nobody watches. It never
  // touches the streams or the results.
  Progress* progress = nullptr;

  // Set by whoever may stop the run (a signal handler, a library caller);
  // read between items. Null: the run cannot be stopped from outside.
  const std::atomic<bool>* cancel = nullptr;
  bool cancelRequested() const { return velk::cancelRequested(cancel); }
  void stopIfCancelled() const { throwIfCancelled(cancel); }
};

}  // namespace velk::core
