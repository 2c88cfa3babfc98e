// eigenvaluesByBand: the eigenvalues of a large symmetric matrix through a
// tiled reduction to band form (see band_eigen.hpp).
#include "numeric/band_eigen.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "numeric/cancel.hpp"
#include "numeric/linalg.hpp"
#include "numeric/threads.hpp"

extern "C" {
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work, const int* lwork,
             int* info);
void dlarft_(const char* direct, const char* storev, const int* n, const int* k, double* v, const int* ldv,
             const double* tau, double* t, const int* ldt, std::size_t, std::size_t);
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* b, const int* ldb, const double* beta, double* c, const int* ldc, std::size_t,
            std::size_t);
void dsyr2k_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
             const int* lda, const double* b, const int* ldb, const double* beta, double* c, const int* ldc,
             std::size_t, std::size_t);
void dtrmm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t, std::size_t,
            std::size_t, std::size_t);
void dsytrd_sb2st_(const char* stage1, const char* vect, const char* uplo, const int* n, const int* kd, double* ab,
                   const int* ldab, double* d, double* e, double* hous, const int* lhous, double* work,
                   const int* lwork, int* info, std::size_t, std::size_t, std::size_t);
void dsterf_(const int* n, double* d, double* e, int* info);
}

namespace velk::numeric {

namespace {

// Bandwidth of the band form: wide enough for the tiles' products to run at
// the speed of matrix products, narrow enough for the band's own reduction.
constexpr int kBand = 64;
// Rows and columns of a tile; fixed, so that the tiles and with them every
// sum are the same whatever the number of threads.
constexpr int kTile = 256;

const double kOne = 1.0, kZero = 0.0, kMinusOne = -1.0, kMinusHalf = -0.5;

// Runs the steps of the reduction: the serial steps on the calling thread,
// the loops over tiles on the calling thread's budget (numeric/threads.hpp),
// one tile at a time per thread. Every BLAS call runs on the thread that
// makes it. Once the stop flag is set no further tile starts.
struct Team {
  const std::atomic<bool>* cancel;

  template <class Body>
  void forEach(int count, Body body) const {
    forChunks(count, 1, threadBudget(), [&](std::int64_t t, std::int64_t) {
      if (!cancelRequested(cancel)) body(static_cast<int>(t));
    });
  }
  template <class Body>
  void once(Body body) const {
    if (!cancelRequested(cancel)) body();
  }
};

// The reduction of the full symmetric n x n matrix a (column-major,
// leading dimension n; the lower triangle is kept, the upper is not read) to
// a band of width kd in LAPACK's lower band storage ab (kd + 1 rows).
//
// Panel by panel: the QR factorisation of the columns' part below the band
// gives reflectors Q = I - V T V' whose product with the trailing matrix A
// from both sides is A - V W' - W V' with X = A V T, W = X - V (T' V' X) / 2.
// X is summed tile by tile over the trailing matrix's lower triangle (a tile
// above the diagonal is its mirror below, read transposed), and each lower
// tile of the update is one product; every tile is one BLAS call on one
// thread, in a fixed order within its sums.
struct Reduction {
  int n, kd;
  double* a;
  std::vector<double> tau, t, v, x, w, m, qrWork;
  int status = 0;

  Reduction(int order, int band, double* matrix)
      : n(order),
        kd(band),
        a(matrix),
        tau(static_cast<std::size_t>(band)),
        t(static_cast<std::size_t>(band) * band),
        v(static_cast<std::size_t>(order) * band),
        x(v.size()),
        w(v.size()),
        m(t.size()) {
    const int rows = n, cols = kd, lwork = -1;
    double query = 0.0;
    int info = 0;
    dgeqrf_(&rows, &cols, a, &n, tau.data(), &query, &lwork, &info);
    qrWork.resize(static_cast<std::size_t>(std::max(1.0, query)) + static_cast<std::size_t>(kd));
  }

  double* at(int row, int col) const { return a + static_cast<std::size_t>(col) * n + row; }

  void panel(int i, const Team& team) {
    const int pn = n - i - kd;  // rows below the band
    const int pk = std::min(pn, kd);
    const int r0 = i + kd;  // first row (and column) of the trailing matrix
    const int nt = (pn + kTile - 1) / kTile;
    auto tileStart = [](int q) { return q * kTile; };
    auto tileSize = [pn](int q) { return std::min(kTile, pn - q * kTile); };

    team.once([&] {
      double* p = at(r0, i);
      const int lwork = static_cast<int>(qrWork.size());
      int info = 0;
      dgeqrf_(&pn, &pk, p, &n, tau.data(), qrWork.data(), &lwork, &info);
      if (info != 0) status = info;
      dlarft_("F", "C", &pn, &pk, p, &n, tau.data(), t.data(), &kd, 1, 1);
      // V with its unit diagonal and zeros above it; the band keeps R.
      for (int q = 0; q < pk; ++q)
        for (int r = 0; r < pn; ++r)
          v[static_cast<std::size_t>(q) * pn + r] =
              r > q ? p[static_cast<std::size_t>(q) * n + r] : (r == q ? 1.0 : 0.0);
      // A last panel narrower than the band leaves columns between it and the
      // trailing matrix whose rows the reflectors mix: B = Q' B.
      const int nb = kd - pk;
      if (nb > 0) {
        double* b = at(r0, i + pk);
        dgemm_("T", "N", &pk, &nb, &pn, &kOne, v.data(), &pn, b, &n, &kZero, m.data(), &kd, 1, 1);
        dtrmm_("L", "U", "T", "N", &pk, &nb, &kOne, t.data(), &kd, m.data(), &kd, 1, 1, 1, 1);
        dgemm_("N", "N", &pn, &nb, &pk, &kMinusOne, v.data(), &pn, m.data(), &kd, &kOne, b, &n, 1, 1);
      }
    });

    // X = A V T, by row tiles of the trailing matrix.
    team.forEach(nt, [&](int tr) {
      const int ri = tileStart(tr), rows = tileSize(tr);
      double* xt = x.data() + ri;
      for (int tc = 0; tc < nt; ++tc) {
        const int ci = tileStart(tc), cols = tileSize(tc);
        const double* vt = v.data() + ci;
        const double* beta = tc == 0 ? &kZero : &kOne;
        if (tc < tr) {
          dgemm_("N", "N", &rows, &pk, &cols, &kOne, at(r0 + ri, r0 + ci), &n, vt, &pn, beta, xt, &pn, 1, 1);
        } else if (tc == tr) {
          // dsymm has no beta-free form: clear the tile first when it starts the sum.
          if (beta == &kZero)
            for (int q = 0; q < pk; ++q) std::fill_n(xt + static_cast<std::size_t>(q) * pn, rows, 0.0);
          dsymm_("L", "L", &rows, &pk, &kOne, at(r0 + ri, r0 + ri), &n, vt, &pn, &kOne, xt, &pn, 1, 1);
        } else {
          dgemm_("T", "N", &rows, &pk, &cols, &kOne, at(r0 + ci, r0 + ri), &n, vt, &pn, beta, xt, &pn, 1, 1);
        }
      }
      dtrmm_("R", "U", "N", "N", &rows, &pk, &kOne, t.data(), &kd, xt, &pn, 1, 1, 1, 1);
    });

    // M = T' (V' X), summed along the rows on one thread.
    team.once([&] {
      dgemm_("T", "N", &pk, &pk, &pn, &kOne, v.data(), &pn, x.data(), &pn, &kZero, m.data(), &kd, 1, 1);
      dtrmm_("L", "U", "T", "N", &pk, &pk, &kOne, t.data(), &kd, m.data(), &kd, 1, 1, 1, 1);
    });

    // W = X - V M / 2.
    team.forEach(nt, [&](int tr) {
      const int ri = tileStart(tr), rows = tileSize(tr);
      for (int q = 0; q < pk; ++q)
        std::copy_n(x.data() + static_cast<std::size_t>(q) * pn + ri, rows,
                    w.data() + static_cast<std::size_t>(q) * pn + ri);
      dgemm_("N", "N", &rows, &pk, &pk, &kMinusHalf, v.data() + ri, &pn, m.data(), &kd, &kOne, w.data() + ri, &pn, 1,
             1);
    });

    // A -= V W' + W V' on the lower tiles.
    const int pairs = nt * (nt + 1) / 2;
    team.forEach(pairs, [&](int pair) {
      // Pair number to (tr, tc) with tc <= tr, row by row of tiles.
      int tr = static_cast<int>((std::sqrt(8.0 * pair + 1.0) - 1.0) / 2.0);
      while (tr * (tr + 1) / 2 > pair) --tr;
      while ((tr + 1) * (tr + 2) / 2 <= pair) ++tr;
      const int tc = pair - tr * (tr + 1) / 2;
      const int ri = tileStart(tr), rows = tileSize(tr);
      const int ci = tileStart(tc), cols = tileSize(tc);
      double* c = at(r0 + ri, r0 + ci);
      if (tr == tc) {
        dsyr2k_("L", "N", &rows, &pk, &kMinusOne, v.data() + ri, &pn, w.data() + ri, &pn, &kOne, c, &n, 1, 1);
      } else {
        dgemm_("N", "T", &rows, &cols, &pk, &kMinusOne, v.data() + ri, &pn, w.data() + ci, &pn, &kOne, c, &n, 1, 1);
        dgemm_("N", "T", &rows, &cols, &pk, &kMinusOne, w.data() + ri, &pn, v.data() + ci, &pn, &kOne, c, &n, 1, 1);
      }
    });
  }

  void run(const Team& team) {
    for (int i = 0; i + kd < n - 1 && !cancelRequested(team.cancel); i += kd) panel(i, team);
  }
};

// The reduction on the calling thread's budget; every BLAS call on the
// thread that makes it.
int reduceToBand(int n, int kd, double* a, const std::atomic<bool>* cancel) {
  Reduction r(n, kd, a);
  onOneThread([&] {
    r.run(Team{cancel});
    return 0;
  });
  throwIfCancelled(cancel);
  return r.status;
}

}  // namespace

namespace {

// The first stage: a's lower triangle reduced to a band of kBand
// subdiagonals on the calling thread's budget, stored as LAPACK's lower band
// (kBand + 1 rows per column). Returns the reduction's status.
int bandOf(int n, const float* a, int lda, std::vector<double>& ab, const std::atomic<bool>* cancel) {
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> full(nn * nn);
  parallelFor(n, 1.0 * n, [&](std::size_t j) {
    if (cancelRequested(cancel)) return;
    for (std::size_t i = j; i < nn; ++i) full[j * nn + i] = a[j * static_cast<std::size_t>(lda) + i];
  });
  throwIfCancelled(cancel);
  const int status = reduceToBand(n, kBand, full.data(), cancel);

  const int kd = kBand, ldab = kBand + 1;
  ab.assign(static_cast<std::size_t>(ldab) * nn, 0.0);
  for (int c = 0; c < n; ++c)
    for (int r = c; r <= std::min(n - 1, c + kd); ++r)
      ab[static_cast<std::size_t>(c) * ldab + (r - c)] = full[static_cast<std::size_t>(c) * nn + r];
  return status;
}

// The second stage, on one thread: the band to tridiagonal form, then its
// eigenvalues. Returns LAPACK's status.
int valuesOfBand(int n, std::vector<double>& ab, float* values) {
  const std::size_t nn = static_cast<std::size_t>(n);
  int kd = kBand, ldab = kBand + 1;
  std::vector<double> d(nn), e(nn);
  const int info = onOneThread([&] {
    int lhous = -1, lwork = -1, code = 0;
    double qh = 0.0, qw = 0.0;
    dsytrd_sb2st_("N", "N", "L", &n, &kd, ab.data(), &ldab, d.data(), e.data(), &qh, &lhous, &qw, &lwork, &code, 1, 1,
                  1);
    if (code != 0) return code;
    lhous = std::max(1, static_cast<int>(qh));
    lwork = std::max(1, static_cast<int>(qw));
    std::vector<double> hous(static_cast<std::size_t>(lhous)), work(static_cast<std::size_t>(lwork));
    dsytrd_sb2st_("N", "N", "L", &n, &kd, ab.data(), &ldab, d.data(), e.data(), hous.data(), &lhous, work.data(),
                  &lwork, &code, 1, 1, 1);
    if (code != 0) return code;
    dsterf_(&n, d.data(), e.data(), &code);
    return code;
  });
  for (std::size_t k = 0; k < nn; ++k) values[k] = static_cast<float>(d[k]);
  return info;
}

}  // namespace

int eigenvaluesByBand(int n, const float* a, int lda, float* values, const std::atomic<bool>* cancel) {
  if (n <= 0) return 0;
  if (n > lda) return 10 * n;
  // Below a few bands the dense solver is as quick.
  if (n <= 4 * kBand) return eigenvalues(n, a, lda, values);
  std::vector<double> ab;
  const int status = bandOf(n, a, lda, ab, cancel);
  const int info = valuesOfBand(n, ab, values);
  return status != 0 ? status : info;
}

void eigenvaluesByBand(int n, const float* a, int lda, float* values, int& status, const float* b, int ldb,
                       float* bValues, int& bStatus, const std::atomic<bool>* cancel) {
  if (n <= 4 * kBand || n > lda || n > ldb) {
    status = eigenvaluesByBand(n, a, lda, values, cancel);
    bStatus = eigenvaluesByBand(n, b, ldb, bValues, cancel);
    return;
  }
  std::vector<double> ab, bb;
  status = bandOf(n, a, lda, ab, cancel);
  bStatus = bandOf(n, b, ldb, bb, cancel);
  int info = 0, bInfo = 0;
  bothOf([&] { info = valuesOfBand(n, ab, values); }, [&] { bInfo = valuesOfBand(n, bb, bValues); });
  if (status == 0) status = info;
  if (bStatus == 0) bStatus = bInfo;
}

}  // namespace velk::numeric
