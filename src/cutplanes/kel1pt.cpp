// kel1pt: the best cutting point and polarity for one sorted line.
#include "cutplanes/kel1pt.hpp"

#include <cstddef>
#include <cstdint>

#include "cutplanes/line_pass.hpp"
#include "numeric/vote_geometry.hpp"

namespace velk::cutplanes {

namespace {

using line::PassChoice;

constexpr float kTieTolerance = kKel1ptTieTolerance;

// Writes the flags of the line against cut c with polarity (lowCode,
// highCode).
void writeFlags(int nPoints, const float* projections, const std::int8_t* voteCodes, const std::int32_t* pointIds,
                int mode, std::uint8_t* flags, std::ptrdiff_t flagStride, float c, int lowCode, int highCode) {
  // In mode 1 the last point is the caller's sentinel, whose flag cell lies
  // outside the matrix.
  const int last = mode == 1 ? nPoints - 1 : nPoints;
  for (int m = 0; m < last; ++m) {
    const bool wrong = numeric::misclassified(voteCodes[m], projections[m], c, lowCode, highCode);
    flags[static_cast<std::ptrdiff_t>(pointIds[m]) * flagStride] = wrong ? 1 : 0;
  }
}

}  // namespace

// kel1ptLiteral
//
//   nPoints, projections, voteCodes, pointIds, mode, flags, flagStride, work:
//   as for kel1pt.
//
// Every pass builds the whole candidate table and sorts it with rsort: the
// reference that kel1pt's fast path is held to.
Kel1ptResult kel1ptLiteral(int nPoints, const float* projections, const std::int8_t* voteCodes,
                           const std::int32_t* pointIds, int mode, std::uint8_t* flags, std::ptrdiff_t flagStride,
                           Kel1ptWork& work) {
  work.rsortDecided = true;
  if (nPoints <= 0) return Kel1ptResult{};  // no candidate at all
  const PassChoice first = line::literalPass(nPoints, projections, voteCodes, 1, 6, kTieTolerance, work);
  Kel1ptResult result = kel1ptResultOf(first, 1, 6);
  if (mode == 0) {
    const PassChoice second = line::literalPass(nPoints, projections, voteCodes, 6, 1, kTieTolerance, work);
    // Equal rates keep yea below the cut.
    if (!(first.rate <= second.rate)) result = kel1ptResultOf(second, 6, 1);
  }
  if (flags != nullptr)
    writeFlags(nPoints, projections, voteCodes, pointIds, mode, flags, flagStride, result.cutPoint, result.lowCode,
               result.highCode);
  return result;
}

// kel1pt
//
//   nPoints      in   points on the line, >= 1
//   projections  in   nPoints projections, ascending
//   voteCodes    in   nPoints codes: 1 yea, 6 nay, 9 missing
//   pointIds     in   nPoints item numbers, the rows (mode 0) or columns
//                     (mode 1) of the flags
//   mode         in   0: both polarities; 1: polarity (1, 6) only
//   flags        out  when not null, flag of point m at
//                     flags[pointIds[m] * flagStride]
//   flagStride   in   distance between flags of consecutive item numbers
//   work         in   work storage for the fallback, capacity >= nPoints
//
// The result is kel1ptLiteral's in every case. Two linear scans find the
// tied candidates of each polarity: with at most 101 of them all enter the
// literal tie list whatever order rsort gives the rates, and when the
// smallest |cut| among them belongs to candidates that agree in cut and
// counts, rsort's order among them cannot change what is returned, so the
// choice is made directly. Otherwise that pass is done literally.
Kel1ptResult kel1pt(int nPoints, const float* projections, const std::int8_t* voteCodes, const std::int32_t* pointIds,
                    int mode, std::uint8_t* flags, std::ptrdiff_t flagStride, Kel1ptWork& work) {
  if (nPoints <= 0) {  // no candidate at all
    work.rsortDecided = false;
    return Kel1ptResult{};
  }
  const bool both = mode == 0;
  const line::LineScan scan = both ? line::scanLine<true>(nPoints, projections, voteCodes, kTieTolerance)
                                   : line::scanLine<false>(nPoints, projections, voteCodes, kTieTolerance);
  auto decide = [&](const line::TieScan& tied, int lowCode, int highCode, bool& literal) {
    return line::choosePass(scan, tied, lowCode, highCode, literal, nPoints, projections, voteCodes, kTieTolerance,
                            work);
  };

  bool firstLiteral = false, secondLiteral = false;
  const PassChoice firstChoice = decide(scan.first, 1, 6, firstLiteral);
  Kel1ptResult result = kel1ptResultOf(firstChoice, 1, 6);
  work.rsortDecided = firstLiteral;
  if (both) {
    const PassChoice secondChoice = decide(scan.second, 6, 1, secondLiteral);
    if (!(firstChoice.rate <= secondChoice.rate)) {
      result = kel1ptResultOf(secondChoice, 6, 1);
      work.rsortDecided = secondLiteral;
    }
  }
  if (flags != nullptr)
    writeFlags(nPoints, projections, voteCodes, pointIds, mode, flags, flagStride, result.cutPoint, result.lowCode,
               result.highCode);
  return result;
}

}  // namespace velk::cutplanes
