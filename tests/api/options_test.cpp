// The input-side rules the faces share: the settings' defaults, ranges and
// names, the seed's range, the screening count, the default orientation
// from a group column, the lookup of a polarity legislator by name, and the
// one-line summary of a result and whether it was fitted.
#include <velk/uncertainty.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace velk::testing {
namespace {

// Turns a refusal into a string the tests can compare. Only InputError is caught, so another
// exception type escapes and fails the test, and a call that throws nothing yields "accepted",
// which shows up in the failure output.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const InputError& e) {
    return e.what();
  }
  return "accepted";
}

TEST(Options, TheDefaultsAreTheFacesAndValidateRefusesEachSettingOutOfRange) {
  const Options d;
  EXPECT_EQ(d.dimensions, 2);
  EXPECT_EQ(d.iterations, 10);
  EXPECT_EQ(d.minVotes, 20);
  // The f suffix matters: 0.025 has no exact binary form, so the float setting would not equal the
  // double literal.
  EXPECT_EQ(d.lopsidedCutoff, 0.025f);
  EXPECT_EQ(d.sharpeningPasses, 5);
  EXPECT_NO_THROW(d.validate());

  struct Case {
    // Puts one setting out of range and leaves the others at their defaults.
    std::function<void(Options&)> change;
    // The start of the expected message; some cases stop before the offending value, so its
    // printed form is not pinned there.
    const char* message;
  };
  const std::vector<Case> cases = {
      {[](Options& o) { o.dimensions = 26; }, "options: dimensions: expected 1 to 25, got 26"},
      {[](Options& o) { o.lopsidedCutoff = 0.5f; },
       "options: lopsidedCutoff: expected a minority share from 0 to below 0.5, got 0.5"},
      {[](Options& o) { o.lopsidedCutoff = -0.01f; }, "options: lopsidedCutoff: expected a minority share"},
      {[](Options& o) { o.lopsidedCutoff = INFINITY; }, "options: lopsidedCutoff: expected a minority share"},
      {[](Options& o) { o.seed = 0; }, "options: seed: expected 1 to 2147483646, got 0"},
      {[](Options& o) { o.polarityLegislator2 = -1; }, "options: polarityLegislator2: expected a row from 0, got -1"},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so a bad value from an earlier one cannot cause the refusal.
    Options o;
    c.change(o);
    // rfind with position 0 can match only at the start, so 0 means the message begins with the
    // expected text and npos means it does not.
    EXPECT_EQ(errorOf([&] { o.validate(); }).rfind(c.message, 0), 0u) << errorOf([&] { o.validate(); });
  }
  Options justBelowOneHalf;
  // The upper bound is exclusive: 0.5 is refused above, while a share just under it passes.
  justBelowOneHalf.lopsidedCutoff = 0.4999f;
  EXPECT_NO_THROW(justBelowOneHalf.validate());
}

TEST(Options, SetByTheFacesNamesOneConversionForEveryFace) {
  Options o;
  setOption(o, "dims", 1);
  setOption(o, "iterations", 3);
  setOption(o, "min_votes", 7);
  setOption(o, "lopsided_cutoff", 0.1);
  setOption(o, "sharpening_passes", 4);
  setOption(o, "seed", 2147483646.0);
  setOption(o, "threads", 2);
  setOption(o, "polarity1", 5);
  // NaN stands for a setting not given: the optional ends up without a value instead of holding a
  // converted number.
  setOption(o, "polarity2", std::nan(""));
  EXPECT_EQ(o.dimensions, 1);
  EXPECT_EQ(o.iterations, 3);
  EXPECT_EQ(o.minVotes, 7);
  // The setting arrives as the double 0.1 and is stored as a float, so it has to be compared with
  // 0.1f.
  EXPECT_EQ(o.lopsidedCutoff, 0.1f);
  EXPECT_EQ(o.sharpeningPasses, 4);
  EXPECT_EQ(o.seed, 2147483646);
  EXPECT_EQ(o.threads, 2);
  EXPECT_EQ(o.polarityLegislator1, 5);
  EXPECT_FALSE(o.polarityLegislator2.has_value());
  // NaN also clears a value set earlier; the seed held 2147483646 until here.
  setOption(o, "seed", std::nan(""));
  EXPECT_FALSE(o.seed.has_value());
  // A fraction is refused, not cut down to 1, and the message starts with the name the caller
  // used, not with the field's name.
  EXPECT_EQ(errorOf([&] { setOption(o, "dims", 1.5); }), "dims: expected a whole number, got 1.5");
  // 3e10 is whole but lies beyond a 32-bit int, and is refused with the same wording as a
  // fraction.
  EXPECT_EQ(errorOf([&] { setOption(o, "min_votes", 3e10); }), "min_votes: expected a whole number, got 3e+10");
  EXPECT_EQ(errorOf([&] { setOption(o, "lop", 0.1); }).rfind("options: 'lop' is no setting; expected dims", 0), 0u);
}

TEST(Seeds, OneRangeAtEveryDoor) {
  // Both ends of the range are valid seeds, as is a value between them.
  for (std::int64_t good : {kMinSeed, std::int64_t{60700}, kMaxSeed}) {
    EXPECT_TRUE(isSeed(good));
    EXPECT_EQ(checkedSeed(good), good);
  }
  for (std::int64_t bad : {std::int64_t{0}, std::int64_t{-5}, kMaxSeed + 1}) {
    EXPECT_FALSE(isSeed(bad));
    // The second argument becomes the message's prefix, so each caller can name its own setting.
    EXPECT_EQ(errorOf([&] { checkedSeed(bad, "--seed"); }),
              "--seed: expected 1 to 2147483646, got " + std::to_string(bad));
  }
}

// Rows: 0 has 3 cast votes of 5 (one 9, one 0), 1 has all 5 (codes 2-5
// count too), 2 has 2.
Votes threeLegislators() {
  Votes v(3, 5);
  const char* rows[] = {"19160", "23456", "99016"};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j) v(i, j) = static_cast<std::int8_t>(rows[i][j] - '0');
  v.names = {"ADAMS (D MA)", "BAKER (R TN)", "  adamson  "};
  return v;
}

TEST(Screening, ALegislatorIsKeptWithMoreYeaAndNayVotesThanTheMinimum) {
  const Votes v = threeLegislators();
  // The rows hold 3, 5 and 2 yea or nay votes, and the comparison is strict: with a minimum of 2,
  // row 2 has exactly 2 and is dropped.
  EXPECT_EQ(keptLegislators(v, 2), (std::vector<std::uint8_t>{1, 1, 0}));
  EXPECT_EQ(keptLegislators(v, 3), (std::vector<std::uint8_t>{0, 1, 0}));
  EXPECT_EQ(keptLegislators(v, 0), (std::vector<std::uint8_t>{1, 1, 1}));
}

TEST(Orientation, TheFirstKeptLegislatorOfAGroupOnTheLeftElseTheFirstKept) {
  struct Case {
    std::vector<std::uint8_t> kept;
    std::vector<std::string> groups;
    // The expected 0-based row, or -1 when there is nobody to choose.
    int row;
  };
  const std::vector<Case> cases = {
      {{1, 1, 1}, {"R", " democrat ", "D"}, 1},    // any case, blanks around
      {{1, 0, 1}, {"R", "D", "100"}, 2},           // a removed Democrat does not count; the code 100 does
      {{0, 1, 1}, {"Dem", "Republican", "I"}, 1},  // no kept Democrat: the first kept
      {{1, 1}, {}, 0},                             // no groups
      {{0, 0}, {"D", "D"}, -1},                    // nobody kept
  };
  for (const Case& c : cases) EXPECT_EQ(defaultPolarityRow(c.kept, c.groups), c.row);
  // Full names, short forms and the numeric codes are all recognised; a group that is neither left
  // nor right is kOther and is passed over when a left one is sought.
  EXPECT_EQ(groupSide("Democratic"), GroupSide::kLeft);
  EXPECT_EQ(groupSide(" rep"), GroupSide::kRight);
  EXPECT_EQ(groupSide("200"), GroupSide::kRight);
  EXPECT_EQ(groupSide("Independent"), GroupSide::kOther);
}

TEST(Orientation, APolarityLegislatorByNameExactThenPartAndTheRowsReported) {
  const Votes v = threeLegislators();
  EXPECT_EQ(findLegislator(v.names, "baker"), 1);
  EXPECT_EQ(findLegislator(v.names, "ADAMSON "), 2);  // the whole name wins over the names that hold it
  EXPECT_EQ(findLegislator(v.names, "(d"), 0);        // a part only one name holds
  // No name contains x1; it is found in the fourth argument, which holds a list of extra keys for
  // each row.
  EXPECT_EQ(findLegislator(v.names, "x1", "an id", {{}, {"x1"}, {}}), 1);  // a key names him exactly
  // "adam" is part of two names and equals neither, so the lookup refuses to pick one. The message
  // lists both with outer blanks trimmed and ends with the third argument as the suggested
  // alternative.
  EXPECT_EQ(errorOf([&] { findLegislator(v.names, "adam", "a row number"); }),
            "'adam' names 2 legislators (ADAMS (D MA); adamson); give more of the name or a row number");
  EXPECT_EQ(errorOf([&] { findLegislator(v.names, "nobody"); }), "no legislator's name contains 'nobody'");
  // Blanks trim to nothing, and an empty text is contained in every name, so it gets a message of
  // its own.
  EXPECT_EQ(errorOf([&] { findLegislator(v.names, "  "); }), "expected a legislator's name, got an empty one");
}

TEST(Orientation, GroupsOrientAScalingThatNamesNobodyAndTheResultSaysWho) {
  Votes votes = s109Votes();
  Options o = s109Options(1, 5);
  // The example's options name a polarity legislator themselves; both rows must be cleared for the
  // default choice to come into play.
  o.polarityLegislator1.reset();
  o.polarityLegislator2.reset();
  const Result plain = scale(votes, o);
  EXPECT_EQ(plain.polarityRow1, 0);  // no groups: the first kept legislator
  EXPECT_EQ(plain.polarityRow2, 0);

  // The example's party column: row 0 is the President (R), row 1 the first senator (R);
  // the first kept Democrat orients the run, as the control file's KENNEDY does.
  std::vector<std::string> groups(static_cast<std::size_t>(votes.legislators), "R");
  // Row 41 becomes the only member of a left group, so the choice has to skip the 41 kept rows
  // before it.
  groups[41] = "D";
  o.groups = groups;
  const Result byGroup = scale(votes, o);
  EXPECT_EQ(byGroup.polarityRow1, 41);
  EXPECT_EQ(byGroup.polarityRow2, 41);
  // The orienting legislator ends up on the left, at zero or below on the first dimension.
  EXPECT_LE(byGroup.legislators[41].coordinates[0], 0.0f);
  const Result byRow = scale(votes, s109Options(1, 5));
  // Choosing row 41 through the groups or naming it directly must give the same scaling for the
  // same seed.
  expectSameResult(byGroup, byRow);
  EXPECT_EQ(summary(byRow).rfind("1 dimension; 102 of 102 legislators and ", 0), 0u) << summary(byRow);
  // The summary counts rows from 1, so row 41 is printed as 42.
  EXPECT_NE(summary(byRow).find("; seed 5; oriented by row 42 (KENNEDY"), std::string::npos) << summary(byRow);

  // Groups must match the legislators one to one; dropping the last leaves 101 for 102.
  o.groups.pop_back();
  EXPECT_EQ(errorOf([&] { scale(votes, o); }), "options: groups: expected one per legislator (102), got 101");
}

TEST(Summary, AResultNeverFittedSaysSoInPlaceOfItsZeroErrors) {
  const Votes votes = s109Votes();
  struct Case {
    int dimensions, iterations;
    bool fitted;
  };
  // With two dimensions, zero iterations means nothing was fitted; with one dimension the result
  // counts as fitted even then.
  for (const Case& c : {Case{2, 0, false}, Case{2, 1, true}, Case{1, 0, true}}) {
    Options o = s109Options(c.dimensions, 7);
    o.iterations = c.iterations;
    o.sharpeningPasses = 1;
    const Result r = scale(votes, o);
    const std::string line = summary(r);
    EXPECT_EQ(fitted(r), c.fitted) << line;
    // Compared as booleans, so the note must be present when the result was not fitted and absent
    // when it was.
    EXPECT_EQ(line.find("; not fitted (no iteration was run); seed 7; oriented by row 42") != std::string::npos,
              !c.fitted)
        << line;
    // The error count is the counterpart: it appears only for a fitted result, so a zero never
    // reads as a perfect fit.
    EXPECT_EQ(line.find(" errors in " + std::to_string(r.fit.votes) + " votes (") != std::string::npos, c.fitted)
        << line;
  }
}

TEST(Threads, AFacesCountIsSharedBetweenTheRunsSideBySide) {
  struct Case {
    int threads, runs, parallel, each;
  };
  // The runs side by side are the smaller of threads and runs, and each gets the whole quotient: 8
  // threads for 3 runs give 3 at once with 8 / 3 = 2 threads each, leaving two unused.
  for (const Case& c : {Case{8, 3, 3, 2}, Case{2, 10, 2, 1}, Case{7, 7, 7, 1}}) {
    Options o;
    RunsOptions pool;
    shareThreads(c.threads, c.runs, o, pool);
    EXPECT_EQ(pool.parallel, c.parallel);
    EXPECT_EQ(o.threads, c.each);
  }
  Options o;
  RunsOptions pool;
  // Zero is not divided up but handed on as zero to both settings.
  shareThreads(0, 5, o, pool);
  EXPECT_EQ(pool.parallel, 0);  // the library's own choice
  EXPECT_EQ(o.threads, 0);
  EXPECT_NE(errorOf([&] { shareThreads(-1, 5, o, pool); }).find("threads: expected a thread count from 1 to"),
            std::string::npos);
}

}  // namespace
// The columns of a long table by name, any case and blanks around: each
// role's first column, the congress and the name optional; a required role
// missing or a role two columns take is refused, naming it.
TEST(LongTable, ColumnsAreFoundByTheirNamesAndFaultsNamed) {
  // Positions are 0-based; chamber and prob match no role and are ignored.
  const LongTableColumns voteview =
      longTableColumns({"congress", "chamber", "rollnumber", "icpsr", "cast_code", "prob", "bioname"});
  EXPECT_EQ(voteview.congress, 0);
  EXPECT_EQ(voteview.rollCall, 2);
  EXPECT_EQ(voteview.legislator, 3);
  EXPECT_EQ(voteview.vote, 4);
  EXPECT_EQ(voteview.name, 6);
  const LongTableColumns plain = longTableColumns({" Vote ", "ROLL_CALL", "Legislator"});
  EXPECT_EQ(plain.vote, 0);
  EXPECT_EQ(plain.rollCall, 1);
  EXPECT_EQ(plain.legislator, 2);
  // An optional column that is absent is reported as -1, not refused.
  EXPECT_EQ(plain.congress, -1);
  EXPECT_EQ(plain.name, -1);
  EXPECT_TRUE(isLongTableHeader({"legislator", "rollcall", "vote", "vote"}));  // the clash is refused below
  EXPECT_FALSE(isLongTableHeader({"legislator", "rollcall", "1", "2"}));

  // Each header breaks one rule. In the last, two different accepted names claim the same role,
  // which is refused just like a missing column.
  const std::vector<std::pair<std::vector<std::string>, std::string>> bad = {
      {{"rollcall", "vote"}, "t: expected a column named legislator or icpsr (any case), for the legislator"},
      {{"icpsr", "cast_code"},
       "t: expected a column named rollcall or roll_call or rollnumber (any case), for the roll call"},
      {{"icpsr", "rollcall"}, "t: expected a column named vote or cast_code (any case), for the vote"},
      {{"icpsr", "rollcall", "vote", "Legislator"},
       "t: columns icpsr and Legislator both name the legislator; keep one"},
  };
  for (const auto& [header, message] : bad) EXPECT_EQ(errorOf([&] { (void)longTableColumns(header, "t"); }), message);
}

}  // namespace velk::testing
