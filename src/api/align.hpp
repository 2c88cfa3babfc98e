// The orthogonal alignment of one configuration onto another: the rotation
// or reflection that brings a run's points closest, in least squares, to a
// reference run's (no scaling, no shift, since both live in the same unit
// sphere about the origin).
#pragma once

#include <cstdint>
#include <vector>

namespace velk::api {

// Work storage of procrustes, in doubles (polarFactor uses the first
// 2 d^2 + 2 d of it).
constexpr int alignWorkSize(int d) { return 3 * d * d + 2 * d; }

// procrustes
//
//   n       in   rows of both configurations
//   d       in   dimensions, >= 1
//   x       in   n x d row-major: the configuration to turn
//   y       in   n x d row-major: the reference
//   use     in   n flags: 1 where row i takes part (placed in both)
//   q       out  d x d row-major orthogonal matrix minimising the sum over
//                the rows in use of |x_i q - y_i|^2; the identity when no
//                row takes part. In one dimension +1 or -1.
//   work    out  alignWorkSize(d) doubles
//
// Returns the number of rows in use. The fit is exact for a configuration
// that is an exact rotation or reflection of the reference (up to rounding),
// and bit for bit the same on every machine: it takes no BLAS kernel.
int procrustes(int n, int d, const float* x, const float* y, const std::uint8_t* use, double* q, double* work);

// The same for configurations held in double precision.
int procrustes(int n, int d, const double* x, const double* y, const std::uint8_t* use, double* q, double* work);

// polarFactor: the orthogonal factor u v^T of m = u s v^T.
//
//   d     in      order
//   m     in/out  d x d row-major; overwritten
//   q     out     d x d row-major orthogonal
//   work  out     alignWorkSize(d) doubles
//
// Singular values of zero leave the factor free on their subspace; it is
// completed there from the unit vectors in order, so the result is still
// orthogonal and fixed by m alone.
void polarFactor(int d, double* m, double* q, double* work);

// determinant: of a d x d row-major matrix (given by value: eliminated on
// the copy, with partial pivoting). Its sign tells a turn from a reflection.
double determinant(int d, std::vector<double> a);

}  // namespace velk::api
