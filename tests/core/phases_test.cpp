// The multi-dimensional phases on synthetic votes: points in two dimensions,
// votes from random planes by the spatial rule, with and without voting
// errors, with missing votes and with legislators whose points coincide.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/final_pass.hpp"
#include "core/iteration_setup.hpp"
#include "core/legislator_phase.hpp"
#include "core/results.hpp"
#include "core/rollcall_phase.hpp"
#include "core/setup.hpp"
#include "cutplanes/kel1pt.hpp"
#include "cutplanes/rsort.hpp"
#include "numeric/threads.hpp"
#include "records/format.hpp"
#include "records/streams.hpp"

namespace velk::core {
namespace {

using records::kConsole;
using records::kLog21;
using records::kLog23;
using records::kResult25;

struct Synthetic {
  int nLegislators = 60;
  int nRollCalls = 40;
  int nDims = 2;
  double errorRate = 0.0;  // share of votes turned against the spatial rule
  double missingRate = 0.05;
  int duplicates = 0;        // copies of the first legislators, at the same point
  int copied = 0;            // how many legislators the copies are taken from (0: as many as copies)
  double copyFlips = 0.0;    // share of a copy's votes that differ from the original's
  double startNoise = 0.15;  // the starting points are the true ones disturbed by this
  unsigned seed = 7;
};

// A run state as the set-up leaves it before the outer iterations. The
// imputed votes fill a missing vote by the spatial rule.
RunState makeState(const Synthetic& c) {
  std::mt19937 gen(c.seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  const int nBase = c.nLegislators;
  const int n = nBase + c.duplicates;
  const int copied = c.copied > 0 ? c.copied : std::max(c.duplicates, 1);
  const auto original = [&](int i) { return (i - nBase) % copied; };
  const int nRc = c.nRollCalls;
  const int d = c.nDims;

  RunState s;
  s.nLegislators = n;
  s.nRollCalls = nRc;
  s.nDims = d;
  std::vector<double> truth(static_cast<std::size_t>(n) * d);
  // Uniform in the ball of radius 0.9: by rejection from the cube in few
  // dimensions, from a random direction and radius in many.
  for (int i = 0; i < nBase; ++i) {
    double r2;
    if (d <= 3) {
      do {
        r2 = 0;
        for (int k = 0; k < d; ++k) {
          truth[i * d + k] = 1.8 * uniform(gen) - 0.9;
          r2 += truth[i * d + k] * truth[i * d + k];
        }
      } while (r2 > 0.81);
    } else {
      r2 = 0;
      for (int k = 0; k < d; ++k) {
        truth[i * d + k] = gauss(gen);
        r2 += truth[i * d + k] * truth[i * d + k];
      }
      const double radius = 0.9 * std::pow(uniform(gen), 1.0 / d) / std::sqrt(r2);
      for (int k = 0; k < d; ++k) truth[i * d + k] *= radius;
    }
  }
  for (int i = nBase; i < n; ++i)
    for (int k = 0; k < d; ++k) truth[i * d + k] = truth[original(i) * d + k];

  s.votes.resize(n, nRc);
  s.imputed.resize(n, nRc);
  s.tally.position.resize(nRc);
  s.tally.yeas.assign(nRc, 0);
  s.tally.nays.assign(nRc, 0);
  std::vector<double> proj(n), sorted(n);
  for (int j = 0; j < nRc; ++j) {
    std::vector<double> normal(d);
    double len = 0;
    for (int k = 0; k < d; ++k) {
      normal[k] = gauss(gen);
      len += normal[k] * normal[k];
    }
    for (int k = 0; k < d; ++k) normal[k] /= std::sqrt(len);
    for (int i = 0; i < n; ++i) {
      proj[i] = 0;
      for (int k = 0; k < d; ++k) proj[i] += normal[k] * truth[i * d + k];
    }
    sorted.assign(proj.begin(), proj.begin() + nBase);
    std::sort(sorted.begin(), sorted.end());
    const int q = static_cast<int>(nBase * (0.2 + 0.6 * uniform(gen)));
    const double cut = 0.5 * (sorted[q] + sorted[q + 1]);
    const bool yeaBelow = uniform(gen) < 0.5;
    for (int i = 0; i < n; ++i) {
      std::int8_t ruled = (proj[i] < cut) == yeaBelow ? 1 : 6;
      std::int8_t v = ruled;
      if (i >= nBase) {
        v = s.votes.at(original(i), j);
        if (v != 0 && uniform(gen) < c.copyFlips) v = v == 1 ? 6 : 1;
      } else {
        if (uniform(gen) < c.errorRate) v = v == 1 ? 6 : 1;
        if (uniform(gen) < c.missingRate) v = 0;
      }
      s.votes.at(i, j) = v;
      s.imputed.at(i, j) = v != 0 ? v : ruled;
      s.tally.yeas[j] += v == 1;
      s.tally.nays[j] += v == 6;
    }
    s.tally.position[j] = 2 * j + 1;
    s.minorityTotal += std::min(s.tally.yeas[j], s.tally.nays[j]);
  }

  s.points.resize(n, d);
  for (int i = 0; i < nBase; ++i)
    for (int k = 0; k < d; ++k) s.points(i, k) = static_cast<float>(truth[i * d + k] + c.startNoise * gauss(gen));
  for (int i = nBase; i < n; ++i)
    for (int k = 0; k < d; ++k) s.points(i, k) = s.points(original(i), k);

  s.names.resize(static_cast<std::size_t>(n) * 4);
  for (int i = 0; i < n; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "L%03d", (i + 1) % 1000);
    std::copy(name, name + 4, s.names.begin() + 4 * i);
  }
  s.normals.resize(nRc, d);
  s.cutPoints.assign(nRc, 0.0f);
  s.lowCodes.assign(nRc, 0);
  s.highCodes.assign(nRc, 0);
  s.errors.resize(n, nRc, 1);
  s.legislatorVotes.assign(n, 0);
  s.legislatorErrors.assign(n, 0);
  s.previousNormals.resize(nRc, d);
  s.previousPoints.resize(n, d);
  s.wiggle.assign(nRc, 0.0f);
  s.rng = numeric::Random(12345);
  return s;
}

RunParameters makeParameters(int nDims) {
  RunParameters p;
  p.nDims = nDims;
  p.nameLength = 4;
  p.legislatorFormat = records::Format::parse("(I5,1X,4A1,2I5,50F8.3)");
  return p;
}

long long flaggedErrors(const RunState& s) {
  long long sum = 0;
  for (int j = 0; j < s.nRollCalls; ++j)
    for (int i = 0; i < s.nLegislators; ++i) sum += s.errors.at(i, j);
  return sum;
}

// Misclassified non-missing votes against the planes, projections compared
// before rounding.
long long recountedErrors(const RunState& s) {
  long long sum = 0;
  for (int j = 0; j < s.nRollCalls; ++j)
    for (int i = 0; i < s.nLegislators; ++i) {
      const std::int8_t v = s.votes.at(i, j);
      if (v == 0) continue;
      double p = 0;
      for (int k = 0; k < s.nDims; ++k) p += static_cast<double>(s.normals(j, k)) * s.points(i, k);
      const double c = s.cutPoints[j];
      sum += (p < c && v != s.lowCodes[j]) || (p > c && v != s.highCodes[j]);
    }
  return sum;
}

long long nonMissing(const RunState& s) {
  long long sum = 0;
  for (std::int8_t v : s.votes.data) sum += v != 0;
  return sum;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> startingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines(text))
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// The integer in columns [from, from + width) of a record (0-based from).
long long field(const std::string& line, std::size_t from, std::size_t width) {
  return std::stoll(line.substr(from, width));
}

std::string printed(const char* layout, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, layout, values...);
  return buffer;
}

struct Schedule {
  bool stopped = false;
  int iterations = 0;             // iterations run
  std::vector<long long> totals;  // the legislator phases' matrix sums
  int droppedOnCut = 0;
};

// The outer loop as the schedule runs it.
Schedule runIterations(RunState& s, int nIterations, records::Streams& out) {
  Schedule r;
  for (int it = 1; it <= nIterations; ++it) {
    const bool last = it == nIterations;
    if (it == 1) centreAndScale(s, out);
    crossProductInverse(s, it, out);
    r.iterations = it;
    const PhaseOutcome phase = rollCallPhase(s, it, last, out);
    r.droppedOnCut += phase.droppedOnCut;
    if (phase.stopped) {
      r.stopped = true;
      return r;
    }
    r.totals.push_back(legislatorPhase(s, it, last, out));
    if (r.totals.back() == 0) break;
  }
  return r;
}

TEST(PhasesTest, CentreAndScalePutsTheFarthestLegislatorOnTheSphere) {
  RunState s = makeState({});
  records::RecordBuffer out;
  centreAndScale(s, out);
  double largest = 0;
  for (int k = 0; k < s.nDims; ++k) {
    double mean = 0;
    for (int i = 0; i < s.nLegislators; ++i) mean += s.points(i, k);
    EXPECT_NEAR(mean / s.nLegislators, 0.0, 1e-6);
  }
  for (int i = 0; i < s.nLegislators; ++i) {
    double r2 = 0;
    for (int k = 0; k < s.nDims; ++k) r2 += static_cast<double>(s.points(i, k)) * s.points(i, k);
    largest = std::max(largest, r2);
  }
  EXPECT_NEAR(largest, 1.0, 1e-6);
  const auto records = lines(out.text(kLog23));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].substr(0, 16), " MAXIMUM SQUARED");
  EXPECT_EQ(records[0].size(), 23u);
  EXPECT_TRUE(out.text(kConsole).empty());
}

TEST(PhasesTest, CrossProductInverseAndItsCheck) {
  RunState s = makeState({});
  records::RecordBuffer out;
  crossProductInverse(s, 1, out);
  EXPECT_TRUE(out.empty());
  // The mean-difference matrix times the points is the identity.
  for (int k = 0; k < s.nDims; ++k)
    for (int l = 0; l < s.nDims; ++l) {
      double sum = 0;
      for (int i = 0; i < s.nLegislators; ++i) sum += static_cast<double>(s.meanDifference(k, i)) * s.points(i, l);
      EXPECT_NEAR(sum, k == l ? 1.0 : 0.0, 1e-4);
    }

  // Points on one line: the missing dimension is left out and the check
  // reports it, on the console and then in the detailed log.
  for (int i = 0; i < s.nLegislators; ++i) s.points(i, 1) = 0.0f;
  crossProductInverse(s, 3, out);
  const std::string expected = " INVERSE MATRIX ERROR   3   41    1.0000";
  EXPECT_EQ(out.text(kConsole), expected + "\n");
  EXPECT_EQ(out.text(kLog23), expected + "\n");
  for (int i = 0; i < s.nLegislators; ++i) EXPECT_EQ(s.meanDifference(1, i), 0.0f);
}

TEST(PhasesTest, WithoutVotingErrorsTheIterationsReachZeroErrors) {
  RunState s = makeState({.nRollCalls = 20, .startNoise = 0.05, .seed = 1});
  records::RecordBuffer out;
  const Schedule r = runIterations(s, 8, out);
  ASSERT_FALSE(r.stopped) << out.text(kConsole);
  EXPECT_EQ(r.totals.back(), 0) << out.text(kConsole);
  EXPECT_LT(r.iterations, 8);
  EXPECT_EQ(flaggedErrors(s), 0);
  EXPECT_EQ(recountedErrors(s), 0);
  EXPECT_EQ(startingWith(out.text(kLog23), " ERROR FROM DISC CHECKS").size(), 0u);
}

// The totals the records report against the error matrix, in an ordinary and
// in the last iteration.
TEST(PhasesTest, ReportedTotalsMatchTheErrorMatrix) {
  RunState s = makeState({.errorRate = 0.06});
  const long long votes = nonMissing(s);
  for (int it = 1; it <= 2; ++it) {
    const bool last = it == 2;
    records::RecordBuffer out;
    if (it == 1) centreAndScale(s, out);
    crossProductInverse(s, it, out);
    ASSERT_FALSE(rollCallPhase(s, it, last, out).stopped) << out.text(kConsole);

    const auto classification = startingWith(out.text(kLog23), " CLASSIFICATION RCS");
    ASSERT_EQ(classification.size(), 1u);
    const long long recount = field(classification[0], 30, 8);
    const long long finalErrors = field(classification[0], 38, 8);
    EXPECT_EQ(finalErrors, flaggedErrors(s));
    EXPECT_EQ(finalErrors, recountedErrors(s));
    if (last) {
      EXPECT_EQ(recount, 0);
    }
    EXPECT_EQ(s.lastPhaseVotes, votes);

    const auto rollCalls = lines(out.text(kLog21));
    ASSERT_EQ(rollCalls.size(), 1u);
    EXPECT_EQ(field(rollCalls[0], 26, 8), votes);
    if (last) {
      EXPECT_EQ(field(rollCalls[0], 18, 8), finalErrors);
    }

    records::RecordBuffer legs;
    const long long total = legislatorPhase(s, it, last, legs);
    EXPECT_EQ(total, flaggedErrors(s));
    EXPECT_EQ(total, recountedErrors(s));
    long long perLegislator = 0, perLegislatorVotes = 0;
    for (int i = 0; i < s.nLegislators; ++i) {
      perLegislator += s.legislatorErrors[i];
      perLegislatorVotes += s.legislatorVotes[i];
    }
    EXPECT_EQ(perLegislator, total);
    EXPECT_EQ(perLegislatorVotes, votes);
    const auto legislators = lines(legs.text(kLog21));
    ASSERT_EQ(legislators.size(), 1u);
    EXPECT_EQ(field(legislators[0], 26, 8), votes);
    const auto checks = startingWith(legs.text(kLog23), " ERROR ON CLASSIFICATION CHECKS - LEGS");
    ASSERT_EQ(checks.size(), 1u);
    if (legs.text(kLog21).find("HEY") == std::string::npos && legs.text(kConsole).find("ERROR2") == std::string::npos) {
      EXPECT_EQ(field(checks[0], 53, 8), total);
    }
    EXPECT_LE(field(checks[0], 45, 8), total);
    if (!last) {
      EXPECT_EQ(field(legislators[0], 18, 8), field(checks[0], 53, 8));
    }
  }
}

// Every record of the roll-call phase, its stream and its order.
TEST(PhasesTest, RollCallPhaseRecords) {
  RunState s = makeState({.errorRate = 0.06});
  records::RecordBuffer setup;
  centreAndScale(s, setup);
  for (int it = 1; it <= 2; ++it) {
    const bool last = it == 2;
    crossProductInverse(s, it, setup);
    records::RecordBuffer out;
    ASSERT_FALSE(rollCallPhase(s, it, last, out).stopped);

    std::vector<std::string> detailed;
    for (const std::string& l : lines(out.text(kLog23))) {
      if (l.rfind(" ERROR IN ROLL CALL CLASS. (PRECISION)", 0) == 0) {
        EXPECT_EQ(l.size(), 38u + 5 + 7 + 7) << l;
        EXPECT_TRUE(detailed.empty()) << "precision records come first";
        continue;
      }
      detailed.push_back(l);
    }
    ASSERT_EQ(detailed.size(), last ? 4u : 3u);

    double sum = 0;
    for (float w : s.wiggle) sum += w;
    const float mean = static_cast<float>(sum / s.nRollCalls);
    double squares = 0;
    for (float w : s.wiggle) squares += (static_cast<double>(w) - mean) * (static_cast<double>(w) - mean);
    const float deviation = static_cast<float>(std::sqrt(squares / s.nRollCalls));
    EXPECT_EQ(detailed[0], printed(" MEAN WIGGLE CUTTING PLANES    %10.4f%10.4f", mean, deviation));

    std::size_t next = 1;
    if (last) {
      const std::string& disc = detailed[next++];
      EXPECT_EQ(disc.substr(0, 23), " ERROR FROM DISC CHECKS");
      EXPECT_EQ(disc.size(), 23u + 32);
    }
    const std::string& classification = detailed[next++];
    const long long recount = field(classification, 30, 8);
    const long long finalErrors = flaggedErrors(s);
    EXPECT_EQ(classification, printed(" CLASSIFICATION RCS    %3d%4d%8lld%8lld", s.nDims, it, recount, finalErrors));

    const std::string rollCalls = lines(out.text(kLog21)).at(0);
    const long long phaseErrors = field(rollCalls, 18, 8);
    const int votes = s.lastPhaseVotes;
    const float errorShare = static_cast<float>(finalErrors) / static_cast<float>(votes);
    const float apre = static_cast<float>(s.minorityTotal - phaseErrors) / static_cast<float>(s.minorityTotal);
    const float change = static_cast<float>(std::stod(rollCalls.substr(70, 9)));
    if (it == 1) {
      EXPECT_EQ(change, 0.0f);
    }
    EXPECT_GT(change, it == 1 ? -1.0f : 0.5f);
    EXPECT_EQ(rollCalls, printed("%3d ROLL CALLS %3d%8lld%8d%9.5f%9.5f%9.5f         %9.5f", it, s.nDims, phaseErrors,
                                 votes, errorShare, 1.0f - errorShare, apre, change));
    EXPECT_EQ(detailed[next], printed(" ERROR ROLL CALLS      %3d%4d%8lld%8d%10.5f%10.5f%10.5f%10.5f", it, s.nDims,
                                      phaseErrors, votes, errorShare, 1.0f - errorShare, apre, change));
    EXPECT_EQ(out.text(kConsole), rollCalls + "\n");
    EXPECT_TRUE(out.text(kResult25).empty());

    records::RecordBuffer legs;
    legislatorPhase(s, it, last, legs);
  }
}

// Whatever the random search did, a roll call leaves the phase with the cut
// and codes that kel1pt gives along its normal vector: a search that found
// nothing better must have restored the cut it overwrote with every trial.
TEST(PhasesTest, RandomSearchKeepsTheCutWhenNothingImproves) {
  RunState s = makeState({.errorRate = 0.04});
  records::RecordBuffer out;
  centreAndScale(s, out);
  crossProductInverse(s, 1, out);
  const numeric::Random before = s.rng;
  ASSERT_FALSE(rollCallPhase(s, 1, false, out).stopped);
  numeric::Random expected = before;
  expected.jump(static_cast<std::uint64_t>(s.nRollCalls) * 25 * s.nDims);
  EXPECT_EQ(s.rng.state(), expected.state());

  const int n = s.nLegislators;
  std::vector<float> keys(n);
  std::vector<std::int32_t> ids(n);
  std::vector<std::int8_t> codes(n);
  std::vector<std::uint8_t> flags(n + 1);
  cutplanes::Kel1ptWork work(n);
  int withoutErrors = 0;
  for (int j = 0; j < s.nRollCalls; ++j) {
    for (int i = 0; i < n; ++i) {
      double p = 0;
      for (int k = 0; k < s.nDims; ++k) p += static_cast<double>(s.normals(j, k)) * s.points(i, k);
      keys[i] = static_cast<float>(p);
      ids[i] = i;
    }
    cutplanes::rsort(keys.data(), n, ids.data());
    for (int m = 0; m < n; ++m) {
      const std::int8_t v = s.votes.at(ids[m], j);
      codes[m] = v == 0 ? 9 : v;
    }
    const auto line = cutplanes::kel1pt(n, keys.data(), codes.data(), ids.data(), 0, flags.data(), 1, work);
    EXPECT_EQ(s.cutPoints[j], line.cutPoint) << "roll call " << j + 1;
    EXPECT_EQ(s.lowCodes[j], line.lowCode);
    EXPECT_EQ(s.highCodes[j], line.highCode);
    withoutErrors += line.errors() == 0;
  }
  // Roll calls fitted without error cannot be improved: the restoring path ran.
  EXPECT_GT(withoutErrors, 0);
}

TEST(PhasesTest, FinalPassRecords) {
  RunState s = makeState({.errorRate = 0.06});
  const RunParameters p = makeParameters(s.nDims);
  records::RecordBuffer run;
  ASSERT_FALSE(runIterations(s, 2, run).stopped);

  // The same planes, one of them written the other way round.
  int flipped = -1;
  for (int j = 0; j < s.nRollCalls && flipped < 0; ++j)
    if (s.normals(j, 0) > 0.0f) flipped = j;
  ASSERT_GE(flipped, 0);
  RunState turned = s;
  for (int k = 0; k < s.nDims; ++k) turned.normals(flipped, k) = -turned.normals(flipped, k);
  turned.cutPoints[flipped] = -turned.cutPoints[flipped];
  std::swap(turned.lowCodes[flipped], turned.highCodes[flipped]);

  records::RecordBuffer out, turnedOut;
  finalPass(s, p, out);
  finalPass(turned, p, turnedOut);
  for (unsigned stream : {kConsole, kLog21, kLog23, kResult25}) EXPECT_EQ(out.text(stream), turnedOut.text(stream));
  EXPECT_EQ(turned.normals.data, s.normals.data);
  EXPECT_EQ(turned.cutPoints, s.cutPoints);
  EXPECT_EQ(turned.lowCodes, s.lowCodes);
  EXPECT_EQ(turned.highCodes, s.highCodes);
  for (int j = 0; j < s.nRollCalls; ++j) EXPECT_GE(s.normals(j, 0), 0.0f);

  const auto result = lines(out.text(kResult25));
  ASSERT_EQ(result.size(), static_cast<std::size_t>(s.nLegislators + s.nRollCalls));
  EXPECT_EQ(result[0].substr(0, 10), "    1 L001");
  EXPECT_EQ(result[0].size(), 5u + 1 + 4 + 10 + 8 * (2 + s.nDims));
  long long recordErrors = 0;
  for (int j = 0; j < s.nRollCalls; ++j) {
    const std::string& r = result[s.nLegislators + j];
    EXPECT_EQ(r.size(), 10u + 20 + 4 + 7 * (2 + s.nDims));
    EXPECT_EQ(field(r, 0, 5), j + 1);
    EXPECT_EQ(field(r, 5, 5), 2 * j + 1);
    EXPECT_EQ(field(r, 10, 4), s.tally.yeas[j]);
    EXPECT_EQ(field(r, 14, 4), s.tally.nays[j]);
    EXPECT_EQ(field(r, 22, 4) + field(r, 26, 4), s.nLegislators);
    recordErrors += field(r, 18, 4);
  }
  EXPECT_EQ(recordErrors, flaggedErrors(s));

  const auto precision = startingWith(out.text(kLog23), " MACHINE PREC.");
  ASSERT_EQ(precision.size(), 2u);
  EXPECT_EQ(field(precision[1], 18, 8), recordErrors);
  EXPECT_EQ(precision[0], precision[1]);
  EXPECT_EQ(startingWith(out.text(kLog21), " MACHINE PREC."), precision);
  EXPECT_EQ(startingWith(out.text(kConsole), " MACHINE PREC."), precision);
  EXPECT_EQ(field(precision[0], 26, 8), s.lastPhaseVotes);

  const auto volume21 = startingWith(out.text(kLog21), " MEAN VOLUME LEG.");
  const auto volume23 = startingWith(out.text(kLog23), " MEAN VOLUME LEG.");
  ASSERT_EQ(volume21.size(), 1u);
  ASSERT_EQ(volume23.size(), 1u);
  EXPECT_EQ(volume21[0].size(), 17u + 2 * 9);
  EXPECT_EQ(volume23[0].size(), 17u + 5 * 9);
  EXPECT_EQ(volume23[0].substr(0, volume21[0].size()), volume21[0]);
  EXPECT_EQ(startingWith(out.text(kConsole), " MEAN VOLUME LEG."), volume21);
}

// Two iterations (the second with the direction checks and the perturbation
// rounds) and the final pass on one thread and on four.
TEST(PhasesTest, ResultsDoNotDependOnTheThreadCount) {
  struct Outcome {
    std::string streams[4];
    RunState state;
  };
  const auto runWith = [](int threads) {
    const numeric::ThreadScope scope(threads, 1.0);
    Outcome o{{}, makeState({.errorRate = 0.06, .duplicates = 20, .copied = 5, .copyFlips = 0.3})};
    records::RecordBuffer out;
    EXPECT_FALSE(runIterations(o.state, 2, out).stopped);
    finalPass(o.state, makeParameters(o.state.nDims), out);
    int k = 0;
    for (unsigned stream : {kConsole, kLog21, kLog23, kResult25}) o.streams[k++] = out.text(stream);
    return o;
  };
  const Outcome one = runWith(1);
  const Outcome four = runWith(4);

  for (int k = 0; k < 4; ++k) EXPECT_EQ(one.streams[k], four.streams[k]);
  const auto same = [](const auto& a, const auto& b) {
    using T = typename std::decay_t<decltype(a)>::value_type;
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
  };
  const RunState& a = one.state;
  const RunState& b = four.state;
  EXPECT_TRUE(same(a.points.data, b.points.data));
  EXPECT_TRUE(same(a.normals.data, b.normals.data));
  EXPECT_TRUE(same(a.cutPoints, b.cutPoints));
  EXPECT_TRUE(same(a.lowCodes, b.lowCodes));
  EXPECT_TRUE(same(a.highCodes, b.highCodes));
  EXPECT_TRUE(same(a.errors.data, b.errors.data));
  EXPECT_TRUE(same(a.wiggle, b.wiggle));
  EXPECT_TRUE(same(a.legislatorErrors, b.legislatorErrors));
  EXPECT_TRUE(same(a.legislatorVotes, b.legislatorVotes));
  EXPECT_EQ(a.rng.state(), b.rng.state());
  // Something was drawn in all three parts.
  EXPECT_NE(one.streams[2].find(" STNDERR CHECK"), std::string::npos);
}

// Three dimensions through both phases: the last iteration's third check
// turns the first two components of the direction and keeps the third.
TEST(PhasesTest, ThreeDimensions) {
  RunState s = makeState({.nLegislators = 40, .nRollCalls = 30, .nDims = 3, .errorRate = 0.05});
  records::RecordBuffer out;
  centreAndScale(s, out);
  for (int it = 1; it <= 2; ++it) {
    crossProductInverse(s, it, out);
    ASSERT_FALSE(rollCallPhase(s, it, it == 2, out).stopped) << out.text(kConsole);
    const long long total = legislatorPhase(s, it, it == 2, out);
    EXPECT_EQ(total, flaggedErrors(s));
  }
  const auto disc = startingWith(out.text(kLog23), " ERROR FROM DISC CHECKS");
  ASSERT_EQ(disc.size(), 1u);
  // The fitted normals classify at least as well as the turned starting
  // directions.
  EXPECT_LE(field(disc[0], 31, 8), field(disc[0], 39, 8));
}

// A roll-call record with more components than the layout's 25 reals stays
// one line with every component.
TEST(PhasesTest, WideRollCallRecords) {
  const int nDims = 24;
  RunState s = makeState({.nLegislators = 20, .nRollCalls = 6, .nDims = nDims});
  std::mt19937 gen(5);
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  for (int j = 0; j < s.nRollCalls; ++j) {
    float length = 0;
    for (int k = 0; k < nDims; ++k) {
      s.normals(j, k) = gauss(gen);
      length += s.normals(j, k) * s.normals(j, k);
    }
    for (int k = 0; k < nDims; ++k) s.normals(j, k) /= std::sqrt(length);
    s.lowCodes[j] = 1;
    s.highCodes[j] = 6;
  }
  records::RecordBuffer out;
  finalPass(s, makeParameters(nDims), out);
  const auto result = lines(out.text(kResult25));
  ASSERT_EQ(result.size(), static_cast<std::size_t>(s.nLegislators + s.nRollCalls));
  for (int j = 0; j < s.nRollCalls; ++j) {
    const std::string& r = result[s.nLegislators + j];
    ASSERT_EQ(r.size(), 34u + 7 * (2 + nDims)) << r;
    EXPECT_EQ(r.substr(r.size() - 7), printed("%7.3f", s.normals(j, nDims - 1)));
  }
}

// Groups of five legislators at one point whose votes differ: kel1pt may put
// the cut exactly at their common projection and count some of them as
// errors that the recount cannot see. The run goes on with the recount's
// count.
TEST(PhasesTest, CoincidingLegislatorsDoNotStopTheRun) {
  RunState s = makeState({.errorRate = 0.03, .duplicates = 40, .copied = 10, .copyFlips = 0.3});
  records::RecordBuffer out;
  const Schedule r = runIterations(s, 4, out);
  EXPECT_FALSE(r.stopped) << out.text(kConsole);
  EXPECT_GT(r.droppedOnCut, 0);
  EXPECT_EQ(out.text(kConsole).find("BIG TIME"), std::string::npos);
  EXPECT_EQ(out.text(kConsole).find("ERROR ON CLASSIFICATION CHECKS"), std::string::npos);
  EXPECT_EQ(r.iterations, 4);
}

// The smallest case: yeas on the left, nays on the right, and three
// legislators at the origin voting yea, nay, yea. The best cut lies at their
// projection 0; kel1pt counts one of them against it, the recount none.
TEST(PhasesTest, ErrorsOnTheCutAreDroppedNotFatal) {
  RunState s;
  const int n = 13, nRc = 1, d = 2;
  s.nLegislators = n;
  s.nRollCalls = nRc;
  s.nDims = d;
  s.votes.resize(n, nRc);
  s.imputed.resize(n, nRc);
  s.points.resize(n, d);
  const float xs[10] = {-0.9f, -0.7f, -0.5f, -0.3f, -0.1f, 0.15f, 0.35f, 0.55f, 0.75f, 0.95f};
  const float ys[10] = {0.1f, -0.2f, 0.3f, -0.1f, 0.2f, -0.3f, 0.1f, 0.2f, -0.2f, 0.05f};
  for (int i = 0; i < 10; ++i) {
    s.points(i, 0) = xs[i];
    s.points(i, 1) = ys[i];
    s.votes.at(i, 0) = xs[i] < 0 ? 1 : 6;
  }
  const std::int8_t trio[3] = {1, 6, 1};
  for (int i = 10; i < 13; ++i) s.votes.at(i, 0) = trio[i - 10];
  s.imputed = s.votes;
  s.tally.position = {1};
  s.tally.yeas = {7};
  s.tally.nays = {6};
  s.minorityTotal = 6;
  s.normals.resize(nRc, d);
  s.cutPoints.assign(nRc, 0.0f);
  s.lowCodes.assign(nRc, 0);
  s.highCodes.assign(nRc, 0);
  s.errors.resize(n, nRc, 1);
  s.wiggle.assign(nRc, 0.0f);
  records::RecordBuffer out;
  crossProductInverse(s, 1, out);

  RollCallWork work(n, d);
  numeric::Random rng(99);
  records::RecordBuffer log;
  const RollCallTotals t = fitRollCall(s, 0, true, false, rng, work, log);
  EXPECT_FALSE(t.fatal) << log.text(kConsole);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(t.onCut, 1);
  EXPECT_EQ(t.recount, 0);
  EXPECT_EQ(t.phaseErrors, 0);
  EXPECT_EQ(t.finalErrors, 0);
  EXPECT_EQ(flaggedErrors(s), 0);
}

// Every parallel part of the iterations stops at the run's cancel flag
// before its first item and writes nothing.
TEST(PhasesTest, EveryPhaseStopsAtTheCancelFlag) {
  const RunParameters p = makeParameters(2);
  const std::vector<std::function<void(RunState&, records::Streams&)>> parts = {
      [](RunState& s, records::Streams& out) { rollCallPhase(s, 1, false, out); },
      [](RunState& s, records::Streams& out) { legislatorPhase(s, 1, true, out); },
      [&p](RunState& s, records::Streams& out) { finalPass(s, p, out); },
      [](RunState& s, records::Streams&) { imputeVotes(s); }};
  for (std::size_t k = 0; k < parts.size(); ++k) {
    RunState s = makeState({});
    records::RecordBuffer setup;
    crossProductInverse(s, 1, setup);
    if (k > 0) {
      ASSERT_FALSE(rollCallPhase(s, 1, false, setup).stopped);
    }
    std::atomic<bool> cancel{true};
    s.cancel = &cancel;
    const std::int32_t state = s.rng.state();
    records::RecordBuffer out;
    EXPECT_THROW(parts[k](s, out), RunCancelled) << "part " << k;
    EXPECT_EQ(s.rng.state(), state) << "part " << k;
    EXPECT_TRUE(out.empty()) << "part " << k;
  }
}

// A fit without a classified vote prints a correct share of 0 in the final
// pass (and the APRE of its no errors against the minority total) but its
// complement 1 in the closing record of a one-dimensional run.
TEST(PhasesTest, FitsWithoutVotes) {
  RunState s = makeState({});  // no phase has run: no phase votes, no planes
  records::RecordBuffer out;
  finalPass(s, makeParameters(s.nDims), out);
  const auto precision = startingWith(out.text(kConsole), " MACHINE PREC.");
  ASSERT_EQ(precision.size(), 2u);
  EXPECT_EQ(precision[0], " MACHINE PREC.   2       0       0  0.00000  0.00000  1.00000");

  // Legislators kept for votes on roll calls that screening dropped.
  RunState one;
  one.nLegislators = 3;
  one.nRollCalls = 2;
  one.nDims = 1;
  one.votes.resize(3, 2);
  one.errors.resize(3, 2, 1);
  one.points.resize(3, 1);
  for (int i = 0; i < 3; ++i) one.points(i, 0) = static_cast<float>(i - 1);
  one.names = {'A', 'B', 'C'};
  one.tally.position = {1, 2};
  one.refinedLowCodes = {1, 1};
  one.refinedHighCodes = {6, 6};
  one.rollCallCuts = {0.0f, 0.0f};
  one.missingCount = 6;
  RunParameters p = makeParameters(1);
  p.nameLength = 1;
  p.nSharpenPasses = 5;
  p.legislatorFormat = records::Format::parse("(I5,1X,1A1,2I5,50F8.3)");
  records::RecordBuffer closing;
  oneDimensionalResults(one, p, closing);
  EXPECT_EQ(closing.text(kConsole), " L-PERMUTATIONS  5       0       0  0.000  1.000  0.000\n");
}

}  // namespace
}  // namespace velk::core
