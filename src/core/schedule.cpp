// The schedule of the scaling (see schedule.hpp): the eigen start, the
// one-dimensional refinement, then either the sharpening of a
// one-dimensional run or the outer iterations of a multi-dimensional one,
// and the results.
#include "core/schedule.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/final_pass.hpp"
#include "core/iteration_setup.hpp"
#include "core/legislator_phase.hpp"
#include "core/progress.hpp"
#include "core/results.hpp"
#include "core/rollcall_phase.hpp"
#include "core/setup.hpp"
#include "cutplanes/sharpen.hpp"
#include "numeric/fit_shares.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "start/cast_start.hpp"
#include "start/orvik.hpp"
#include "start/talmun.hpp"

namespace velk::core {

namespace {

void allocate(RunState& s) {
  const int n = s.nLegislators, nRc = s.nRollCalls, d = s.nDims;
  s.points.resize(n, d);
  s.normals.resize(nRc, d);
  s.cutPoints.assign(nRc, 0.0f);
  s.lowCodes.assign(nRc, 0);
  s.highCodes.assign(nRc, 0);
  s.positions.assign(n, 0.0f);
  s.rollCallCuts.assign(nRc, 0.0f);
  // A roll call that is one-sided among the retained legislators gets no cut
  // from the refinement and keeps this polarity.
  s.refinedLowCodes.assign(nRc, 1);
  s.refinedHighCodes.assign(nRc, 6);
  s.legislatorVotes.assign(n, 0);
  s.legislatorErrors.assign(n, 0);
  if (d >= 2) {
    s.previousNormals.resize(nRc, d);
    s.previousPoints.resize(n, d);
    s.wiggle.assign(nRc, 0.0f);
  }
}

// The eigen start's report: the two solvers' status and the table, each
// record to the detailed log and then the console.
void writeEigenStartReport(int nDims, int nLegislators, const start::EigenStartReport& report, records::Streams& out) {
  static const records::Format statusLine = records::Format::parse(records::kSolverStatusRecord);
  static const records::Format tableRow = records::Format::parse(records::kEigenvalueRecord);
  const auto both = [&](const std::string& text) {
    out.write(records::kLog23, text);
    out.write(records::kConsole, text);
  };
  both(statusLine.write({nDims, nLegislators, report.productStatus, 0}));
  both(statusLine.write({nDims, nLegislators, report.status, 0}));
  for (const start::EigenStartReport::Row& r : report.table)
    both(tableRow.write(
        {r.t, r.eigenvalue, r.percent, r.cumulative, r.productValue, r.productPercent, r.productCumulative}));
}

// The eigen start of these votes with its records: the yea shares before
// the decomposition, the status and the table after it.
void eigenStart(RunState& s, const VoteMatrix& votes, records::Streams& out) {
  static const records::Format sharesLine = records::Format::parse(records::kYeaSharesRecord);
  const start::YeaShares shares = start::yeaShares(votes);
  const std::string sharesText = sharesLine.write({shares.meanRollCall, shares.meanLegislator, shares.overall});
  out.write(records::kConsole, sharesText);
  out.write(records::kLog23, sharesText);
  start::EigenStartReport report;
  start::talmun(votes, shares, s.nDims, s.eigenvectors, s.eigenvalues, report, s.cancel);
  writeEigenStartReport(s.nDims, votes.nLegislators, report, out);
}

void stage(RunState& s, const std::string& what, long total = 0) {
  if (s.progress) s.progress->stage(what, total);
}

Outcome oneDimensionalCourse(RunState& s, const RunParameters& p, records::Streams& out) {
  std::vector<float>().swap(s.eigenvectors);
  const records::Format sharpenLine =
      records::Format::parse(records::withVoteCountWidth("(' SHARPEN       ',I3,2I8)", s.voteCountWidth));
  const long long nonMissing = static_cast<long long>(s.nLegislators) * s.nRollCalls - s.missingCount;
  float* coordinates = s.points.data.data();  // one coordinate per legislator
  for (int pass = 2; pass <= p.nSharpenPasses; ++pass) {
    s.stopIfCancelled();
    stage(s, "sharpening, window " + std::to_string(std::min(pass, 5)));
    cutplanes::sharpen(std::min(pass, 5), s.votes, s.refinedLowCodes.data(), s.refinedHighCodes.data(), coordinates,
                       s.cutPoints.data(), s.errors, s.cancel);
    long long errors = 0;
    for (int j = 0; j < s.nRollCalls; ++j) {
      const std::uint8_t* e = s.errors.rollCall(j);
      for (int i = 0; i < s.nLegislators; ++i) errors += e[i];
    }
    out.write(records::kConsole | records::kLog21, sharpenLine.write({pass, errors, nonMissing}));
    const numeric::FitShares sh =
        numeric::fitShares(errors, nonMissing, s.minorityTotal, numeric::EmptyFit::kComplementCorrect);
    s.keepFit(velk::Phase::kSharpening, pass, errors, nonMissing, sh.correct, sh.apre);
  }
  s.stopIfCancelled();
  stage(s, "results");
  oneDimensionalResults(s, p, out);
  return Outcome::kCompleted;
}

Outcome multiDimensionalCourse(RunState& s, const RunParameters& p, records::Streams& out) {
  pointsFromEigenvectors(s);
  // Nothing reads the eigenvectors after the reset: they go back to the
  // system before the iterations.
  std::vector<float>().swap(s.eigenvectors);
  for (int iteration = 1; iteration <= p.nIterations; ++iteration) {
    const bool last = iteration == p.nIterations;
    const std::string of = "iteration " + std::to_string(iteration) + " of " + std::to_string(p.nIterations);
    s.stopIfCancelled();
    if (iteration == 1) centreAndScale(s, out);
    crossProductInverse(s, iteration, out);
    stage(s, of + ": roll calls", s.nRollCalls);
    if (rollCallPhase(s, iteration, last, out).stopped) return Outcome::kStopped;
    s.stopIfCancelled();
    stage(s, of + ": legislators", s.nLegislators);
    if (legislatorPhase(s, iteration, last, out) == 0) break;
  }
  s.stopIfCancelled();
  stage(s, "final pass", s.nLegislators);
  finalPass(s, p, out);
  return Outcome::kCompleted;
}

}  // namespace

void requireScreenedVotes(const votes::Screened& screened, const RunParameters& p) {
  if (screened.nLegislators == 0)
    throw RunError(p.dataFileName + ": screening kept no legislator (each needs more than " +
                   std::to_string(p.minVotes) + " yea and nay votes); nothing to scale");
  if (screened.nRollCalls == 0)
    throw RunError(p.dataFileName + ": screening kept no roll call (each needs a minority share above " +
                   records::Format::parse("(F6.3)").write({p.lopsidedCutoff}) + "); nothing to scale");
}

Outcome scaleScreened(RunState& s, votes::Screened&& screened, const RunParameters& p, records::Streams& out,
                      const std::function<void()>& afterEigenStart, const std::vector<float>* startPoints) {
  s.nDims = p.nDims;
  // One dimension fits no plane: both arithmetics are the same run.
  if (s.nDims < 2) s.members = false;
  s.nLegislators = screened.nLegislators;
  s.nRollCalls = screened.nRollCalls;
  s.votes = std::move(screened.votes);
  s.names = std::move(screened.names);
  s.tally = std::move(screened.tally);
  // Votes screened from the cast votes alone come without a matrix.
  const bool castOnly = s.votes.data.empty() && s.nLegislators > 0 && s.nRollCalls > 0;
  if (castOnly && !s.members)
    throw std::invalid_argument(
        "scaleScreened: cast votes alone need the members arithmetic in two or more dimensions");
  long long cast = 0;
  for (int j = 0; j < s.nRollCalls; ++j) cast += s.tally.yeas[j] + s.tally.nays[j];
  s.voteCountWidth = records::voteCountWidth(cast);
  allocate(s);

  s.stopIfCancelled();
  stage(s, "eigen start, " + std::to_string(s.nLegislators) + " legislators");
  if (s.members) s.cast = castOnly ? std::move(screened.cast) : votes::MemberVotes::fromMatrix(s.votes);
  // The members arithmetic of a history starts from its cast votes alone.
  const bool castVotesStart = s.members && !s.membersEigenStart && startPoints == nullptr;
  if (castVotesStart) {
    const start::CastStartFit fit = start::castStart(s.cast, s.nDims, s.eigenvectors, s.cancel);
    reportCastStart(s, fit, out);
  } else if (startPoints == nullptr) {
    if (castOnly) {
      // The eigen start reads a matrix: the cast votes' own, for it alone.
      VoteMatrix matrix(s.nLegislators, s.nRollCalls);
      for (int j = 0; j < s.nRollCalls; ++j)
        for (std::size_t e = s.cast.rollCallBegin(j); e < s.cast.rollCallEnd(j); ++e)
          matrix.at(s.cast.voters()[e], j) = s.cast.codes()[e];
      eigenStart(s, matrix, out);
    } else {
      eigenStart(s, s.votes, out);
    }
  } else {
    if (startPoints->size() != static_cast<std::size_t>(s.nLegislators) * static_cast<std::size_t>(s.nDims))
      throw RunError("the starting configuration has " + std::to_string(startPoints->size()) +
                     " coordinates; expected " + std::to_string(s.nLegislators) + " legislators x " +
                     std::to_string(s.nDims));
    s.eigenvectors = *startPoints;
    s.eigenvalues.clear();
  }
  if (afterEigenStart) afterEigenStart();

  pointsFromEigenvectors(s);
  applyPolarity(s, p);
  reportCoordinates(s, out);
  s.stopIfCancelled();
  if (s.members) {
    // The members arithmetic reads no imputed vote and no matrix: the count
    // of the cells not cast alone.
    VoteMatrix().data.swap(s.votes.data);
    s.missingCount = static_cast<long long>(s.nLegislators) * s.nRollCalls - static_cast<long long>(s.cast.count());
  } else {
    stage(s, "imputing missing votes");
    imputeVotes(s);
  }
  reportMissing(s, out);

  std::vector<float> startPositions(s.nLegislators);
  for (int i = 0; i < s.nLegislators; ++i) startPositions[i] = s.points(i, 0);
  s.stopIfCancelled();
  stage(s, "one-dimensional refinement");
  start::OrvikResult refined;
  if (s.members) {
    // The same refinement from the cast votes, without its flags: the first
    // roll-call phase writes every vote's.
    refined = start::orvik(s.cast, s.nDims, startPositions.data(), s.positions.data(), s.rollCallCuts.data(),
                           s.refinedLowCodes.data(), s.refinedHighCodes.data(), out, s.cancel);
  } else {
    // The error matrix is first written by the refinement: allocated here,
    // it is not held beside the eigen start's matrices.
    s.errors.resize(s.nLegislators, s.nRollCalls, /*spareRows=*/1);
    refined = start::orvik(s.votes, s.nDims, startPositions.data(), s.positions.data(), s.rollCallCuts.data(),
                           s.refinedLowCodes.data(), s.refinedHighCodes.data(), s.errors, out, s.cancel);
  }
  if (refined.stopped) return Outcome::kStopped;
  s.minorityTotal = static_cast<long long>(refined.voteTotal) - refined.majorityTotal;
  for (int i = 0; i < s.nLegislators; ++i) s.points(i, 0) = s.positions[i];
  reportRSquared(startPositions.data(), s.positions.data(), s.nLegislators, out);
  if (s.members) s.castErrors.assign(s.cast.count(), 0);

  return s.nDims == 1 ? oneDimensionalCourse(s, p, out) : multiDimensionalCourse(s, p, out);
}

}  // namespace velk::core
