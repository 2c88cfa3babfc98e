// End-to-end runs of the real binary on the bundled example (the 109th US
// Senate) and on generated data, with the clock frozen.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scratch.hpp"

namespace velk::testing {
namespace {

const std::string kFrozen = "2026-12-21 10:17:42";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

void copyExample(const Scratch& s, const std::string& control) {
  s.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  s.write("VELKSTRT_2006.DAT", sourceFile("examples/s109/" + control));
}

struct Streams {
  std::string console, log21, log23, result25;
  bool operator==(const Streams&) const = default;
};

Streams runIn(const Scratch& s, const std::string& environment = "") {
  const RunOutput r = runVelkBinary(s.dir(), kFrozen, environment);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  return {r.out, s.read("VELK21.DAT"), s.read("VELK23.DAT"), s.read("VELK25.DAT")};
}

// Checks that the lines match the patterns in order; a pattern may stand for
// a run of lines ("+" suffix on the pattern's index is given by count).
struct Expect {
  std::string pattern;
  int count;
};
void expectShape(const std::vector<std::string>& got, const std::vector<Expect>& shape, const char* stream) {
  std::size_t at = 0;
  for (const Expect& e : shape) {
    const std::regex re(e.pattern);
    for (int k = 0; k < e.count; ++k, ++at) {
      ASSERT_LT(at, got.size()) << stream << ": ends before " << e.pattern;
      EXPECT_TRUE(std::regex_match(got[at], re))
          << stream << " line " << at + 1 << ": \"" << got[at] << "\" does not match " << e.pattern;
    }
  }
  EXPECT_EQ(at, got.size()) << stream << ": unexpected lines after the last expected record";
}

const std::string kHeader = R"( 21 DECEMBER  2026  10\.17\.42\.00\.)";
const std::string kClosing1 = R"( {22}10\.17\.42\.00\.)";
const std::string kClosing2 = R"( ELAPSED TIME OF JOB  10\.17\.42\.00\.)";
const std::string kEcho = R"(.{64}|    [12]  645   10   36   42   42   20 0\.025    5)";

// The one-dimensional run draws no random numbers, so every byte of every
// stream is fixed by the data and the clock.
TEST(Example, OneDimensionalRunWritesItsRecordedOutput) {
  Scratch s;
  copyExample(s, "VELKSTRT_2006.1d.DAT");
  const Streams got = runIn(s);
  EXPECT_EQ(got.console, sourceFile("tests/data/s109-1d/console.txt"));
  EXPECT_EQ(got.log21, sourceFile("tests/data/s109-1d/VELK21.DAT"));
  EXPECT_EQ(got.log23, sourceFile("tests/data/s109-1d/VELK23.DAT"));
  EXPECT_EQ(got.result25, sourceFile("tests/data/s109-1d/VELK25.DAT"));

  // The L-PERMUTATIONS errors are the errors of the roll-call records, and
  // the second roll-call block is the first sorted by cut rank.
  const std::vector<std::string> r = lines(got.result25);
  ASSERT_EQ(r.size(), 1u + 102 + 1 + 102 + 1 + 520 + 1 + 520);
  EXPECT_EQ(r[103], " " + std::string(78, '*'));
  long errors = 0;
  double previousRank = -1;
  for (int j = 0; j < 520; ++j) {
    errors += std::stol(r[1 + 102 + 1 + 102 + 1 + j].substr(18, 4));
    const double rank = std::stod(r[1 + 102 + 1 + 102 + 1 + 520 + 1 + j].substr(36));
    EXPECT_LE(previousRank, rank);
    previousRank = rank;
  }
  EXPECT_NE(got.log21.find(" L-PERMUTATIONS  5" + std::string(8 - std::to_string(errors).size(), ' ') +
                           std::to_string(errors)),
            std::string::npos);
}

// A hand-checkable run: seven legislators on a line (the last one missing
// half his votes), three roll calls screened out as one-sided, the header
// and the seed of 7 March 2008 at 14:05:09.
TEST(Example, SmallRunWritesExactlyTheseRecords) {
  Scratch s;
  s.write("small.vot", sourceFile("tests/data/small-1d/small.vot"));
  s.write("VELKSTRT_2006.DAT", sourceFile("tests/data/small-1d/VELKSTRT_2006.DAT"));
  const RunOutput r = runVelkBinary(s.dir(), "2008-03-07 14:05:09");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, sourceFile("tests/data/small-1d/console.txt"));
  EXPECT_EQ(s.read("VELK21.DAT"), sourceFile("tests/data/small-1d/VELK21.DAT"));
  EXPECT_EQ(s.read("VELK23.DAT"), sourceFile("tests/data/small-1d/VELK23.DAT"));
  EXPECT_EQ(s.read("VELK25.DAT"), sourceFile("tests/data/small-1d/VELK25.DAT"));
}

std::vector<Expect> multiDimensionalConsole(int iterations) {
  return {{kHeader, 1},
          {kEcho, 5},
          {R"( DATA +\d+ +\d+)", 1},
          {R"( AVERAGE MAJORITY MARGIN= +\d+ +\d+ +0\.\d{5})", 1},
          {R"( CLEAN +\d+ +\d+)", 1},
          {R"(( +-?\d+\.\d{4}){3})", 1},
          {R"( PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE= +\d +102 +0 +0)", 2},
          {R"( +\d+( +-?\d+\.\d{4}){6})", 20},
          {R"( EIGENV +\d+ +\d+)", 1},
          {R"( COORDINATE MEANS( +-?\d\.\d{3}){2})", 1},
          {R"( TOTAL NONMISSING AND MISSING OBSERVATIONS   50884    2156)", 1},
          {R"( +\d+ +(520|102)( +\d+){2}( +-?\d\.\d{3}){5,6})", 14},
          {R"(( +\d+ ROLL CALLS   2 .*|    LEGISLATORS  2 .*))", 2 * iterations},
          {R"( MEAN VOLUME LEG\.( +\d\.\d{4}){2})", 1},
          {R"( MACHINE PREC\.   2 +\d+   50884( +\d\.\d{5}){3})", 2},
          {kClosing1, 1},
          {kClosing2, 1}};
}

TEST(Example, TwoDimensionalRunWritesEveryStreamInOrder) {
  Scratch s;
  copyExample(s, "VELKSTRT_2006.DAT");
  const Streams got = runIn(s);
  expectShape(lines(got.console), multiDimensionalConsole(10), "console");
  expectShape(lines(got.log21),
              {{kHeader, 1},
               {R"( RANDOM NUMBER SEED     60700)", 1},
               {kEcho, 5},
               {" \\*{78}", 1},
               {R"(( +\d+ ROLL CALLS   2 .*|    LEGISLATORS  2 .*| HEY THESE ARE NOT EQUAL!))", 20},
               {R"( MEAN VOLUME LEG\.( +\d\.\d{4}){2})", 1},
               {R"( MACHINE PREC\.   2 .*)", 2},
               {kClosing1, 1},
               {kClosing2, 1}},
              "VELK21.DAT");

  // The detailed log: the fixed start, then each iteration's records in
  // their order (the last iteration with its direction checks and any
  // perturbation records), then the final pass.
  const std::vector<std::string> detail = lines(got.log23);
  ASSERT_GT(detail.size(), 58u);
  expectShape(std::vector<std::string>(detail.begin(), detail.begin() + 58),
              {{kHeader, 1},
               {R"(  102  645)", 1},
               {R"( ROLL-CALLS READ=     645  NUMBER REJECTED=     125  NUMBER ACCEPTED=     520  CUTOFF= 0\.025)", 1},
               {R"( LEGISLATORS READ= 102  NUMBER REJECTED=   0  NUMBER ACCEPTED= 102  CUTOFF=  20)", 1},
               {R"(  DISTRIBUTION OF SCALABLE ROLL CALLS)", 1},
               {R"( +\d+ \d\d - [\d. ]{5} +\d+ +0\.\d{3})", 10},
               {R"( AVERAGE MAJORITY MARGIN=    32647   50884  0\.64160)", 1},
               {R"(( +-?\d+\.\d{4}){3})", 1},
               {R"( PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=    2  102    0     0)", 2},
               {R"( +\d+( +-?\d+\.\d{4}){6})", 20},
               {R"(   [12]( +-?\d\.\d{3}){2})", 2},
               {R"( TOTAL NONMISSING AND MISSING OBSERVATIONS   50884    2156)", 1},
               {R"( +\d+ +(520|102)( +\d+){2}( +-?\d\.\d{3}){5,6})", 14},
               {R"( R-SQUARED BEFORE & AFTER ORVIK +\d\.\d{3})", 1},
               {R"( MAXIMUM SQUARED +\d\.\d{3})", 1}},
              "VELK23.DAT");
  std::string kinds;
  for (std::size_t k = 58; k < detail.size(); ++k) {
    const std::string& l = detail[k];
    const auto has = [&](const char* text) { return l.rfind(text, 0) == 0; };
    kinds += has(" INVERSE MATRIX ERROR")                    ? 'I'
             : has(" ERROR IN ROLL CALL CLASS. (PRECISION)") ? 'P'
             : has(" MEAN WIGGLE CUTTING PLANES")            ? 'W'
             : has(" ERROR FROM DISC CHECKS")                ? 'D'
             : has(" CLASSIFICATION RCS")                    ? 'C'
             : has(" ERROR ROLL CALLS")                      ? 'R'
             : has(" STNDERR CHECK")                         ? 'S'
             : has(" ERROR LEGISLATORS")                     ? 'L'
             : has(" ERROR ON CLASSIFICATION CHECKS - LEGS") ? 'E'
             : has(" MAX ITER")                              ? 'M'
             : has(" MEAN VOLUME LEG.")                      ? 'V'
             : has(" MACHINE PREC.")                         ? 'Q'
             : std::regex_match(l, std::regex(kClosing1))    ? '1'
             : std::regex_match(l, std::regex(kClosing2))    ? '2'
                                                             : '?';
  }
  EXPECT_TRUE(std::regex_match(kinds, std::regex("(I?P*WCRLE){9}I?P*WDCRS*LEM*VQQ12"))) << kinds;

  const std::vector<std::string> r = lines(got.result25);
  ASSERT_EQ(r.size(), 1u + 102 + 520);
  const std::regex legislator(R"( +\d+ .{36}( +\d+){2} +\d\.\d{3}( +-?\d\.\d{3}){3})");
  const std::regex rollCall(R"(( +\d+){7} [16] [16] +-?\d\.\d{3}( +-?\d\.\d{3}){3})");
  long errors = 0;
  for (int i = 1; i <= 102; ++i) EXPECT_TRUE(std::regex_match(r[i], legislator)) << r[i];
  for (int j = 0; j < 520; ++j) {
    const std::string& rec = r[103 + j];
    EXPECT_TRUE(std::regex_match(rec, rollCall)) << rec;
    EXPECT_EQ(std::stoi(rec.substr(0, 5)), j + 1);
    errors += std::stol(rec.substr(18, 4));
    EXPECT_GE(std::stod(rec.substr(45, 7)), 0.0) << "first normal component must not be negative";
  }
  // The second MACHINE PREC. line counts the errors of the roll-call records.
  const std::vector<std::string> log = lines(got.log21);
  const std::string& precision = log[log.size() - 3];
  EXPECT_EQ(std::stol(precision.substr(18, 8)), errors) << precision;
  const double correct = std::stod(precision.substr(43, 9));
  EXPECT_GT(correct, 0.92);
  EXPECT_EQ(got.console.find("ERROR DUDE"), std::string::npos);
  EXPECT_EQ(got.console.find("CLASSIFICATION CHECKS"), std::string::npos);
}

// Votes generated from points in two dimensions without a voting error: the
// first iteration already classifies every vote, so the loop stops there and
// the last iteration's extras (direction checks, perturbations) never run.
TEST(Example, ErrorFreeVotesStopTheIterationsEarly) {
  Scratch s;
  s.write("synthetic.vot", sourceFile("tests/data/perfect-2d/synthetic.vot"));
  s.write("VELKSTRT_2006.DAT", sourceFile("tests/data/perfect-2d/VELKSTRT_2006.DAT"));
  const Streams got = runIn(s);
  const std::vector<std::string> console = lines(got.console);
  int iterations = 0;
  for (const std::string& l : console) iterations += l.find(" ROLL CALLS   2") != std::string::npos;
  EXPECT_EQ(iterations, 1);
  EXPECT_EQ(got.log23.find("ERROR FROM DISC CHECKS"), std::string::npos);
  EXPECT_EQ(got.log23.find("STNDERR CHECK"), std::string::npos);
  EXPECT_NE(got.console.find(" MACHINE PREC.   2       0    1200  0.00000  1.00000  1.00000"), std::string::npos)
      << got.console;
}

// A generated chamber with members coming and going (most cells "not a
// member"), in three dimensions.
std::string generatedVotes(int legislators, int rollCalls, int service, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> x(3 * legislators);
  for (double& v : x) v = 2 * u(gen) - 1;
  std::string out;
  for (int i = 0; i < legislators; ++i) {
    const int first = i * (rollCalls - service) / (legislators - 1);
    char name[16];
    std::snprintf(name, sizeof name, "M%05d", i + 1);
    out += name;
    for (int j = 0; j < rollCalls; ++j) {
      std::mt19937 plane(seed * 7919u + static_cast<unsigned>(j));
      double n[3], c = (2 * u(plane) - 1) * 0.5, p = 0;
      for (double& v : n) v = 2 * u(plane) - 1;
      for (int k = 0; k < 3; ++k) p += n[k] * x[3 * i + k];
      char code = '0';
      if (j >= first && j < first + service) code = u(gen) < 0.05 ? '9' : ((p > c) != (u(gen) < 0.08) ? '1' : '6');
      out += code;
    }
    out += '\n';
  }
  return out;
}

// Threads share the work of every phase, but the files never depend on how
// many there are, nor on the run: the same clock gives the same bytes.
TEST(Example, FilesDoNotDependOnTheThreadCount) {
  struct Case {
    std::string control;
    std::string votes;
  };
  const std::vector<Case> cases = {
      {sourceFile("examples/s109/VELKSTRT_2006.DAT"), sourceFile("examples/s109/s109.vot")},
      {"gen.vot\ngenerated chamber\n    3  400    4    6    1    2   20 0.025    5\n(6A1,400I1)\n"
       "(I5,1X,6A1,2I5,50F8.3)\n",
       generatedVotes(90, 400, 120, 5)}};
  for (const Case& c : cases) {
    Streams first;
    for (const char* threads : {"1", "2", "5", "5"}) {
      Scratch s;
      s.write("VELKSTRT_2006.DAT", c.control);
      s.write(c.control.substr(0, c.control.find('\n')), c.votes);
      const Streams got = runIn(s, std::string("OMP_NUM_THREADS=") + threads);
      if (first.console.empty()) {
        first = got;
        EXPECT_NE(got.result25.find("    1 "), std::string::npos);
        continue;
      }
      EXPECT_TRUE(got == first) << "OMP_NUM_THREADS=" << threads << " changed the output";
    }
  }
}

}  // namespace
}  // namespace velk::testing
