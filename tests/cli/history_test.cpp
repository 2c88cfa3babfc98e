// A chamber's history run end to end: members coming and going, so that most
// of every roll call's line is "not a member", legislators sharing points so
// that projections tie, and enough legislators for the partial eigen start.
// The four streams must not depend on the thread count. The Debug and
// sanitizer builds, many times slower, make one run on several threads
// (their checks of the pool, the partial eigen start and the phases) and
// leave the comparison of thread counts to the optimised build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "scratch.hpp"

namespace velk::testing {
namespace {

constexpr const char* kFrozen = "2026-12-21 10:17:42";

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

// legislators x rollCalls votes: legislator i sits for `service` roll calls
// starting at a place that marches through the roll calls; one legislator in
// eight shares the point of the one before him (his votes differ only by
// chance); 5% of the votes are errors, 4% are not cast.
std::string historyVotes(int legislators, int rollCalls, int service, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> x(legislators), y(legislators);
  for (int i = 0; i < legislators; ++i) {
    if (i % 8 == 7) {
      x[i] = x[i - 1];
      y[i] = y[i - 1];
      continue;
    }
    x[i] = 2 * u(gen) - 1;
    y[i] = 2 * u(gen) - 1;
  }
  std::vector<double> nx(rollCalls), ny(rollCalls), c(rollCalls);
  for (int j = 0; j < rollCalls; ++j) {
    const double t = 6.283185307179586 * u(gen);
    nx[j] = std::cos(t);
    ny[j] = std::sin(t);
    c[j] = (2 * u(gen) - 1) * 0.6;
  }
  std::string out;
  for (int i = 0; i < legislators; ++i) {
    const int first = static_cast<int>(static_cast<long long>(i) * (rollCalls - service) / (legislators - 1));
    char name[16];
    std::snprintf(name, sizeof name, "H%05d", i + 1);
    out += name;
    for (int j = 0; j < rollCalls; ++j) {
      char code = '0';
      if (j >= first && j < first + service) {
        const bool yea = (x[i] * nx[j] + y[i] * ny[j] > c[j]) != (u(gen) < 0.05);
        code = u(gen) < 0.04 ? '9' : (yea ? '1' : '6');
      }
      out += code;
    }
    out += '\n';
  }
  return out;
}

TEST(History, FilesDoNotDependOnTheThreadCount) {
  const int legislators = 3040, rollCalls = 1600, service = 160;
  const std::string control =
      "history.vot\na history of 3040 legislators\n"
      "    2 1600    2    6    1    2   20 0.025    5\n(6A1,1600I1)\n"
      "(I5,1X,6A1,2I5,50F8.3)\n";
  const std::string votes = historyVotes(legislators, rollCalls, service, 17);
  struct Streams {
    std::string console, log21, log23, result25;
    bool operator==(const Streams&) const = default;
  };
  Streams first;
  const std::vector<const char*> counts =
      kSlowBuild ? std::vector<const char*>{"4"} : std::vector<const char*>{"1", "3", "8"};
  for (const char* threads : counts) {
    Scratch s;
    s.write("VELKSTRT_2006.DAT", control);
    s.write("history.vot", votes);
    const RunOutput r = runVelkBinary(s.dir(), kFrozen, std::string("OMP_NUM_THREADS=") + threads);
    ASSERT_EQ(r.status, 0) << r.err;
    const Streams got{r.out, s.read("VELK21.DAT"), s.read("VELK23.DAT"), s.read("VELK25.DAT")};
    if (first.console.empty()) {
      first = got;
      // Every legislator and every roll call got its record.
      EXPECT_NE(got.result25.find(" 3040 H03040"), std::string::npos);
      EXPECT_NE(got.console.find("  2 ROLL CALLS "), std::string::npos);
      continue;
    }
    EXPECT_TRUE(got == first) << "OMP_NUM_THREADS=" << threads << " changed the output";
  }
}

}  // namespace
}  // namespace velk::testing
