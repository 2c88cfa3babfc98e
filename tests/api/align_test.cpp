// The alignment finds a known rotation or reflection again, in one to
// several dimensions, from the rows both configurations share.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "api/align.hpp"

namespace velk::api {
namespace {

// A random orthogonal matrix (Gram-Schmidt on random columns), with the
// orientation asked for.
std::vector<double> orthogonal(int d, bool reflect, std::mt19937& gen) {
  std::normal_distribution<double> normal;
  std::vector<double> q(static_cast<std::size_t>(d * d));
  for (int j = 0; j < d; ++j) {
    for (int i = 0; i < d; ++i) q[static_cast<std::size_t>(i * d + j)] = normal(gen);
    for (int k = 0; k < j; ++k) {
      double dot = 0;
      for (int i = 0; i < d; ++i)
        dot += q[static_cast<std::size_t>(i * d + j)] * q[static_cast<std::size_t>(i * d + k)];
      for (int i = 0; i < d; ++i)
        q[static_cast<std::size_t>(i * d + j)] -= dot * q[static_cast<std::size_t>(i * d + k)];
    }
    double norm = 0;
    for (int i = 0; i < d; ++i) norm += q[static_cast<std::size_t>(i * d + j)] * q[static_cast<std::size_t>(i * d + j)];
    for (int i = 0; i < d; ++i) q[static_cast<std::size_t>(i * d + j)] /= std::sqrt(norm);
  }
  if (reflect)  // flip one column: determinant -1
    for (int i = 0; i < d; ++i) q[static_cast<std::size_t>(i * d)] = -q[static_cast<std::size_t>(i * d)];
  return q;
}

TEST(Align, RecoversAKnownRotationOrReflection) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int d : {1, 2, 3, 5, 25})
    for (bool reflect : {false, true}) {
      const int n = 40;
      std::vector<float> y(static_cast<std::size_t>(n * d)), x(y.size());
      for (float& v : y) v = u(gen);
      // x = y r^T, so x r = y: the alignment must find q = r.
      const std::vector<double> r = orthogonal(d, reflect, gen);
      for (int i = 0; i < n; ++i)
        for (int a = 0; a < d; ++a) {
          double sum = 0;
          for (int b = 0; b < d; ++b)
            sum += static_cast<double>(y[static_cast<std::size_t>(i * d + b)]) * r[static_cast<std::size_t>(a * d + b)];
          x[static_cast<std::size_t>(i * d + a)] = static_cast<float>(sum);
        }
      // Rows not in use carry garbage that must not count.
      std::vector<std::uint8_t> use(static_cast<std::size_t>(n), 1);
      for (int i = 0; i < n; i += 7) {
        use[static_cast<std::size_t>(i)] = 0;
        x[static_cast<std::size_t>(i * d)] = 1e6f;
      }
      std::vector<double> q(static_cast<std::size_t>(d * d)), work(static_cast<std::size_t>(alignWorkSize(d)));
      EXPECT_EQ(procrustes(n, d, x.data(), y.data(), use.data(), q.data(), work.data()), n - 6);
      double worst = 0;
      for (std::size_t k = 0; k < q.size(); ++k) worst = std::max(worst, std::fabs(q[k] - r[k]));
      EXPECT_LT(worst, 1e-6) << d << " dimensions, reflect " << reflect;  // the points are floats
    }
}

TEST(Align, DegenerateCrossProductsStillGiveAnOrthogonalMatrix) {
  // All points on one line in 3D: two singular values are zero.
  const int n = 5, d = 3;
  std::vector<float> x, y;
  for (int i = 0; i < n; ++i) {
    x.insert(x.end(), {0.1f * i, 0.0f, 0.0f});
    y.insert(y.end(), {0.0f, -0.1f * i, 0.0f});
  }
  std::vector<std::uint8_t> use(n, 1);
  std::vector<double> q(d * d), work(alignWorkSize(d));
  procrustes(n, d, x.data(), y.data(), use.data(), q.data(), work.data());
  for (int a = 0; a < d; ++a)
    for (int b = 0; b < d; ++b) {
      double dot = 0;
      for (int k = 0; k < d; ++k) dot += q[a * d + k] * q[b * d + k];
      EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-12);
    }
  EXPECT_NEAR(q[0 * d + 1], -1.0, 1e-12);  // the line's direction is matched
  // No row in use: the identity; one dimension with nothing to go by: +1.
  std::vector<std::uint8_t> none(n, 0);
  procrustes(n, d, x.data(), y.data(), none.data(), q.data(), work.data());
  for (int a = 0; a < d; ++a)
    for (int b = 0; b < d; ++b) EXPECT_EQ(q[a * d + b], a == b ? 1.0 : 0.0);
}

}  // namespace
}  // namespace velk::api
