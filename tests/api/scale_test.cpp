// The library against the batch program on the bundled example: with the
// same seed, scale() writes the same records and returns the numbers the
// result file prints; every row and column of the input comes back, the
// screened-out ones marked; bad input and a cancelled call end in their
// typed errors.
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "../cli/scratch.hpp"
#include "support.hpp"

namespace velk::testing {
namespace {

constexpr std::int64_t kSeed = 4321;

// The four streams of the batch program on examples/s109 with VELK_SEED.
struct CliStreams {
  std::string text[4];  // console, VELK21.DAT, VELK23.DAT, VELK25.DAT
};

// Runs the program in a directory of its own holding the votes and the control file for the wanted
// number of dimensions. The four texts are returned in the same order as the sink's streams, which
// the comparison by index depends on.
CliStreams runCommandLine(int dimensions, std::int64_t seed) {
  Scratch s;
  s.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  s.write("VELKSTRT_2006.DAT",
          sourceFile(dimensions == 1 ? "examples/s109/VELKSTRT_2006.1d.DAT" : "examples/s109/VELKSTRT_2006.DAT"));
  const RunOutput r = runVelkBinary(s.dir(), "2026-12-21 10:17:42", "VELK_SEED=" + std::to_string(seed));
  EXPECT_EQ(r.status, 0) << r.err;
  return {{r.out, s.read("VELK21.DAT"), s.read("VELK23.DAT"), s.read("VELK25.DAT")}};
}

// A stream of the batch program without what it writes around the scaling:
// the first `front` records (date header, seed, control-file echo, counts),
// its timing lines and the last `closing` records.
std::string scalingRecords(const std::string& text, std::size_t front, std::size_t closing) {
  const std::vector<std::string> lines = linesOf(text);
  std::string out;
  // Adding closing to k instead of subtracting it from the size keeps the unsigned arithmetic from
  // wrapping when the text is shorter than closing. With 10 lines, front 6 and closing 2, the
  // lines at index 6 and 7 remain.
  for (std::size_t k = front; k + closing < lines.size(); ++k) {
    const std::string& l = lines[k];
    // Searching backwards from position 0 tests for a prefix only. These lines carry timings,
    // which differ from run to run.
    if (l.rfind(" DATA ", 0) == 0 || l.rfind(" CLEAN ", 0) == 0 || l.rfind(" EIGENV ", 0) == 0) continue;
    out += l + '\n';
  }
  return out;
}

// The fit fields of a phase line or a closing fit line of "VELK21.DAT":
// errors in columns 19-26, votes 27-34, correct share 44-52, APRE 53-61.
void expectFitLine(const Fit& fit, const std::string& line, bool shares) {
  // Offsets count from 0 and columns from 1, so offset 18 with width 8 is columns 19 to 26.
  EXPECT_EQ(fit.errors, std::stoll(line.substr(18, 8))) << line;
  EXPECT_EQ(fit.votes, std::stoll(line.substr(26, 8))) << line;
  if (!shares) return;
  // The file prints five decimals, so a value can differ from the printed one by half a unit of
  // the last place. The extra 1e-7 allows for the float's own rounding.
  EXPECT_NEAR(fit.correct, field(line, 43, 9), 0.000005 + 1e-7) << line;
  EXPECT_NEAR(fit.apre, field(line, 52, 9), 0.000005 + 1e-7) << line;
}

class SameAsTheCommandLine : public ::testing::TestWithParam<int> {};

TEST_P(SameAsTheCommandLine, RecordsCoordinatesErrorsAndFit) {
  const int d = GetParam();
  const CliStreams cli = runCommandLine(d, kSeed);
  // The sink collects what the library writes, so it can be set against the program's streams
  // after their surrounding records are cut off. The result file loses just its first record, the
  // same one that the record offsets below step over.
  Capture sink;
  const Result r = scale(s109Votes(), s109Options(d, kSeed), &sink);

  // The same records, stream by stream.
  EXPECT_EQ(sink.text[0], scalingRecords(cli.text[0], 6, 2));
  EXPECT_EQ(sink.text[1], scalingRecords(cli.text[1], 8, 2));
  EXPECT_EQ(sink.text[2], scalingRecords(cli.text[2], 2, 2));
  EXPECT_EQ(sink.text[3], scalingRecords(cli.text[3], 1, 0));
  // A call without a sink computes the same.
  expectSameResult(scale(s109Votes(), s109Options(d, kSeed)), r);

  EXPECT_EQ(r.seed, kSeed);
  EXPECT_EQ(r.dimensions, d);
  // The sizes are asserted, not merely expected, because the loops below index up to them. There
  // is one eigenvalue for each legislator kept, and here all 102 are.
  ASSERT_EQ(r.legislators.size(), 102u);
  ASSERT_EQ(r.rollCalls.size(), 645u);
  ASSERT_EQ(r.eigenvalues.size(), 102u);
  EXPECT_GT(r.eigenvalues[0], r.eigenvalues[1]);

  // Legislator records: in one dimension the second block (input order)
  // with the rank, otherwise one block with the distance and coordinates.
  const std::vector<std::string> file = linesOf(cli.text[3]);
  // In one dimension the file has a header, a block of 102 records and one line between the
  // blocks, so the second block starts at index 104. Otherwise the single block starts right after
  // the header, at index 1.
  const std::size_t firstLegislator = d == 1 ? 1 + 102 + 1 : 1;
  for (int i = 0; i < 102; ++i) {
    const std::string& rec = file[firstLegislator + i];
    const Legislator& l = r.legislators[i];
    EXPECT_TRUE(l.kept);
    // The name is compared over its full width of 36 characters, so padding counts too.
    EXPECT_EQ(l.name, rec.substr(6, 36));
    EXPECT_EQ(l.errors, std::stoi(rec.substr(42, 5))) << rec;
    EXPECT_EQ(l.votes, std::stoi(rec.substr(47, 5))) << rec;
    // Three decimals are printed, so half of the last place is 0.0005, with a little more for
    // float rounding.
    EXPECT_NEAR(l.correct, field(rec, 52, 8), 0.0005 + 1e-6) << rec;
    ASSERT_EQ(l.coordinates.size(), static_cast<std::size_t>(d));
    // A line gives each legislator a rank and no distance, which is marked by NaN. With more
    // dimensions the same columns of the record hold the distance, and the coordinates follow in
    // fields 8 wide, the second one at offset 76.
    if (d == 1) {
      EXPECT_NEAR(l.rank, field(rec, 60, 8), 0.0005 + 1e-6) << rec;
      EXPECT_TRUE(std::isnan(l.distance));
    } else {
      EXPECT_NEAR(l.distance, field(rec, 60, 8), 0.0005 + 1e-6) << rec;
      for (int k = 0; k < d; ++k) EXPECT_NEAR(l.coordinates[k], field(rec, 68 + 8 * k, 8), 0.0005 + 1e-6) << rec;
    }
  }
  // Each pair is checked, and equal coordinates are allowed for different ranks.
  if (d == 1)  // the ranks order the coordinates
    for (const Legislator& a : r.legislators)
      for (const Legislator& b : r.legislators)
        if (a.rank < b.rank) {
          EXPECT_LE(a.coordinates[0], b.coordinates[0]);
        }

  // Roll-call records, found by their position in the input record.
  const std::size_t firstRollCall = d == 1 ? 1 + 102 + 1 + 102 + 1 : 1 + 102;
  int kept = 0;
  // The roll calls follow the legislator blocks, from index 207 on a line and 103 in the plane,
  // and end at the record with an asterisk in its second column.
  for (std::size_t k = firstRollCall; k < file.size() && file[k][1] != '*'; ++k, ++kept) {
    const std::string& rec = file[k];
    // Screened-out roll calls have no record, so the place in the file says nothing about the
    // index. The record carries the roll call's input number counted from 1: number 17 is
    // rollCalls[16]. An impossible number makes at() throw instead of reading past the end.
    const RollCall& c = r.rollCalls.at(std::stoi(rec.substr(5, 5)) - 1);
    EXPECT_TRUE(c.kept);
    EXPECT_EQ(c.yeas, std::stoi(rec.substr(10, 4))) << rec;
    EXPECT_EQ(c.nays, std::stoi(rec.substr(14, 4))) << rec;
    EXPECT_EQ(c.errors, std::stoi(rec.substr(18, 4))) << rec;
    if (d == 1) {
      EXPECT_NEAR(c.pre, field(rec, 22, 7), 0.0005 + 1e-6) << rec;
      EXPECT_EQ(c.lowCode, std::stoi(rec.substr(29, 2))) << rec;
      EXPECT_EQ(c.highCode, std::stoi(rec.substr(31, 2))) << rec;
      EXPECT_NEAR(c.cutRank, field(rec, 33, 10), 0.0005 + 1e-6) << rec;
      // On a line the cut is given as a rank, so the cut point is NaN and there is no normal.
      EXPECT_TRUE(std::isnan(c.cutPoint) && c.normal.empty());
    } else {
      EXPECT_EQ(c.below, std::stoi(rec.substr(22, 4))) << rec;
      EXPECT_EQ(c.above, std::stoi(rec.substr(26, 4))) << rec;
      EXPECT_EQ(c.lowCode, std::stoi(rec.substr(30, 2))) << rec;
      EXPECT_EQ(c.highCode, std::stoi(rec.substr(32, 2))) << rec;
      EXPECT_NEAR(c.pre, field(rec, 34, 7), 0.0005 + 1e-6) << rec;
      EXPECT_NEAR(c.cutPoint, field(rec, 41, 7), 0.0005 + 1e-6) << rec;
      ASSERT_EQ(c.normal.size(), 2u);
      for (int m = 0; m < d; ++m) EXPECT_NEAR(c.normal[m], field(rec, 48 + 7 * m, 7), 0.0005 + 1e-6) << rec;
    }
  }
  EXPECT_EQ(kept, 520);
  int marked = 0;
  for (const RollCall& c : r.rollCalls)
    if (!c.kept) {
      ++marked;
      // A removed roll call keeps its place in the result but has no errors, no reduction and no
      // plane, so callers must look at kept before using these fields.
      EXPECT_TRUE(c.errors == 0 && std::isnan(c.pre) && c.normal.empty());
    }
  EXPECT_EQ(marked, 645 - 520);

  // The fit after every phase and at the end, as the run log prints them.
  std::vector<std::string> phaseLines, finalLines;
  for (const std::string& l : linesOf(cli.text[1])) {
    // In two dimensions the iteration number fills the first three characters, as in "  1 ROLL
    // CALLS ", hence position 3. The condition groups as d == 1 ? sharpening : (roll calls or
    // legislators).
    const bool phase =
        d == 1 ? l.rfind(" SHARPEN", 0) == 0 : l.find(" ROLL CALLS ") == 3 || l.rfind("    LEGISLATORS", 0) == 0;
    if (phase) phaseLines.push_back(l);
    // The closing line can occur more than once, and the last one is compared with the final fit.
    if (l.rfind(d == 1 ? " L-PERMUTATIONS" : " MACHINE PREC.", 0) == 0) finalLines.push_back(l);
  }
  ASSERT_EQ(r.phases.size(), phaseLines.size());
  for (std::size_t k = 0; k < phaseLines.size(); ++k) {
    const Fit& f = r.phases[k];
    // On a line each phase is a sharpening pass and the first one reported is step 2. Otherwise
    // roll calls and legislators alternate: k = 0 and 1 are the two halves of step 1, k = 2 and 3
    // those of step 2.
    EXPECT_EQ(f.phase, d == 1 ? Phase::kSharpening : k % 2 == 0 ? Phase::kRollCalls : Phase::kLegislators);
    EXPECT_EQ(f.step, d == 1 ? static_cast<int>(k) + 2 : static_cast<int>(k) / 2 + 1);
    expectFitLine(f, phaseLines[k], d != 1);
  }
  ASSERT_FALSE(finalLines.empty());
  EXPECT_EQ(r.fit.phase, Phase::kFinal);
  expectFitLine(r.fit, finalLines.back(), true);
}

INSTANTIATE_TEST_SUITE_P(Example, SameAsTheCommandLine, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "d"; });

// Eight legislators on a line; "SHORT" votes on two roll calls only, and
// roll calls 0, 1 and 7 have a single dissenter.
Votes smallVotes() {
  // The first seven rows form a staircase in which 1 is yea, 6 nay and 0 no vote, so the
  // legislators A to G have a perfect order on a line. The last row votes on roll calls 0 and 2
  // only.
  const char* rows[] = {"11111111", "11111116", "11111166", "11111666", "11116666", "11166666", "66666666", "10600000"};
  Votes v(8, 8);
  for (int i = 0; i < 8; ++i) {
    v.names[i] = i == 7 ? "SHORT" : std::string(1, static_cast<char>('A' + i));
    for (int j = 0; j < 8; ++j) v(i, j) = static_cast<std::int8_t>(rows[i][j] - '0');
  }
  return v;
}

TEST(Screening, RemovedLegislatorsAndRollCallsStayInTheResultMarked) {
  Options o;
  o.dimensions = 2;
  o.iterations = 2;
  // A legislator needs more than minVotes votes, so the two votes of "SHORT" are just too few.
  o.minVotes = 2;
  o.lopsidedCutoff = 0.2f;
  o.seed = 99;
  const Result r = scale(smallVotes(), o);
  ASSERT_EQ(r.legislators.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.legislators[i].kept, i != 7) << i;
  const Legislator& removed = r.legislators[7];
  EXPECT_EQ(removed.name, "SHORT");
  EXPECT_TRUE(removed.coordinates.empty() && removed.votes == 0 && std::isnan(removed.distance));
  EXPECT_EQ(r.legislators[0].coordinates.size(), 2u);
  ASSERT_EQ(r.rollCalls.size(), 8u);
  // Roll call 2 stays only because the nay of "SHORT" still counts when its split is judged: 6 to
  // 2 is a minority share of 0.25, above the cutoff of 0.2. Without him it would be 6 to 1, or
  // 0.143, and fall out like roll calls 0, 1 and 7.
  for (int j = 0; j < 8; ++j) EXPECT_EQ(r.rollCalls[j].kept, j >= 2 && j <= 6) << j;
  EXPECT_EQ(r.rollCalls[3].yeas + r.rollCalls[3].nays, 7);
  EXPECT_EQ(r.eigenvalues.size(), 7u);

  // A polarity legislator is named by his input row; a removed one is
  // refused by name.
  o.polarityLegislator1 = 7;
  // Rows in options and in this message count from 0, so row 7 is the eighth legislator. He is a
  // valid row of the input, and the refusal can only come after screening has removed him.
  try {
    scale(smallVotes(), o);
    FAIL() << "a removed polarity legislator was accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("polarityLegislator1: legislator row 7 (\"SHORT\") was removed"),
              std::string::npos)
        << e.what();
  }
}

// One fault to apply to input that is otherwise accepted, with a part of the message it must lead
// to. The change may touch the votes, the options or both.
struct BadCall {
  const char* name;
  std::function<void(Votes&, Options&)> change;
  const char* mention;
  // Set for a fault that shows itself only when a record is written, which needs a sink.
  bool withSink = false;
};

class BadInputTest : public ::testing::TestWithParam<BadCall> {};

TEST_P(BadInputTest, IsAnInputErrorNamingTheFault) {
  Votes v = smallVotes();
  Options o;
  // These settings suit the small votes and are made before the change, so a case can override
  // them and whatever it leaves alone stays valid.
  o.minVotes = 2;
  o.lopsidedCutoff = 0.2f;
  GetParam().change(v, o);
  Capture sink;
  try {
    scale(std::move(v), o, GetParam().withSink ? &sink : nullptr);
    FAIL() << "accepted";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().mention), std::string::npos) << e.what();
  }
}

// Range checks are tried just outside their limits, such as 0 and 26 dimensions. Two cases pass
// those checks and fail in screening: nobody has more than 8 votes on 8 roll calls, and the most
// even split is 4 to 3, a minority share of 0.429 that falls short of 0.45.
INSTANTIATE_TEST_SUITE_P(
    Options, BadInputTest,
    ::testing::Values(
        BadCall{"NoDimension", [](Votes&, Options& o) { o.dimensions = 0; }, "dimensions: expected 1 to 25, got 0"},
        BadCall{"TooManyDimensions", [](Votes&, Options& o) { o.dimensions = 26; }, "dimensions"},
        BadCall{"NegativeIterations", [](Votes&, Options& o) { o.iterations = -1; }, "iterations"},
        BadCall{"NegativeMinVotes", [](Votes&, Options& o) { o.minVotes = -1; }, "minVotes"},
        BadCall{"CutoffNaN", [](Votes&, Options& o) { o.lopsidedCutoff = std::nanf(""); }, "lopsidedCutoff"},
        BadCall{"NoSharpening", [](Votes&, Options& o) { o.sharpeningPasses = 0; }, "sharpeningPasses"},
        BadCall{"NegativeThreads", [](Votes&, Options& o) { o.threads = -2; }, "threads"},
        BadCall{"SeedZero", [](Votes&, Options& o) { o.seed = 0; }, "seed: expected 1 to 2147483646, got 0"},
        BadCall{"SeedTooLarge", [](Votes&, Options& o) { o.seed = 2147483647; }, "seed"},
        BadCall{"PolarityRowOutside", [](Votes&, Options& o) { o.polarityLegislator2 = 8; },
                "polarityLegislator2: expected a row from 0 to 7, got 8"},
        BadCall{"BadLegislatorFormat", [](Votes&, Options& o) { o.legislatorFormat = "(I5,Q3)"; },
                "legislatorFormat \"(I5,Q3)\", column"},
        BadCall{"LegislatorFormatWithoutRoomForTheReals",
                [](Votes&, Options& o) { o.legislatorFormat = "(I5,5A1,2I5,4I5)"; },
                "legislatorFormat: the legislator-record format \"(I5,5A1,2I5,4I5)\" cannot write a legislator record",
                true},
        BadCall{"CodeOutOfRange", [](Votes& v, Options&) { v(2, 5) = 11; },
                "legislator 2, roll call 5: expected a vote code from 0 to 9, got 11"},
        BadCall{"CodesDoNotMatchTheSize", [](Votes& v, Options&) { v.codes.pop_back(); }, "expected 64 codes"},
        BadCall{"NamesDoNotMatch", [](Votes& v, Options&) { v.names.pop_back(); }, "expected 8 names"},
        BadCall{"Empty", [](Votes& v, Options&) { v = Votes(0, 0); }, "nothing to scale"},
        BadCall{"NoLegislatorKept", [](Votes&, Options& o) { o.minVotes = 8; },
                "votes: screening kept no legislator (each needs more than 8 yea and nay votes)"},
        BadCall{"CutoffOfOneHalf", [](Votes&, Options& o) { o.lopsidedCutoff = 0.5f; },
                "options: lopsidedCutoff: expected a minority share from 0 to below 0.5, got 0.5"},
        BadCall{"NoRollCallKept", [](Votes&, Options& o) { o.lopsidedCutoff = 0.45f; },
                "votes: screening kept no roll call"}),
    [](const ::testing::TestParamInfo<BadCall>& p) { return std::string(p.param.name); });

TEST(ReadVotes, FaultsNameTheFileLineAndColumn) {
  // Turns a call into the text of its error, or into "accepted" when nothing is thrown, so a
  // missing error makes the search for the expected words fail. Errors of other types pass
  // through.
  const auto message = [](auto read) -> std::string {
    try {
      read();
    } catch (const InputError& e) {
      return e.what();
    }
    return "accepted";
  };
  EXPECT_NE(
      message([] { readVotes("/nonexistent/x.vot", "(2A1,3I1)", 2, 3); }).find("/nonexistent/x.vot: cannot be opened"),
      std::string::npos);
  std::istringstream shortRecord("AB111\nCD11\n");
  EXPECT_NE(message([&] { readVotes(shortRecord, "mem.vot", "(2A1,3I1)", 2, 3); }).find("mem.vot: line 2"),
            std::string::npos);
  std::istringstream any("AB111\n");
  EXPECT_NE(message([&] { readVotes(any, "mem.vot", "(2A1,3Q1)", 2, 3); }).find("invalid vote-record format"),
            std::string::npos);
  // The blank in the second record reads as code 0. The codes are stored legislator by legislator:
  // 1, 6, 1 and then 0, 0, 9.
  std::istringstream good("AB161\nCD 09\n");
  const Votes v = readVotes(good, "mem.vot", "(2A1,3I1)", 2, 3);
  EXPECT_EQ(v.legislators, 2);
  EXPECT_EQ(v.names[1], "CD");
  EXPECT_EQ(v.codes, (std::vector<std::int8_t>{1, 6, 1, 0, 0, 9}));
}

// A sink that asks the call to stop when the first roll-call phase reports.
class StopAfterRollCalls : public Capture {
 public:
  std::atomic<bool> stop{false};
  // The record is stored before the flag is raised, so the line that triggers the stop is itself
  // in the captured text. This runs inside scale(), which sees the flag only when it next looks.
  void write(unsigned streams, std::string_view record) override {
    Capture::write(streams, record);
    if (record.find(" ROLL CALLS ") == 3) stop = true;
  }
};

TEST(Cancel, EndsTheCallAtTheNextBoundary) {
  StopAfterRollCalls sink;
  Options o = s109Options(2, kSeed);
  // The options hold just a pointer to the flag, so the sink that owns it has to outlive the call.
  o.cancel = &sink.stop;
  EXPECT_THROW(scale(s109Votes(), o, &sink), Cancelled);
  EXPECT_NE(sink.text[0].find("  1 ROLL CALLS "), std::string::npos);
  // The log shows that the first roll-call phase finished and that no line of the legislator phase
  // after it was written.
  EXPECT_EQ(sink.text[0].find("LEGISLATORS  2"), std::string::npos) << "the legislator phase ran";

  // With the flag set beforehand the call must end before it writes anything to the console
  // stream.
  std::atomic<bool> before{true};
  o.cancel = &before;
  Capture nothing;
  EXPECT_THROW(scale(s109Votes(), o, &nothing), Cancelled);
  EXPECT_EQ(nothing.text[0], "");
}

}  // namespace
}  // namespace velk::testing
