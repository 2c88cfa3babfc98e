// The configuration work at the top of every outer iteration (see
// iteration_setup.hpp).
#include "core/iteration_setup.hpp"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "numeric/linalg.hpp"
#include "records/format.hpp"

namespace velk::core {

// centreAndScale
//
//   s    in/out  s.points (nLegislators x nDims) centred and scaled in place
//   out  out     (' MAXIMUM SQUARED',F7.3) to "VELK23.DAT"
//
// The means are summed in double and rounded to single precision before they
// are subtracted. The squared lengths are rounded when stored; the running
// maximum starts at -99. A configuration whose points all coincide with their
// centroid has no length to scale by and is left centred but unscaled.
void centreAndScale(RunState& s, records::Streams& out) {
  static const records::Format maximumLine = records::Format::parse("(' MAXIMUM SQUARED',F7.3)");
  const int n = s.nLegislators;
  const int nDims = s.nDims;
  Matrix<float>& x = s.points;

  for (int k = 0; k < nDims; ++k) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += x(i, k);
    const float mean = static_cast<float>(sum / n);
    for (int i = 0; i < n; ++i) x(i, k) = x(i, k) - mean;
  }

  float largest = -99.0f;
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int k = 0; k < nDims; ++k) sum += static_cast<double>(x(i, k)) * x(i, k);
    const float squared = static_cast<float>(sum);
    if (squared > largest) largest = squared;
  }
  out.write(records::kLog23, maximumLine.write({largest}));

  if (!(largest > 0.0f)) return;
  const float factor = 1.0f / std::sqrt(largest);
  for (float& v : x.data) v = v * factor;
}

// crossProductInverse
//
//   s          in/out  reads s.points; writes s.meanDifference (nDims x
//                      nLegislators, resized when its shape differs)
//   iteration  in      1-based iteration number for the check record
//   out        out     (' INVERSE MATRIX ERROR',I4,I5,F10.4) with the
//                      iteration, nRollCalls + 1 and the check sum, console
//                      then "VELK23.DAT", when the check sum exceeds 0.01
//
// All sums of products are carried in double and rounded to single precision
// when stored. The inverse is numeric::eigenInverse, the routine of the
// normal-vector inverse as well.
void crossProductInverse(RunState& s, int iteration, records::Streams& out) {
  static const records::Format inverseLine = records::Format::parse("(' INVERSE MATRIX ERROR',I4,I5,F10.4)");
  const int n = s.nLegislators;
  const int nDims = s.nDims;
  const Matrix<float>& x = s.points;
  const auto at = [nDims](int row, int col) {
    return static_cast<std::size_t>(row) + static_cast<std::size_t>(col) * nDims;
  };

  // A, column-major as the eigen solver takes it.
  std::vector<float> a(static_cast<std::size_t>(nDims) * nDims);
  for (int k = 0; k < nDims; ++k)
    for (int l = 0; l < nDims; ++l) {
      double sum = 0.0;
      for (int i = 0; i < n; ++i) sum += static_cast<double>(x(i, k)) * x(i, l);
      a[at(k, l)] = static_cast<float>(sum);
    }

  std::vector<float> eigenvalues(nDims);
  std::vector<float> z(static_cast<std::size_t>(nDims) * nDims);
  std::vector<float> inverse(static_cast<std::size_t>(nDims) * nDims);
  const float checkSum = numeric::eigenInverse(nDims, a.data(), inverse.data(), eigenvalues.data(), z.data());
  if (checkSum > numeric::kInverseCheckTolerance) {
    const std::string line = inverseLine.write({iteration, s.nRollCalls + 1, checkSum});
    out.write(records::kConsole, line);
    out.write(records::kLog23, line);
  }

  Matrix<float>& md = s.meanDifference;
  if (md.rows != nDims || md.cols != n) md.resize(nDims, n);
  for (int k = 0; k < nDims; ++k)
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      for (int l = 0; l < nDims; ++l) sum += static_cast<double>(inverse[at(k, l)]) * x(i, l);
      md(k, i) = static_cast<float>(sum);
    }
}

}  // namespace velk::core
