// The seed: VELK_SEED for the batch program and Options::seed for the
// library make a run depend on the seed alone, not on the clock; a library
// call without one reports the seed it took, which gives the same result
// again. And the summary line a run ends with on a terminal.
#include <sstream>
#include <string>
#include <vector>

#include "../cli/frozen_clock.hpp"
#include "../cli/scratch.hpp"
#include "api/seed.hpp"
#include "cli/run.hpp"
#include "support.hpp"

namespace velk::testing {
namespace {

struct SeededRun {
  int status;
  std::string err, log21, result25;
};

SeededRun runExample2d(const std::string& frozenTime, const std::string& seed) {
  Scratch s;
  s.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  s.write("VELKSTRT_2006.DAT", sourceFile("examples/s109/VELKSTRT_2006.DAT"));
  const RunOutput r = runVelkBinary(s.dir(), frozenTime, "VELK_SEED='" + seed + "'");
  return {r.status, r.err, s.exists("VELK21.DAT") ? s.read("VELK21.DAT") : "",
          s.exists("VELK25.DAT") ? s.read("VELK25.DAT") : ""};
}

// The result file after its first record, the date-and-time header.
std::string afterHeader(const std::string& file) { return file.substr(file.find('\n') + 1); }

TEST(Seed, TheSameSeedWritesTheSameResultsAtAnyTimeOfDay) {
  const SeededRun morning = runExample2d("2026-12-21 09:00:00", "777");
  const SeededRun evening = runExample2d("2027-03-02 21:43:17", "777");
  const SeededRun other = runExample2d("2026-12-21 09:00:00", "778");
  for (const SeededRun* r : {&morning, &evening, &other}) ASSERT_EQ(r->status, 0) << r->err;
  EXPECT_NE(morning.result25, evening.result25) << "the headers carry the two dates";
  EXPECT_EQ(afterHeader(morning.result25), afterHeader(evening.result25));
  EXPECT_NE(afterHeader(morning.result25), afterHeader(other.result25));
  EXPECT_NE(morning.log21.find("\n RANDOM NUMBER SEED       777\n"), std::string::npos) << morning.log21;
}

TEST(Seed, AnythingButANumberFrom1To2147483646IsRefused) {
  for (const char* bad : {"0", "2147483647", "-5", "+5", " 5", "12x", "", "99999999999"}) {
    const SeededRun r = runExample2d("2026-12-21 09:00:00", bad);
    EXPECT_EQ(r.status, 2) << "VELK_SEED=" << bad;
    EXPECT_EQ(r.err, std::string("velk: VELK_SEED=") + bad + ": expected a whole number from 1 to 2147483646\n");
    EXPECT_EQ(r.log21, "") << "a refused seed started a run";
  }
}

TEST(Seed, ALibraryCallReportsItsSeedAndThatSeedGivesTheSameResult) {
  Options o = s109Options(2, 1);
  o.iterations = 3;
  o.seed.reset();
  Capture first, again;
  const Result taken = scale(s109Votes(), o, &first);
  EXPECT_GE(taken.seed, kMinSeed);
  EXPECT_LE(taken.seed, kMaxSeed);
  o.seed = taken.seed;
  const Result repeated = scale(s109Votes(), o, &again);
  expectSameResult(repeated, taken);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(again.text[k], first.text[k]);
}

// Without a seed the clock gives it as the batch program's: 10:17:42.00 is
// its seed 60700; at minute, second and hundredths 0 the generator takes its
// state from the hour, and that state is what a caller can pass back.
TEST(Seed, FromTheClockAsTheBatchProgramTakesIt) {
  struct Case {
    core::TimeOfDay time;
    std::int32_t reported;
  };
  for (const Case& c : {Case{{10, 17, 42, 0}, 60700}, Case{{9, 0, 0, 0}, 90001}, Case{{0, 0, 0, 0}, 1}}) {
    core::FixedClock clock({2026, 12, 21}, c.time);
    numeric::Random fromClock, fromSeed;
    EXPECT_EQ(api::seedStream(std::nullopt, clock, fromClock), c.reported);
    api::seedStream(c.reported, clock, fromSeed);
    EXPECT_EQ(fromClock.rnunf(), fromSeed.rnunf());
  }
}

// At hh:00:00.00 the clock's seed is 0: the log keeps the record " RANDOM
// NUMBER SEED         0", and the generator takes its state from the hour
// (10:00 gives 100001). That state, the seed the library reports, makes the
// same run again through VELK_SEED at any other time.
TEST(Seed, ARunWhoseClockGivesSeedZeroIsMadeAgainWithTheStateItTook) {
  Scratch s;
  s.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  s.write("VELKSTRT_2006.DAT", sourceFile("examples/s109/VELKSTRT_2006.DAT"));
  const RunOutput onTheHour = runVelkBinary(s.dir(), "2026-12-21 10:00:00");
  ASSERT_EQ(onTheHour.status, 0) << onTheHour.err;
  const std::string log21 = s.read("VELK21.DAT"), result25 = s.read("VELK25.DAT");
  EXPECT_NE(log21.find("\n RANDOM NUMBER SEED         0\n"), std::string::npos) << log21;
  EXPECT_EQ(core::clockSeed({10, 0, 0, 0}).state, 100001);
  const SeededRun again = runExample2d("2027-03-02 21:43:17", "100001");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(afterHeader(again.result25), afterHeader(result25));

  // The library without a seed at that instant reports that state.
  core::FixedClock clock({2026, 12, 21}, {10, 0, 0, 0});
  numeric::Random rng;
  EXPECT_EQ(api::seedStream(std::nullopt, clock, rng), 100001);
}

TEST(Summary, OneLineWithTheFitAndWhereTheResultsAre) {
  struct Case {
    long long errors, votes;
    const char* dir;
    const char* line;
  };
  for (const Case& c : {Case{3578, 52778, ".",
                             "93.2% correct, APRE 0.809, 3578 errors in 52,778 votes; results in VELK25.DAT; "
                             "next: velk-export ."},
                        Case{12345, 1234567, "runs/s109",
                             "93.2% correct, APRE 0.809, 12,345 errors in 1,234,567 votes; results in "
                             "runs/s109/VELK25.DAT; next: velk-export runs/s109"},
                        Case{0, 10, "my run's",
                             "93.2% correct, APRE 0.809, 0 errors in 10 votes; results in 'my run'\\''s'/"
                             "VELK25.DAT; next: velk-export 'my run'\\''s'"}}) {
    const Fit fit{Phase::kFinal, 0, c.errors, c.votes, 0.93196f, 0.8089f};
    EXPECT_EQ(cli::summaryLine(fit, c.dir), c.line);
  }
}

// The summary goes where the program is asked to write it (a terminal) and
// only after a completed run; standard output keeps its bytes.
TEST(Summary, ARunOnATerminalEndsWithIt) {
  Scratch s;
  s.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  s.write("VELKSTRT_2006.DAT", sourceFile("examples/s109/VELKSTRT_2006.1d.DAT"));
  const std::string command = "cd '" + s.dir().string() + "' && script -qfec \"" + frozenClock("2026-12-21 10:17:42") +
                              "'" + VELK_BINARY + "' > velk.stdout\" /dev/null < /dev/null > terminal.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(s.read("velk.stdout"), sourceFile("tests/data/s109-1d/console.txt"));
  const std::string terminal = s.read("terminal.txt");
  EXPECT_NE(terminal.find("\n91.7% correct, APRE 0.768, 4228 errors in 50,884 votes; results in VELK25.DAT; "
                          "next: velk-export .\r\n"),
            std::string::npos)
      << terminal;

  // Not after a run that fails.
  s.write("VELKSTRT_2006.DAT", "s109.vot\ntitle\n    0\n");
  std::ostringstream console, errors, summary;
  core::FixedClock clock({2026, 12, 21}, {10, 17, 42, 0});
  cli::RunOptions options;
  options.summary = &summary;
  EXPECT_EQ(cli::runVelk(clock, s.dir(), console, errors, nullptr, options), 1);
  EXPECT_EQ(summary.str(), "");
}

}  // namespace
}  // namespace velk::testing
