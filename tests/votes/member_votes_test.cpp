// The cast votes by roll call and by legislator: from the matrix and from
// triples in any order the same lists, each legislator's slots naming his
// own votes in the roll-call order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "votes/member_votes.hpp"

namespace velk::votes {
namespace {

TEST(MemberVotes, FromTheMatrixAndFromShuffledTriplesTheSameListsAndSlots) {
  // 7 legislators x 9 roll calls; a legislator and a roll call without a
  // vote among them.
  const int n = 7, nRc = 9;
  VoteMatrix m(n, nRc);
  std::mt19937 gen(3);
  std::vector<CastVote> triples;
  for (int j = 0; j < nRc; ++j)
    for (int i = 0; i < n; ++i)
      if (i != 4 && j != 6 && gen() % 3 != 0) {
        m.at(i, j) = gen() % 2 ? 1 : 6;
        triples.push_back({i, j, m.at(i, j)});
      }
  std::shuffle(triples.begin(), triples.end(), gen);

  for (const MemberVotes& v : {MemberVotes::fromMatrix(m), MemberVotes::fromTriples(n, nRc, triples)}) {
    ASSERT_EQ(v.count(), triples.size());
    int most = 0;
    for (int j = 0; j < nRc; ++j) {
      most = std::max(most, v.members(j));
      std::vector<int> expected;
      for (int i = 0; i < n; ++i)
        if (m.at(i, j) != 0) expected.push_back(i);
      EXPECT_EQ(std::vector<int>(v.voters() + v.rollCallBegin(j), v.voters() + v.rollCallEnd(j)), expected) << j;
      for (std::size_t e = v.rollCallBegin(j); e < v.rollCallEnd(j); ++e)
        EXPECT_EQ(v.codes()[e], m.at(v.voters()[e], j));
    }
    EXPECT_EQ(v.mostMembers(), most);
    EXPECT_EQ(v.members(6), 0);
    EXPECT_EQ(v.votesOf(4), 0);
    int mostVotes = 0;
    for (int i = 0; i < n; ++i) {
      mostVotes = std::max(mostVotes, v.votesOf(i));
      for (int q = 0; q < v.votesOf(i); ++q) {
        const int j = v.rollCallsOf(i)[q];
        if (q > 0) {
          EXPECT_LT(v.rollCallsOf(i)[q - 1], j);
        }
        EXPECT_EQ(v.codesOf(i)[q], m.at(i, j));
        // The slot is this vote's place in the roll-call order.
        const std::size_t slot = v.slotsOf(i)[q];
        EXPECT_TRUE(slot >= v.rollCallBegin(j) && slot < v.rollCallEnd(j));
        EXPECT_EQ(v.voters()[slot], i);
      }
    }
    EXPECT_EQ(v.mostVotes(), mostVotes);
  }
}

}  // namespace
}  // namespace velk::votes
