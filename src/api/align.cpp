// The orthogonal alignment of configurations (see align.hpp). The d x d
// decomposition is a one-sided Jacobi sweep in double precision: a handful of
// plane rotations on matrices of at most 25 x 25, with no library kernel
// whose rounding could change with the processor it dispatches to.
#include "api/align.hpp"

#include <algorithm>
#include <cmath>

namespace velk::api {
namespace {

double columnDot(int d, const double* a, int p, const double* b, int q) {
  double sum = 0.0;
  for (int i = 0; i < d; ++i) sum += a[i * d + p] * b[i * d + q];
  return sum;
}

void rotateColumns(int d, double* a, int p, int q, double c, double s) {
  for (int i = 0; i < d; ++i) {
    const double ap = a[i * d + p], aq = a[i * d + q];
    a[i * d + p] = c * ap - s * aq;
    a[i * d + q] = s * ap + c * aq;
  }
}

}  // namespace

void polarFactor(int d, double* m, double* q, double* work) {
  double* w = work;          // d x d: the accumulated rotations
  double* u = work + d * d;  // d x d: the left singular vectors
  double* sigma = work + 2 * d * d;
  double* done = work + 2 * d * d + d;  // 1 for columns of u that hold a singular vector
  std::fill(w, w + d * d, 0.0);
  for (int i = 0; i < d; ++i) w[i * d + i] = 1.0;

  // Rotate column pairs of m until all are orthogonal: m w = u s.
  constexpr double kTolerance = 1e-15;
  for (int sweep = 0; sweep < 60; ++sweep) {
    bool rotated = false;
    for (int p = 0; p < d - 1; ++p)
      for (int r = p + 1; r < d; ++r) {
        const double alpha = columnDot(d, m, p, m, p), beta = columnDot(d, m, r, m, r),
                     gamma = columnDot(d, m, p, m, r);
        if (gamma == 0.0 || std::fabs(gamma) <= kTolerance * std::sqrt(alpha * beta)) continue;
        const double zeta = (beta - alpha) / (2.0 * gamma);
        const double t = (zeta >= 0.0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
        const double c = 1.0 / std::sqrt(1.0 + t * t), s = c * t;
        rotateColumns(d, m, p, r, c, s);
        rotateColumns(d, w, p, r, c, s);
        rotated = true;
      }
    if (!rotated) break;
  }

  double largest = 0.0;
  for (int j = 0; j < d; ++j) largest = std::max(largest, sigma[j] = std::sqrt(columnDot(d, m, j, m, j)));
  const double zero = largest * 1e-12;
  std::fill(u, u + d * d, 0.0);
  std::fill(done, done + d, 0.0);
  for (int j = 0; j < d; ++j)
    if (sigma[j] > zero) {
      for (int i = 0; i < d; ++i) u[i * d + j] = m[i * d + j] / sigma[j];
      done[j] = 1.0;
    }
  // Complete u on the null space from the unit vectors, in order.
  int candidate = 0;
  for (int j = 0; j < d; ++j) {
    if (done[j] != 0.0) continue;
    for (; candidate < d; ++candidate) {
      for (int i = 0; i < d; ++i) u[i * d + j] = i == candidate ? 1.0 : 0.0;
      for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < d; ++k) {
          if (done[k] == 0.0) continue;
          const double dot = columnDot(d, u, k, u, j);
          for (int i = 0; i < d; ++i) u[i * d + j] -= dot * u[i * d + k];
        }
      const double norm = std::sqrt(columnDot(d, u, j, u, j));
      if (norm > 0.5) {
        for (int i = 0; i < d; ++i) u[i * d + j] /= norm;
        done[j] = 1.0;
        ++candidate;
        break;
      }
    }
  }

  // q = u w^T
  for (int i = 0; i < d; ++i)
    for (int k = 0; k < d; ++k) {
      double sum = 0.0;
      for (int j = 0; j < d; ++j) sum += u[i * d + j] * w[k * d + j];
      q[i * d + k] = sum;
    }
}

namespace {

template <class Real>
int crossProcrustes(int n, int d, const Real* x, const Real* y, const std::uint8_t* use, double* q, double* work) {
  double* cross = work + 2 * d * d + 2 * d;  // x^T y over the rows in use
  std::fill(cross, cross + d * d, 0.0);
  int shared = 0;
  for (int i = 0; i < n; ++i) {
    if (!use[i]) continue;
    ++shared;
    const Real* xi = x + static_cast<std::size_t>(i) * d;
    const Real* yi = y + static_cast<std::size_t>(i) * d;
    for (int a = 0; a < d; ++a)
      for (int b = 0; b < d; ++b) cross[a * d + b] += static_cast<double>(xi[a]) * yi[b];
  }
  polarFactor(d, cross, q, work);
  return shared;
}

}  // namespace

int procrustes(int n, int d, const float* x, const float* y, const std::uint8_t* use, double* q, double* work) {
  return crossProcrustes(n, d, x, y, use, q, work);
}

int procrustes(int n, int d, const double* x, const double* y, const std::uint8_t* use, double* q, double* work) {
  return crossProcrustes(n, d, x, y, use, q, work);
}

double determinant(int d, std::vector<double> a) {
  double det = 1.0;
  for (int c = 0; c < d; ++c) {
    int pivot = c;
    for (int r = c + 1; r < d; ++r)
      if (std::fabs(a[static_cast<std::size_t>(r * d + c)]) > std::fabs(a[static_cast<std::size_t>(pivot * d + c)]))
        pivot = r;
    if (a[static_cast<std::size_t>(pivot * d + c)] == 0.0) return 0.0;
    if (pivot != c) {
      for (int k = 0; k < d; ++k)
        std::swap(a[static_cast<std::size_t>(pivot * d + k)], a[static_cast<std::size_t>(c * d + k)]);
      det = -det;
    }
    const double p = a[static_cast<std::size_t>(c * d + c)];
    det *= p;
    for (int r = c + 1; r < d; ++r) {
      const double f = a[static_cast<std::size_t>(r * d + c)] / p;
      for (int k = c; k < d; ++k) a[static_cast<std::size_t>(r * d + k)] -= f * a[static_cast<std::size_t>(c * d + k)];
    }
  }
  return det;
}

}  // namespace velk::api
