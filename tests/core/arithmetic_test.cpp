// The members arithmetic against the literal one and against itself: the
// same run where every legislator votes on every roll call, and the same
// bytes on any number of threads on a history (legislators who serve in
// overlapping spans of the roll calls, with abstentions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/run_data.hpp"
#include "core/schedule.hpp"
#include "core/setup.hpp"
#include "numeric/threads.hpp"
#include "records/format.hpp"
#include "records/streams.hpp"
#include "votes/clean.hpp"

namespace velk::core {
namespace {

using records::kConsole;
using records::kLog21;
using records::kLog23;
using records::kResult25;

struct Chamber {
  int nLegislators = 60;
  int nRollCalls = 200;
  int nDims = 2;
  double errorRate = 0.08;  // votes against the planted plane
  int service = 0;          // roll calls each legislator serves, in one span; 0: all of them
  double abstain = 0.0;     // share of the served roll calls not voted on
  unsigned seed = 7;
};

// Planted points in the unit ball and planes through it, the votes with
// errors; legislator i of a history serves the span starting at
// i (nRollCalls - service) / (nLegislators - 1), so that neighbours share
// most of their roll calls and the first and last share none.
votes::RawVotes plantedVotes(const Chamber& c) {
  std::mt19937 gen(c.seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), share(0.0, 1.0);
  std::vector<double> x(static_cast<std::size_t>(c.nLegislators) * c.nDims);
  for (int i = 0; i < c.nLegislators; ++i) {
    double length = 0;
    for (int k = 0; k < c.nDims; ++k) {
      x[i * c.nDims + k] = unit(gen);
      length += x[i * c.nDims + k] * x[i * c.nDims + k];
    }
    if (length > 1)
      for (int k = 0; k < c.nDims; ++k) x[i * c.nDims + k] /= std::sqrt(length);
  }
  votes::RawVotes raw;
  raw.nRecords = c.nLegislators;
  raw.nRollCalls = c.nRollCalls;
  raw.nameLength = 4;
  raw.codes.assign(static_cast<std::size_t>(c.nLegislators) * c.nRollCalls, 0);
  for (int i = 0; i < c.nLegislators; ++i) {
    const std::string name = std::to_string(1000 + i);
    raw.names.insert(raw.names.end(), name.begin(), name.end());
  }
  const int service = c.service > 0 ? c.service : c.nRollCalls;
  for (int j = 0; j < c.nRollCalls; ++j) {
    std::vector<double> normal(c.nDims);
    double length = 0;
    for (double& v : normal) {
      v = unit(gen);
      length += v * v;
    }
    const double cut = 0.4 * unit(gen);
    for (int i = 0; i < c.nLegislators; ++i) {
      const int from = c.nLegislators > 1 ? i * (c.nRollCalls - service) / (c.nLegislators - 1) : 0;
      const double flip = share(gen), away = share(gen);
      if (j < from || j >= from + service || away < c.abstain) continue;
      double p = 0;
      for (int k = 0; k < c.nDims; ++k) p += normal[k] * x[i * c.nDims + k];
      const bool yea = (p / std::sqrt(length) > cut) != (flip < c.errorRate);
      raw.codes[static_cast<std::size_t>(i) * c.nRollCalls + j] = yea ? 1 : 6;
    }
  }
  return raw;
}

struct Scaled {
  std::string streams[4];
  RunState state;
};

// The whole scaling of a planted chamber on `threads` threads, every loop
// split as finely as the threads allow.
Scaled scaled(const Chamber& c, bool members, int threads, int iterations = 3, bool eigenStart = false,
              bool fromCastVotes = false) {
  const numeric::ThreadScope scope(threads, 1.0);
  const votes::RawVotes raw = plantedVotes(c);
  records::RecordBuffer out;
  votes::Screened screened;
  if (fromCastVotes) {
    // The long table of the same votes, the cells not given left out.
    std::vector<votes::CastVote> table;
    for (int i = 0; i < raw.nRecords; ++i)
      for (int j = 0; j < raw.nRollCalls; ++j) {
        const std::int8_t code = raw.codes[static_cast<std::size_t>(i) * raw.nRollCalls + j];
        if (code != 0) table.push_back({i, j, code});
      }
    std::reverse(table.begin(), table.end());
    screened = votes::cleanCast(raw.nRecords, raw.nRollCalls, raw.nameLength, raw.names, std::move(table), 0.025f, 10);
    EXPECT_TRUE(screened.votes.data.empty());
  } else {
    screened = votes::clean(raw, 0.025f, 10);
  }
  reportScreening(screened, 0.025f, 10, out);
  RunParameters p;
  p.nDims = c.nDims;
  p.nIterations = iterations;
  p.nameLength = 4;
  p.minVotes = 10;
  p.lopsidedCutoff = 0.025f;
  p.legislatorFormat = records::Format::parse("(I5,1X,4A1,2I5,50F8.3)");
  p.nRollCalls = c.nRollCalls;
  Scaled r;
  r.state.rng = numeric::Random(4242);
  r.state.members = members;
  r.state.membersEigenStart = eigenStart;
  EXPECT_EQ(scaleScreened(r.state, std::move(screened), p, out), Outcome::kCompleted);
  int k = 0;
  for (unsigned stream : {kConsole, kLog21, kLog23, kResult25}) r.streams[k++] = out.text(stream);
  return r;
}

template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

void expectSameRun(const Scaled& a, const Scaled& b) {
  for (int k = 0; k < 4; ++k) EXPECT_EQ(a.streams[k], b.streams[k]) << "stream " << k;
  EXPECT_TRUE(same(a.state.points.data, b.state.points.data));
  EXPECT_TRUE(same(a.state.normals.data, b.state.normals.data));
  EXPECT_TRUE(same(a.state.cutPoints, b.state.cutPoints));
  EXPECT_TRUE(same(a.state.legislatorErrors, b.state.legislatorErrors));
  EXPECT_TRUE(same(a.state.legislatorVotes, b.state.legislatorVotes));
  EXPECT_TRUE(same(a.state.rollCallErrors, b.state.rollCallErrors));
  EXPECT_EQ(a.state.rng.state(), b.state.rng.state());
}

// Where every legislator votes on every roll call, a roll call's voters are
// every legislator and a legislator's roll calls every roll call: the two
// arithmetics are the same run, byte for byte, in two and three dimensions.
TEST(Arithmetic, MembersIsTheLiteralRunWhereEveryoneVotesOnEverything) {
  for (const Chamber c : {Chamber{}, Chamber{.nLegislators = 45, .nRollCalls = 120, .nDims = 3, .errorRate = 0.05}}) {
    const Scaled literal = scaled(c, false, 2);
    const Scaled members = scaled(c, true, 2, 3, /*eigenStart=*/true);
    expectSameRun(literal, members);
    EXPECT_TRUE(literal.state.castErrors.empty());
    EXPECT_EQ(members.state.cast.count(), static_cast<std::size_t>(members.state.nLegislators) *
                                              static_cast<std::size_t>(members.state.nRollCalls));
    // Nothing of the dense matrices is left to the members run's phases.
    EXPECT_TRUE(members.state.votes.data.empty() && members.state.errors.data.empty() &&
                members.state.imputed.data.empty());
  }
}

// A history: the same bytes on one and on four threads, and not the literal
// run (non-members and abstainers no longer enter the planes).
TEST(Arithmetic, MembersRunOfAHistoryDoesNotDependOnTheThreadCount) {
  const Chamber history{.nLegislators = 160, .nRollCalls = 400, .errorRate = 0.06, .service = 100, .abstain = 0.05};
  const Scaled one = scaled(history, true, 1);
  const Scaled four = scaled(history, true, 4);
  expectSameRun(one, four);
  EXPECT_LT(one.state.cast.mostMembers(), one.state.nLegislators / 2);
  EXPECT_NE(scaled(history, false, 1).streams[3], one.streams[3]);
}

}  // namespace
}  // namespace velk::core

namespace velk::core {
namespace {

// The members arithmetic from cast votes alone (no matrix at all) is the
// run from the matrix of the same votes, byte for byte, from either start
// and on any number of threads.
TEST(Arithmetic, MembersRunFromCastVotesIsTheRunFromTheirMatrix) {
  const Chamber history{.nLegislators = 120, .nRollCalls = 300, .errorRate = 0.06, .service = 90, .abstain = 0.05};
  for (const bool eigenStart : {false, true}) {
    const Scaled matrix = scaled(history, true, 1, 3, eigenStart);
    const Scaled cast = scaled(history, true, 4, 3, eigenStart, /*fromCastVotes=*/true);
    expectSameRun(matrix, cast);
  }
}

}  // namespace
}  // namespace velk::core
