// A small set of cutting planes, votes and points for the legislator kernels'
// tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "numeric/matrix.hpp"
#include "numeric/random.hpp"

namespace velk::legislators::testing {

struct Planes {
  int nDims;
  Matrix<float> normals;  // rows appended by add
  std::vector<float> cutPoints;
  std::vector<std::int8_t> lowCodes, highCodes;

  explicit Planes(int dims) : nDims(dims), normals(0, dims) {}

  int size() const { return static_cast<int>(cutPoints.size()); }

  // A plane with the given normal (used as given), cutting point and polarity.
  void add(const std::vector<float>& normal, float cut, std::int8_t low = 1, std::int8_t high = 6) {
    normals.data.insert(normals.data.end(), normal.begin(), normal.end());
    ++normals.rows;
    cutPoints.push_back(cut);
    lowCodes.push_back(low);
    highCodes.push_back(high);
  }

  double project(const float* x, int j) const {
    double s = 0.0;
    for (int k = 0; k < nDims; ++k) s += static_cast<double>(x[k]) * normals(j, k);
    return s;
  }

  // The vote the plane predicts at x (1 or 6); a point on the plane gets the
  // low code.
  std::int8_t predict(const float* x, int j) const {
    return project(x, j) <= cutPoints[j] ? lowCodes[j] : highCodes[j];
  }

  // Misclassified non-missing votes of row i at x.
  int errorsAt(const float* x, const VoteMatrix& votes, int i) const {
    int n = 0;
    for (int j = 0; j < size(); ++j) {
      const std::int8_t v = votes.at(i, j);
      if (v == 0) continue;
      const double p = project(x, j);
      if ((p < cutPoints[j] && v != lowCodes[j]) || (p > cutPoints[j] && v != highCodes[j])) ++n;
    }
    return n;
  }

  // (N'N)^-1 N' by Gauss-Jordan elimination in double; the normals must span
  // the space.
  Matrix<float> pseudoInverse() const {
    const int n = nDims;
    std::vector<double> m(static_cast<std::size_t>(n) * 2 * n, 0.0);
    auto at = [&](int r, int c) -> double& { return m[static_cast<std::size_t>(r) * 2 * n + c]; };
    for (int a = 0; a < n; ++a) {
      for (int b = 0; b < n; ++b)
        for (int j = 0; j < size(); ++j) at(a, b) += static_cast<double>(normals(j, a)) * normals(j, b);
      at(a, n + a) = 1.0;
    }
    for (int c = 0; c < n; ++c) {
      int pivot = c;
      for (int r = c + 1; r < n; ++r)
        if (std::fabs(at(r, c)) > std::fabs(at(pivot, c))) pivot = r;
      for (int k = 0; k < 2 * n; ++k) std::swap(at(c, k), at(pivot, k));
      const double d = at(c, c);
      for (int k = 0; k < 2 * n; ++k) at(c, k) /= d;
      for (int r = 0; r < n; ++r) {
        if (r == c) continue;
        const double f = at(r, c);
        for (int k = 0; k < 2 * n; ++k) at(r, k) -= f * at(c, k);
      }
    }
    Matrix<float> p(n, size());
    for (int a = 0; a < n; ++a)
      for (int j = 0; j < size(); ++j) {
        double s = 0.0;
        for (int c = 0; c < n; ++c) s += at(a, n + c) * normals(j, c);
        p(a, j) = static_cast<float>(s);
      }
    return p;
  }
};

// A uniform deviate on (lo, hi) from a test-owned stream.
inline float uniform(numeric::Random& rng, float lo, float hi) { return lo + (hi - lo) * rng.rnunf(); }

// A stream whose next deviate is exactly 0.5: the state after the draw is
// searched just above 2^30 and stepped back one draw (the period is
// 2^31 - 2, so that many draws less one is one draw back).
inline numeric::Random streamDrawingOneHalf() {
  for (std::int32_t after = 1 << 30;; ++after) {
    numeric::Random r(after);
    r.jump(static_cast<std::uint64_t>(numeric::Random::kModulus) - 2);
    numeric::Random probe = r;
    if (probe.rnunf() == 0.5f) return r;
  }
}

}  // namespace velk::legislators::testing
