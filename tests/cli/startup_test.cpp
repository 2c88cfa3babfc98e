// Start-up and shutdown records of a run, with the clock under the test's
// control (in process, through the run's clock interface).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/run.hpp"
#include "core/clock.hpp"
#include "scratch.hpp"

namespace velk::testing {
namespace {

// Reads `start` until the console has shown the run's last result line, and
// `end` from then on: the closing records then show both times.
class ShutdownClock : public core::Clock {
 public:
  ShutdownClock(core::Date d, core::TimeOfDay start, core::TimeOfDay end) : date_(d), start_(start), end_(end) {}
  core::Date date() override { return date_; }
  core::TimeOfDay timeOfDay() override { return finished ? end_ : start_; }
  bool finished = false;

 private:
  core::Date date_;
  core::TimeOfDay start_, end_;
};

class WatchingConsole : public std::stringbuf {
 public:
  WatchingConsole(ShutdownClock& clock, std::string marker) : clock_(clock), marker_(std::move(marker)) {}
  int sync() override {
    if (str().find(marker_) != std::string::npos) clock_.finished = true;
    return 0;
  }

 private:
  ShutdownClock& clock_;
  std::string marker_;
};

struct Case {
  core::Date date;
  core::TimeOfDay start, end;
  std::string header, seed, closing1, closing2;
};

class StartupTest : public ::testing::TestWithParam<Case> {};

TEST_P(StartupTest, HeaderSeedAndClosingRecords) {
  const Case& c = GetParam();
  Scratch s;
  s.write("small.vot", sourceFile("tests/data/small-1d/small.vot"));
  s.write("VELKSTRT_2006.DAT", sourceFile("tests/data/small-1d/VELKSTRT_2006.DAT"));
  ShutdownClock clock(c.date, c.start, c.end);
  WatchingConsole buffer(clock, " L-PERMUTATIONS");
  std::ostream console(&buffer);
  std::ostringstream errors;
  ASSERT_EQ(cli::runVelk(clock, s.dir(), console, errors), 0) << errors.str();

  const std::string log21 = s.read("VELK21.DAT");
  for (const std::string& stream : {buffer.str(), log21, s.read("VELK23.DAT"), s.read("VELK25.DAT")})
    EXPECT_EQ(stream.substr(0, stream.find('\n')), c.header);
  EXPECT_NE(log21.find("\n" + c.seed + "\n"), std::string::npos) << log21;
  for (const std::string& stream : {buffer.str(), log21, s.read("VELK23.DAT")})
    EXPECT_EQ(stream.substr(stream.size() - c.closing1.size() - c.closing2.size() - 2),
              c.closing1 + "\n" + c.closing2 + "\n");
  // The DATA line repeats its first field.
  EXPECT_NE(buffer.str().find(" DATA          0      0\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Clock, StartupTest,
                         ::testing::Values(
                             // The header of 7 March 2008 at 14:05:09.33 and its seed.
                             Case{{2008, 3, 7},
                                  {14, 5, 9, 33},
                                  {14, 5, 9, 33},
                                  " 07 MARCH     2008  14.05.09.33.",
                                  " RANDOM NUMBER SEED     21100",
                                  "                      14.05.09.33.",
                                  " ELAPSED TIME OF JOB  14.05.09.33."},
                             // Minute, second and hundredths all zero seed the generator with 0.
                             Case{{2026, 12, 1},
                                  {9, 0, 0, 0},
                                  {9, 0, 0, 0},
                                  " 01 DECEMBER  2026  09.00.00.00.",
                                  " RANDOM NUMBER SEED         0",
                                  "                      09.00.00.00.",
                                  " ELAPSED TIME OF JOB  09.00.00.00."},
                             // The closing pair shows two clock times, not a duration.
                             Case{{1999, 1, 31},
                                  {9, 59, 58, 50},
                                  {10, 0, 3, 20},
                                  " 31 JANUARY   1999  09.59.58.50.",
                                  " RANDOM NUMBER SEED    132900",
                                  "                      09.59.58.50.",
                                  " ELAPSED TIME OF JOB  10.00.03.20."}));

}  // namespace
}  // namespace velk::testing
