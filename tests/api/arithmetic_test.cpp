// The members arithmetic through the library, and votes given as a long
// table: the same matrix as the vote file's, the same result, and every
// faulty entry named.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support.hpp"

namespace velk::testing {
namespace {

// Every cell of the matrix that is not 0, in a shuffled order.
std::vector<Vote> longTable(const Votes& v) {
  std::vector<Vote> table;
  for (int i = 0; i < v.legislators; ++i)
    for (int j = 0; j < v.rollCalls; ++j)
      if (v(i, j) != 0) table.push_back({i, j, v(i, j)});
  std::shuffle(table.begin(), table.end(), std::mt19937(5));
  return table;
}

TEST(LongTable, GivesTheVoteFilesMatrixAndItsResultInEitherArithmetic) {
  const Votes file = s109Votes();
  const Votes table = votesFromTriples(file.legislators, file.rollCalls, longTable(file), file.names);
  EXPECT_EQ(table.codes, file.codes);
  EXPECT_EQ(table.names, file.names);
  for (const Arithmetic a : {Arithmetic::Literal, Arithmetic::Members}) {
    Options o = s109Options(2, 31);
    o.iterations = 3;
    o.arithmetic = a;
    Capture fromFile, fromTable, fromSparse;
    const Result r = scale(file, o, &fromFile);
    expectSameResult(r, scale(table, o, &fromTable));
    expectSameResult(r,
                     scale(SparseVotes{file.legislators, file.rollCalls, longTable(file), file.names}, o, &fromSparse));
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(fromFile.text[k], fromTable.text[k]) << arithmeticName(a) << " " << k;
      EXPECT_EQ(fromFile.text[k], fromSparse.text[k]) << arithmeticName(a) << " " << k;
    }
  }
}

TEST(LongTable, FaultyEntriesAreNamed) {
  struct Case {
    std::vector<Vote> votes;
    std::string message;
  };
  const Case cases[] = {
      {{{0, 0, 1}, {3, 1, 6}}, "votes: entry 1 (legislator 3, roll call 1): expected a legislator from 0 to 2"},
      {{{-1, 0, 1}}, "votes: entry 0 (legislator -1, roll call 0): expected a legislator from 0 to 2"},
      {{{0, 4, 1}}, "votes: entry 0 (legislator 0, roll call 4): expected a roll call from 0 to 3"},
      {{{1, 1, 12}}, "votes: entry 0 (legislator 1, roll call 1): expected a vote code from 0 to 9, got 12"},
      {{{2, 3, 1}, {0, 0, 6}, {2, 3, 6}}, "votes: entry 2 (legislator 2, roll call 3): the cell is given twice"},
      // A cell given as 0 is given all the same.
      {{{2, 3, 0}, {2, 3, 1}}, "votes: entry 1 (legislator 2, roll call 3): the cell is given twice"},
  };
  // The members arithmetic's long table, which never makes the matrix,
  // checks its entries by the same rules.
  Options members;
  members.dimensions = 2;
  members.arithmetic = Arithmetic::Members;
  for (const Case& c : cases) {
    try {
      (void)votesFromTriples(3, 4, c.votes);
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    try {
      (void)scale(SparseVotes{3, 4, c.votes, {}}, members);
      ADD_FAILURE() << c.message << ": accepted by scale";
    } catch (const InputError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW((void)votesFromTriples(3, 4, {}, {"a", "b"}), InputError);
}

}  // namespace
}  // namespace velk::testing
