// The leading eigenpairs of a large symmetric matrix by the Lanczos method,
// with results that do not depend on the thread count.
//
// The eigen start uses the eigenvectors of the few largest eigenvalues only;
// at the orders of a chamber's history a full decomposition costs minutes
// and needs room for every eigenvector. The Lanczos iteration needs only
// products of the matrix with a vector. Every sum runs in a fixed order on one
// thread (a product's row, a dot product's fixed blocks added in block order),
// so the result is the same for every number of threads.
#pragma once

#include <atomic>

namespace velk::numeric {

// leadingEigenpairs
//
//   n        in   order of the matrix (>= 1)
//   a        in   n x n symmetric matrix, column-major, leading dimension lda,
//                 both triangles stored (column i is row i)
//   lda      in   leading dimension of a (>= n)
//   k        in   eigenpairs wanted, 1 <= k <= n
//   vectors  out  n x k, column-major, leading dimension ldv: column m the unit
//                 eigenvector of the (m+1)-th largest eigenvalue, rounded once
//                 to single precision (its sign is free)
//   ldv      in   leading dimension of vectors (>= n)
//   values   out  k eigenvalues, largest first, in double
//
// Runs Lanczos steps with full reorthogonalisation in double until the
// residual of each of the k pairs is within a few units of double rounding
// of the largest eigenvalue's magnitude. Returns 0 when that was reached,
// 1 when the step limit came first (the vectors are then the best found,
// and a caller that needs them exact takes a full decomposition instead).
// Throws Cancelled once cancel is set (read before every step).
int leadingEigenpairs(int n, const float* a, int lda, int k, float* vectors, int ldv, double* values,
                      const std::atomic<bool>* cancel = nullptr);

}  // namespace velk::numeric
