// kel1pt: the best cutting point and polarity for one sorted line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cutplanes/candidate_table.hpp"
#include "cutplanes/line_pass.hpp"

namespace velk::cutplanes {

// The chosen candidate of a line.
struct Kel1ptResult {
  float cutPoint = 0.0f;   // chosen cutting point
  float errorRate = 0.0f;  // (errorLow + errorHigh) / votes, single precision
  int correctLow = 0;      // votes equal to lowCode below the cut
  int errorLow = 0;        // votes equal to highCode below the cut
  int correctHigh = 0;     // votes equal to highCode above the cut
  int errorHigh = 0;       // votes equal to lowCode above the cut
  int lowCode = 1;         // code predicted below the cut (1 or 6)
  int highCode = 6;        // code predicted above the cut (6 or 1)
  int errors() const { return errorLow + errorHigh; }
  int votes() const { return correctLow + errorLow + correctHigh + errorHigh; }
};

// Rates within this of the smallest rate tie.
inline constexpr float kKel1ptTieTolerance = 1.0e-5f;

// Work storage of kel1pt, sized for the longest line it will see: the
// candidate table and tie list of the literal path and the fallback. One per
// thread; kel1pt allocates nothing.
class Kel1ptWork : public CandidateTable {
 public:
  explicit Kel1ptWork(int maxPoints = 0) : CandidateTable(maxPoints) {}

  // Set by every call: true when the polarity that was returned had to be
  // chosen in rsort's order of the rates (more than 101 tied candidates, or
  // the nearest-zero |cut| held by candidates that differ), so that changing
  // any candidate's rate, tied or not, may change the choice. Always true
  // after kel1ptLiteral.
  bool rsortDecided = false;
};

// The result of a pass of polarity (lowCode, highCode).
inline Kel1ptResult kel1ptResultOf(const line::PassChoice& c, int lowCode, int highCode) {
  Kel1ptResult r;
  r.cutPoint = c.cut;
  r.errorRate = c.rate;
  r.correctLow = c.correctLow;
  r.errorLow = c.errorLow;
  r.correctHigh = c.correctHigh;
  r.errorHigh = c.errorHigh;
  r.lowCode = lowCode;
  r.highCode = highCode;
  return r;
}

// Places the cutting point on a line of nPoints points in ascending order of
// projections.
//
//   nPoints      in   points on the line, >= 1, at least one yea or nay
//   projections  in   nPoints projections, ascending
//   voteCodes    in   nPoints codes: 1 yea, 6 nay, 9 missing (others count as
//                     neither)
//   pointIds     in   nPoints item numbers (0-based rows or columns of flags)
//   mode         in   0: both polarities, (1, 6) then (6, 1); 1: polarity
//                     fixed to (1, 6)
//   flags        out  when not null, the flag of point m is written at
//                     flags[pointIds[m] * flagStride]: 1 for a misclassified
//                     vote, 0 otherwise (missing, correct, or exactly on the
//                     cut). In mode 1 the last point (the caller's sentinel) is
//                     left untouched.
//   flagStride   in   distance between the flags of consecutive item numbers
//   work         in   work storage with capacity >= nPoints
//
// Returns the chosen cut, counts, rate and polarity. Among candidates with
// the fewest errors the first 101 in rsort's order of the rates compete, and
// the one whose cut is nearest zero wins; equal rates of the two polarities
// put yea below the cut.
Kel1ptResult kel1pt(int nPoints, const float* projections, const std::int8_t* voteCodes, const std::int32_t* pointIds,
                    int mode, std::uint8_t* flags, std::ptrdiff_t flagStride, Kel1ptWork& work);

// The same, done literally: the full candidate table sorted with rsort. The
// reference that the fast path of kel1pt must match exactly.
Kel1ptResult kel1ptLiteral(int nPoints, const float* projections, const std::int8_t* voteCodes,
                           const std::int32_t* pointIds, int mode, std::uint8_t* flags, std::ptrdiff_t flagStride,
                           Kel1ptWork& work);

}  // namespace velk::cutplanes
