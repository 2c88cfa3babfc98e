// cutRollCall and cutRollCallFull against the literal line (rsort of every
// projection, kel1ptLiteral): lines with many non-members, heavy ties of
// projections (legislators at the same point, grids of values), signed
// zeros, lopsided votes and many equally good cuts.
#include "cutplanes/roll_call_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace velk::cutplanes {
namespace {

void expectSame(const Kel1ptResult& got, const Kel1ptResult& want, const char* what, int trial) {
  ASSERT_EQ(std::bit_cast<std::uint32_t>(got.cutPoint), std::bit_cast<std::uint32_t>(want.cutPoint))
      << what << " trial " << trial;
  ASSERT_EQ(std::bit_cast<std::uint32_t>(got.errorRate), std::bit_cast<std::uint32_t>(want.errorRate))
      << what << " trial " << trial;
  ASSERT_EQ(got.correctLow, want.correctLow) << what << " trial " << trial;
  ASSERT_EQ(got.errorLow, want.errorLow) << what << " trial " << trial;
  ASSERT_EQ(got.correctHigh, want.correctHigh) << what << " trial " << trial;
  ASSERT_EQ(got.errorHigh, want.errorHigh) << what << " trial " << trial;
  ASSERT_EQ(got.lowCode, want.lowCode) << what << " trial " << trial;
  ASSERT_EQ(got.highCode, want.highCode) << what << " trial " << trial;
}

// One random roll call: which legislators are members, where everyone
// projects, and how the members vote.
struct RandomRollCall {
  std::vector<float> projections;
  std::vector<std::int8_t> votes;
};

RandomRollCall randomRollCall(std::mt19937& gen, int trial) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // Kind 5 is a long history line: few members, distinct projections and
  // several equally good stretches, so that more than 101 candidates tie.
  // Kind 6 is the same with a few non-members at a member's projection (a
  // legislator who sits at the same point as another), whose place in the
  // line's tie rsort decides.
  const int kind = trial % 7;
  const bool history = kind >= 5;
  const int n =
      history ? 1500 + static_cast<int>(gen() % 1500) : 1 + static_cast<int>(gen() % (trial % 4 == 0 ? 3000 : 400));
  RandomRollCall r;
  r.projections.resize(n);
  r.votes.resize(n);
  // Projections: distinct, a few shared points, a coarse grid, or zeros.
  std::vector<float> pool(1 + gen() % 40);
  for (float& x : pool) x = unit(gen);
  const float grid = (kind == 2) ? 0.05f : 0.001f;
  for (int i = 0; i < n; ++i) {
    float x = unit(gen);
    if (kind == 1 || (kind == 4 && gen() % 3 == 0)) x = pool[gen() % pool.size()];
    if (kind == 2 || kind == 3) x = static_cast<float>(static_cast<int>(x / grid)) * grid;
    if (kind == 3 && gen() % 8 == 0) x = gen() % 2 ? 0.0f : -0.0f;
    r.projections[i] = x;
  }
  // Members: from a few percent (a long history) to everyone.
  const unsigned memberShare = history ? 3 + gen() % 8 : std::vector<unsigned>{2, 5, 10, 30, 90, 100}[gen() % 6];
  // Votes: a cut with noise, sometimes lopsided, sometimes alternating around
  // the cut so that many stretches tie.
  const float cut = unit(gen) * 0.8f;
  const unsigned noise = std::vector<unsigned>{0, 2, 5, 15, 50}[gen() % 5];
  const bool yeaBelow = gen() % 2 == 0;
  const bool lopsided = gen() % 6 == 0;
  for (int i = 0; i < n; ++i) {
    if (gen() % 100 >= memberShare) {
      r.votes[i] = 0;
      continue;
    }
    bool yea = (r.projections[i] < cut) == yeaBelow;
    if (lopsided) yea = gen() % 20 != 0;
    if (gen() % 100 < noise) yea = !yea;
    if (noise == 50 && std::fabs(r.projections[i] - cut) < 0.05f) yea = (i % 2) == 0;
    r.votes[i] = yea ? 1 : 6;
  }
  if (history) {
    // Members near the cut alternate along the line: every other stretch
    // there has the fewest errors.
    std::vector<int> near;
    for (int i = 0; i < n; ++i)
      if (r.votes[i] != 0 && std::fabs(r.projections[i] - cut) < 0.1f) near.push_back(i);
    std::sort(near.begin(), near.end(), [&](int a, int b) { return r.projections[a] < r.projections[b]; });
    for (std::size_t q = 0; q < near.size(); ++q) r.votes[near[q]] = q % 2 == 0 ? 1 : 6;
  }
  if (kind == 6) {
    std::vector<int> members;
    for (int i = 0; i < n; ++i)
      if (r.votes[i] != 0) members.push_back(i);
    // A few points, or a cluster of non-members at one member's point.
    const int shared = 1 + static_cast<int>(gen() % 8);
    const bool cluster = gen() % 3 == 0;
    const int at = members.empty() ? 0 : members[gen() % members.size()];
    for (int q = 0; q < shared && !members.empty(); ++q) {
      const int i = static_cast<int>(gen() % static_cast<unsigned>(n));
      if (r.votes[i] == 0) r.projections[i] = r.projections[cluster ? at : members[gen() % members.size()]];
    }
    // A cluster may hold members voting alike too: a run of equal cast
    // projections the non-members can stand anywhere in.
    if (cluster && !members.empty())
      for (int q = 0, extra = static_cast<int>(gen() % 3); q < extra; ++q) {
        const int m = members[gen() % members.size()];
        if (r.votes[m] == r.votes[at]) r.projections[m] = r.projections[at];
      }
  }
  return r;
}

TEST(RollCallLine, MembersAloneGiveTheLiteralCut) {
  std::mt19937 gen(31337);
  RollCallLineWork work(3000);
  int byMembers = 0, literally = 0, full = 0;
  for (int trial = 0; trial < 30000; ++trial) {
    RandomRollCall r = randomRollCall(gen, trial);
    const int n = static_cast<int>(r.votes.size());
    bool anyVote = false;
    for (auto v : r.votes) anyVote = anyVote || v != 0;
    if (!anyVote) r.votes[0] = 1;  // kel1pt needs a vote on the line
    const Kel1ptResult literal = cutRollCallLiteral(n, r.projections.data(), r.votes.data(), work);
    const Kel1ptResult members = cutRollCall(n, r.projections.data(), r.votes.data(), work);
    switch (work.route) {
      case RollCallLineWork::Route::kMembers:
        ++byMembers;
        break;
      case RollCallLineWork::Route::kMembersLiteral:
        ++literally;
        break;
      case RollCallLineWork::Route::kFullLine:
        ++full;
        break;
    }
    expectSame(members, literal, "members", trial);
    const Kel1ptResult wholeLine = cutRollCallFull(n, r.projections.data(), r.votes.data(), work);
    expectSame(wholeLine, literal, "full line", trial);
  }
  // Every route must have been taken often enough to mean something.
  EXPECT_GT(byMembers, 1000);
  EXPECT_GT(literally, 300);
  EXPECT_GT(full, 300);
}

// The projections and votes are only read.
TEST(RollCallLine, InputsAreNotChanged) {
  std::mt19937 gen(7);
  RollCallLineWork work(500);
  RandomRollCall r = randomRollCall(gen, 1);
  r.votes[0] = 1;
  const RandomRollCall copy = r;
  const int n = static_cast<int>(r.votes.size());
  (void)cutRollCall(n, r.projections.data(), r.votes.data(), work);
  EXPECT_EQ(r.projections, copy.projections);
  EXPECT_EQ(r.votes, copy.votes);
}

}  // namespace
}  // namespace velk::cutplanes
