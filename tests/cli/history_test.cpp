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

// The members arithmetic on a history, end to end: the run log records it
// after the control file's echo (a literal run's has no such record), and
// the four streams do not depend on the thread count.
TEST(History, MembersArithmeticIsRecordedAndDoesNotDependOnTheThreadCount) {
  const std::string control =
      "history.vot\na history of 600 legislators\n"
      "    2  900    3    6    1    2   20 0.025    5\n(6A1,900I1)\n"
      "(I5,1X,6A1,2I5,50F8.3)\n";
  const std::string votes = historyVotes(600, 900, 120, 23);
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
    const RunOutput r =
        runVelkBinary(s.dir(), kFrozen, std::string("OMP_NUM_THREADS=") + threads, "--arithmetic members");
    ASSERT_EQ(r.status, 0) << r.err;
    const Streams got{r.out, s.read("VELK21.DAT"), s.read("VELK23.DAT"), s.read("VELK25.DAT")};
    if (first.console.empty()) {
      first = got;
      std::vector<std::string> log;
      for (std::size_t at = 0, end; (end = got.log21.find('\n', at)) != std::string::npos; at = end + 1)
        log.push_back(got.log21.substr(at, end - at));
      ASSERT_GT(log.size(), 9u);
      EXPECT_EQ(log[7].substr(0, 4), " ***");
      EXPECT_EQ(log[8], " ARITHMETIC MEMBERS");
      EXPECT_NE(got.result25.find("  600 H00600"), std::string::npos);
      continue;
    }
    EXPECT_TRUE(got == first) << "OMP_NUM_THREADS=" << threads << " changed the output";
  }

  Scratch literal;
  literal.write("VELKSTRT_2006.DAT", control);
  literal.write("history.vot", votes);
  const RunOutput r = runVelkBinary(literal.dir(), kFrozen, "OMP_NUM_THREADS=2", "--arithmetic=literal");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(literal.read("VELK21.DAT").find("ARITHMETIC"), std::string::npos);
  EXPECT_NE(literal.read("VELK25.DAT"), first.result25);
}

// The same votes as a file of cast votes (one line per cell given).
std::string castVoteFile(const std::string& dense, int nameLength) {
  std::vector<std::string> names;
  std::string votes;
  for (std::size_t at = 0, end; (end = dense.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string record = dense.substr(at, end - at);
    names.push_back(record.substr(0, nameLength));
    for (std::size_t j = nameLength; j < record.size(); ++j)
      if (record[j] != '0')
        votes += std::to_string(names.size()) + " " + std::to_string(j - nameLength + 1) + " " + record[j] + "\n";
  }
  std::string out = "#velk-cast-votes\nlegislators " + std::to_string(names.size()) + "\n";
  for (const std::string& name : names) out += name + "\n";
  return out + votes;
}

// A members run reads the votes straight into cast votes: the dense records
// and the file of cast votes of the same votes give the same four streams,
// and a fault in either file is reported as the literal run reports it.
TEST(History, MembersRunReadsDenseAndCastVoteFilesAlike) {
  const std::string control =
      "history.vot\na history of 300 legislators\n"
      "    2  500    2    6    1    2   20 0.025    5\n(6A1,500I1)\n"
      "(I5,1X,6A1,2I5,50F8.3)\n";
  const std::string dense = historyVotes(300, 500, 90, 29);
  const std::string cast = castVoteFile(dense, 6);
  std::string streams[2];
  for (int k = 0; k < 2; ++k) {
    Scratch s;
    s.write("VELKSTRT_2006.DAT", control);
    s.write("history.vot", k == 0 ? dense : cast);
    const RunOutput r = runVelkBinary(s.dir(), kFrozen, "OMP_NUM_THREADS=2", "--arithmetic members");
    ASSERT_EQ(r.status, 0) << r.err;
    streams[k] = r.out + s.read("VELK21.DAT") + s.read("VELK23.DAT") + s.read("VELK25.DAT");
  }
  EXPECT_NE(streams[0].find("  300 H00300"), std::string::npos);
  EXPECT_TRUE(streams[0] == streams[1]) << "the file of cast votes changed the output";

  const std::string small =
      "history.vot\nfaults\n    2    3    1    2    1    2    1 0.025    5\n(2A1,3I1)\n"
      "(I5,1X,2A1,2I5,50F8.3)\n";
  const std::string castHead = "#velk-cast-votes\nlegislators 2\nab\ncd\n";
  for (const std::string& votes :
       {std::string("ab161\ncd1x6\n"), std::string("ab161\ncd16\n"), castHead + "1 1 6\n2 2 1\n1 1 1\n3 1 1\n",
        castHead + "1 1 6\n1 4 1\n", castHead + "2 1 6\n1 1\n2 1 6\n"}) {
    std::string messages[2];
    for (int k = 0; k < 2; ++k) {
      Scratch s;
      s.write("VELKSTRT_2006.DAT", small);
      s.write("history.vot", votes);
      const RunOutput r = runVelkBinary(s.dir(), kFrozen, "", k == 0 ? "--arithmetic literal" : "--arithmetic members");
      EXPECT_NE(r.status, 0) << votes;
      messages[k] = r.err;
    }
    EXPECT_NE(messages[0].find("history.vot: line "), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], messages[0]) << votes;
  }
}

}  // namespace
}  // namespace velk::testing
