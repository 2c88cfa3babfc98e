// talmun: the eigen start from the legislators' disagreement matrix.
#pragma once

#include <atomic>
#include <vector>

#include "numeric/matrix.hpp"

namespace velk::start {

// Yea shares of the screened votes. A code other than 0 is a cast vote and
// only 1 is a yea. A roll call or a legislator without a cast vote has the
// share 0 (screening normally leaves none), and so has the whole matrix when
// nothing is cast.
struct YeaShares {
  std::vector<float> rollCall;    // p_j, per roll call
  std::vector<float> legislator;  // q_i, per legislator
  float overall = 0.0f;           // P = all yeas / all cast votes
  float meanRollCall = 0.0f;      // mean of p_j over the roll calls
  float meanLegislator = 0.0f;    // mean of q_i over the legislators
};

//   votes  in   screened votes, codes 1 yea, 6 nay, 0 missing
// Returns the shares; the means are 0 when there is nothing to average.
YeaShares yeaShares(const VoteMatrix& votes);

// pairMatrices
//   votes      in   screened votes, nLegislators x nRollCalls
//   shares     in   yeaShares(votes)
//   products   out  nLegislators x nLegislators, column-major: C(i, m), the
//                   mean product of the two legislators' centred votes over
//                   the roll calls both voted on; over all roll calls, missing
//                   votes centred at P - p_j, when they have none in common
//   distances  out  nLegislators x nLegislators, column-major: D(i, m), the
//                   squared share of disagreements on the common roll calls;
//                   0.25 when there is none
//   cancel     in   read before every legislator's pairs: once it is set no
//                   further one starts, and after the loop pairMatrices throws
//                   Cancelled. Null: the work cannot be stopped
// Each pair is summed over the overlap of the two legislators' stretches of
// cast votes. The centred vote is 1 - p_j for a yea, -p_j for a nay, P - p_j
// for a missing vote and 0 for any other code. Counts are exact; the vote
// products are summed in double precision in a fixed order (four interleaved
// running sums along the roll calls), so C may differ from a plain serial sum
// in its last bit but never with the number of threads.
void pairMatrices(const VoteMatrix& votes, const YeaShares& shares, std::vector<float>& products,
                  std::vector<float>& distances, const std::atomic<bool>* cancel = nullptr);

// What the eigen start reports: the status of the eigen solver of B and of
// C, and the rows of its eigenvalue table (kEigenvalueRows, from the
// largest eigenvalue down: B's eigenvalue, its percentage of the sum of
// their absolute values and the running sum of these, then C's the same;
// zeros past the last eigenvalue). The caller writes them
// (records::kSolverStatusRecord, records::kEigenvalueRecord), after the
// yea shares' means (records::kYeaSharesRecord), which it writes before
// the decomposition starts.
inline constexpr int kEigenvalueRows = 20;
struct EigenStartReport {
  int status = 0;
  int productStatus = 0;
  struct Row {
    int t;
    float eigenvalue, percent, cumulative;
    float productValue, productPercent, productCumulative;
  };
  std::vector<Row> table;
};

// talmun
//   votes         in   screened votes, nLegislators x nRollCalls
//   shares        in   yeaShares(votes)
//   eigenvectors  out  resized to nLegislators x nLegislators, column-major:
//                      column k is the unit eigenvector of eigenvalue k of the
//                      double-centred squared-distance matrix B
//   eigenvalues   out  resized to nLegislators: the eigenvalues of B, ascending
//   report        out  the solvers' status and the eigenvalue table
//   cancel        in   as for pairMatrices: the pair statistics stop early and
//                      talmun throws Cancelled; it is read again before the
//                      decomposition (one LAPACK call, which runs to its end)
// The eigenvalues of the vote-product matrix C only feed the table.
void talmun(const VoteMatrix& votes, const YeaShares& shares, std::vector<float>& eigenvectors,
            std::vector<float>& eigenvalues, EigenStartReport& report, const std::atomic<bool>* cancel = nullptr);

// talmun for a caller that needs only the leading eigenvectors (the driver
// takes one per dimension).
//   votes, shares   in   as for talmun
//   nLeading        in   eigenvectors wanted (>= 1)
//   leadingVectors  out  resized to nLegislators x min(nLeading, nLegislators),
//                        column-major: column m is the unit eigenvector of the
//                        (m+1)-th largest eigenvalue of B
//   eigenvalues     out  resized to nLegislators: the eigenvalues of B, ascending
//   report, cancel  as for talmun; the report is the same. The partial
//                   decomposition reads cancel before every Lanczos step and
//                   every tile of the band reduction
// From 3000 legislators on, for one or two leading vectors, the dense solver
// gives way to a partial decomposition that leaves out the other
// eigenvectors: the leading ones by the Lanczos method, every eigenvalue of B
// and C (the table's shares divide by the sum of their absolute values) by a
// reduction to band form, both on every thread with results that do not
// depend on their number. It gives the same table and the same vectors (up
// to their sign, which the driver fixes by its polarity legislators) as the
// dense solver on every chamber it was measured on; when the Lanczos method
// does not settle, or a leading vector has an exact zero (whose sign no flip
// could settle), the dense solver runs after all.
void talmun(const VoteMatrix& votes, const YeaShares& shares, int nLeading, std::vector<float>& leadingVectors,
            std::vector<float>& eigenvalues, EigenStartReport& report, const std::atomic<bool>* cancel = nullptr);

}  // namespace velk::start
