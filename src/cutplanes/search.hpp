// search: refits the cutting plane of one roll call by alternating kel1pt
// (cutting point for a fixed normal vector) with a singular value
// decomposition (normal vector for a fixed cutting point).
//
// The work object and the two line helpers are shared with disc and rsearch,
// which build their lines the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "cutplanes/kel1pt.hpp"
#include "cutplanes/roll_call_line.hpp"
#include "cutplanes/rsort.hpp"
#include "numeric/linalg.hpp"
#include "numeric/matrix.hpp"

namespace velk::cutplanes {

// All buffers of one search, disc or rsearch call, sized once for the run's
// legislators and dimensions. One per thread; the calls allocate nothing
// (search grows the history only if asked for more iterations than sized).
class SearchWork {
 public:
  //   nLegislators      in  legislators of the run (length of every line)
  //   nDims             in  dimensions of the run
  //   maxFitIterations  in  history entries to reserve for search
  SearchWork(int nLegislators, int nDims, int maxFitIterations = 25);

  int nLegislators() const { return nLegislators_; }
  int nDims() const { return nDims_; }

  // Makes room for nFitIterations history entries.
  void reserveHistory(int nFitIterations);

  // The cutting point of each line of projections.
  RollCallLineWork line;

  // The line of searchLine: sorted projections, legislator numbers and vote
  // codes (missing as 9) in the sorted order.
  std::vector<float> keys;
  std::vector<std::int32_t> ids;
  std::vector<std::int8_t> codes;
  Kel1ptWork kel;
  RsortWork sort;  // for the lines of projections, most of which have no ties

  // Projections on the direction of disc or on rsearch's trial vector (disc
  // keeps the unrounded sums as well), and rsearch's vectors r and y.
  std::vector<float> projections;
  std::vector<double> wideProjections;
  std::vector<float> r;
  std::vector<float> y;

  // search's history, one entry per iteration: the normal vector in force at
  // the start of the iteration (row it of historyNormals, nDims entries), the
  // errors it produced, its cutting point and polarity. Left as the last call
  // wrote it, which lets a caller see how the choice was made.
  std::vector<float> historyNormals;
  std::vector<int> historyErrors;
  std::vector<float> historyCuts;
  std::vector<int> historyLowCodes;
  std::vector<int> historyHighCodes;
  std::vector<float> historyKeys;
  std::vector<std::int32_t> historyIds;

  // The point cloud, column-major nLegislators x nDims as the decomposition
  // wants it, and the decomposition's own workspace.
  std::vector<float> cloud;
  numeric::SmallestRightSingularVector svd;

 private:
  int nLegislators_;
  int nDims_;
};

// What search found for its roll call.
struct SearchResult {
  int rollCallErrors = 0;  // errors of the chosen iteration
  int rollCallVotes = 0;   // yea and nay votes of the roll call
  int lowCode = 1;         // code predicted below the cutting point
  int highCode = 6;        // code predicted above the cutting point
};

// Projects every legislator on z: sums of products in double, rounded to
// float when stored.
//
//   points       in   nLegislators x nDims legislator points
//   z            in   nDims components of the direction
//   projections  out  nLegislators projections
void searchProject(const Matrix<float>& points, const float* z, float* projections);

// Builds the line for kel1pt in work.keys, work.ids and work.codes: the
// projections sorted by rsort carrying the legislator numbers, and the votes
// gathered in the sorted order with a missing vote (0) passed as 9.
//
//   n            in   number of legislators
//   projections  in   n projections (not changed)
//   votes        in   n vote codes of the roll call: 1, 6 or 0
//   work         in/out  line buffers
void searchLine(int n, const float* projections, const std::int8_t* votes, SearchWork& work);

// Builds search's point cloud for the plane (z, cut): a legislator whose vote
// the plane classifies correctly, or whose vote is missing, is moved along z
// onto the plane; a misclassified one stays where he is, and so does one whose
// projection equals the cut (he is on the plane already). The side of a
// legislator is read from the same single-precision projection that kel1pt
// sorted, so the points left in place are exactly the ones kel1pt flags.
//
//   points       in   nLegislators x nDims legislator points
//   votes        in   nLegislators vote codes: 1, 6 or 0
//   z            in   nDims components of the normal vector
//   projections  in   nLegislators projections on z (single precision)
//   cut          in   cutting point
//   lowCode      in   code predicted below the cut
//   highCode     in   code predicted above the cut
//   cloud        out  nLegislators x nDims, column-major (leading dimension
//                     nLegislators); coordinates computed in double and rounded
//                     to float
void searchCloud(const Matrix<float>& points, const std::int8_t* votes, const float* z, const float* projections,
                 float cut, int lowCode, int highCode, float* cloud);

// Chooses among search's iterations: the error counts are sorted as reals by
// rsort carrying the iteration numbers, and of the entries equal to the
// smallest count the one that comes last in rsort's order wins. rsort does not
// keep equal keys in their input order, so this need not be the last or the
// first tied iteration.
//
//   n       in   iterations, >= 1
//   errors  in   n error counts
//   keys    work n reals
//   ids     work n integers
//
// Returns the 0-based number of the chosen iteration.
int searchChooseIteration(int n, const int* errors, float* keys, std::int32_t* ids);

// search: the best cutting plane of one roll call over nFitIterations
// alternations of kel1pt and the decomposition.
//
//   nFitIterations         in      iterations (the roll-call phase passes
//                                  25); fewer than 1 counts as 1
//   points                 in      nLegislators x nDims legislator points
//   votes                  in      nLegislators vote codes of the roll call:
//                                  1 yea, 6 nay, 0 missing
//   normal                 in/out  nDims: the incoming unit normal vector; on
//                                  return the normal vector of the chosen
//                                  iteration
//   cutPoint               out     cutting point of the chosen iteration
//   legislatorProjections  out     nLegislators projections on the returned
//                                  normal vector
//   work                   in/out  sized for at least nLegislators x nDims
//
// Returns the chosen iteration's errors and polarity and the roll call's
// votes; the caller adds errors and votes into its totals. An iteration
// without errors ends the search at once with its plane. Otherwise the
// normal vector of the last decomposition is never evaluated; the result
// never has more errors than the incoming plane, which the first iteration
// evaluates.
SearchResult search(int nFitIterations, const Matrix<float>& points, const std::int8_t* votes, float* normal,
                    float& cutPoint, float* legislatorProjections, SearchWork& work);

}  // namespace velk::cutplanes
