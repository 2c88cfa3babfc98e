// The numerical kit on LAPACK (see linalg.hpp): the symmetric eigen solver
// on the driver of kEigenDriver, run on one thread; the eigen inverse built
// on it; the smallest right singular vector by sgesvd.
#include "numeric/linalg.hpp"

#include <omp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

// LAPACK's Fortran entry points. The trailing lengths are the hidden
// character-length arguments of the Fortran calling convention; passing them
// is harmless to a library built without them.
extern "C" {
void ssyev_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda, float* w, float* work,
            const int* lwork, int* info, std::size_t jobzLen, std::size_t uploLen);
void ssyevd_(const char* jobz, const char* uplo, const int* n, float* a, const int* lda, float* w, float* work,
             const int* lwork, int* iwork, const int* liwork, int* info, std::size_t jobzLen, std::size_t uploLen);
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info, std::size_t jobzLen, std::size_t uploLen);
void sgeqrf_(const int* m, const int* n, float* a, const int* lda, float* tau, float* work, const int* lwork,
             int* info);
void slaset_(const char* uplo, const int* m, const int* n, const float* alpha, const float* beta, float* a,
             const int* lda, std::size_t);
void sgebrd_(const int* m, const int* n, float* a, const int* lda, float* d, float* e, float* tauq, float* taup,
             float* work, const int* lwork, int* info);
void sorgbr_(const char* vect, const int* m, const int* n, const int* k, float* a, const int* lda, const float* tau,
             float* work, const int* lwork, int* info, std::size_t);
void sbdsqr_(const char* uplo, const int* n, const int* ncvt, const int* nru, const int* ncc, float* d, float* e,
             float* vt, const int* ldvt, float* u, const int* ldu, float* c, const int* ldc, float* work, int* info,
             std::size_t);
float slamch_(const char* cmach, std::size_t);
void sgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, float* a, const int* lda, float* s,
             float* u, const int* ldu, float* vt, const int* ldvt, float* work, const int* lwork, int* info,
             std::size_t jobuLen, std::size_t jobvtLen);
}

namespace velk::numeric {

namespace {

// A workspace size returned by a LAPACK query in a float: large sizes are not
// exact in single precision and may come back rounded down, so round up to
// the next float before taking the integer, and never go below the
// documented minimum.
std::int64_t queriedSize(float reported, std::int64_t minimum) {
  const double up = std::ceil(static_cast<double>(std::nextafter(reported, INFINITY)));
  return std::max(static_cast<std::int64_t>(up), minimum);
}

int checkedInt(std::int64_t size) {
  if (size > INT_MAX) throw std::length_error("rs: workspace exceeds LAPACK's integer range");
  return static_cast<int>(size);
}

// ssyev on the copy in z (leading dimension ldz), overwritten with the
// eigenvectors.
int eigenQl(int n, char uplo, float* z, int ldz, float* w) {
  const char jobz = 'V';
  int info = 0;
  int lwork = -1;
  float query = 0.0f;
  ssyev_(&jobz, &uplo, &n, z, &ldz, w, &query, &lwork, &info, 1, 1);
  if (info != 0) return info;
  const std::int64_t minimum = std::max<std::int64_t>(1, 3 * std::int64_t{n} - 1);
  lwork = checkedInt(queriedSize(query, minimum));
  auto work = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(lwork));
  ssyev_(&jobz, &uplo, &n, z, &ldz, w, work.get(), &lwork, &info, 1, 1);
  return info;
}

// ssyevd on the copy in z (leading dimension ldz), overwritten with the
// eigenvectors.
int eigenDivideConquer(int n, char uplo, float* z, int ldz, float* w) {
  const char jobz = 'V';
  int info = 0;
  int lwork = -1;
  int liwork = -1;
  float query = 0.0f;
  int iquery = 0;
  ssyevd_(&jobz, &uplo, &n, z, &ldz, w, &query, &lwork, &iquery, &liwork, &info, 1, 1);
  if (info != 0) return info;
  const std::int64_t nn = n;
  const std::int64_t minimum = n <= 1 ? 1 : 1 + 6 * nn + 2 * nn * nn;
  const std::int64_t iminimum = n <= 1 ? 1 : 3 + 5 * nn;
  lwork = checkedInt(queriedSize(query, minimum));
  liwork = checkedInt(std::max<std::int64_t>(iquery, iminimum));
  auto work = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(lwork));
  auto iwork = std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(liwork));
  ssyevd_(&jobz, &uplo, &n, z, &ldz, w, work.get(), &lwork, iwork.get(), &liwork, &info, 1, 1);
  return info;
}

// dsyevd on a double copy of the triangle in z; the eigenpairs are rounded
// to single precision once, at the end.
int eigenDouble(int n, char uplo, float* z, int ldz, float* w) {
  const char jobz = 'V';
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> a(nn * nn), wd(nn);
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t i = 0; i < nn; ++i) a[j * nn + i] = z[j * ldz + i];
  int info = 0, lwork = -1, liwork = -1, iquery = 0;
  double query = 0.0;
  dsyevd_(&jobz, &uplo, &n, a.data(), &n, wd.data(), &query, &lwork, &iquery, &liwork, &info, 1, 1);
  if (info != 0) return info;
  lwork = checkedInt(static_cast<std::int64_t>(std::ceil(query)));
  liwork = checkedInt(iquery);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dsyevd_(&jobz, &uplo, &n, a.data(), &n, wd.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
  for (std::size_t j = 0; j < nn; ++j) {
    w[j] = static_cast<float>(wd[j]);
    for (std::size_t i = 0; i < nn; ++i) z[j * ldz + i] = static_cast<float>(a[j * nn + i]);
  }
  return info;
}

// dsyevd without eigenvectors on a double copy of the lower triangle of a.
int eigenValuesDouble(int n, const float* a, int lda, float* w) {
  const char jobz = 'N';
  const char uplo = 'L';
  const std::size_t nn = static_cast<std::size_t>(n);
  std::vector<double> copy(nn * nn), wd(nn);
  for (std::size_t j = 0; j < nn; ++j)
    for (std::size_t i = j; i < nn; ++i) copy[j * nn + i] = a[j * static_cast<std::size_t>(lda) + i];
  int info = 0, lwork = -1, liwork = -1, iquery = 0;
  double query = 0.0;
  dsyevd_(&jobz, &uplo, &n, copy.data(), &n, wd.data(), &query, &lwork, &iquery, &liwork, &info, 1, 1);
  if (info != 0) return info;
  lwork = checkedInt(std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(query)), 2 * nn + 1));
  liwork = checkedInt(std::max(iquery, 1));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dsyevd_(&jobz, &uplo, &n, copy.data(), &n, wd.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
  for (std::size_t j = 0; j < nn; ++j) w[j] = static_cast<float>(wd[j]);
  return info;
}

}  // namespace

// eigenvalues
//
// See linalg.hpp. The copy is made here, so a is never written.
int eigenvalues(int n, const float* a, int lda, float* values) {
  if (n <= 0) return 0;
  if (n > lda) return 10 * n;
  return onOneThread([&] { return eigenValuesDouble(n, a, lda, values); });
}

// rs
//
//   n            in   order of the matrix
//   a            in   n x n symmetric matrix, column-major, leading dimension
//                     lda; only the triangle uplo is read, and a is not written
//   lda          in   leading dimension of a
//   eigenvalues  out  n eigenvalues, ascending
//   vectors      out  n x n eigenvectors, column-major, leading dimension ldz;
//                     column k belongs to eigenvalues[k]
//   ldz          in   leading dimension of vectors
//   driver       in   LAPACK driver (kEigenDriver in the plain overload)
//   uplo         in   'L' or 'U', the triangle of a that is read
//
// Returns 0 on success, 10 n when n exceeds lda or ldz (the classical
// solver's code for an order beyond the storage), or the driver's failure
// code. The drivers overwrite their input with the eigenvectors, so the
// triangle is copied into vectors and decomposed there: the caller's matrix
// stays intact and no second n x n array is needed. vectors may be a itself
// (with ldz = lda) to decompose in place.
int rs(int n, const float* a, int lda, float* eigenvalues, float* vectors, int ldz, EigenDriver driver, char uplo) {
  if (uplo != 'L' && uplo != 'U') throw std::invalid_argument("rs: uplo must be 'L' or 'U'");
  if (n <= 0) return 0;
  if (n > lda || n > ldz) return 10 * n;

  for (int j = 0; j < n; ++j) {
    const float* from = a + static_cast<std::size_t>(j) * lda;
    float* to = vectors + static_cast<std::size_t>(j) * ldz;
    if (from == to) continue;  // decomposing in place
    if (uplo == 'L') {
      std::copy(from + j, from + n, to + j);
    } else {
      std::copy(from, from + j + 1, to);
    }
  }

  switch (driver) {
    case EigenDriver::ssyev:
      return onOneThread([&] { return eigenQl(n, uplo, vectors, ldz, eigenvalues); });
    case EigenDriver::ssyevd:
      return onOneThread([&] { return eigenDivideConquer(n, uplo, vectors, ldz, eigenvalues); });
    case EigenDriver::dsyevd:
      return onOneThread([&] { return eigenDouble(n, uplo, vectors, ldz, eigenvalues); });
  }
  throw std::invalid_argument("rs: unknown driver");
}

int rs(int n, const float* a, int lda, float* eigenvalues, float* vectors, int ldz) {
  return rs(n, a, lda, eigenvalues, vectors, ldz, kEigenDriver, kEigenUplo);
}

// eigenInverse
//
// See linalg.hpp. Both sums of products go over the same index order for
// (k, l) and (l, k), so a bitwise symmetric a gives a bitwise symmetric
// inverse.
float eigenInverse(int n, const float* a, float* inverse, float* values, float* vectors) {
  const auto at = [n](int row, int col) {
    return static_cast<std::size_t>(row) + static_cast<std::size_t>(col) * static_cast<std::size_t>(n);
  };
  (void)rs(n, a, n, values, vectors, n);

  for (int k = 0; k < n; ++k)
    for (int l = 0; l < n; ++l) {
      double sum = 0.0;
      for (int e = n - 1; e >= 0; --e) {
        const float lambda = values[e];
        if (!(std::fabs(lambda) > kInverseDropEigenvalue)) continue;
        sum += static_cast<double>(vectors[at(k, e)]) * static_cast<double>(vectors[at(l, e)]) /
               static_cast<double>(lambda);
      }
      inverse[at(k, l)] = static_cast<float>(sum);
    }

  double check = 0.0;
  for (int k = 0; k < n; ++k)
    for (int l = 0; l < n; ++l) {
      double product = 0.0;
      for (int m = 0; m < n; ++m) product += static_cast<double>(a[at(k, m)]) * static_cast<double>(inverse[at(m, l)]);
      check += std::fabs(product - (k == l ? 1.0 : 0.0));
    }
  return static_cast<float>(check);
}

// SmallestRightSingularVector
//
//   maxRows  in  largest number of rows compute will see (>= 0)
//   maxCols  in  largest number of columns compute will see (>= 1)
//
// The optimal workspace of sgesvd follows different paths for tall, nearly
// square and wide shapes, so it is queried for every column count with every
// row count up to twice the columns (past that the tall path's size no longer
// grows with the rows) and with the largest row count, and the largest answer
// is kept. compute then always finds enough.
SmallestRightSingularVector::SmallestRightSingularVector(int maxRows, int maxCols)
    : maxRows_(maxRows), maxCols_(maxCols) {
  if (maxRows < 0 || maxCols < 1) {
    throw std::invalid_argument("SmallestRightSingularVector: needs maxRows >= 0, maxCols >= 1");
  }
  const char jobu = 'N';
  const char jobvt = 'A';
  s_.assign(static_cast<std::size_t>(maxCols), 0.0f);
  vt_.assign(static_cast<std::size_t>(maxCols) * static_cast<std::size_t>(maxCols), 0.0f);

  std::int64_t lwork = 1;
  float dummyA = 0.0f;
  float dummyU = 0.0f;
  const int ldu = 1;
  const int ldvt = maxCols;
  const int minusOne = -1;
  const int rowLimit = std::min(maxRows, 2 * maxCols);
  for (int n = 1; n <= maxCols; ++n) {
    for (int m = 1; m <= rowLimit + 1; ++m) {
      const int rows = m <= rowLimit ? m : maxRows;
      if (rows < 1) continue;
      const int lda = rows;
      float query = 0.0f;
      int info = 0;
      sgesvd_(&jobu, &jobvt, &rows, &n, &dummyA, &lda, s_.data(), &dummyU, &ldu, vt_.data(), &ldvt, &query, &minusOne,
              &info, 1, 1);
      if (info != 0) throw std::runtime_error("SmallestRightSingularVector: workspace query failed");
      const std::int64_t small = std::min(rows, n);
      const std::int64_t large = std::max(rows, n);
      lwork = std::max(lwork, queriedSize(query, std::max(3 * small + large, 5 * small)));
    }
  }
  work_.assign(static_cast<std::size_t>(checkedInt(lwork)), 0.0f);
}

// compute
//
//   m, n  in      shape of a; 0 <= m <= maxRows, 1 <= n <= maxCols
//   a     in/out  m x n, column-major, leading dimension lda; destroyed
//   lda   in      leading dimension of a (>= max(1, m))
//   v     out     n reals, the last row of the transposed right factor: the
//                 unit right singular vector of the smallest singular value
//                 (with m < n, one for a zero singular value)
//
// Returns 0 on success, -1, -2 or -4 when m, n or lda is out of range (like
// LAPACK's argument codes; nothing is computed), or sgesvd's positive code
// when its iteration did not converge. With no rows every direction is
// singular and v is the last coordinate axis.
int SmallestRightSingularVector::compute(int m, int n, float* a, int lda, float* v) {
  if (m < 0 || m > maxRows_) return -1;
  if (n < 1 || n > maxCols_) return -2;
  if (lda < std::max(1, m)) return -4;
  if (m == 0) {
    std::fill(v, v + n, 0.0f);
    v[n - 1] = 1.0f;
    return 0;
  }
  const char jobu = 'N';
  const char jobvt = 'A';
  float dummyU = 0.0f;
  const int ldu = 1;
  const int ldvt = maxCols_;
  const int lwork = static_cast<int>(work_.size());
  int info = 0;
  if (tallPath(m, n, a, lda)) {
    info = tallDecomposition(m, n, a, lda);
  } else {
    sgesvd_(&jobu, &jobvt, &m, &n, a, &lda, s_.data(), &dummyU, &ldu, vt_.data(), &ldvt, work_.data(), &lwork, &info, 1,
            1);
  }
  for (int j = 0; j < n; ++j) v[j] = vt_[static_cast<std::size_t>(j) * ldvt + (n - 1)];
  return info;
}

// tallPath
//
// sgesvd takes its first path (QR, then the decomposition of R) for a matrix
// of at least ILAENV's threshold of rows per column, and scales the matrix
// first only when its largest magnitude lies outside the safe range. Its
// largest magnitude comes from slange, which tests every element for NaN
// through a function call; on the long clouds of the cutting-plane search
// that costs more than the decomposition. The largest magnitude is exact
// however it is found, so it is taken here, and for a matrix that sgesvd
// would neither scale nor treat otherwise the same calls are made in the
// same order without it.
bool SmallestRightSingularVector::tallPath(int m, int n, const float* a, int lda) const {
  // ILAENV's crossover for sgesvd (ISPEC = 6): 1.6 rows per column.
  const int mnthr = static_cast<int>(static_cast<float>(std::min(m, n)) * 1.6f);
  if (m < mnthr || n > m) return false;
  static const float smallest = std::sqrt(slamch_("S", 1)) / slamch_("P", 1);
  static const float largest = 1.0f / smallest;
  // The largest magnitude, and whether any element is beyond the range,
  // infinite or NaN, in one branch-free pass.
  float norm = 0.0f;
  bool outside = false;
  for (int j = 0; j < n; ++j) {
    const float* column = a + static_cast<std::size_t>(j) * lda;
#pragma omp simd reduction(max : norm) reduction(| : outside)
    for (int i = 0; i < m; ++i) {
      const float x = std::fabs(column[i]);
      outside |= !(x <= largest);
      norm = x > norm ? x : norm;
    }
  }
  return !outside && !(norm > 0.0f && norm < smallest);
}

// tallDecomposition: sgesvd's first path with JOBU = 'N', JOBVT = 'A' (the
// QR factorisation, R zeroed below its diagonal and bidiagonalised, P'
// generated, the bidiagonal QR iteration), with sgesvd's workspace layout.
int SmallestRightSingularVector::tallDecomposition(int m, int n, float* a, int lda) {
  const int lwork = static_cast<int>(work_.size());
  float* work = work_.data();
  int info = 0;
  // A = Q R.
  {
    const int itau = 0, iwork = itau + n, left = lwork - iwork;
    sgeqrf_(&m, &n, a, &lda, work + itau, work + iwork, &left, &info);
  }
  if (n > 1) {
    const int rows = n - 1;
    const float zero = 0.0f;
    slaset_("L", &rows, &rows, &zero, &zero, a + 1, &lda, 1);
  }
  const int ie = 0, itauq = ie + n, itaup = itauq + n, iwork = itaup + n, left = lwork - iwork;
  sgebrd_(&n, &n, a, &lda, s_.data(), work + ie, work + itauq, work + itaup, work + iwork, &left, &info);
  sorgbr_("P", &n, &n, &n, a, &lda, work + itaup, work + iwork, &left, &info, 1);
  const int zeroCount = 0;
  float dummy = 0.0f;
  const int one = 1;
  sbdsqr_("U", &n, &n, &zeroCount, &zeroCount, s_.data(), work + ie, a, &lda, &dummy, &one, &dummy, &one, work + n,
          &info, 1);
  const int ldvt = maxCols_;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) vt_[static_cast<std::size_t>(j) * ldvt + i] = a[static_cast<std::size_t>(j) * lda + i];
  return info;
}

}  // namespace velk::numeric
