// The partial decompositions of the eigen start against the dense solver:
// every eigenvalue by the band reduction, the leading eigenpairs by Lanczos,
// and both the same for every number of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "numeric/band_eigen.hpp"
#include "numeric/cancel.hpp"
#include "numeric/lanczos.hpp"
#include "numeric/linalg.hpp"
#include "numeric/random.hpp"
#include "numeric/threads.hpp"

namespace velk::numeric {
namespace {

// A symmetric n x n matrix (column-major, leading dimension ld, both
// triangles) with a few well separated leading eigenvalues on top of noise,
// as a double-centred disagreement matrix has: blocks of alike legislators.
std::vector<float> blockMatrix(int n, int ld, std::int32_t seed) {
  Random rng(seed);
  std::vector<float> a(static_cast<std::size_t>(ld) * n, -7.0f);
  for (int c = 0; c < n; ++c)
    for (int r = c; r < n; ++r) {
      const float base = (r * 3 / n == c * 3 / n) ? 0.05f : -0.02f;
      const float x = base + 0.02f * (rng.rnunf() - 0.5f);
      a[static_cast<std::size_t>(c) * ld + r] = x;
      a[static_cast<std::size_t>(r) * ld + c] = x;
    }
  return a;
}

// The band reduction's panels end short of the band at most orders; these
// take every case (n one past, at and short of a panel edge, and larger).
TEST(EigenvaluesByBand, AgreeWithTheDenseSolverAndNotWithTheThreadCount) {
  for (int n : {257, 300, 321, 385, 700}) {
    const int ld = n + 3;
    const std::vector<float> a = blockMatrix(n, ld, n);
    std::vector<float> dense(n), band(n), other(n);
    ASSERT_EQ(eigenvalues(n, a.data(), ld, dense.data()), 0);
    ASSERT_EQ(eigenvaluesByBand(n, a.data(), ld, band.data()), 0);
    {
      const ThreadScope three(3, 1.0);
      ASSERT_EQ(eigenvaluesByBand(n, a.data(), ld, other.data()), 0);
    }
    double largest = 0.0;
    for (float x : dense) largest = std::max(largest, std::fabs(static_cast<double>(x)));
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(band[k], dense[k], 1e-6 * largest) << "n " << n << " k " << k;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(band[k]), std::bit_cast<std::uint32_t>(other[k]))
          << "n " << n << " k " << k;
    }
  }
}

TEST(LeadingEigenpairs, AgreeWithTheDenseSolverAndNotWithTheThreadCount) {
  const int n = 900, ld = 905, k = 2;
  const std::vector<float> a = blockMatrix(n, ld, 11);
  std::vector<float> w(n), z(static_cast<std::size_t>(n) * n);
  ASSERT_EQ(rs(n, a.data(), ld, w.data(), z.data(), n), 0);
  std::vector<float> v(static_cast<std::size_t>(ld) * k), u(v.size());
  double values[k], again[k];
  ASSERT_EQ(leadingEigenpairs(n, a.data(), ld, k, v.data(), ld, values), 0);
  {
    const ThreadScope four(4, 1.0);
    ASSERT_EQ(leadingEigenpairs(n, a.data(), ld, k, u.data(), ld, again), 0);
  }
  for (int m = 0; m < k; ++m) {
    EXPECT_NEAR(values[m], w[n - 1 - m], 1e-5 * std::fabs(w[n - 1]));
    const float* ref = z.data() + static_cast<std::size_t>(n - 1 - m) * n;
    const float* ours = v.data() + static_cast<std::size_t>(m) * ld;
    double dot = 0.0;
    for (int i = 0; i < n; ++i) dot += static_cast<double>(ref[i]) * ours[i];
    const float sign = dot < 0.0 ? -1.0f : 1.0f;
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(sign * ours[i], ref[i], 1e-6f) << "vector " << m << " at " << i;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(ours[i]),
                std::bit_cast<std::uint32_t>(u[static_cast<std::size_t>(m) * ld + i]));
    }
  }
}

}  // namespace
}  // namespace velk::numeric

namespace velk::numeric {
namespace {

// A set stop flag ends either decomposition with Cancelled, on one thread
// and on many.
TEST(PartialEigen, AStopFlagEndsBothWithCancelled) {
  const int n = 700, ld = n;
  const std::vector<float> a = blockMatrix(n, ld, n);
  std::vector<float> values(n), vectors(static_cast<std::size_t>(n) * 2);
  double leading[2];
  for (int threads : {1, 4}) {
    const ThreadScope scope(threads, 1.0);
    std::atomic<bool> stop{true};
    EXPECT_THROW(eigenvaluesByBand(n, a.data(), ld, values.data(), &stop), Cancelled);
    EXPECT_THROW(leadingEigenpairs(n, a.data(), ld, 2, vectors.data(), ld, leading, &stop), Cancelled);
    int status = 0, other = 0;
    std::vector<float> more(n);
    EXPECT_THROW(eigenvaluesByBand(n, a.data(), ld, values.data(), status, a.data(), ld, more.data(), other, &stop),
                 Cancelled);
  }
}

}  // namespace
}  // namespace velk::numeric
