// The records that end a one-dimensional run (see results.hpp).
#include "core/results.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numeric>
#include <string_view>
#include <vector>

#include "cutplanes/rsort.hpp"
#include "numeric/fit_shares.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "votes/vote_codes.hpp"

namespace velk::core {

using numeric::correctFraction;
using votes::kNay;
using votes::kNotCast;
using votes::kYea;

// Lays out the number, the name, errors, votes and then the reals. The name goes in as one item
// per character, so a name of 11 characters with two reals gives 3 + 11 + 2 = 16 items, and the
// format must take them in that order.
std::vector<records::Value> legislatorRecordValues(int number, const char* name, int nameLength, int errors, int votes,
                                                   std::initializer_list<float> reals) {
  std::vector<records::Value> v;
  v.reserve(3 + nameLength + reals.size());
  v.emplace_back(number);
  for (int c = 0; c < nameLength; ++c) v.emplace_back(std::string_view(name + c, 1));
  v.emplace_back(errors);
  v.emplace_back(votes);
  for (float r : reals) v.emplace_back(r);
  return v;
}

namespace {

// number is what gets printed, while i selects the legislator's data; they differ in the list
// sorted by coordinate. The names lie end to end without separators, so with nameLength 11 the
// name of i = 2 starts at character 22.
void writeLegislator(records::Streams& out, const RunParameters& p, const RunState& s, int number, int i,
                     const std::vector<int>& errors, const std::vector<int>& votes, float rank) {
  const float correct = correctFraction(errors[i], votes[i]);
  out.write(records::kResult25, p.legislatorFormat.write(legislatorRecordValues(
                                    number, s.names.data() + static_cast<std::size_t>(i) * p.nameLength, p.nameLength,
                                    errors[i], votes[i], {correct, rank})));
}

}  // namespace

// Writes four blocks to the result stream: legislators by coordinate, legislators in input order,
// roll calls in input order and roll calls by cut rank, with a separator between blocks. The
// summary goes to the logs and console. The ranks must exist before the roll calls are handled,
// since cuts are expressed in them. At least one legislator is required, because the cut search
// reads sorted[0].
void oneDimensionalResults(RunState& s, const RunParameters& p, records::Streams& out) {
  static const records::Format stars = records::Format::parse(records::kSeparatorRecord);
  const int n = s.nLegislators, nRc = s.nRollCalls;
  // Counts that outgrow their fields widen them for the whole run.
  const records::Format rollCallFormat = records::Format::parse(records::rollCallRecordLayout1D(n, p.nRollCalls));
  // Widened before the multiplication, so that the product of the two counts cannot overflow an
  // int.
  const long long castVotes = static_cast<long long>(n) * nRc - s.missingCount;
  const records::Format permutations21 =
      records::Format::parse(records::permutationsLayout(p.nSharpenPasses, castVotes, false));
  const records::Format permutationsConsole =
      records::Format::parse(records::permutationsLayout(p.nSharpenPasses, castVotes, true));

  std::vector<int> votes(n, 0), errors(n, 0);
  for (int j = 0; j < nRc; ++j) {
    const std::int8_t* v = s.votes.rollCall(j);
    const std::uint8_t* e = s.errors.rollCall(j);
    for (int i = 0; i < n; ++i) {
      // The comparisons add 0 or 1. The matrices are walked roll call by roll call, so both
      // tallies build up for all legislators in a single pass.
      votes[i] += v[i] != kNotCast;
      errors[i] += e[i] == 1;
    }
  }
  s.legislatorVotes = votes;
  s.legislatorErrors = errors;

  // Sorted coordinates; tied legislators (within 0.00001) share the mean of
  // their positions.
  std::vector<float> sorted(n);
  std::vector<std::int32_t> order(n);
  // order starts as the identity and is sorted along with the coordinates, so afterwards order[q]
  // is the legislator at position q.
  for (int i = 0; i < n; ++i) {
    sorted[i] = s.points(i, 0);
    order[i] = i;
  }
  cutplanes::rsort(sorted.data(), n, order.data());
  std::vector<float> rankAt(n), rankOf(n);
  for (int q = 0; q < n; ++q) {
    double sum = 0;
    int count = 0;
    // For sorted coordinates -0.5, 0.1, 0.1, 0.7 the second and third positions both get (2 + 3) /
    // 2 = 2.5, and the others keep 1 and 4. Position q matches itself, so count is at least 1 for
    // finite coordinates.
    for (int r = 0; r < n; ++r)
      if (std::fabs(sorted[r] - sorted[q]) <= 0.00001f) {
        sum += r + 1;
        ++count;
      }
    rankAt[q] = static_cast<float>(sum / count);
  }

  // Prints the plain position q + 1 as the number, even among ties, with the shared rank as the
  // last value. rankOf turns the ranks back to legislator order for the second list.
  for (int q = 0; q < n; ++q) {
    rankOf[order[q]] = rankAt[q];
    writeLegislator(out, p, s, q + 1, order[q], errors, votes, rankAt[q]);
  }
  s.legislatorMeasure = rankOf;
  out.write(records::kResult25, stars.write({}));
  for (int i = 0; i < n; ++i) writeLegislator(out, p, s, i + 1, i, errors, votes, rankOf[i]);
  out.write(records::kResult25, stars.write({}));

  struct RollCallRecord {
    int yeas, nays, errors;
    float pre, cutRank;
  };
  std::vector<RollCallRecord> rc(nRc);
  long long totalErrors = 0;
  for (int j = 0; j < nRc; ++j) {
    const std::int8_t* v = s.votes.rollCall(j);
    const std::uint8_t* e = s.errors.rollCall(j);
    RollCallRecord r{0, 0, 0, 0.0f, 0.0f};
    for (int i = 0; i < n; ++i) {
      r.yeas += v[i] == kYea;
      r.nays += v[i] == kNay;
      r.errors += e[i] == 1;
    }
    // The smaller side of the vote is the yardstick for the errors, so the yeas and nays must be
    // complete before this call.
    r.pre = numeric::pre(r.errors, std::min(r.yeas, r.nays));
    const float c = s.rollCallCuts[j];
    // A cut beyond either end of the configuration takes the rank of that end, not a value outside
    // the range of ranks.
    if (c < sorted[0]) {
      r.cutRank = rankAt[0];
    } else if (c > sorted[n - 1]) {
      r.cutRank = rankAt[n - 1];
    } else {
      // Strictly between two neighbours: the mean of their ranks. A cut equal
      // to a coordinate takes the rank of the first legislator placed there.
      r.cutRank = rankAt[0];
      // With ranks 1, 2.5, 2.5, 4 at -0.5, 0.1, 0.1, 0.7, a cut at 0.4 gets (2.5 + 4) / 2 = 3.25
      // and a cut at 0.1 gets 2.5.
      for (int q = 0; q < n; ++q) {
        if (sorted[q] == c) {
          r.cutRank = rankAt[q];
          break;
        }
        if (q + 1 < n && sorted[q] < c && c < sorted[q + 1]) {
          r.cutRank = (rankAt[q] + rankAt[q + 1]) * 0.5f;
          break;
        }
      }
    }
    totalErrors += r.errors;
    rc[j] = r;
    s.keepRollCallRecord(j, r.errors, r.pre, r.cutRank);
  }
  // Prints from the stored records by roll-call index, so the same line can be written in input
  // order and again in sorted order.
  auto writeRollCall = [&](int j) {
    const RollCallRecord& r = rc[j];
    out.write(records::kResult25,
              rollCallFormat.write({j + 1, s.tally.position[j], r.yeas, r.nays, r.errors, r.pre,
                                    int(s.refinedLowCodes[j]), int(s.refinedHighCodes[j]), r.cutRank}));
  };
  for (int j = 0; j < nRc; ++j) writeRollCall(j);

  // The cut ranks are copied out for sorting because rc must stay in roll-call order for
  // writeRollCall.
  std::vector<float> cutRanks(nRc);
  std::vector<std::int32_t> rcOrder(nRc);
  for (int j = 0; j < nRc; ++j) {
    cutRanks[j] = rc[j].cutRank;
    rcOrder[j] = j;
  }
  cutplanes::rsort(cutRanks.data(), nRc, rcOrder.data());
  out.write(records::kResult25, stars.write({}));
  for (int q = 0; q < nRc; ++q) writeRollCall(rcOrder[q]);

  const long long nonMissing = static_cast<long long>(n) * nRc - s.missingCount;
  // The roll calls' errors are the legislators' errors, counted the other way.
  assert(totalErrors == std::accumulate(errors.begin(), errors.end(), 0LL) && totalErrors <= nonMissing);
  const numeric::FitShares sh =
      numeric::fitShares(totalErrors, nonMissing, s.minorityTotal, numeric::EmptyFit::kComplementCorrect);
  const std::initializer_list<records::Value> values = {p.nSharpenPasses, totalErrors, nonMissing,
                                                        sh.error,         sh.correct,  sh.apre};
  out.write(records::kLog21 | records::kLog23, permutations21.write(values));
  out.write(records::kConsole, permutationsConsole.write(values));
  // This fit belongs to no outer iteration and is kept under number 0.
  s.keepFit(velk::Phase::kFinal, 0, totalErrors, nonMissing, sh.correct, sh.apre);
}

}  // namespace velk::core
