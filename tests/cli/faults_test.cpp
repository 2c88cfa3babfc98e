// How a run ends on an exception from anywhere inside it, and on a stop
// request: every exception is one line and a status (an internal fault is 3,
// never an abort), a stop is 128 + its signal, and none replaces the earlier
// result file. In process, through the run's clock interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "cli/run.hpp"
#include "core/clock.hpp"
#include "scratch.hpp"

namespace velk::testing {
namespace {

// Throws from its first reading of the time of day.
class ThrowingClock : public core::Clock {
 public:
  explicit ThrowingClock(std::function<void()> thrower) : thrower_(std::move(thrower)) {}
  core::Date date() override { return {2026, 12, 21}; }
  core::TimeOfDay timeOfDay() override {
    thrower_();
    return {};
  }

 private:
  std::function<void()> thrower_;
};

struct FaultCase {
  const char* name;
  std::function<void()> thrower;  // null: no fault, a stop request instead
  int signal;
  int status;
  const char* message;
};

class RunFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RunFaults, OneLineAStatusAndTheEarlierResultKept) {
  const FaultCase& c = GetParam();
  Scratch s;
  s.write("small.vot", sourceFile("tests/data/small-1d/small.vot"));
  s.write("VELKSTRT_2006.DAT", sourceFile("tests/data/small-1d/VELKSTRT_2006.DAT"));
  s.write("VELK25.DAT", "earlier\n");
  ThrowingClock throwing(c.thrower ? c.thrower : [] {});
  cli::StopRequest stop;
  stop.signal = c.signal;
  stop.requested = c.signal != 0;
  std::ostringstream console, errors;
  cli::RunOptions options;
  options.stop = &stop;
  EXPECT_EQ(cli::runVelk(throwing, s.dir(), console, errors, nullptr, options), c.status);
  const std::string err = errors.str();
  EXPECT_EQ(err.rfind(std::string("velk: ") + c.message, 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(s.read("VELK25.DAT"), "earlier\n");
}

INSTANTIATE_TEST_SUITE_P(
    Run, RunFaults,
    ::testing::Values(FaultCase{"InvalidArgument", [] { throw std::invalid_argument("a kernel's argument"); }, 0, 3,
                                "internal fault: a kernel's argument"},
                      FaultCase{"LengthError", [] { throw std::length_error("vector"); }, 0, 3,
                                "internal fault: vector"},
                      FaultCase{"OutOfMemory", [] { throw std::bad_alloc(); }, 0, 1, "not enough memory"},
                      FaultCase{"Interrupt", nullptr, SIGINT, 130, "stopped by an interrupt (SIGINT)"},
                      FaultCase{"Terminate", nullptr, SIGTERM, 143, "stopped by a termination request (SIGTERM)"}),
    [](const ::testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace velk::testing
