// The batch program's thread setting as a user meets it: OMP_NUM_THREADS
// outside the bound or not a count is refused with one line, the default and
// the other forms run, and the program starts and runs under the address
// space a cluster scheduler grants (the BLAS library's start-up once waited
// forever there for thread buffers sized for every core).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child.hpp"
#include "scratch.hpp"

namespace velk::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

void smallRun(const Scratch& s) {
  s.write("small.vot", sourceFile("tests/data/small-1d/small.vot"));
  s.write("VELKSTRT_2006.DAT", sourceFile("tests/data/small-1d/VELKSTRT_2006.DAT"));
}

// environment: entries for putenv; a bare name removes the variable.
ChildOptions in(const Scratch& s, std::vector<std::string> environment) {
  ChildOptions o;
  o.dir = s.dir();
  o.environment = std::move(environment);
  return o;
}

TEST(ThreadSetting, CountsOutsideTheBoundOrNotCountsAreRefusedWithOneLine) {
  Scratch s;
  smallRun(s);
  for (const char* value : {"1000000", "65536", "0", "-2", "four", "2x", "99999999999999"}) {
    const ChildResult r = runChild(in(s, {std::string("OMP_NUM_THREADS=") + value}), 60);
    EXPECT_FALSE(r.timedOut) << value;
    EXPECT_EQ(r.status, 2) << value << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind(std::string("velk: OMP_NUM_THREADS=") + value + ": expected a thread count from 1 to ", 0),
              0u)
        << r.err;
    EXPECT_FALSE(s.exists("VELK21.DAT")) << value << ": refused before the run";
  }
}

// Unset, empty, a list (its first count) and blanks around a count all run,
// and give the records of one thread.
TEST(ThreadSetting, TheDefaultAndTheOtherFormsRunAlike) {
  Scratch s;
  smallRun(s);
  ASSERT_EQ(runChild(in(s, {"OMP_NUM_THREADS=1"}), 60).status, 0);
  const std::string one = s.read("VELK25.DAT");
  const auto body = [](const std::string& result) { return result.substr(result.find('\n')); };
  for (const std::vector<std::string>& environment : std::vector<std::vector<std::string>>{
           {"OMP_NUM_THREADS"}, {"OMP_NUM_THREADS="}, {"OMP_NUM_THREADS=3,2"}, {"OMP_NUM_THREADS= 2 "}}) {
    const ChildResult r = runChild(in(s, environment), 60);
    const std::string& shown = environment[0];
    EXPECT_EQ(r.status, 0) << shown << ": " << r.err;
    EXPECT_EQ(body(s.read("VELK25.DAT")), body(one)) << shown;
  }
}

TEST(ThreadSetting, StartsAndRunsUnderAClusterMemoryLimit) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under a small address-space limit";
  Scratch s;
  smallRun(s);
  for (const std::vector<std::string>& environment :
       std::vector<std::vector<std::string>>{{"OMP_NUM_THREADS"}, {"OMP_NUM_THREADS=64"}}) {
    ChildOptions o = in(s, environment);
    o.addressSpace = 640LL << 20;
    o.arguments = {"--version"};
    const ChildResult version = runChild(o, 60);
    EXPECT_FALSE(version.timedOut) << "velk hung at its start under 640 MB";
    EXPECT_EQ(version.status, 0) << version.err;
    o.arguments = {};
    const ChildResult run = runChild(o, 60);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  // Below what the libraries need to start: one line, not a hang.
  ChildOptions o = in(s, {"OMP_NUM_THREADS"});
  o.addressSpace = 128LL << 20;
  const ChildResult r = runChild(o, 60);
  EXPECT_FALSE(r.timedOut) << "velk hung at its start under 128 MB";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "velk: not enough memory: the address space allowed (ulimit -v) is 128 MB, and the program needs "
            "512 MB to start\n");
}

}  // namespace
}  // namespace velk::testing
