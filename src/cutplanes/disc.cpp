// disc: direction check of one roll call.
#include "cutplanes/disc.hpp"

#include <cassert>
#include <limits>

#include "numeric/vote_geometry.hpp"
#include "votes/vote_codes.hpp"

namespace velk::cutplanes {

using votes::kNay;
using votes::kYea;

// Projects every legislator onto the direction once and uses the result twice: a float copy goes
// to the cutting-point search with the actual votes, while the doubles give the spread of the
// imputed groups. The buffers in work are overwritten by each call, so concurrent calls need
// separate ones.
DiscResult disc(const Matrix<float>& points, const float* direction, const std::int8_t* imputedVotes,
                const std::int8_t* votes, SearchWork& work) {
  const int n = points.rows;
  const int nDims = points.cols;
  assert(n <= work.nLegislators() && nDims <= work.nDims());
  double* wide = work.wideProjections.data();
  float* projections = work.projections.data();

  int nYea = 0;
  int nNay = 0;
  double sumYea = 0.0;
  double sumNay = 0.0;
  for (int i = 0; i < n; ++i) {
    const double p = numeric::dot(direction, points.row(i), nDims);
    wide[i] = p;
    projections[i] = static_cast<float>(p);
    if (imputedVotes[i] == kYea) {
      ++nYea;
      sumYea += p;
    } else if (imputedVotes[i] == kNay) {
      ++nNay;
      sumNay += p;
    }
  }

  // Runs before the early return below, so the error count is reported even when one imputed group
  // is empty.
  const Kel1ptResult line = cutRollCall(n, projections, votes, work.line);

  DiscResult result;
  result.directionErrors = line.errors();
  // Without both groups the ratio has no meaning.
  if (nYea == 0 || nNay == 0) return result;

  const double meanYea = sumYea / nYea;
  const double meanNay = sumNay / nNay;
  // The second pass needs the finished means, which is why the projections were kept in double.
  double within = 0.0;
  for (int i = 0; i < n; ++i) {
    if (imputedVotes[i] == kYea) {
      within += (wide[i] - meanYea) * (wide[i] - meanYea);
    } else if (imputedVotes[i] == kNay) {
      within += (wide[i] - meanNay) * (wide[i] - meanNay);
    }
  }
  const double gap = (meanYea - meanNay) * (meanYea - meanNay);
  if (within == 0.0) {
    // Both groups collapse to single projections: perfect separation unless
    // they are the same projection.
    result.separation = gap > 0.0 ? std::numeric_limits<float>::infinity() : 0.0f;
  } else {
    // Yeas at 1 and 3 and nays at 5 and 7 give means 2 and 6, gap 16 and within 4, so 16 / (4 / 4)
    // = 16.
    result.separation = static_cast<float>(gap / (within / n));
  }
  return result;
}

}  // namespace velk::cutplanes
