// The vote a result predicts in each cell, and the yea side of a cut: the
// rules the R and Python packages and the companion commands take from here
// (see velk/velk.hpp).
#include <velk/velk.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "cuts/line_cuts.hpp"
#include "numeric/vote_geometry.hpp"

namespace velk {

// Turns fitted cuts into vote codes. A cell compares the legislator's coordinate, or in more than
// one dimension his projection on the roll call's normal, with the cut and takes the code of the
// side he falls on; 0 means no prediction. The single-cell and whole-grid calls both go through
// the same helper, so they agree cell for cell, but only the single-cell call has indices to
// check.
int yeaSide(int lowCode, int highCode) { return cuts::yeaSide(lowCode, highCode); }

void setYeaSide(RollCall& rollCall, int side) {
  const cuts::SideCodes codes = cuts::codesOfYeaSide(side);
  rollCall.lowCode = codes.lowCode;
  rollCall.highCode = codes.highCode;
}

namespace {

int predicted(const Legislator& l, const RollCall& c, int dimensions) {
  const int d = dimensions;
  // Equal codes on both sides mean the cut separates nothing. The size test keeps the reads of d
  // coordinates below within the vector.
  if (!l.kept || !c.kept || c.lowCode == c.highCode || static_cast<int>(l.coordinates.size()) < d) return 0;
  if (d == 1) return std::isfinite(c.cut1D) ? cuts::predictedCode(l.coordinates[0], c.cut1D, c.lowCode, c.highCode) : 0;
  if (!std::isfinite(c.cutPoint) || static_cast<int>(c.normal.size()) < d) return 0;
  const double p = numeric::dot(c.normal.data(), l.coordinates.data(), d);
  const double cut = c.cutPoint;
  // Too close to the cut to call. The one-dimensional branch applies no such margin here and
  // leaves a tie to predictedCode.
  if (std::fabs(p - cut) <= numeric::kResultMargin) return 0;
  return cuts::predictedCode(p, cut, c.lowCode, c.highCode);
}

}  // namespace

int predictedVote(const Result& result, int legislator, int rollCall) {
  const int n = static_cast<int>(result.legislators.size()), m = static_cast<int>(result.rollCalls.size());
  if (legislator < 0 || legislator >= n)
    throw InputError("predictedVote: legislator " + std::to_string(legislator) + " is not a row from 0 to " +
                     std::to_string(n - 1));
  if (rollCall < 0 || rollCall >= m)
    throw InputError("predictedVote: roll call " + std::to_string(rollCall) + " is not a column from 0 to " +
                     std::to_string(m - 1));
  return predicted(result.legislators[static_cast<std::size_t>(legislator)],
                   result.rollCalls[static_cast<std::size_t>(rollCall)], result.dimensions);
}

std::vector<std::int8_t> predictedVotes(const Result& result) {
  const std::size_t n = result.legislators.size(), m = result.rollCalls.size();
  // Row-major by legislator: with m = 5, legislator 2 and roll call 3 meet at 2 * 5 + 3 = 13.
  std::vector<std::int8_t> out(n * m, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < m; ++j)
      out[i * m + j] =
          static_cast<std::int8_t>(predicted(result.legislators[i], result.rollCalls[j], result.dimensions));
  return out;
}

}  // namespace velk
