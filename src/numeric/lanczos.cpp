// leadingEigenpairs: Lanczos with full reorthogonalisation (see lanczos.hpp).
#include "numeric/lanczos.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "numeric/cancel.hpp"
#include "numeric/linalg.hpp"
#include "numeric/threads.hpp"

extern "C" {
void dstev_(const char* jobz, const int* n, double* d, double* e, double* z, const int* ldz, double* work, int* info,
            std::size_t);
}

namespace velk::numeric {

namespace {

// Elements per block of a dot product: each block is summed on one thread in
// index order, the blocks' sums then in block order.
constexpr std::size_t kBlock = 2048;
// Orders up to this take the dense decomposition.
constexpr int kDenseUpTo = 400;
// Most Lanczos steps.
constexpr int kMaxSteps = 2000;
// Residual aimed at, in units of double rounding of the largest |eigenvalue|.
constexpr double kTolerance = 8.0;

std::size_t blocksOf(std::size_t n) { return (n + kBlock - 1) / kBlock; }

// x . y in the fixed order of the blocks.
double fixedDot(const double* x, const double* y, std::size_t n, std::vector<double>& partial) {
  const std::size_t nb = blocksOf(n);
  partial.assign(nb, 0.0);
  parallelFor(static_cast<std::int64_t>(nb), 2.0 * kBlock, [&](std::size_t b) {
    double s = 0.0;
    const std::size_t to = std::min(n, (b + 1) * kBlock);
    for (std::size_t i = b * kBlock; i < to; ++i) s += x[i] * y[i];
    partial[b] = s;
  });
  double s = 0.0;
  for (double p : partial) s += p;
  return s;
}

// y = A x, each row's sum in column order on one thread.
void product(int n, const float* a, int lda, const double* x, double* y) {
  parallelFor(n, 2.0 * n, [&](int i) {
    const float* column = a + static_cast<std::size_t>(i) * lda;
    double s = 0.0;
    for (int m = 0; m < n; ++m) s += static_cast<double>(column[m]) * x[m];
    y[i] = s;
  });
}

// w -= Q (Q' w) over the first m basis vectors (rows of q, n each).
void reorthogonalise(std::size_t n, int m, const double* q, double* w, std::vector<double>& h,
                     std::vector<double>& partial) {
  const std::size_t nb = blocksOf(n);
  partial.assign(nb * static_cast<std::size_t>(m), 0.0);
  const Work blockWork = 2.0 * kBlock * m;
  parallelFor(static_cast<std::int64_t>(nb), blockWork, [&](std::size_t b) {
    const std::size_t from = b * kBlock, to = std::min(n, from + kBlock);
    for (int l = 0; l < m; ++l) {
      const double* ql = q + static_cast<std::size_t>(l) * n;
      double s = 0.0;
      for (std::size_t i = from; i < to; ++i) s += ql[i] * w[i];
      partial[static_cast<std::size_t>(l) * nb + b] = s;
    }
  });
  h.assign(static_cast<std::size_t>(m), 0.0);
  for (int l = 0; l < m; ++l) {
    double s = 0.0;
    for (std::size_t b = 0; b < nb; ++b) s += partial[static_cast<std::size_t>(l) * nb + b];
    h[l] = s;
  }
  parallelFor(static_cast<std::int64_t>(nb), blockWork, [&](std::size_t b) {
    const std::size_t from = b * kBlock, to = std::min(n, from + kBlock);
    for (int l = 0; l < m; ++l) {
      const double* ql = q + static_cast<std::size_t>(l) * n;
      const double hl = h[l];
      for (std::size_t i = from; i < to; ++i) w[i] -= ql[i] * hl;
    }
  });
}

// The top k eigenpairs from the dense decomposition.
int dense(int n, const float* a, int lda, int k, float* vectors, int ldv, double* values) {
  std::vector<float> w(static_cast<std::size_t>(n)), z(static_cast<std::size_t>(n) * n);
  const int status = rs(n, a, lda, w.data(), z.data(), n);
  for (int m = 0; m < k; ++m) {
    values[m] = w[n - 1 - m];
    std::copy_n(z.data() + static_cast<std::size_t>(n - 1 - m) * n, n, vectors + static_cast<std::size_t>(m) * ldv);
  }
  return status == 0 ? 0 : 1;
}

}  // namespace

int leadingEigenpairs(int n, const float* a, int lda, int k, float* vectors, int ldv, double* values,
                      const std::atomic<bool>* cancel) {
  if (n <= kDenseUpTo) return dense(n, a, lda, k, vectors, ldv, values);
  const std::size_t nn = static_cast<std::size_t>(n);
  const int maxSteps = std::min(n - 1, kMaxSteps);
  std::vector<double> q((static_cast<std::size_t>(maxSteps) + 1) * nn);
  std::vector<double> alpha, beta, w(nn), h, partial, d, e, s, work;

  // A fixed start with every component non-zero.
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (std::size_t i = 0; i < nn; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    q[i] = 0.5 + static_cast<double>(state >> 11) / 9007199254740992.0;
  }
  const double start = std::sqrt(fixedDot(q.data(), q.data(), nn, partial));
  for (std::size_t i = 0; i < nn; ++i) q[i] /= start;

  int m = 0;  // basis vectors in the factorisation
  bool converged = false;
  // Ritz pairs of the tridiagonal factor of the m vectors so far: values in
  // d, vectors in s. False when dstev fails.
  auto ritzPairs = [&]() {
    d.assign(alpha.begin(), alpha.end());
    e.assign(beta.begin(), beta.end() - 1);
    s.assign(static_cast<std::size_t>(m) * m, 0.0);
    work.assign(static_cast<std::size_t>(std::max(1, 2 * m - 2)), 0.0);
    int info = 0;
    dstev_("V", &m, d.data(), e.data(), s.data(), &m, work.data(), &info, 1);
    return info == 0;
  };
  int nextCheck = std::max(2 * k + 20, 40);
  while (m < maxSteps) {
    throwIfCancelled(cancel);
    const double* qm = q.data() + static_cast<std::size_t>(m) * nn;
    product(n, a, lda, qm, w.data());
    const double am = fixedDot(qm, w.data(), nn, partial);
    const double bPrev = m > 0 ? beta[m - 1] : 0.0;
    const double* qPrev = m > 0 ? qm - nn : qm;
    parallelFor(static_cast<std::int64_t>(blocksOf(nn)), 3.0 * kBlock, [&](std::size_t b) {
      const std::size_t to = std::min(nn, (b + 1) * kBlock);
      for (std::size_t i = b * kBlock; i < to; ++i) w[i] -= am * qm[i] + bPrev * qPrev[i];
    });
    reorthogonalise(nn, m + 1, q.data(), w.data(), h, partial);
    reorthogonalise(nn, m + 1, q.data(), w.data(), h, partial);
    alpha.push_back(am);
    const double bm = std::sqrt(fixedDot(w.data(), w.data(), nn, partial));
    beta.push_back(bm);
    ++m;
    const bool exhausted = !(bm > 0.0);
    if (!exhausted) {
      double* next = q.data() + static_cast<std::size_t>(m) * nn;
      for (std::size_t i = 0; i < nn; ++i) next[i] = w[i] / bm;
    }
    if (m < k || (m < nextCheck && !exhausted && m < maxSteps)) continue;
    nextCheck = m + std::max(20, m / 4);

    if (!ritzPairs()) return 1;
    const double scale = std::max(std::fabs(d[0]), std::fabs(d[m - 1]));
    const double limit = kTolerance * 2.220446049250313e-16 * scale;
    converged = true;
    for (int p = 0; p < k && converged; ++p) {
      const double last = s[static_cast<std::size_t>(m - 1 - p) * m + (m - 1)];
      converged = exhausted || std::fabs(bm * last) <= limit;
    }
    if (converged || exhausted) break;
  }
  if (!converged) {
    // The factorisation as it stands still gives the best vectors found.
    if (!ritzPairs()) return 1;
  }

  // Ritz vectors y = Q s, each component summed over the basis in order.
  for (int p = 0; p < k; ++p) {
    const double* sp = s.data() + static_cast<std::size_t>(m - 1 - p) * m;
    values[p] = d[m - 1 - p];
    throwIfCancelled(cancel);
    const std::size_t nb = blocksOf(nn);
    parallelFor(static_cast<std::int64_t>(nb), 2.0 * kBlock * m, [&](std::size_t b) {
      const std::size_t from = b * kBlock, to = std::min(nn, from + kBlock);
      for (std::size_t i = from; i < to; ++i) w[i] = 0.0;
      for (int l = 0; l < m; ++l) {
        const double* ql = q.data() + static_cast<std::size_t>(l) * nn;
        for (std::size_t i = from; i < to; ++i) w[i] += ql[i] * sp[l];
      }
    });
    const double length = std::sqrt(fixedDot(w.data(), w.data(), nn, partial));
    float* out = vectors + static_cast<std::size_t>(p) * ldv;
    for (std::size_t i = 0; i < nn; ++i) out[i] = static_cast<float>(w[i] / length);
  }
  return converged ? 0 : 1;
}

}  // namespace velk::numeric
