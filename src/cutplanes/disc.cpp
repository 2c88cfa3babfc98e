// disc: direction check of one roll call.
#include "cutplanes/disc.hpp"

#include <cassert>
#include <limits>

namespace velk::cutplanes {

DiscResult disc(const Matrix<float>& points, const float* direction,
                const std::int8_t* imputedVotes, const std::int8_t* votes, SearchWork& work) {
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
    const float* x = points.row(i);
    double p = 0.0;
    for (int k = 0; k < nDims; ++k) p += static_cast<double>(direction[k]) * static_cast<double>(x[k]);
    wide[i] = p;
    projections[i] = static_cast<float>(p);
    if (imputedVotes[i] == 1) {
      ++nYea;
      sumYea += p;
    } else if (imputedVotes[i] == 6) {
      ++nNay;
      sumNay += p;
    }
  }

  searchLine(n, projections, votes, work);
  const Kel1ptResult line =
      kel1pt(n, work.keys.data(), work.codes.data(), work.ids.data(), 0, nullptr, 0, work.kel);

  DiscResult result;
  result.directionErrors = line.errors();
  // Without both groups the ratio has no meaning.
  if (nYea == 0 || nNay == 0) return result;

  const double meanYea = sumYea / nYea;
  const double meanNay = sumNay / nNay;
  double within = 0.0;
  for (int i = 0; i < n; ++i) {
    if (imputedVotes[i] == 1) {
      within += (wide[i] - meanYea) * (wide[i] - meanYea);
    } else if (imputedVotes[i] == 6) {
      within += (wide[i] - meanNay) * (wide[i] - meanNay);
    }
  }
  const double gap = (meanYea - meanNay) * (meanYea - meanNay);
  if (within == 0.0) {
    // Both groups collapse to single projections: perfect separation unless
    // they are the same projection.
    result.separation = gap > 0.0 ? std::numeric_limits<float>::infinity() : 0.0f;
  } else {
    result.separation = static_cast<float>(gap / (within / n));
  }
  return result;
}

}  // namespace velk::cutplanes
