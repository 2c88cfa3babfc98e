// The cuts and predicted votes of a result against its own errors: in one
// dimension every kept roll call's cut, applied to the final coordinates,
// misclassifies exactly its reported errors (the result file's cut rank,
// that of the starting refinement, does not), on the example and on
// generated chambers; the predicted votes of every cell add up to the
// errors in any dimension.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../cli/scratch.hpp"
#include "support.hpp"

namespace velk::testing {
namespace {

int screened(int digit) { return digit >= 1 && digit <= 3 ? 1 : (digit >= 4 && digit <= 6 ? 6 : 0); }

struct Recount {
  int rollCallsDiffer = 0;  // kept roll calls whose recount is not their errors
  long long errors = 0;     // the recounts' sum
};

// Roll call j's errors recounted with the rule of the records (a vote on
// the cut is no error) from each kept legislator's position and the cut.
template <class Position>
Recount recount(const Votes& votes, const Result& r, float RollCall::*cut, Position position) {
  Recount out;
  for (int j = 0; j < votes.rollCalls; ++j) {
    const RollCall& c = r.rollCalls[static_cast<std::size_t>(j)];
    if (!c.kept) continue;
    int wrong = 0;
    for (int i = 0; i < votes.legislators; ++i) {
      const Legislator& l = r.legislators[static_cast<std::size_t>(i)];
      const int v = screened(votes(i, j));
      if (!l.kept || v == 0) continue;
      const float p = position(l);
      wrong += (p < c.*cut && v == c.highCode) || (p > c.*cut && v == c.lowCode);
    }
    out.rollCallsDiffer += wrong != c.errors;
    out.errors += wrong;
  }
  return out;
}

// Every cast vote that differs from its cell's prediction of 1 or 6 is an
// error: per roll call and in all.
void expectPredictionsGiveTheErrors(const Votes& votes, const Result& r) {
  const std::vector<std::int8_t> predicted = predictedVotes(r);
  ASSERT_EQ(predicted.size(), votes.codes.size());
  long long total = 0;
  int differ = 0;
  for (int j = 0; j < votes.rollCalls; ++j) {
    int wrong = 0;
    for (int i = 0; i < votes.legislators; ++i) {
      const int p = predicted[static_cast<std::size_t>(i) * votes.rollCalls + j];
      EXPECT_EQ(p, predictedVote(r, i, j));
      const int v = screened(votes(i, j));
      wrong += v != 0 && p != 0 && v != p;
    }
    differ += wrong != r.rollCalls[static_cast<std::size_t>(j)].errors;
    total += wrong;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(total, r.fit.errors);
}

void expectCutsGiveTheErrors(const Votes& votes, const Result& r) {
  ASSERT_EQ(r.dimensions, 1);
  const Recount exact = recount(votes, r, &RollCall::cut1D, [](const Legislator& l) { return l.coordinates[0]; });
  EXPECT_EQ(exact.rollCallsDiffer, 0);
  EXPECT_EQ(exact.errors, r.fit.errors);
  for (const RollCall& c : r.rollCalls) {
    EXPECT_EQ(std::isfinite(c.cut1D), c.kept);
    EXPECT_EQ(std::isfinite(c.cut1DRank), c.kept);
  }
  expectPredictionsGiveTheErrors(votes, r);
}

TEST(OneDimensionalCuts, GiveEveryRollCallsErrorsOnTheExample) {
  const Votes votes = s109Votes();
  const Result r = scale(votes, s109Options(1, 4321));
  expectCutsGiveTheErrors(votes, r);
  // The place on the ranks of the same cut gives them too (no two
  // legislators of the example share a rank).
  const Recount ranks = recount(votes, r, &RollCall::cut1DRank, [](const Legislator& l) { return l.rank; });
  EXPECT_EQ(ranks.rollCallsDiffer, 0);
  // The result file's cut rank is that of the starting refinement: on the
  // final ranks it gives other counts.
  const Recount file = recount(votes, r, &RollCall::cutRank, [](const Legislator& l) { return l.rank; });
  EXPECT_GT(file.rollCallsDiffer, 100);
  EXPECT_NE(file.errors, r.fit.errors);
}

TEST(OneDimensionalCuts, OfASingleSharpeningPassGiveTheRefinementsErrors) {
  const Votes votes = s109Votes();
  Options o = s109Options(1, 4321);
  o.sharpeningPasses = 1;
  expectCutsGiveTheErrors(votes, scale(votes, o));
}

#ifdef VELK_GENERATE_BINARY
// Chambers of velk-generate: sizes, error rates, missing votes and short
// terms of service.
TEST(OneDimensionalCuts, GiveEveryRollCallsErrorsOnGeneratedChambers) {
  const struct {
    const char* arguments;
  } cases[] = {
      {"--legislators 30 --rollcalls 80 --error-rate 0.2 --seed 3"},
      {"--legislators 120 --rollcalls 300 --error-rate 0.05 --missing 0.3 --seed 11"},
      {"--legislators 400 --rollcalls 200 --error-rate 0.1 --missing 0.1 --service 60 --seed 5"},
      {"--legislators 101 --rollcalls 150 --error-rate 0 --seed 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    Scratch s;
    const std::string command = std::string(VELK_GENERATE_BINARY) + " --dims 1 " + c.arguments + " --out '" +
                                s.dir().string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::string> control = linesOf(s.read("VELKSTRT_2006.DAT"));
    ASSERT_GE(control.size(), 4u);
    const int nameLength = std::stoi(control[2].substr(15, 5));
    const int rollCalls = std::stoi(control[2].substr(5, 5));
    const Votes votes = readVotes(s.dir() / "synthetic.vot", control[3], nameLength, rollCalls);
    Options o;
    o.dimensions = 1;
    o.seed = 1;
    expectCutsGiveTheErrors(votes, scale(votes, o));
  }
}
#endif

TEST(PredictedVotes, GiveTheErrorsOfATwoDimensionalResult) {
  const Votes votes = s109Votes();
  const Result r = scale(votes, s109Options(2, 4321));
  expectPredictionsGiveTheErrors(votes, r);
  // No prediction outside the kept rows and columns, nor out of range.
  int unkept = 0;
  for (int j = 0; j < votes.rollCalls; ++j)
    unkept += !r.rollCalls[static_cast<std::size_t>(j)].kept && predictedVote(r, 0, j) != 0;
  EXPECT_EQ(unkept, 0);
  EXPECT_THROW(predictedVote(r, votes.legislators, 0), InputError);
  EXPECT_THROW(predictedVote(r, 0, -1), InputError);
}

TEST(YeaSide, FollowsThePolarityCodesAndGivesThemBack) {
  const struct { int low, high, side; } cases[] = {{6, 1, 1}, {1, 6, -1}, {0, 0, 0}, {1, 1, 0}, {6, 6, 0}};
  for (const auto& c : cases) EXPECT_EQ(yeaSide(c.low, c.high), c.side) << c.low << " " << c.high;
  // The faces give a result back by its yea sides: the codes come back as
  // a fit gives them, and a side that is none leaves no cut.
  for (const int side : {1, -1, 0, 2, -7}) {
    RollCall c;
    c.lowCode = 9;
    c.highCode = 9;
    setYeaSide(c, side);
    const int codes = side == 1 ? 61 : (side == -1 ? 16 : 0);
    EXPECT_EQ(yeaSide(c), side == 1 || side == -1 ? side : 0) << side;
    EXPECT_EQ(c.lowCode * 10 + c.highCode, codes) << side;
  }
}

}  // namespace
}  // namespace velk::testing
