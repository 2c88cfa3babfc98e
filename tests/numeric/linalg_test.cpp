// The numerical kit: the eigen solver on every driver, the eigen inverse and
// the smallest right singular vector.
#include "numeric/linalg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "numeric/random.hpp"

extern "C" void sgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, float* a, const int* lda,
                        float* s, float* u, const int* ldu, float* vt, const int* ldvt, float* work, const int* lwork,
                        int* info, std::size_t, std::size_t);

namespace velk::numeric {
namespace {

void sgesvdForTest(const char* jobu, const char* jobvt, const int* m, const int* n, float* a, const int* lda, float* s,
                   float* u, const int* ldu, float* vt, const int* ldvt, float* work, const int* lwork, int* info) {
  sgesvd_(jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt, work, lwork, info, 1, 1);
}

// Column-major n x n matrix with leading dimension ld.
struct Square {
  int n;
  int ld;
  std::vector<float> data;
  Square(int order, int lead, float fill = 0.0f)
      : n(order), ld(lead), data(static_cast<std::size_t>(lead) * order, fill) {}
  float& operator()(int r, int c) { return data[static_cast<std::size_t>(c) * ld + r]; }
  float operator()(int r, int c) const { return data[static_cast<std::size_t>(c) * ld + r]; }
};

Square randomSymmetric(int n, int ld, std::int32_t seed) {
  Random rng(seed);
  Square a(n, ld, -7.0f);  // padding rows stay -7 and must be left alone
  for (int c = 0; c < n; ++c) {
    for (int r = c; r < n; ++r) {
      const float x = 2.0f * rng.rnunf() - 1.0f;
      a(r, c) = x;
      a(c, r) = x;
    }
  }
  return a;
}

// Largest |A v_k - lambda_k v_k| and largest |V'V - I| over all entries.
struct Residuals {
  double eigen = 0.0;
  double orthogonality = 0.0;
};

Residuals residuals(const Square& a, const std::vector<float>& w, const Square& z) {
  Residuals res;
  const int n = a.n;
  for (int k = 0; k < n; ++k) {
    for (int r = 0; r < n; ++r) {
      double av = 0.0;
      for (int c = 0; c < n; ++c) av += static_cast<double>(a(r, c)) * z(c, k);
      res.eigen = std::max(res.eigen, std::abs(av - static_cast<double>(w[k]) * z(r, k)));
    }
    for (int l = 0; l < n; ++l) {
      double dot = 0.0;
      for (int r = 0; r < n; ++r) dot += static_cast<double>(z(r, k)) * z(r, l);
      res.orthogonality = std::max(res.orthogonality, std::abs(dot - (k == l ? 1.0 : 0.0)));
    }
  }
  return res;
}

void expectAscending(const std::vector<float>& w, int n) {
  for (int k = 1; k < n; ++k) EXPECT_LE(w[k - 1], w[k]) << "at " << k;
}

using Setting = std::tuple<EigenDriver, char>;

class RsTest : public ::testing::TestWithParam<Setting> {
 protected:
  EigenDriver driver() const { return std::get<0>(GetParam()); }
  char uplo() const { return std::get<1>(GetParam()); }

  // Decomposes a, after poisoning the triangle that must not be read.
  int decompose(Square a, std::vector<float>& w, Square& z) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int c = 0; c < a.n; ++c) {
      for (int r = 0; r < a.n; ++r) {
        if ((uplo() == 'L' && r < c) || (uplo() == 'U' && r > c)) a(r, c) = nan;
      }
    }
    w.assign(static_cast<std::size_t>(a.n), 0.0f);
    return rs(a.n, a.data.data(), a.ld, w.data(), z.data.data(), z.ld, driver(), uplo());
  }
};

TEST_P(RsTest, DiagonalMatrix) {
  const float diagonal[] = {3.0f, -1.0f, 2.0f, 0.0f};
  Square a(4, 4);
  for (int i = 0; i < 4; ++i) a(i, i) = diagonal[i];
  std::vector<float> w;
  Square z(4, 4);
  ASSERT_EQ(decompose(a, w, z), 0);
  const float ascending[] = {-1.0f, 0.0f, 2.0f, 3.0f};
  const int axis[] = {1, 3, 2, 0};  // the unit axis of each ascending eigenvalue
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(w[k], ascending[k]);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(std::abs(z(r, k)), r == axis[k] ? 1.0f : 0.0f);
  }
}

TEST_P(RsTest, TwoByTwoWithKnownEigenvectors) {
  Square a(2, 2);
  a(0, 0) = 2.0f;
  a(1, 1) = 2.0f;
  a(0, 1) = 1.0f;
  a(1, 0) = 1.0f;
  std::vector<float> w;
  Square z(2, 2);
  ASSERT_EQ(decompose(a, w, z), 0);
  EXPECT_NEAR(w[0], 1.0f, 1e-6f);
  EXPECT_NEAR(w[1], 3.0f, 1e-6f);
  const float h = static_cast<float>(std::sqrt(0.5));
  // (1, -1)/sqrt 2 for 1 and (1, 1)/sqrt 2 for 3, each up to sign.
  EXPECT_NEAR(std::abs(z(0, 0)), h, 1e-6f);
  EXPECT_NEAR(z(0, 0) + z(1, 0), 0.0f, 1e-6f);
  EXPECT_NEAR(std::abs(z(0, 1)), h, 1e-6f);
  EXPECT_NEAR(z(0, 1) - z(1, 1), 0.0f, 1e-6f);
}

TEST_P(RsTest, OrderOne) {
  Square a(1, 3, 9.0f);
  a(0, 0) = -2.5f;
  std::vector<float> w;
  Square z(1, 2, 9.0f);
  ASSERT_EQ(decompose(a, w, z), 0);
  EXPECT_EQ(w[0], -2.5f);
  EXPECT_EQ(std::abs(z(0, 0)), 1.0f);
  EXPECT_EQ(z.data[1], 9.0f);  // padding of the output untouched
}

TEST_P(RsTest, IdentityGivesAnOrthonormalBasis) {
  // A fully repeated eigenvalue leaves the basis free, but it must still be
  // orthonormal.
  Square a(6, 6);
  for (int i = 0; i < 6; ++i) a(i, i) = 1.0f;
  std::vector<float> w;
  Square z(6, 6);
  ASSERT_EQ(decompose(a, w, z), 0);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(w[k], 1.0f, 1e-6f);
  const Residuals res = residuals(a, w, z);
  EXPECT_LT(res.orthogonality, 1e-6);
}

TEST_P(RsTest, RandomSymmetricMatricesOfEveryDimensionCount) {
  for (int n = 1; n <= 25; ++n) {
    const Square a = randomSymmetric(n, 25, 1000 + n);  // ld 25 as for the dimensions
    std::vector<float> w;
    Square z(n, 25);
    ASSERT_EQ(decompose(a, w, z), 0) << "n " << n;
    expectAscending(w, n);
    const Residuals res = residuals(a, w, z);
    EXPECT_LT(res.eigen, 2e-5 * n) << "n " << n;
    EXPECT_LT(res.orthogonality, 2e-6 * n) << "n " << n;
  }
}

TEST_P(RsTest, LargerMatrix) {
  const int n = 300;
  const Square a = randomSymmetric(n, n + 5, 4242);
  std::vector<float> w;
  Square z(n, n + 3);
  ASSERT_EQ(decompose(a, w, z), 0);
  expectAscending(w, n);
  const Residuals res = residuals(a, w, z);
  EXPECT_LT(res.eigen, 1e-4);
  EXPECT_LT(res.orthogonality, 1e-4);
}

std::string settingName(const ::testing::TestParamInfo<Setting>& info) {
  const char* driver = std::get<0>(info.param) == EigenDriver::ssyev ? "ssyev" : "ssyevd";
  return std::string(driver) + "_" + std::get<1>(info.param);
}

INSTANTIATE_TEST_SUITE_P(Drivers, RsTest,
                         ::testing::Combine(::testing::Values(EigenDriver::ssyev, EigenDriver::ssyevd),
                                            ::testing::Values('L', 'U')),
                         settingName);

TEST(Rs, DefaultDriverLeavesTheInputIntact) {
  const int n = 12;
  const Square a = randomSymmetric(n, 16, 77);
  const std::vector<float> before = a.data;
  std::vector<float> w(n);
  Square z(n, 14);
  ASSERT_EQ(rs(n, a.data.data(), a.ld, w.data(), z.data.data(), z.ld), 0);
  EXPECT_EQ(a.data, before);
  expectAscending(w, n);
  const Residuals res = residuals(a, w, z);
  EXPECT_LT(res.eigen, 1e-4);
  EXPECT_LT(res.orthogonality, 1e-5);
}

TEST(Rs, DriversAgreeOnTheEigenvalues) {
  const int n = 40;
  const Square a = randomSymmetric(n, n, 31337);
  std::vector<float> w1(n), w2(n);
  Square z1(n, n), z2(n, n);
  ASSERT_EQ(rs(n, a.data.data(), n, w1.data(), z1.data.data(), n, EigenDriver::ssyev, 'L'), 0);
  ASSERT_EQ(rs(n, a.data.data(), n, w2.data(), z2.data.data(), n, EigenDriver::ssyevd, 'L'), 0);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(w1[k], w2[k], 1e-5f) << "at " << k;
}

// A full matrix is inverted with a check near 0; a singular one only on the
// direction it spans, and the check shows the dimension left out.
TEST(EigenInverse, FullAndSingularMatrices) {
  struct Case {
    std::vector<float> a;  // 2 x 2, column-major
    std::vector<float> inverse;
    float check;
  };
  const Case cases[] = {{{4.0f, 0.0f, 0.0f, 0.5f}, {0.25f, 0.0f, 0.0f, 2.0f}, 0.0f},
                        {{1.0f, 1.0f, 1.0f, 1.0f}, {0.25f, 0.25f, 0.25f, 0.25f}, 2.0f},
                        {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 2.0f}};
  for (const Case& c : cases) {
    std::vector<float> inverse(4), values(2), vectors(4);
    const float check = eigenInverse(2, c.a.data(), inverse.data(), values.data(), vectors.data());
    EXPECT_NEAR(check, c.check, 1e-6f);
    EXPECT_EQ(check > kInverseCheckTolerance, c.check > 0.0f);
    for (int e = 0; e < 4; ++e) EXPECT_NEAR(inverse[e], c.inverse[e], 1e-6f) << e;
    EXPECT_EQ(inverse[1], inverse[2]) << "symmetric to the bit";
  }
}

TEST(Rs, OrderBeyondTheStorageIsRefused) {
  std::vector<float> a(16, 0.0f), w(4), z(16, 0.0f);
  EXPECT_EQ(rs(4, a.data(), 3, w.data(), z.data(), 4), 40);
  EXPECT_EQ(rs(4, a.data(), 4, w.data(), z.data(), 3), 40);
  EXPECT_EQ(rs(0, a.data(), 1, w.data(), z.data(), 1), 0);
}

// ---------------------------------------------------------------------------

// Column-major m x n with leading dimension ld.
struct Rect {
  int m, n, ld;
  std::vector<float> data;
  Rect(int rows, int cols, int lead) : m(rows), n(cols), ld(lead), data(static_cast<std::size_t>(lead) * cols, 0.0f) {}
  float& operator()(int r, int c) { return data[static_cast<std::size_t>(c) * ld + r]; }
  float operator()(int r, int c) const { return data[static_cast<std::size_t>(c) * ld + r]; }
};

double norm(const std::vector<float>& v) {
  double s = 0.0;
  for (float x : v) s += static_cast<double>(x) * x;
  return std::sqrt(s);
}

double residualNorm(const Rect& a, const std::vector<float>& v) {
  double s = 0.0;
  for (int r = 0; r < a.m; ++r) {
    double p = 0.0;
    for (int c = 0; c < a.n; ++c) p += static_cast<double>(a(r, c)) * v[c];
    s += p * p;
  }
  return std::sqrt(s);
}

// Rows scattered around the hyperplane through 0 with unit normal w: each
// row is a random point with all but `keep` of its component along w
// removed, so w is the direction of the smallest singular value.
Rect cloudAroundPlane(int m, int n, int ld, const std::vector<double>& w, double keep, std::int32_t seed) {
  Random rng(seed);
  Rect a(m, n, ld);
  std::vector<double> y(n);
  for (int r = 0; r < m; ++r) {
    double along = 0.0;
    for (int c = 0; c < n; ++c) {
      y[c] = 2.0 * rng.rnunf() - 1.0;
      along += y[c] * w[c];
    }
    for (int c = 0; c < n; ++c) a(r, c) = static_cast<float>(y[c] - (1.0 - keep) * along * w[c]);
  }
  return a;
}

std::vector<double> unitDirection(int n, std::int32_t seed) {
  Random rng(seed);
  std::vector<double> w(n);
  double s = 0.0;
  for (double& x : w) {
    x = 2.0 * rng.rnunf() - 1.0;
    s += x * x;
  }
  for (double& x : w) x /= std::sqrt(s);
  return w;
}

double absDot(const std::vector<float>& v, const std::vector<double>& w) {
  double d = 0.0;
  for (std::size_t i = 0; i < w.size(); ++i) d += v[i] * w[i];
  return std::abs(d);
}

TEST(SmallestRightSingularVector, ColumnOfSmallestScale) {
  // Orthogonal columns of lengths 3, 1 and 2: the smallest singular value
  // belongs to the second axis.
  Rect a(4, 3, 4);
  a(0, 0) = 3.0f;
  a(1, 1) = 1.0f;
  a(2, 2) = 2.0f;
  SmallestRightSingularVector svd(4, 3);
  std::vector<float> v(3, 9.0f);
  ASSERT_EQ(svd.compute(4, 3, a.data.data(), a.ld, v.data()), 0);
  EXPECT_NEAR(std::abs(v[1]), 1.0f, 1e-6f);
  EXPECT_NEAR(v[0], 0.0f, 1e-6f);
  EXPECT_NEAR(v[2], 0.0f, 1e-6f);
}

TEST(SmallestRightSingularVector, NormalOfAFlatCloud) {
  const std::vector<double> w = unitDirection(5, 11);
  Rect a = cloudAroundPlane(40, 5, 50, w, 0.0, 12);
  SmallestRightSingularVector svd(60, 25);
  std::vector<float> v(5);
  ASSERT_EQ(svd.compute(40, 5, a.data.data(), a.ld, v.data()), 0);
  EXPECT_NEAR(norm(v), 1.0, 1e-6);
  EXPECT_NEAR(absDot(v, w), 1.0, 1e-6);
}

TEST(SmallestRightSingularVector, WideMatrixGivesANullVector) {
  // Two rows in four columns: the last right singular vector belongs to a
  // zero singular value.
  const Rect original = [] {
    Rect a(2, 4, 3);
    const float rows[2][4] = {{1.0f, 2.0f, -1.0f, 0.5f}, {0.0f, 1.0f, 3.0f, -2.0f}};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c) a(r, c) = rows[r][c];
    return a;
  }();
  Rect a = original;
  SmallestRightSingularVector svd(10, 4);
  std::vector<float> v(4);
  ASSERT_EQ(svd.compute(2, 4, a.data.data(), a.ld, v.data()), 0);
  EXPECT_NEAR(norm(v), 1.0, 1e-6);
  EXPECT_LT(residualNorm(original, v), 1e-5);
}

TEST(SmallestRightSingularVector, OneColumn) {
  Rect a(3, 1, 3);
  a(0, 0) = -1.0f;
  a(1, 0) = 2.0f;
  a(2, 0) = 0.5f;
  SmallestRightSingularVector svd(3, 25);
  float v = 0.0f;
  ASSERT_EQ(svd.compute(3, 1, a.data.data(), a.ld, &v), 0);
  EXPECT_EQ(std::abs(v), 1.0f);
}

TEST(SmallestRightSingularVector, NoRowsGiveTheLastAxis) {
  SmallestRightSingularVector svd(5, 3);
  float a = 0.0f;
  std::vector<float> v(3, 9.0f);
  ASSERT_EQ(svd.compute(0, 3, &a, 1, v.data()), 0);
  EXPECT_EQ(v, (std::vector<float>{0.0f, 0.0f, 1.0f}));
}

TEST(SmallestRightSingularVector, ShapesOutsideTheWorkspaceAreRefused) {
  SmallestRightSingularVector svd(5, 3);
  std::vector<float> a(40, 0.0f), v(4);
  EXPECT_EQ(svd.compute(6, 3, a.data(), 6, v.data()), -1);
  EXPECT_EQ(svd.compute(5, 4, a.data(), 5, v.data()), -2);
  EXPECT_EQ(svd.compute(5, 0, a.data(), 5, v.data()), -2);
  EXPECT_EQ(svd.compute(5, 3, a.data(), 4, v.data()), -4);
}

TEST(SmallestRightSingularVector, OneWorkspaceServesEveryShape) {
  // The sizes of a run: up to 1879 legislators and 25 dimensions, tall,
  // square and wide, in any order on one object.
  SmallestRightSingularVector svd(1879, 25);
  struct Shape {
    int m, n;
  };
  const Shape shapes[] = {{1879, 25}, {3, 25}, {25, 25},  {40, 25}, {1879, 1},
                          {1, 1},     {30, 2}, {1000, 7}, {2, 3},   {60, 25}};
  int seed = 100;
  for (const Shape& s : shapes) {
    const std::vector<double> w = unitDirection(s.n, ++seed);
    const Rect original = cloudAroundPlane(s.m, s.n, 1879, w, 1e-3, ++seed);
    Rect a = original;
    std::vector<float> v(s.n);
    ASSERT_EQ(svd.compute(s.m, s.n, a.data.data(), a.ld, v.data()), 0) << s.m << " x " << s.n;
    EXPECT_NEAR(norm(v), 1.0, 1e-5) << s.m << " x " << s.n;
    if (s.m >= 2 * s.n) {
      // Enough rows to pin the plane: the fitted normal is w.
      EXPECT_NEAR(absDot(v, w), 1.0, 1e-4) << s.m << " x " << s.n;
    } else if (s.m < s.n) {
      EXPECT_LT(residualNorm(original, v), 1e-4) << s.m << " x " << s.n;
    }
  }
}

// The tall matrices of the cutting-plane search skip sgesvd's own norm pass;
// the vector must be sgesvd's to the bit: clouds of every length around the
// path's threshold and far past it, flat, round, with a zero column, with
// all zeros, tiny and huge magnitudes (sgesvd scales those itself).
TEST(SmallestRightSingularVector, TallMatricesGiveSgesvdsVectorToTheBit) {
  SmallestRightSingularVector svd(3000, 25);
  int seed = 500;
  for (int n : {1, 2, 3, 5, 25}) {
    for (int m : {n, n + 1, (n * 16) / 10 - 1, (n * 16) / 10, (n * 16) / 10 + 1, 2 * n + 3, 300, 3000}) {
      if (m < 1 || m > 3000) continue;
      for (int kind = 0; kind < 5; ++kind) {
        const std::vector<double> w = unitDirection(n, ++seed);
        Rect a = cloudAroundPlane(m, n, m + 2, w, kind == 1 ? 0.5 : 1e-3, ++seed);
        if (kind == 2) std::fill_n(a.data.begin(), m, 0.0f);  // a zero column
        if (kind == 3) std::fill(a.data.begin(), a.data.end(), 0.0f);
        const float factor = kind == 4 ? (seed % 2 ? 1e-25f : 1e25f) : 1.0f;
        for (float& x : a.data) x *= factor;
        Rect b = a;
        std::vector<float> ours(n), theirs(n);
        svd.compute(m, n, a.data.data(), a.ld, ours.data());
        // sgesvd itself, on the same workspace sizes.
        std::vector<float> s(n), vt(static_cast<std::size_t>(n) * n), work(200000);
        int info = 0, ldu = 1, ldvt = n, lwork = 200000;
        float u = 0.0f;
        sgesvdForTest("N", "A", &m, &n, b.data.data(), &b.ld, s.data(), &u, &ldu, vt.data(), &ldvt, work.data(), &lwork,
                      &info);
        for (int j = 0; j < n; ++j)
          ASSERT_EQ(std::bit_cast<std::uint32_t>(ours[j]),
                    std::bit_cast<std::uint32_t>(vt[static_cast<std::size_t>(j) * n + (n - 1)]))
              << m << " x " << n << " kind " << kind << " at " << j;
      }
    }
  }
}

}  // namespace
}  // namespace velk::numeric