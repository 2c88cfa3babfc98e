// velk::readRun: a finished run's folder, read by runs::readRunFolder, as
// the library's Result and the folder's own tables (see velk/run_folder.hpp).
#include <cassert>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <velk/run_folder.hpp>

#include "runs/run_folder.hpp"
#include "runs/run_intervals.hpp"

namespace velk {
namespace {

// A setting the control file gives to three decimals, as it prints it (the
// float's own digits would say 0.0250000004).
float printedCutoff(float cutoff) {
  char text[32];
  // Going through the printed text drops the float's own noise: 0.0250000004 prints as "0.025",
  // and strtof then returns the float nearest to that text.
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(cutoff));
  return std::strtof(text, nullptr);
}

// Takes the settings from run.control, which readRunFolder fills from the run log's echo, and not
// from the control file as it stands in the folder. resultOf calls this too, to get the polarity
// rows.
Options optionsOf(const runs::RunFolder& run) {
  Options o;
  o.dimensions = run.control.nDims;
  o.iterations = run.control.nIterations;
  o.minVotes = run.control.minVotes;
  o.lopsidedCutoff = printedCutoff(run.control.cutoff);
  o.sharpeningPasses = run.control.sharpenPasses;
  o.arithmetic = run.arithmetic == "members" ? Arithmetic::Members : Arithmetic::Literal;
  o.seed = run.seed;
  // The control file names the polarity legislators by their kept rows.
  const auto rowOf = [&](int kept) -> std::optional<int> {
    // Kept rows count from 1, so 0 or a row past the kept legislators gives no polarity legislator
    // instead of an index outside the vector.
    if (kept < 1 || kept > static_cast<int>(run.inputRowOfKept.size())) return std::nullopt;
    // inputRowOfKept holds 1-based rows of the vote file; the options want them 0-based. With
    // inputRowOfKept {1, 3}, kept row 2 gives 3 - 1 = 2.
    return run.inputRowOfKept[static_cast<std::size_t>(kept - 1)] - 1;
  };
  o.polarityLegislator1 = rowOf(run.control.polarity1);
  o.polarityLegislator2 = rowOf(run.control.polarity2);
  return o;
}

// The Result is indexed by the vote file's rows and positions, screened-out ones included, while
// run.legislators and run.rollCalls hold only the kept ones. keptRowOfInput and keptRowOfPosition
// lead from the first numbering to the second.
Result resultOf(const runs::RunFolder& run) {
  const bool one = run.oneDimensional();
  Result r;
  r.dimensions = run.control.nDims;
  r.seed = static_cast<std::int32_t>(run.seed);
  r.legislators.resize(run.inputNames.size());
  for (std::size_t i = 0; i < run.inputNames.size(); ++i) {
    Legislator& l = r.legislators[i];
    l.name = run.inputNames[i];
    const int kept = run.keptRowOfInput[i];
    // 0 marks a legislator dropped by screening: the entry stays in its place with its name and
    // default values, so that later rows do not shift.
    if (kept <= 0) continue;
    const runs::LegislatorResult& x = run.legislators[static_cast<std::size_t>(kept - 1)];
    l.kept = true;
    // The result file has no coordinates in one dimension. One kNotApplicable value stands in, so
    // that the vector still has as many entries as the run has dimensions, which the assert below
    // checks.
    if (one)
      l.coordinates.assign(1, kNotApplicable);
    else
      l.coordinates.assign(x.coords.begin(), x.coords.end());
    assert(l.coordinates.size() == static_cast<std::size_t>(r.dimensions));
    l.errors = x.errors;
    l.votes = x.votes;
    l.correct = static_cast<float>(x.correct);
    (one ? l.rank : l.distance) = static_cast<float>(x.measure);
  }
  r.rollCalls.resize(run.keptRowOfPosition.size());
  for (std::size_t j = 0; j < run.keptRowOfPosition.size(); ++j) {
    const int kept = run.keptRowOfPosition[j];
    // As with legislators, a rejected roll call keeps its place with default values.
    if (kept <= 0) continue;
    const runs::RollCallResult& x = run.rollCalls[static_cast<std::size_t>(kept - 1)];
    RollCall& c = r.rollCalls[j];
    c.kept = true;
    c.yeas = x.yeas;
    c.nays = x.nays;
    c.errors = x.errors;
    c.pre = static_cast<float>(x.pre);
    c.lowCode = x.lowCode;
    c.highCode = x.highCode;
    // x.cut has two meanings: the cut rank in one dimension, the cutting point on the normal
    // otherwise. The counts below and above are copied only in the second case, since the reader
    // leaves them at -1 in the first.
    if (one) {
      c.cutRank = static_cast<float>(x.cut);
      // cut1DRanks may be empty, so the kept row is checked against its size before it is used as
      // an index.
      if (static_cast<std::size_t>(kept) <= run.cut1DRanks.size())
        c.cut1DRank = static_cast<float>(run.cut1DRanks[static_cast<std::size_t>(kept - 1)]);
    } else {
      c.cutPoint = static_cast<float>(x.cut);
      c.normal.assign(x.normal.begin(), x.normal.end());
      c.below = x.below;
      c.above = x.above;
    }
  }
  r.fit.phase = Phase::kFinal;
  r.fit.errors = run.fit.errors;
  r.fit.votes = run.fit.votes;
  r.fit.correct = static_cast<float>(run.fit.correctShare);
  r.fit.apre = static_cast<float>(run.fit.apre);
  for (const runs::EigenRow& e : run.eigenvalues) r.eigenvalues.push_back(static_cast<float>(e.value));
  const Options o = optionsOf(run);
  r.polarityRow1 = o.polarityLegislator1.value_or(-1);
  r.polarityRow2 = o.polarityLegislator2.value_or(-1);
  return r;
}

}  // namespace

// Errors from readRunFolder pass to the caller; only an InputError met while the intervals are
// read is turned into a warning.
FinishedRun readRun(const std::filesystem::path& folder, const std::filesystem::path& members) {
  const runs::RunFolder run = runs::readRunFolder(folder.string(), members.string());
  FinishedRun out;
  out.folder = folder;
  out.title = run.control.title;
  out.voteFile = run.control.voteFile;
  out.date = run.runDate;
  out.startedFrom = run.startedFrom;
  out.options = optionsOf(run);
  out.result = resultOf(run);
  out.outerIterations = run.fit.iterations;
  out.fitted = run.fit.fitted;
  // A negative mean says that the log had no such record; out.meanDistance then stays as
  // constructed.
  if (run.fit.meanVolume >= 0) out.meanDistance = static_cast<float>(run.fit.meanVolume);
  if (run.hasMembers()) {
    out.memberColumns = run.memberColumns;
    out.members.resize(run.inputNames.size());
    // Each row's cells follow the order of memberColumns. A vote-file row without a members record
    // keeps an empty list, so the index still matches result.legislators.
    for (std::size_t r = 0; r < run.inputNames.size(); ++r)
      if (r < run.members.size() && run.members[r])
        for (const std::string& c : run.memberColumns) out.members[r].push_back(run.members[r]->cells.at(c));
  }
  out.labelColumns = run.labelColumns;
  out.rollCallLabels.resize(static_cast<std::size_t>(run.rollCallsRead));
  for (const auto& [position, cells] : run.rollCallLabels)
    out.rollCallLabels[static_cast<std::size_t>(position - 1)] = cells;
  // Rejected roll calls get a name too; one without a label is named by its position.
  for (int position = 1; position <= run.rollCallsRead; ++position)
    out.rollCallNames.push_back(run.rollCallLabel(position));
  out.warnings = run.warnings;
  // The intervals, as velk-export joins them: a table that is not about
  // this run is left out with a word.
  try {
    const runs::RunIntervals intervals = runs::readRunIntervals(run);
    for (const runs::LegislatorIntervalRow& row : intervals.rows) {
      // The entry is added before the kept test, so a dropped legislator still takes up a place
      // and the intervals stay in step with the table's rows.
      RunInterval& i = out.intervals.emplace_back();
      i.kept = row.kept;
      if (!row.kept) continue;
      i.replicates = row.replicates;
      i.se = row.se;
      i.lo = row.lo;
      i.hi = row.hi;
      if (intervals.dims == 1) {
        i.rankLo = row.rankLo;
        i.rankHi = row.rankHi;
      }
    }
  } catch (const InputError& e) {
    // Leaves either the whole table or none of it.
    out.intervals.clear();
    out.warnings.push_back(std::string("the intervals are left out: ") + e.what());
  }
  return out;
}

}  // namespace velk
