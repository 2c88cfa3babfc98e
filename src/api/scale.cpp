// scale(): one whole scaling for a library caller (see velk/velk.hpp). The
// options become the run's settings, the votes are screened, and the core
// that the batch program runs (core/schedule.hpp) does the rest; the run's
// arrays are then read back into the result, one entry per row and column
// of the input.
#include <velk/velk.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "api/seed.hpp"
#include "api/sink_streams.hpp"
#include "api/thread_settings.hpp"
#include "api/votes.hpp"
#include "api/warm_start.hpp"
#include "core/clock.hpp"
#include "core/results.hpp"
#include "core/run_data.hpp"
#include "core/schedule.hpp"
#include "core/setup.hpp"
#include "cuts/line_cuts.hpp"
#include "numeric/fit_shares.hpp"
#include "numeric/threads.hpp"
#include "records/control_file.hpp"
#include "records/format.hpp"
#include "votes/clean.hpp"

namespace velk {

// Takes one scaling from checked options to a filled Result. scale() refuses bad options before
// screening, but can resolve the polarity rows only after it, because they become positions among
// the legislators that were kept. The scaling fills the run state s, and resultOf then reads it,
// using a saved list of row numbers to put each kept legislator back at its input row. Standard
// exceptions raised on the way are turned into the library's own error types. Two small functions
// beside this give the version and the names of the phases.
const char* version() { return VELK_VERSION; }

const char* arithmeticName(Arithmetic arithmetic) { return arithmetic == Arithmetic::Members ? "members" : "literal"; }

namespace {

using core::RunParameters;
using core::RunState;

// The message is built before the call, whether or not the condition holds, so building it must be
// valid in both cases.
void require(bool holds, const std::string& message) {
  if (!holds) throw InputError("options: " + message);
}

RunParameters parameters(const Options& o, int nameLength) {
  o.validate();
  RunParameters p;
  p.dataFileName = "votes";  // what the messages of screening call the input
  p.nDims = o.dimensions;
  p.nIterations = o.iterations;
  p.nameLength = nameLength;
  p.minVotes = o.minVotes;
  p.lopsidedCutoff = o.lopsidedCutoff;
  p.nSharpenPasses = o.sharpeningPasses;
  p.legislatorFormatText =
      o.legislatorFormat.empty() ? "(I5,1X," + std::to_string(nameLength) + "A1,2I5,50F8.3)" : o.legislatorFormat;
  try {
    p.legislatorFormat = records::Format::parse(p.legislatorFormatText);
  } catch (const records::FormatError& e) {
    throw InputError("options: legislatorFormat \"" + p.legislatorFormatText + "\", column " +
                     std::to_string(e.position()) + ": " + e.what());
  }
  return p;
}

// A legislator format that cannot write every legislator record (the
// largest values included) is refused before the scaling, not after it.
void tryLegislatorFormat(RunParameters p, int nLegislators, int nRollCalls) {
  // p is this function's own copy, so the name and roll-call count set for the check do not reach
  // the run.
  p.name = "options";
  p.nRollCalls = nRollCalls;
  try {
    records::checkLegislatorFormat(p, nLegislators);
  } catch (const records::ControlFileError& e) {
    // "options: line 5[, column N]: ..." names the option instead of a line.
    std::string message = e.what();
    const std::string line = "options: line 5";
    if (message.rfind(line, 0) == 0) message.replace(0, line.size(), "options: legislatorFormat");
    throw InputError(message);
  }
}

std::string trimmed(const char* text, int length) {
  std::string s(text, static_cast<std::size_t>(length));
  // For a text of blanks alone the search gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The 0-based input row of a polarity legislator: the option's, or when it
// is unset the default of the kept legislators and the groups. A row that
// screening removed is refused.
int polarityRow(const std::optional<int>& row, const char* option, const votes::Screened& screened,
                const votes::RawVotes& raw, const RunParameters& p, const std::vector<std::string>& groups) {
  const std::vector<int>& kept = screened.legislatorRows;
  if (!row) {
    std::vector<std::uint8_t> keptRows(static_cast<std::size_t>(raw.nRecords), 0);
    for (int r : kept) keptRows[static_cast<std::size_t>(r)] = 1;
    return defaultPolarityRow(keptRows, groups);
  }
  require(*row >= 0 && *row < raw.nRecords, std::string(option) + ": expected a row from 0 to " +
                                                std::to_string(raw.nRecords - 1) + ", got " + std::to_string(*row));
  const bool isKept = std::binary_search(kept.begin(), kept.end(), *row);
  require(isKept, std::string(option) + ": legislator row " + std::to_string(*row) + " (\"" +
                      trimmed(raw.name(*row), raw.nameLength) +
                      "\") was removed by screening (a legislator needs more than " + std::to_string(p.minVotes) +
                      " yea and nay votes)");
  return *row;
}

// The 1-based position among the kept legislators of a kept input row.
int keptPosition(int row, const votes::Screened& screened) {
  const std::vector<int>& kept = screened.legislatorRows;
  return static_cast<int>(std::lower_bound(kept.begin(), kept.end(), row) - kept.begin()) + 1;
}

// The one-dimensional cuts of the final coordinates that give each roll
// call's errors, from its final flags.
std::vector<cuts::LineCut> lineCuts(const RunState& s) {
  const int n = s.nLegislators;
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = s.points(i, 0);
  std::vector<std::int32_t> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return x[static_cast<std::size_t>(a)] < x[static_cast<std::size_t>(b)];
  });
  std::vector<cuts::LineCut> out(static_cast<std::size_t>(s.nRollCalls));
  for (int j = 0; j < s.nRollCalls; ++j)
    out[static_cast<std::size_t>(j)] =
        cuts::lineCutOfFlags(n, x.data(), s.legislatorMeasure.data(), order.data(), s.votes.rollCall(j),
                             s.errors.rollCall(j), s.refinedLowCodes[j], s.refinedHighCodes[j], s.rollCallErrors[j]);
  return out;
}

Result resultOf(const RunState& s, const std::vector<std::string>& names, const std::vector<int>& rows,
                int nLegislatorsRead, int nRollCallsRead) {
  const int d = s.nDims;
  Result r;
  r.dimensions = d;
  r.legislators.resize(static_cast<std::size_t>(nLegislatorsRead));
  for (std::size_t i = 0; i < names.size(); ++i) r.legislators[i].name = names[i];
  for (int k = 0; k < s.nLegislators; ++k) {
    Legislator& l = r.legislators[static_cast<std::size_t>(rows[k])];
    l.kept = true;
    l.coordinates.assign(s.points.row(k), s.points.row(k) + d);
    l.errors = s.legislatorErrors[k];
    l.votes = s.legislatorVotes[k];
    l.correct = numeric::correctFraction(l.errors, l.votes);
    (d == 1 ? l.rank : l.distance) = s.legislatorMeasure[k];
  }
  r.rollCalls.resize(static_cast<std::size_t>(nRollCallsRead));
  const std::vector<cuts::LineCut> cuts = d == 1 ? lineCuts(s) : std::vector<cuts::LineCut>();
  for (int k = 0; k < s.nRollCalls; ++k) {
    RollCall& c = r.rollCalls[static_cast<std::size_t>(s.tally.position[k] - 1)];
    c.kept = true;
    c.yeas = s.tally.yeas[k];
    c.nays = s.tally.nays[k];
    c.errors = s.rollCallErrors[k];
    c.pre = s.rollCallPre[k];
    if (d == 1) {
      c.lowCode = s.refinedLowCodes[k];
      c.highCode = s.refinedHighCodes[k];
      c.cutRank = s.rollCallCutRanks[k];
      const cuts::LineCut& cut = cuts[static_cast<std::size_t>(k)];
      c.cut1D = cut.cut;
      c.cut1DRank = static_cast<float>(cut.rank);
    } else {
      c.lowCode = s.lowCodes[k];
      c.highCode = s.highCodes[k];
      c.cutPoint = s.cutPoints[k];
      c.normal.assign(s.normals.row(k), s.normals.row(k) + d);
      c.below = s.rollCallsBelow[k];
      c.above = s.rollCallsAbove[k];
    }
  }
  r.phases.assign(s.fits.begin(), s.fits.end() - 1);
  r.fit = s.fits.back();
  r.eigenvalues.assign(s.eigenvalues.rbegin(), s.eigenvalues.rend());
  return r;
}

}  // namespace

namespace api {

namespace {

// The scaling of the records read: the matrix's (raw.codes), or with cast
// the long table's cast votes alone (raw holds the names and counts only).
// start, when set, gives the warm start of the kept rows and columns.
Result scaleRecords(votes::RawVotes& raw, std::vector<votes::CastVote>* cast, const std::vector<std::string>& names,
                    const Options& options, Sink* sink,
                    const std::function<StartConfiguration(const std::vector<int>&, const std::vector<int>&)>& start) {
  const api::ThreadSettings threads(options.threads);
  api::SinkStreams out(sink);
  RunState s;
  s.cancel = options.cancel;
  s.members = options.arithmetic == Arithmetic::Members;
  try {
    s.stopIfCancelled();
    if (raw.nRecords == 0 || raw.nRollCalls == 0)
      throw InputError("votes: no legislator or no roll call; nothing to scale");
    RunParameters p = parameters(options, raw.nameLength);
    require(options.groups.empty() || options.groups.size() == static_cast<std::size_t>(raw.nRecords),
            "groups: expected one per legislator (" + std::to_string(raw.nRecords) + "), got " +
                std::to_string(options.groups.size()));
    if (sink != nullptr) tryLegislatorFormat(p, raw.nRecords, raw.nRollCalls);
    core::SystemClock clock;
    const std::int32_t seed = api::seedStream(options.seed, clock, s.rng);

    votes::Screened screened = cast != nullptr
                                   ? votes::cleanCast(raw.nRecords, raw.nRollCalls, raw.nameLength, raw.names,
                                                      std::move(*cast), p.lopsidedCutoff, p.minVotes)
                                   : votes::clean(raw, p.lopsidedCutoff, p.minVotes);
    core::reportScreening(screened, p.lopsidedCutoff, p.minVotes, out);
    std::vector<std::int8_t>().swap(raw.codes);  // screening keeps what the scaling reads
    core::requireScreenedVotes(screened, p);
    const int row1 = polarityRow(options.polarityLegislator1, "polarityLegislator1", screened, raw, p, options.groups);
    const int row2 = polarityRow(options.polarityLegislator2, "polarityLegislator2", screened, raw, p, options.groups);
    p.polarityLegislator1 = keptPosition(row1, screened);
    p.polarityLegislator2 = keptPosition(row2, screened);
    const std::vector<int> rows = screened.legislatorRows;

    StartConfiguration given;
    if (start) {
      std::vector<int> columns;
      for (int k = 0; k < screened.nRollCalls; ++k) columns.push_back(screened.tally.position[k] - 1);
      given = start(rows, columns);
      s.startNormals = std::move(given.normals);
    }
    if (core::scaleScreened(s, std::move(screened), p, out, {}, start ? &given.points : nullptr) ==
        core::Outcome::kStopped)
      throw CheckFailed("an internal check stopped the run: " + out.lastConsoleRecord());
    Result result = resultOf(s, names, rows, raw.nRecords, raw.nRollCalls);
    result.seed = seed;
    result.polarityRow1 = row1;
    result.polarityRow2 = row2;
    return result;
  } catch (const Error&) {
    throw;  // a cancelled run included
  } catch (const records::RecordError& e) {
    throw InputError("options: legislatorFormat cannot write a legislator record: " + std::string(e.what()));
  } catch (const std::bad_alloc&) {
    throw Error("not enough memory for the run's arrays");
  } catch (const std::exception& e) {
    throw CheckFailed("an internal fault stopped the run: " + std::string(e.what()));
  }
}

// A long table's entries checked as votesFromTriples checks them (the first
// faulty entry in the table's order is named), without a matrix: the cast
// votes of the screening (codes as given; an entry of code 0 is a cell given
// and not cast).
std::vector<votes::CastVote> castVotesOf(const SparseVotes& v) {
  const int n = v.legislators, nRc = v.rollCalls;
  if (n < 0 || nRc < 0)
    throw InputError("votes: expected counts of zero or more, got " + std::to_string(n) + " legislators and " +
                     std::to_string(nRc) + " roll calls");
  if (!v.names.empty() && v.names.size() != static_cast<std::size_t>(n))
    throw InputError("votes: expected " + std::to_string(n) + " names (one per legislator) or none, got " +
                     std::to_string(v.names.size()));
  auto entryText = [&](std::size_t e) {
    const Vote& t = v.votes[e];
    return "votes: entry " + std::to_string(e) + " (legislator " + std::to_string(t.legislator) + ", roll call " +
           std::to_string(t.rollCall) + ")";
  };
  std::size_t firstBad = v.votes.size();
  std::string badText;
  for (std::size_t e = 0; e < v.votes.size() && firstBad == v.votes.size(); ++e) {
    const Vote& t = v.votes[e];
    if (t.legislator < 0 || t.legislator >= n)
      badText = ": expected a legislator from 0 to " + std::to_string(n - 1);
    else if (t.rollCall < 0 || t.rollCall >= nRc)
      badText = ": expected a roll call from 0 to " + std::to_string(nRc - 1);
    else if (t.code < 0 || t.code > 9)
      badText = ": expected a vote code from 0 to 9, got " + std::to_string(int(t.code));
    else
      continue;
    firstBad = e;
  }
  // A cell given twice: the entries by cell, then by their place, so that the
  // second of each cell is the earliest entry that repeats one.
  std::vector<std::size_t> order(firstBad);
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto cellOf = [&](std::size_t e) {
    return static_cast<std::uint64_t>(v.votes[e].legislator) * static_cast<std::uint64_t>(nRc) +
           static_cast<std::uint64_t>(v.votes[e].rollCall);
  };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const std::uint64_t ca = cellOf(a), cb = cellOf(b);
    return ca != cb ? ca < cb : a < b;
  });
  std::size_t firstTwice = firstBad;
  for (std::size_t k = 1; k < order.size(); ++k)
    if (cellOf(order[k]) == cellOf(order[k - 1])) firstTwice = std::min(firstTwice, order[k]);
  std::vector<std::size_t>().swap(order);
  if (firstTwice < firstBad) throw InputError(entryText(firstTwice) + ": the cell is given twice");
  if (firstBad < v.votes.size()) throw InputError(entryText(firstBad) + badText);
  std::vector<votes::CastVote> cast;
  cast.reserve(v.votes.size());
  for (const Vote& t : v.votes) cast.push_back({t.legislator, t.rollCall, static_cast<std::int8_t>(t.code)});
  return cast;
}

}  // namespace

Result scaleWith(Votes votes, const Options& options, Sink* sink, const StartPoints& start) {
  // The reader takes the codes over; a warm start reads them again.
  const Votes copy = start ? votes : Votes{};
  votes::RawVotes raw = api::rawVotes(votes);
  std::function<StartConfiguration(const std::vector<int>&, const std::vector<int>&)> startOfRows;
  if (start)
    startOfRows = [&](const std::vector<int>& rows, const std::vector<int>& columns) {
      return start(copy, rows, columns);
    };
  return scaleRecords(raw, nullptr, votes.names, options, sink, startOfRows);
}

}  // namespace api

Result scale(Votes votes, const Options& options, Sink* sink) {
  return api::scaleWith(std::move(votes), options, sink, {});
}

Result scale(const SparseVotes& votes, const Options& options, Sink* sink) {
  // The literal arithmetic, and one dimension, read the matrix of the votes.
  if (options.arithmetic != Arithmetic::Members || options.dimensions < 2)
    return api::scaleWith(votesFromTriples(votes.legislators, votes.rollCalls, votes.votes, votes.names), options, sink,
                          {});
  // The members arithmetic reads the cast votes alone: no matrix is made.
  std::vector<votes::CastVote> cast = api::castVotesOf(votes);
  std::size_t width = 1;
  for (const std::string& name : votes.names) width = std::max(width, name.size());
  votes::RawVotes raw;
  raw.nRecords = votes.legislators;
  raw.nRollCalls = votes.rollCalls;
  raw.nameLength = static_cast<int>(width);
  raw.names.assign(static_cast<std::size_t>(votes.legislators) * width, ' ');
  for (std::size_t i = 0; i < votes.names.size(); ++i)
    std::copy(votes.names[i].begin(), votes.names[i].end(), raw.names.begin() + static_cast<std::ptrdiff_t>(i * width));
  return api::scaleRecords(raw, &cast, votes.names, options, sink, {});
}

const char* phaseName(Phase phase) {
  switch (phase) {
    case Phase::kRollCalls:
      return "rollcalls";
    case Phase::kLegislators:
      return "legislators";
    case Phase::kSharpening:
      return "sharpening";
    case Phase::kFinal:
      // Leaves the switch for the return below, which also answers for a value outside the
      // enumeration.
      break;
  }
  return "final";
}

}  // namespace velk
