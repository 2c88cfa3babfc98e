// kel0pt: the fixed-polarity twin of kel1pt, for the legislator line searches.
//
// It is kel1pt's pass of polarity (1, 6) over integer codes, with a finer
// tolerance on tied rates: a line holds up to twice as many entries.
#include "cutplanes/kel0pt.hpp"

#include <cstdint>

#include "cutplanes/line_pass.hpp"

namespace velk::cutplanes {

namespace {

constexpr float kTieTolerance = 1.0e-6f;

Kel0ptResult resultOf(const line::PassChoice& c) {
  Kel0ptResult r;
  r.cutPoint = c.cut;
  r.correctLow = c.correctLow;
  r.errorLow = c.errorLow;
  r.correctHigh = c.correctHigh;
  r.errorHigh = c.errorHigh;
  return r;
}

}  // namespace

// kel0ptLiteral
//
//   nPoints, keys, codes, work: as for kel0pt.
//
// The candidate table sorted with rsort, the tie list of at most 101 in
// rsort's order, the nearest-zero position among them by a second rsort.
Kel0ptResult kel0ptLiteral(int nPoints, const float* keys, const std::int32_t* codes,
                           Kel0ptWork& work) {
  if (nPoints <= 0) return Kel0ptResult{};  // no candidate at all
  return resultOf(line::literalPass(nPoints, keys, codes, 1, 6, kTieTolerance, work));
}

// kel0pt
//
//   nPoints  in  entries on the line, >= 1
//   keys     in  nPoints positions, ascending
//   codes    in  nPoints codes: 1 is correct below the chosen position, 6
//                above it, anything else neither
//   work     in  work storage for the fallback, capacity >= nPoints
//
// Returns kel0ptLiteral's result in every case: two linear scans find the
// tied candidates, and when there are at most 101 of them and the smallest
// |position| among them belongs to candidates that agree in position and
// counts, rsort's order cannot matter and the choice is made directly;
// otherwise the line is done literally.
Kel0ptResult kel0pt(int nPoints, const float* keys, const std::int32_t* codes, Kel0ptWork& work) {
  if (nPoints <= 0) return Kel0ptResult{};  // no candidate at all
  const line::LineScan scan = line::scanLine<false>(nPoints, keys, codes, kTieTolerance);
  bool literal = false;
  return resultOf(
      line::choosePass(scan, scan.first, 1, 6, literal, nPoints, keys, codes, kTieTolerance, work));
}

}  // namespace velk::cutplanes
