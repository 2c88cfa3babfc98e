// Run-wide array shapes.
//
// Every run-wide array is allocated once, sized to the run's own counts, and
// handed to the kernels by reference. Indices are 0-based throughout the code;
// only the records print 1-based numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velk {

// Dense row-major matrix: element (r, c) at data[r * cols + c].
// Used for the legislator points (one row per legislator, one column per
// dimension), the normal vectors (one row per roll call) and every other
// array whose rows are read whole.
template <class T>
struct Matrix {
  int rows = 0;
  int cols = 0;
  std::vector<T> data;

  Matrix() = default;
  Matrix(int r, int c, T fill = T{})
      : rows(r), cols(c), data(static_cast<std::size_t>(r) * static_cast<std::size_t>(c), fill) {}

  void resize(int r, int c, T fill = T{}) {
    rows = r;
    cols = c;
    data.assign(static_cast<std::size_t>(r) * static_cast<std::size_t>(c), fill);
  }

  T& operator()(int r, int c) { return data[static_cast<std::size_t>(r) * cols + c]; }
  const T& operator()(int r, int c) const { return data[static_cast<std::size_t>(r) * cols + c]; }
  T* row(int r) { return data.data() + static_cast<std::size_t>(r) * cols; }
  const T* row(int r) const { return data.data() + static_cast<std::size_t>(r) * cols; }
};

// Legislators-by-roll-calls matrix stored one roll call after another:
// element (legislator i, roll call j) at data[j * ld + i]. The roll-call
// kernels read and write whole roll calls, which are contiguous; a
// legislator's row is strided by ld. ld may exceed the number of legislators
// (the error matrix keeps one spare row for the sentinel point of the
// one-dimensional kernel).
template <class T>
struct LegislatorRollCallMatrix {
  int nLegislators = 0;
  int nRollCalls = 0;
  int ld = 0;
  std::vector<T> data;

  LegislatorRollCallMatrix() = default;
  LegislatorRollCallMatrix(int nLeg, int nRc, int spareRows = 0, T fill = T{}) { resize(nLeg, nRc, spareRows, fill); }

  void resize(int nLeg, int nRc, int spareRows = 0, T fill = T{}) {
    nLegislators = nLeg;
    nRollCalls = nRc;
    ld = nLeg + spareRows;
    data.assign(static_cast<std::size_t>(ld) * static_cast<std::size_t>(nRc), fill);
  }

  T& at(int i, int j) { return data[static_cast<std::size_t>(j) * ld + i]; }
  const T& at(int i, int j) const { return data[static_cast<std::size_t>(j) * ld + i]; }
  // The ld entries of roll call j.
  T* rollCall(int j) { return data.data() + static_cast<std::size_t>(j) * ld; }
  const T* rollCall(int j) const { return data.data() + static_cast<std::size_t>(j) * ld; }
};

// Screened votes: 1 yea, 6 nay, 0 missing (votes/vote_codes.hpp).
using VoteMatrix = LegislatorRollCallMatrix<std::int8_t>;
// 1 where a non-missing vote is misclassified by its roll call's plane.
// Built with one spare row (the sentinel of the one-dimensional kernel).
using ErrorMatrix = LegislatorRollCallMatrix<std::uint8_t>;

}  // namespace velk
