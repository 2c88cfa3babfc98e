// velk --start-from end to end, under a frozen clock: a run of the example
// goes on from an earlier run's folder (its points, matched by name, in
// place of the eigen start), the run log says so, the streams do not depend
// on the thread count, and a folder that cannot be started from is refused
// in one line with the earlier results kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <velk/run_folder.hpp>

#include "scratch.hpp"

namespace velk::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFrozen = "2026-12-21 10:17:42";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The example in folder `name` of the scratch, with `iterations` outer
// iterations (or the one-dimensional control file).
fs::path example(const Scratch& s, const std::string& name, const std::string& iterations, bool oneD = false) {
  const fs::path dir = s.dir() / name;
  fs::create_directories(dir);
  spill(dir / "s109.vot", sourceFile("examples/s109/s109.vot"));
  std::string control = sourceFile(oneD ? "examples/s109/VELKSTRT_2006.1d.DAT" : "examples/s109/VELKSTRT_2006.DAT");
  control.replace(control.find("  645   10") + 7, 3, iterations);
  spill(dir / "VELKSTRT_2006.DAT", control);
  return dir;
}

long long fitErrors(const fs::path& dir) { return readRun(dir).result.fit.errors; }

TEST(StartFrom, GoesOnFromTheEarlierRunsPoints) {
  Scratch s;
  const fs::path first = example(s, "first", "  5");
  ASSERT_EQ(runVelkBinary(first, kFrozen).status, 0);
  std::vector<std::string> streams;
  for (const char* threads : {"OMP_NUM_THREADS=1", "OMP_NUM_THREADS=3"}) {
    const fs::path next = example(s, std::string("next") + threads[16], "  5");
    const RunOutput r = runVelkBinary(next, kFrozen, threads, "--start-from ../first");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string log = slurp(next / "VELK21.DAT");
    // The run log names the folder and the run it started from, after the
    // control file's echo; the detailed log has no eigen start.
    ASSERT_GE(lines(log).size(), 9u);
    EXPECT_EQ(lines(log)[8], " STARTING POINTS FROM ../first (21 DECEMBER  2026  10.17.42.00.)");
    EXPECT_EQ(slurp(next / "VELK23.DAT").find("EIGENVALUE"), std::string::npos);
    // Five more iterations from the fit of five: no worse than it.
    EXPECT_LE(fitErrors(next), fitErrors(first));
    // The library's reader says where the run started; and of a run from
    // the eigen start, nothing.
    EXPECT_EQ(readRun(next).startedFrom, "../first (21 DECEMBER  2026  10.17.42.00.)");
    EXPECT_EQ(readRun(first).startedFrom, "");
    streams.push_back(r.out + log + slurp(next / "VELK23.DAT") + slurp(next / "VELK25.DAT"));
  }
  EXPECT_EQ(streams[0], streams[1]);
  // A run without the option writes no such record.
  EXPECT_EQ(slurp(first / "VELK21.DAT").find("STARTING POINTS"), std::string::npos);
}

// The members arithmetic of two dimensions goes on from an earlier run as
// the literal one does (its warm start matches the records' codes, and
// places a legislator the earlier run did not have from his votes).
TEST(StartFrom, MembersRunGoesOnFromTheEarlierRunsPoints) {
  Scratch s;
  const fs::path first = example(s, "first", "  3");
  std::string votes = sourceFile("examples/s109/s109.vot");
  votes.erase(votes.rfind('\n', votes.size() - 2) + 1);
  spill(first / "s109.vot", votes);
  ASSERT_EQ(runVelkBinary(first, kFrozen, "", "--arithmetic members").status, 0);
  const fs::path next = example(s, "next", "  3");
  const RunOutput r = runVelkBinary(next, kFrozen, "", "--arithmetic members --start-from ../first");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readRun(next).startedFrom, "../first (21 DECEMBER  2026  10.17.42.00.)");
  // No worse than the earlier fit, but for the added legislator's votes.
  EXPECT_LE(fitErrors(next), fitErrors(first) + 645);
}

// A one-dimensional folder holds ranks, not coordinates: the run starts
// from them (spaced evenly) and, on the example, ends no worse than the run
// it started from.
TEST(StartFrom, OneDimensionStartsFromTheRanks) {
  Scratch s;
  const fs::path first = example(s, "first", " 10", true);
  ASSERT_EQ(runVelkBinary(first, kFrozen).status, 0);
  const fs::path next = example(s, "next", " 10", true);
  const RunOutput r = runVelkBinary(next, kFrozen, "", "--start-from ../first");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_LE(fitErrors(next), fitErrors(first));
  EXPECT_EQ(readRun(next).startedFrom, "../first (21 DECEMBER  2026  10.17.42.00.)");
}

// Folders a run cannot start from: one line on standard error, a non-zero
// status, and the run's earlier results as they were.
TEST(StartFrom, RefusesFoldersItCannotStartFrom) {
  Scratch s;
  const fs::path target = example(s, "target", "  1");
  ASSERT_EQ(runVelkBinary(target, kFrozen).status, 0);
  const std::string before = slurp(target / "VELK25.DAT");
  const fs::path oneD = example(s, "oned", " 10", true);
  ASSERT_EQ(runVelkBinary(oneD, kFrozen).status, 0);
  fs::create_directories(s.dir() / "empty");
  // Another chamber: the same votes under other names.
  const fs::path other = example(s, "other", "  1");
  std::string votes;
  int row = 0;
  for (const std::string& l : lines(slurp(other / "s109.vot"))) {
    const std::string name = "MEMBER " + std::to_string(++row);
    votes += name + std::string(36 - name.size(), ' ') + l.substr(36) + "\n";
  }
  spill(other / "s109.vot", votes);
  ASSERT_EQ(runVelkBinary(other, kFrozen).status, 0);

  struct Case {
    const char* name;
    std::string arguments;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {"no folder", "--start-from ../nowhere", 2, "velk: --start-from '../nowhere': not a folder"},
      {"no value", "--start-from", 2, "velk: --start-from: expected the folder of a finished run after it"},
      {"not a run", "--start-from ../empty", 1,
       "velk: --start-from ../empty: ../empty/VELKSTRT_2006.DAT: cannot be opened (it does not exist)"},
      {"other dimensions", "--start-from ../oned", 1,
       "velk: --start-from ../oned: the run there has 1 dimension, and VELKSTRT_2006.DAT asks for 2"},
      {"another chamber", "--start-from ../other", 1,
       "velk: --start-from ../other: no legislator of the votes is one the result placed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutput r = runVelkBinary(target, kFrozen, "", c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(slurp(target / "VELK25.DAT"), before);
  }
}

}  // namespace
}  // namespace velk::testing
