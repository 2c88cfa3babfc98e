// The numerical kit of the run, on LAPACK: the symmetric eigen decomposition
// (with eigenvectors, or eigenvalues alone), the inverse of a small
// symmetric matrix through it, and the smallest right singular vector.
#pragma once

#include <omp.h>

#include <vector>

namespace velk::numeric {

// Runs a library call so that the BLAS beneath it uses the calling thread
// alone. The OpenMP build of OpenBLAS (and the other common builds) takes
// its thread count from the OpenMP thread count of the calling thread, so
// the call is made with that count at 1 and the count restored afterwards;
// nothing process-wide changes, and no other thread is woken. Threaded
// level-2 routines such as the symmetric matrix-vector product of the
// tridiagonal reduction add per-thread partial sums, so their last bits
// follow the thread count; on one thread the decomposition is the same for
// every thread setting.
template <class Call>
int onOneThread(Call call) {
  const int saved = omp_get_max_threads();
  if (saved == 1) return call();
  struct Restore {
    int threads;
    ~Restore() { omp_set_num_threads(threads); }
  } restore{saved};
  omp_set_num_threads(1);
  return call();
}

// LAPACK drivers that rs can run on. Both give all eigenpairs of a real
// symmetric matrix after the same Householder reduction to tridiagonal form:
// ssyev finishes with implicit QL/QR, the method of the classical rs, and is
// slow for large orders; ssyevd finishes by divide and conquer, which is much
// faster for the orders of the legislator matrices. The eigenvectors of the
// two agree up to sign and rounding (and, for clustered eigenvalues, up to a
// rotation within the cluster). dsyevd decomposes a double copy and rounds
// the eigenpairs once. Whatever the driver, the library runs each
// decomposition on one thread (see rs): a threaded BLAS splits its sums by
// the thread count, and the last bits that moves can cross a rounding to
// single precision.
enum class EigenDriver { ssyev, ssyevd, dsyevd };

// The driver and the triangle every call of rs uses: the one place to switch
// when results are compared with another solver's.
inline constexpr EigenDriver kEigenDriver = EigenDriver::dsyevd;
inline constexpr char kEigenUplo = 'L';

// Symmetric eigen decomposition (the solver the scaling calls `rs`).
//
//   n            in   order of the matrix
//   a            in   n x n symmetric matrix, column-major, leading dimension lda;
//                     only read
//   lda          in   leading dimension of a (>= n)
//   eigenvalues  out  n eigenvalues, ascending
//   vectors      out  n x n, column-major, leading dimension ldz; column k is a
//                     unit eigenvector of eigenvalues[k], columns orthogonal
//   ldz          in   leading dimension of vectors (>= n)
//
// Returns the status: 0 on success; 10 n when n exceeds lda or ldz (nothing
// is computed); otherwise the solver's positive failure code.
// Allocates its own workspace; it is called a handful of times per run.
// Thread-safe: two decompositions may run at once on two threads.
int rs(int n, const float* a, int lda, float* eigenvalues, float* vectors, int ldz);

// Eigenvalues alone of the same matrix (dsyevd without vectors on a double
// copy, rounded once), for callers that report the spectrum and use no
// vector: a fraction of the work of rs at large orders.
//
//   n            in   order of the matrix
//   a            in   n x n symmetric matrix, column-major, leading dimension
//                     lda; only the lower triangle is read, a is not written
//   lda          in   leading dimension of a (>= n)
//   eigenvalues  out  n eigenvalues, ascending
//
// Returns 0 on success, 10 n when n exceeds lda, or the solver's failure code.
int eigenvalues(int n, const float* a, int lda, float* eigenvalues);

// The same with an explicit driver and triangle (uplo 'L' or 'U': the
// triangle of a that is read).
int rs(int n, const float* a, int lda, float* eigenvalues, float* vectors, int ldz, EigenDriver driver, char uplo);

// Eigenvalues at or below this in absolute value are left out of
// eigenInverse: their directions are not covered, and inverting them would
// blow up.
inline constexpr float kInverseDropEigenvalue = 0.0001f;

// A check sum above this says that the inverse is only partial.
inline constexpr float kInverseCheckTolerance = 0.01f;

// Inverse of a small symmetric matrix through its eigen decomposition, on
// the directions its eigenvalues cover (the cross-product inverse of the
// legislator points, the normal-vector inverse).
//
//   n        in   order, >= 1
//   a        in   n x n symmetric matrix, column-major (leading dimension n);
//                 rs decomposes it, the check reads all of it
//   inverse  out  n x n, column-major: the sum over the eigenpairs (lambda,
//                 z) with |lambda| > kInverseDropEigenvalue, from the largest
//                 eigenvalue down, of z z' / lambda; each element summed in
//                 double and rounded once
//   values   work n reals: the eigenvalues, ascending
//   vectors  work n x n reals: the eigenvectors
//
// Returns the check sum: the sum over all elements of |A A^-1 - I|, carried
// in double and rounded to single precision. The solver's status is not
// examined: a failed decomposition shows in the check, and a NaN eigenvalue
// is left out like a zero one so that it does.
float eigenInverse(int n, const float* a, float* inverse, float* values, float* vectors);

// Right singular vector of the smallest singular value of an m x n matrix
// (the roll-call search fits a plane to a point cloud with it). Owns its
// workspace, sized once for the largest shape, so a hot loop allocates
// nothing; one workspace per thread.
class SmallestRightSingularVector {
 public:
  // maxRows x maxCols is the largest matrix that compute will see.
  SmallestRightSingularVector(int maxRows, int maxCols);

  //   m, n    in      shape; 1 <= n <= maxCols, 0 <= m <= maxRows (m < n is
  //                   allowed: then v spans part of the null space)
  //   a       in/out  m x n, column-major, leading dimension lda; overwritten
  //   lda     in      leading dimension of a (>= max(1, m))
  //   v       out     n reals: the unit right singular vector of the smallest
  //                   singular value, as the decomposition returns it (its sign
  //                   is not adjusted)
  // Returns the LAPACK status (0 on success, > 0 no convergence), or -1, -2,
  // -4 for m, n, lda out of range. Allocates nothing.
  int compute(int m, int n, float* a, int lda, float* v);

 private:
  bool tallPath(int m, int n, const float* a, int lda) const;
  int tallDecomposition(int m, int n, float* a, int lda);

  int maxRows_;
  int maxCols_;
  std::vector<float> s_, vt_, work_;
};

}  // namespace velk::numeric
