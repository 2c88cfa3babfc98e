// zvecinv: the map from a point's projections on all normal vectors back to
// the point.
#include "start/zvecinv.hpp"

#include <array>
#include <cstddef>

#include "numeric/linalg.hpp"

namespace velk::start {
namespace {

constexpr int kMaxDims = 25;

}  // namespace

float pseudoInverseOf(const Matrix<float>& normals, Matrix<float>& pseudoInverse) {
  const int nRc = normals.rows;
  const int nDims = normals.cols;
  if (pseudoInverse.rows != nDims || pseudoInverse.cols != nRc) pseudoInverse.resize(nDims, nRc);
  if (nDims < 1 || nDims > kMaxDims) return 0.0f;

  // Cross products M = N'N, each sum in roll-call order. M is symmetric, so
  // its row-major and column-major layouts coincide.
  std::array<double, kMaxDims * kMaxDims> sums{};
  for (int j = 0; j < nRc; ++j) {
    const float* nj = normals.row(j);
    for (int a = 0; a < nDims; ++a)
      for (int b = 0; b < nDims; ++b) sums[a * nDims + b] += static_cast<double>(nj[a]) * static_cast<double>(nj[b]);
  }
  std::array<float, kMaxDims * kMaxDims> m{};
  for (int k = 0; k < nDims * nDims; ++k) m[k] = static_cast<float>(sums[k]);

  std::array<float, kMaxDims> lambda{};
  std::array<float, kMaxDims * kMaxDims> z{};
  std::array<float, kMaxDims * kMaxDims> inv{};  // M^-1, symmetric
  const float e = numeric::eigenInverse(nDims, m.data(), inv.data(), lambda.data(), z.data());

  for (int j = 0; j < nRc; ++j) {
    const float* nj = normals.row(j);
    for (int a = 0; a < nDims; ++a) {
      double sum = 0.0;
      for (int c = 0; c < nDims; ++c) sum += static_cast<double>(inv[a * nDims + c]) * static_cast<double>(nj[c]);
      pseudoInverse(a, j) = static_cast<float>(sum);
    }
  }
  return e;
}

}  // namespace velk::start
