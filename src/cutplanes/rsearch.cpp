// rsearch: random search of one roll call's cutting plane.
#include "cutplanes/rsearch.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace velk::cutplanes {

namespace {

// Square root of a double sum of squares, held in single precision.
float norm(int n, const float* a, const float* b) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double d = b == nullptr ? static_cast<double>(a[k]) : static_cast<double>(a[k]) - static_cast<double>(b[k]);
    sum += d * d;
  }
  return static_cast<float>(std::sqrt(sum));
}

}  // namespace

bool rsearch(float stepLength, int nTrials, const Matrix<float>& points, const std::int8_t* votes, float* normal,
             float& cutPoint, int& bestErrors, float& bestCut, int& lowCode, int& highCode, numeric::Random& rng,
             SearchWork& work) {
  const int n = points.rows;
  const int nDims = points.cols;
  assert(n <= work.nLegislators() && nDims <= work.nDims());
  float* z = normal;
  float* r = work.r.data();
  float* y = work.y.data();
  bool improved = false;

  for (int t = 0; t < nTrials; ++t) {
    // Every trial draws its deviates first, so the stream advances by the
    // same count whatever the trial turns out to be.
    for (int k = 0; k < nDims; ++k) {
      const float u = rng.rnunf();
      r[k] = (u - 0.5f) * 0.4f + z[k];
    }
    const float s = norm(nDims, r, nullptr);
    if (!(s > 0.0f)) continue;
    for (int k = 0; k < nDims; ++k) r[k] = r[k] / s;

    const float distance = norm(nDims, z, r);
    if (!(distance > 0.0f)) continue;
    const float reach = stepLength / distance;
    if (!std::isfinite(reach)) continue;
    for (int k = 0; k < nDims; ++k) y[k] = z[k] + reach * (r[k] - z[k]);
    const float length = norm(nDims, y, nullptr);
    if (!(length > 0.0f) || !std::isfinite(length)) continue;
    for (int k = 0; k < nDims; ++k) y[k] = y[k] / length;

    searchProject(points, y, work.projections.data());
    const Kel1ptResult line = cutRollCall(n, work.projections.data(), votes, work.line);
    cutPoint = line.cutPoint;
    // Only a strict decrease moves the vector: a tie keeps the old one.
    if (line.errors() < bestErrors) {
      bestErrors = line.errors();
      std::copy(y, y + nDims, z);
      bestCut = line.cutPoint;
      lowCode = line.lowCode;
      highCode = line.highCode;
      improved = true;
    }
  }
  return improved;
}

}  // namespace velk::cutplanes
