// How well intervals hold a known configuration: the planted points of a
// synthetic chamber, or the configuration a simulated chamber was drawn
// from, put into the frame of an estimate of them and counted against the
// estimate's intervals.
//
// A scaling fixes its configuration only up to a shift, a unit of length and
// an orthogonal turn: velk centres its points on their mean and scales them
// to a largest distance of one from it at the top of every iteration, and
// its polarity legislators fix a reflection, not the truth's. A known
// configuration is compared with an estimate only after it has been given
// the estimate's centre, unit and orientation.
#pragma once

#include <velk/velk.hpp>

#include <cstdint>
#include <vector>

namespace velk::api {

// The unit a known configuration is given before it is turned.
enum class TruthScale {
  kNone,          // its own
  kUnit,          // the scaling's: the largest distance from its centre one
  kLeastSquares,  // the factor that fits it best to the estimate after the turn
};

// The transform that puts a known configuration into an estimate's frame:
// y = factor (x - truthMean) q + estimateMean.
struct TruthFrame {
  double factor = 1.0;
  std::vector<double> q;  // d x d row-major, orthogonal
  std::vector<double> truthMean, estimateMean;
};

// truthFrame: the frame of an estimate, for a known configuration.
//
//   n, d      in   rows and dimensions, d >= 1
//   truth     in   n x d row-major: the known points
//   estimate  in   n x d row-major: the estimate (NaN allowed outside `use`)
//   use       in   n flags: 1 where a row is in both and takes part
//   scale     in   the unit the truth is given (see TruthScale)
//
// The truth is centred on its mean over the rows in use, scaled, and turned
// by the orthogonal matrix (rotation or reflection) that brings it closest in
// least squares to the estimate centred on its own mean over the same rows,
// then moved to that mean. A truth that is an exact shift, scaling and turn
// of the estimate is mapped onto the estimate, up to rounding.
TruthFrame truthFrame(int n, int d, const double* truth, const float* estimate, const std::uint8_t* use,
                      TruthScale scale);

// n x d points of the truth's frame in the estimate's, and back.
void toEstimateFrame(const TruthFrame& frame, int n, int d, const double* truth, double* out);
void toTruthFrame(const TruthFrame& frame, int n, int d, const float* estimate, double* out);

// alignTruth: truthFrame, then every row of truth in the estimate's frame
// (rows outside `use` too: they do not shape the transform). Returns the
// scale factor.
double alignTruth(int n, int d, const double* truth, const float* estimate, const std::uint8_t* use, TruthScale scale,
                  double* out);

// Ranks of n values among the rows in use, 1 .. count, tied values (within
// `tie`) sharing the mean of their places; NaN outside `use`.
std::vector<double> ranksOf(int n, const double* values, const std::uint8_t* use, double tie);

// What share of the rows the intervals hold.
struct Coverage {
  int rows = 0;              // rows in use
  std::vector<int> covered;  // per dimension: lo <= truth <= hi
  int joint = 0;             // rows covered on every dimension at once
  int rankCovered = 0;       // rows whose rank interval holds the true rank (ranks given)
  double rmsError = 0.0;     // root mean square of estimate - truth over rows and dimensions
};

// countCoverage
//
//   n, d       in  rows and dimensions
//   truth      in  n x d: the truth in the estimate's frame (alignTruth)
//   estimate   in  n x d
//   lo, hi     in  n x d: the intervals
//   use        in  n flags
//   trueRank   in  n true ranks, or null
//   rankLo, rankHi  in  n rank intervals, or null
Coverage countCoverage(int n, int d, const double* truth, const float* estimate, const double* lo, const double* hi,
                       const std::uint8_t* use, const double* trueRank = nullptr, const double* rankLo = nullptr,
                       const double* rankHi = nullptr);

// Who served together, for the ranks of a history: legislators who never
// sat in one chamber are ordered only through chains of those who sat with
// both, and the votes fix their order far less than that of colleagues.
//
// servedTogether: n x n flags (row-major), 1 where rows a and b are both in
// use and both cast a yea or nay on at least one roll call (a row in use is
// together with itself).
std::vector<std::uint8_t> servedTogether(const Votes& votes, const std::uint8_t* use);

// servedWithRanks: each row's rank among the rows it served with (itself
// included): 1 + those strictly below, + half those tied at its value; NaN
// outside `use`.
std::vector<double> servedWithRanks(int n, const std::uint8_t* together, const double* values, const std::uint8_t* use);

// servedWithRankIntervals: each row's interval of ranks among the rows it
// served with, from 95% coordinate intervals lo, hi (n values, one
// dimension): lo = 1 + those whose interval lies wholly below its own,
// hi = served - those whose interval lies wholly above. NaN outside `use`.
void servedWithRankIntervals(int n, const std::uint8_t* together, const double* lo, const double* hi,
                             const std::uint8_t* use, double* rankLo, double* rankHi);

}  // namespace velk::api
