// Small synthetic roll calls for the cutting-plane search tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "cutplanes/kel1pt.hpp"
#include "cutplanes/search.hpp"
#include "numeric/matrix.hpp"

namespace velk::cutplanes::testing {

// Points spread uniformly over [-1, 1]^nDims by a fixed congruential sequence,
// so the tests do not depend on the run's own random stream.
inline Matrix<float> makePoints(int n, int nDims, std::uint32_t seed) {
  Matrix<float> points(n, nDims);
  std::uint32_t s = seed;
  for (auto& v : points.data) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<float>((s >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0);
  }
  return points;
}

// Votes cast by a known plane: yea below the cut, nay above; every
// missingEvery-th legislator (if > 0) is missing and every flipEvery-th (if
// > 0) votes against the plane.
inline std::vector<std::int8_t> votesFromPlane(const Matrix<float>& points, const std::vector<float>& normal, float cut,
                                               int missingEvery = 0, int flipEvery = 0) {
  std::vector<std::int8_t> votes(static_cast<std::size_t>(points.rows));
  for (int i = 0; i < points.rows; ++i) {
    double p = 0.0;
    for (int k = 0; k < points.cols; ++k) p += static_cast<double>(normal[k]) * points(i, k);
    bool yea = p < cut;
    if (flipEvery > 0 && i % flipEvery == flipEvery - 1) yea = !yea;
    votes[i] = yea ? 1 : 6;
    if (missingEvery > 0 && i % missingEvery == 0) votes[i] = 0;
  }
  return votes;
}

// Pushes the points lying within `gap` of the plane (normal, cut) out to that
// distance along the normal, so that a band of planes separates the sides.
inline void widenGap(Matrix<float>& points, const std::vector<float>& normal, float cut, double gap) {
  for (int i = 0; i < points.rows; ++i) {
    double p = 0.0;
    for (int k = 0; k < points.cols; ++k) p += static_cast<double>(normal[k]) * points(i, k);
    const double d = p - cut;
    if (std::fabs(d) >= gap) continue;
    const double shift = (d < 0.0 ? -gap : gap) - d;
    for (int k = 0; k < points.cols; ++k) points(i, k) += static_cast<float>(shift * normal[k]);
  }
}

inline std::vector<float> unit2(double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0;
  return {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
}

// kel1pt's verdict on the plane with normal z, built the way the search
// routines build their lines.
inline Kel1ptResult fitAlong(const Matrix<float>& points, const std::vector<std::int8_t>& votes, const float* z,
                             SearchWork& work) {
  std::vector<float> p(static_cast<std::size_t>(points.rows));
  searchProject(points, z, p.data());
  searchLine(points.rows, p.data(), votes.data(), work);
  return kel1pt(points.rows, work.keys.data(), work.codes.data(), work.ids.data(), 0, nullptr, 0, work.kel);
}

// Errors of the plane (z, cut, codes) by the classification rule, comparing
// the unrounded projection with the cut.
inline int countErrors(const Matrix<float>& points, const std::vector<std::int8_t>& votes, const float* z, float cut,
                       int lowCode, int highCode) {
  int errors = 0;
  for (int i = 0; i < points.rows; ++i) {
    if (votes[i] == 0) continue;
    double p = 0.0;
    for (int k = 0; k < points.cols; ++k) p += static_cast<double>(z[k]) * points(i, k);
    if ((p < cut && votes[i] != lowCode) || (p > cut && votes[i] != highCode)) ++errors;
  }
  return errors;
}

}  // namespace velk::cutplanes::testing
