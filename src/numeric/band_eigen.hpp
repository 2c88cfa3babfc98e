// All eigenvalues of a large symmetric matrix on many threads, with results
// that do not depend on the thread count.
//
// The eigenvalue table of the eigen start needs every eigenvalue (its shares
// divide by the sum of their absolute values), but at the orders of a
// chamber's history a one-thread tridiagonal reduction takes minutes, and a
// threaded BLAS splits its sums by the thread count. Here the matrix is first
// reduced to a band by blocked Householder reflections whose level-3 work is
// cut into tiles of a fixed size, each tile a one-thread BLAS call: any
// number of threads computes the same tiles the same way. The band is then
// reduced to tridiagonal form and its eigenvalues found by LAPACK on one
// thread (dsytrd_sb2st, dsterf).
#pragma once

#include <atomic>

namespace velk::numeric {

// eigenvaluesByBand
//
//   n       in   order of the matrix (>= 1)
//   a       in   n x n symmetric matrix, column-major, leading dimension lda;
//                only the lower triangle is read, a is not written
//   lda     in   leading dimension of a (>= n)
//   values  out  n eigenvalues, ascending, each the double result rounded once
//
// Returns 0 on success, 10 n when n exceeds lda, or a positive LAPACK failure
// code. Works in double on a full copy of the matrix (8 n^2 bytes) and runs on
// the calling thread's thread budget; the values are the same for every number
// of threads. They agree with those of the dense solver up to the rounding
// of a backward-stable reduction (a few units in the last place of the
// largest eigenvalue's double). Throws Cancelled once cancel is set (read
// before every tile of the reduction; the band's own solution, a fraction
// of the work, runs to its end).
int eigenvaluesByBand(int n, const float* a, int lda, float* values, const std::atomic<bool>* cancel = nullptr);

// eigenvaluesByBand of two matrices of one order: the two reductions to band
// one after the other on the whole budget, then the two one-thread band
// solutions side by side. Each result and status is what eigenvaluesByBand
// gives for that matrix alone; the peak memory is the two bands (small)
// besides one double copy at a time.
//
//   n                  in   order of both matrices (>= 1)
//   a, lda, values     in, in, out  the first matrix, as for eigenvaluesByBand
//   status             out  its status
//   b, ldb, bValues    in, in, out  the second matrix
//   bStatus            out  its status
//   cancel             in   as for eigenvaluesByBand
void eigenvaluesByBand(int n, const float* a, int lda, float* values, int& status, const float* b, int ldb,
                       float* bValues, int& bStatus, const std::atomic<bool>* cancel = nullptr);

}  // namespace velk::numeric
