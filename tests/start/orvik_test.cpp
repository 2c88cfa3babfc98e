// orvik: the one-dimensional refinement, its records, its checks and its
// stopping rule.
#include "start/orvik.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/setup.hpp"
#include "numeric/cancel.hpp"
#include "numeric/random.hpp"

namespace velk::start {
namespace {

// One legislator per string, one character per roll call: Y yea, N nay,
// anything else missing.
VoteMatrix votesFrom(const std::vector<std::string>& rows) {
  const int nLeg = static_cast<int>(rows.size());
  const int nRc = static_cast<int>(rows.front().size());
  VoteMatrix v(nLeg, nRc);
  for (int i = 0; i < nLeg; ++i)
    for (int j = 0; j < nRc; ++j) v.at(i, j) = rows[i][j] == 'Y' ? 1 : rows[i][j] == 'N' ? 6 : 0;
  return v;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// One call of orvik with everything it needs; the error matrix comes
// pre-filled with 7 so that untouched entries show.
struct OrvikRun {
  VoteMatrix votes;
  ErrorMatrix errors;
  std::vector<float> positions, cuts;
  std::vector<std::int8_t> low, high;
  records::RecordBuffer out;
  OrvikResult result;

  explicit OrvikRun(VoteMatrix v) : votes(std::move(v)) {
    errors.resize(votes.nLegislators, votes.nRollCalls, 1, 7);
    positions.assign(votes.nLegislators, -99.0f);
    cuts.assign(votes.nRollCalls, -99.0f);
    low.assign(votes.nRollCalls, 1);
    high.assign(votes.nRollCalls, 6);
  }
  void go(int nDims, const std::vector<float>& start) {
    core::RefinementRecords records(nDims, out);
    result = orvik(votes, start.data(), positions.data(), cuts.data(), low.data(), high.data(), errors, records);
  }
  std::vector<std::string> stream(unsigned mask) const { return lines(out.text(mask)); }
};

// Four legislators, three roll calls, no vote that a line cannot classify.
// Roll call 0 splits {0,1} from {2,3}, roll call 1 {0} from the rest (both
// yea below), roll call 2 {3} from the rest with the yea above.
const std::vector<std::string> kHand = {"YYN", "YNN", "NNN", "NNY"};
const std::vector<float> kHandStart = {-0.9f, -0.3f, 0.2f, 0.8f};

OrvikRun handRun(int nDims) {
  OrvikRun run(votesFrom(kHand));
  run.go(nDims, kHandStart);
  return run;
}

TEST(Orvik, HandCaseRecordsInOneDimension) {
  const OrvikRun run = handRun(1);
  ASSERT_FALSE(run.result.stopped);
  // No error from the first step on, so the fit never improves: four cycles.
  const auto log21 = run.stream(records::kLog21);
  const auto log23 = run.stream(records::kLog23);
  const auto console = run.stream(records::kConsole);
  ASSERT_EQ(log21.size(), 8u);
  ASSERT_EQ(log23.size(), 8u);
  ASSERT_EQ(console.size(), 8u);

  // Majority: 2 (tie: yeas) + 3 + 3 of 12 votes. The new positions are the
  // zero-error cuts of each legislator's line: -0.601, -0.325, 0.225, 0.505.
  EXPECT_EQ(log21[0], "  1 ROLL CALLS   1       0      12  0.00000  1.00000  1.00000");
  EXPECT_EQ(log23[0], "  1 ROLL CALLS   1       0      12  0.00000  1.00000  0.66667  1.00000");
  EXPECT_EQ(console[0], "  1 ROLL CALLS   1       0      12  0.000  1.000  1.000");
  EXPECT_EQ(log21[1], "  2 LEGISLATORS  1       0      12  0.00000  1.00000  1.00000  0.98465");
  EXPECT_EQ(log23[1],
            "  2 LEGISLATORS  1       0      12  0.00000  1.00000  0.66667  1.00000  0.01922  "
            "1.41256  0.96954");
  EXPECT_EQ(console[1], "  2 LEGISLATORS  1       0      12  0.000  1.000  1.000  0.985");
  EXPECT_EQ(log21[7].substr(0, 15), "  8 LEGISLATORS");
  EXPECT_EQ(console[6].substr(0, 15), "  7 ROLL CALLS ");
}

TEST(Orvik, HandCaseRecordsInTwoDimensions) {
  const OrvikRun run = handRun(2);
  ASSERT_FALSE(run.result.stopped);
  EXPECT_TRUE(run.stream(records::kLog21).empty());
  const auto log23 = run.stream(records::kLog23);
  const auto console = run.stream(records::kConsole);
  ASSERT_EQ(log23.size(), 8u);
  EXPECT_EQ(log23, console);
  EXPECT_EQ(console[0], "   1    3      12       0  1.000  0.667  1.000 -0.900  0.800");
  EXPECT_EQ(console[1], "   2    4      12       0  1.000  0.667  1.000  0.019  1.413  0.970");
  // The rescale of cycle 1 put the extreme legislators at -1 and +1.
  EXPECT_EQ(console[2].substr(0, 26), "   3    3      12       0 ");
  EXPECT_EQ(console[2].substr(console[2].size() - 13), "-1.000  1.000");
}

TEST(Orvik, HandCaseResults) {
  const OrvikRun run = handRun(1);
  EXPECT_EQ(run.result.voteTotal, 12);
  EXPECT_EQ(run.result.majorityTotal, 8);
  EXPECT_EQ(run.result.correctShare, 1.0f);
  EXPECT_EQ(run.low, (std::vector<std::int8_t>{1, 1, 6}));
  EXPECT_EQ(run.high, (std::vector<std::int8_t>{6, 6, 1}));
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run.errors.at(i, j), 0) << i << "," << j;
    EXPECT_EQ(run.errors.at(4, j), 0) << "sentinel row of roll call " << j;
  }
  EXPECT_EQ(run.positions[0], -1.0f);
  EXPECT_EQ(run.positions[3], 1.0f);
}

// The returned cuts are those the last legislator step placed the legislators
// against, before the last rescale: rebuilding that step and rescale from them
// gives the returned positions bit for bit.
TEST(Orvik, ReturnedCutsAreInTheScaleBeforeTheLastRescale) {
  const OrvikRun run = handRun(1);
  const float a = run.cuts[0], b = run.cuts[1], c = run.cuts[2];
  ASSERT_LT(b, a);
  ASSERT_LT(a, c);
  const float placed[4] = {b - 0.001f, (b + a) * 0.5f, (a + c) * 0.5f, (c + (c + 0.01f)) * 0.5f};
  const float mid = (placed[3] + placed[0]) * 0.5f;
  const float scale = 1.0f / (placed[3] - mid);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(run.positions[i], (placed[i] - mid) * scale) << i;
  // And they are not in the returned scale: that one puts legislator 0 at -1.
  EXPECT_GT(b - 0.001f, -1.0f + 1e-3f);
}

// A roll call without both yeas and nays is left out of both steps: cut 0,
// polarity and error column as they came in, and every other result exactly
// as without it.
TEST(Orvik, OneSidedRollCallIsLeftOut) {
  std::vector<std::string> rows = kHand;
  const char* extraYeas = "YY.Y";
  const char* extraNays = "NNNN";
  for (int i = 0; i < 4; ++i) rows[i] += std::string{extraYeas[i], extraNays[i]};
  OrvikRun with(votesFrom(rows));
  with.low[3] = 6;
  with.high[3] = 1;
  with.low[4] = 9;
  with.high[4] = 9;
  with.go(1, kHandStart);
  const OrvikRun without = handRun(1);

  ASSERT_FALSE(with.result.stopped);
  EXPECT_EQ(with.cuts[3], 0.0f);
  EXPECT_EQ(with.cuts[4], 0.0f);
  EXPECT_EQ(with.low[3], 6);
  EXPECT_EQ(with.high[3], 1);
  EXPECT_EQ(with.low[4], 9);
  EXPECT_EQ(with.high[4], 9);
  for (int i = 0; i <= 4; ++i) {
    EXPECT_EQ(with.errors.at(i, 3), 7) << i;
    EXPECT_EQ(with.errors.at(i, 4), 7) << i;
  }
  EXPECT_EQ(with.positions, without.positions);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(with.cuts[j], without.cuts[j]) << j;
  EXPECT_EQ(with.result.voteTotal, without.result.voteTotal);
  EXPECT_EQ(with.result.majorityTotal, without.result.majorityTotal);
  // The one-dimensional records do not show the number of roll calls.
  EXPECT_EQ(with.out.text(records::kLog23), without.out.text(records::kLog23));
}

// A legislator without a classified vote keeps his place among the others
// and counts nothing; nothing of his is flagged.
TEST(Orvik, LegislatorWithoutVotesKeepsHisPosition) {
  std::vector<std::string> rows = kHand;
  rows.insert(rows.begin() + 2, "...");
  std::vector<float> start = kHandStart;
  start.insert(start.begin() + 2, 0.0f);
  OrvikRun run(votesFrom(rows));
  run.go(1, start);
  const OrvikRun hand = handRun(1);

  ASSERT_FALSE(run.result.stopped);
  EXPECT_EQ(run.result.voteTotal, 12);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(run.errors.at(2, j), 7) << j;
  const std::vector<float> others = {run.positions[0], run.positions[1], run.positions[3], run.positions[4]};
  EXPECT_EQ(others, hand.positions);
  EXPECT_GT(run.positions[2], run.positions[1]);
  EXPECT_LT(run.positions[2], run.positions[3]);
}

TEST(Orvik, GuardSendsACutToTheNearerEnd) {
  struct Case {
    float cut, low, high, expected;
  };
  const Case cases[] = {
      {0.0f, -1.0f, 1.0f, 1.0f},    // halfway goes to high
      {-0.25f, -0.5f, 0.0f, 0.0f},  // halfway goes to high
      {-0.1f, -1.0f, 1.0f, -1.0f}, {0.1f, -1.0f, 1.0f, 1.0f},
      {-3.0f, -1.0f, 1.0f, -1.0f},  // below the lowest legislator
      {2.0f, -1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(orvikNearerEnd(c.cut, c.low, c.high), c.expected) << c.cut << " " << c.low;
}

// Legislators on a line and roll calls cut between them, voting by the
// spatial rule with some missing votes.
struct Synthetic {
  VoteMatrix votes;
  std::vector<float> truth;
};

Synthetic synthetic(int nLeg, int nRc, std::int32_t seed, float noise) {
  numeric::Random rng(seed);
  Synthetic s;
  s.votes.resize(nLeg, nRc);
  for (int i = 0; i < nLeg; ++i) s.truth.push_back(2.0f * rng.rnunf() - 1.0f);
  for (int j = 0; j < nRc; ++j) {
    const float cut = 1.6f * rng.rnunf() - 0.8f;
    const bool yeaBelow = rng.rnunf() < 0.5f;
    for (int i = 0; i < nLeg; ++i) {
      const bool below = s.truth[i] < cut;
      bool yea = below == yeaBelow;
      if (rng.rnunf() < noise) yea = !yea;
      s.votes.at(i, j) = rng.rnunf() < 0.1f ? 0 : yea ? 1 : 6;
    }
  }
  return s;
}

TEST(Orvik, ErrorFreeLineIsRecoveredWithoutError) {
  const Synthetic s = synthetic(40, 60, 12345, 0.0f);
  // A start in the right order but unevenly stretched, and one in the
  // reverse order.
  std::vector<float> stretched, reversed;
  for (float x : s.truth) {
    stretched.push_back(x * x * x + 0.1f * x);
    reversed.push_back(-x);
  }
  for (const auto& start : {stretched, reversed}) {
    OrvikRun run(s.votes);
    run.go(1, start);
    ASSERT_FALSE(run.result.stopped);
    EXPECT_EQ(run.result.correctShare, 1.0f);
    for (int j = 0; j < 60; ++j)
      for (int i = 0; i < 40; ++i) EXPECT_EQ(run.errors.at(i, j), s.votes.at(i, j) == 0 ? 7 : 0) << i << "," << j;
    const auto lowest = std::min_element(run.positions.begin(), run.positions.end());
    const auto highest = std::max_element(run.positions.begin(), run.positions.end());
    EXPECT_EQ(*lowest, -1.0f);
    EXPECT_EQ(*highest, 1.0f);
    EXPECT_EQ(run.stream(records::kLog23).size(), 8u);
  }
}

// The fit of a legislator step as orvik computes it, from the integers of
// its record.
float fitOf(const std::string& record) {
  std::istringstream in(record.substr(15));
  int nDims = 0, errorCount = 0, total = 0;
  in >> nDims >> errorCount >> total;
  return 1.0f - static_cast<float>(errorCount) / static_cast<float>(total);
}

// Cycles 1 to 3 always run; the first later cycle whose legislator-step fit
// gains no more than 0.0001 on the previous cycle's ends the refinement one
// cycle later; eight cycles at most.
int cyclesByRule(const std::vector<float>& fitByCycle) {
  for (int cycle = 3; cycle <= 7; ++cycle)
    if (cycle < static_cast<int>(fitByCycle.size()) && fitByCycle[cycle] - fitByCycle[cycle - 1] <= 0.0001f)
      return cycle + 1;
  return 8;
}

TEST(Orvik, StoppingRuleRunsFourToEightCycles) {
  struct Case {
    int nLeg, nRc;
    std::int32_t seed;
    float noise;
    int cycles;  // what the rule gives on this data
  };
  const Case cases[] = {
      {20, 30, 23757, 0.0f, 4},    {100, 30, 7919, 0.10f, 4},  {100, 30, 7919, 0.02f, 5},
      {100, 100, 15838, 0.02f, 6}, {100, 100, 15838, 0.0f, 7}, {100, 100, 7919, 0.02f, 8},
  };
  for (const Case& c : cases) {
    const Synthetic s = synthetic(c.nLeg, c.nRc, c.seed, c.noise);
    // A poor start: the true positions with large disturbances.
    numeric::Random rng(c.seed + 1);
    std::vector<float> start;
    for (float x : s.truth) start.push_back(x + 1.2f * (rng.rnunf() - 0.5f));
    OrvikRun run(s.votes);
    run.go(1, start);
    ASSERT_FALSE(run.result.stopped);

    const auto log23 = run.stream(records::kLog23);
    std::vector<float> fitByCycle = {0.0f};
    for (std::size_t k = 1; k < log23.size(); k += 2) fitByCycle.push_back(fitOf(log23[k]));
    const int cycles = static_cast<int>(log23.size() / 2);
    EXPECT_EQ(log23.size() % 2, 0u);
    EXPECT_EQ(cycles, cyclesByRule(fitByCycle)) << c.seed;
    EXPECT_EQ(cycles, c.cycles) << c.seed;
    EXPECT_EQ(run.result.correctShare, fitByCycle.back());
  }
}

// FNV-1a over bytes, to hold a run's results to a record of them.
std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t h = 0xcbf29ce484222325ull) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (std::size_t k = 0; k < size; ++k) h = (h ^ b[k]) * 0x100000001b3ull;
  return h;
}

// A chamber's history: each legislator sits for a stretch of 40 of the 400
// roll calls (so the legislator step lays out a few of the cuts for each),
// one in six shares the point of the one before him, and roll calls and
// legislators come with missing votes. Positions, cuts, polarities, error
// flags and records must be what the refinement gave when every legislator's
// line was laid out over all the cuts (the digest was recorded then).
TEST(Orvik, HistoryShapedChamberGivesItsRecordedResults) {
  const int nLeg = 300, nRc = 400, service = 40;
  numeric::Random rng(4242);
  std::vector<float> truth(nLeg);
  for (int i = 0; i < nLeg; ++i) truth[i] = i % 6 == 5 ? truth[i - 1] : 2.0f * rng.rnunf() - 1.0f;
  VoteMatrix votes(nLeg, nRc);
  for (int j = 0; j < nRc; ++j) {
    const float cut = 1.6f * rng.rnunf() - 0.8f;
    const bool yeaBelow = rng.rnunf() < 0.5f;
    for (int i = 0; i < nLeg; ++i) {
      const int first = i * (nRc - service) / (nLeg - 1);
      if (j < first || j >= first + service) continue;
      const bool yea = ((truth[i] < cut) == yeaBelow) != (rng.rnunf() < 0.08f);
      votes.at(i, j) = rng.rnunf() < 0.05f ? 0 : yea ? 1 : 6;
    }
  }
  std::vector<float> start;
  for (float x : truth) start.push_back(x + 0.8f * (rng.rnunf() - 0.5f));
  OrvikRun run(votes);
  run.go(2, start);
  ASSERT_FALSE(run.result.stopped);
  std::uint64_t h = fnv1a(run.positions.data(), run.positions.size() * sizeof(float));
  h = fnv1a(run.cuts.data(), run.cuts.size() * sizeof(float), h);
  h = fnv1a(run.low.data(), run.low.size(), h);
  h = fnv1a(run.high.data(), run.high.size(), h);
  for (int j = 0; j < nRc; ++j)
    for (int i = 0; i < nLeg; ++i) h = fnv1a(&run.errors.at(i, j), 1, h);
  const std::string records = run.out.text(records::kConsole | records::kLog23);
  h = fnv1a(records.data(), records.size(), h);
  EXPECT_EQ(h, 0x2f5e9ee11b0e2eb1ull) << std::hex << h;
}

// A set cancel flag ends the refinement in its first step, with nothing
// reported.
TEST(Orvik, CancelFlagEndsTheRefinement) {
  OrvikRun run(votesFrom(kHand));
  const std::atomic<bool> cancel{true};
  core::RefinementRecords records(1, run.out);
  EXPECT_THROW(orvik(run.votes, kHandStart.data(), run.positions.data(), run.cuts.data(), run.low.data(),
                     run.high.data(), run.errors, records, &cancel),
               Cancelled);
  EXPECT_TRUE(run.out.empty());
}

// The warnings of the two bookkeeping checks go to the console alone, one
// line each, in the layouts the run's readers know.
TEST(Orvik, FailedChecksAreConsoleWarnings) {
  for (int nDims : {1, 2}) {
    records::RecordBuffer out;
    core::RefinementRecords records(nDims, out);
    records.voteCountMismatch(517, 520);
    records.errorRateMismatch(12, 0.125f, 0.25f);
    EXPECT_TRUE(out.text(records::kLog21).empty());
    EXPECT_TRUE(out.text(records::kLog23).empty());
    EXPECT_EQ(lines(out.text(records::kConsole)),
              (std::vector<std::string>{" WARNING--MISMATCH ON NUMBER OF VOTES READ  517  520",
                                        " WARNING--MISMATCH ON ERROR PERCENTAGES   12  0.125  0.250"}))
        << nDims;
  }
}

}  // namespace
}  // namespace velk::start
