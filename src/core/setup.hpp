// The driver's own work between the eigen start and the outer iterations:
// starting points and their orientation, the coordinate report, the imputed
// votes, the missing-data summary, the records of the one-dimensional
// refinement and its agreement with the eigen start.
#pragma once

#include "core/run_data.hpp"
#include "records/streams.hpp"
#include "start/cast_start.hpp"
#include "start/orvik.hpp"
#include "votes/clean.hpp"

namespace velk::core {

// The records of the cast-vote start, in the eigen start's layouts: the yea
// shares line of the cast votes, the two solver-status lines (status 0) and
// the 20-row table, whose rows give the leading eigenvalues of B that the
// start found (rows past them 0), each one's percentage of B's trace and the
// running sum; the columns of the vote-product matrix, which this start does
// not form, are 0. VELK23.DAT, then the console, as the eigen start writes
// them. Sets s.eigenvalues to those eigenvalues, ascending.
void reportCastStart(RunState& s, const start::CastStartFit& fit, records::Streams& out);

// Dimension k of every legislator from the eigenvector of the k-th largest
// eigenvalue (column k of s.eigenvectors), unscaled (a dimension beyond the
// number of eigenvectors is 0).
void pointsFromEigenvectors(RunState& s);

// Makes the first coordinate of polarityLegislator1 zero or less and the
// second of polarityLegislator2 zero or more, flipping the eigenvector
// columns with the points so that a later reset keeps the orientation.
// Both positions must be within the retained legislators.
void applyPolarity(RunState& s, const RunParameters& p);

// " COORDINATE MEANS" (console) and the cross-product rows ("VELK23.DAT").
void reportCoordinates(const RunState& s, records::Streams& out);

// Fills the imputed vote matrix: every missing vote becomes the majority of
// the nearest legislators in the first two coordinates (ties and no present
// neighbour give a yea). Counts the missing votes into s.missingCount.
// s.cancel is read before every legislator's neighbours are sorted (the long
// part): once it is set no further one starts, and RunCancelled is thrown
// after the loop.
void imputeVotes(RunState& s);

// " TOTAL NONMISSING AND MISSING OBSERVATIONS" ("VELK23.DAT", then console).
void reportMissing(const RunState& s, records::Streams& out);

// The screening report of votes::clean or cleanCast with the same cutoff
// and minimum: the ROLL-CALLS and LEGISLATORS lines and the distribution of
// the kept roll calls' majority margins ("VELK23.DAT"), then the AVERAGE
// MAJORITY MARGIN line ("VELK23.DAT" and the console).
void reportScreening(const votes::Screened& screened, float lopsidedCutoff, int minVotes, records::Streams& out);

// The records of the one-dimensional refinement, written as it reports
// them: each step's line (a run of one dimension: the run-log layouts to
// "VELK21.DAT", "VELK23.DAT" and the console; of two or more: the short
// layout to the console and "VELK23.DAT"), the counts of votes at the
// width the cast votes need; a failed check's warning to the console.
class RefinementRecords final : public start::OrvikReport {
 public:
  RefinementRecords(int nDims, records::Streams& out) : nDims_(nDims), out_(out) {}
  void rollCallStep(const start::OrvikRollCallStep& step) override;
  void legislatorStep(const start::OrvikLegislatorStep& step) override;
  void voteCountMismatch(int counted, int rollCalls) override;
  void errorRateMismatch(int rollCall, float rebuilt, float stored) override;

 private:
  int nDims_;
  records::Streams& out_;
};

// r squared of the refined positions against the starting ones, written as
// " R-SQUARED BEFORE & AFTER ORVIK" to "VELK23.DAT".
void reportRSquared(const float* startPositions, const float* positions, int n, records::Streams& out);

}  // namespace velk::core
