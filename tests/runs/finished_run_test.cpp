// velk::readRun on folders the real program leaves: the example's runs in
// two dimensions and one (the values are scale()'s own for the same votes
// and settings, to the result file's three decimals; the one-dimensional
// cuts give every roll call's recorded errors on the final ranks), and
// folders that are not a finished run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <velk/run_folder.hpp>
#include <velk/velk.hpp>

#include "../cli/scratch.hpp"

namespace velk::testing {
namespace {

namespace fs = std::filesystem;

const std::string kFrozen = "2026-12-21 10:17:42";
constexpr double kPrinted = 0.0005 + 1e-6;  // the result file's rounding

// The example run in a scratch folder, with velk-import's members.csv
// beside it.
void runExample(const Scratch& s, const std::string& control) {
  s.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  s.write("members.csv", sourceFile("examples/s109/members.csv"));
  s.write("VELKSTRT_2006.DAT", sourceFile("examples/s109/" + control));
  const RunOutput r = runVelkBinary(s.dir(), kFrozen);
  ASSERT_EQ(r.status, 0) << r.err;
}

Result rescaled(const FinishedRun& run) {
  return scale(readVotes(run.folder / "s109.vot", "(36A1,645I1)", 36, 645), run.options);
}

// The legislators and roll calls of a folder against scale()'s.
void expectSameAsScale(const Result& read, const Result& own) {
  ASSERT_EQ(read.dimensions, own.dimensions);
  EXPECT_EQ(read.seed, own.seed);
  EXPECT_EQ(read.polarityRow1, own.polarityRow1);
  ASSERT_EQ(read.legislators.size(), own.legislators.size());
  for (std::size_t i = 0; i < own.legislators.size(); ++i) {
    const Legislator &a = read.legislators[i], &b = own.legislators[i];
    SCOPED_TRACE("legislator row " + std::to_string(i));
    EXPECT_EQ(a.name, b.name.substr(0, b.name.find_last_not_of(' ') + 1));  // trailing blanks removed
    ASSERT_EQ(a.kept, b.kept);
    if (!a.kept) continue;
    EXPECT_EQ(a.errors, b.errors);
    EXPECT_EQ(a.votes, b.votes);
    EXPECT_NEAR(a.correct, b.correct, kPrinted);
    if (own.dimensions == 1) {
      EXPECT_NEAR(a.rank, b.rank, kPrinted);
      EXPECT_TRUE(std::isnan(a.coordinates.at(0)));  // the folder holds ranks only
    } else {
      EXPECT_NEAR(a.distance, b.distance, kPrinted);
      for (int k = 0; k < own.dimensions; ++k) EXPECT_NEAR(a.coordinates.at(k), b.coordinates.at(k), kPrinted);
    }
  }
  ASSERT_EQ(read.rollCalls.size(), own.rollCalls.size());
  for (std::size_t j = 0; j < own.rollCalls.size(); ++j) {
    const RollCall &a = read.rollCalls[j], &b = own.rollCalls[j];
    SCOPED_TRACE("roll call " + std::to_string(j + 1));
    ASSERT_EQ(a.kept, b.kept);
    if (!a.kept) continue;
    EXPECT_EQ(a.yeas, b.yeas);
    EXPECT_EQ(a.nays, b.nays);
    EXPECT_EQ(a.errors, b.errors);
    EXPECT_EQ(a.lowCode, b.lowCode);
    EXPECT_EQ(a.highCode, b.highCode);
    EXPECT_NEAR(a.pre, b.pre, kPrinted);
    if (own.dimensions == 1) {
      EXPECT_NEAR(a.cutRank, b.cutRank, kPrinted);
    } else {
      EXPECT_NEAR(a.cutPoint, b.cutPoint, kPrinted);
      for (int k = 0; k < own.dimensions; ++k) EXPECT_NEAR(a.normal.at(k), b.normal.at(k), kPrinted);
      EXPECT_EQ(a.below, b.below);
      EXPECT_EQ(a.above, b.above);
    }
  }
  EXPECT_EQ(read.fit.errors, own.fit.errors);
  EXPECT_EQ(read.fit.votes, own.fit.votes);
  EXPECT_NEAR(read.fit.correct, own.fit.correct, kPrinted);
  EXPECT_NEAR(read.fit.apre, own.fit.apre, kPrinted);
  ASSERT_FALSE(read.eigenvalues.empty());
  EXPECT_NEAR(read.eigenvalues[0], own.eigenvalues.at(0), 0.0005 * std::fabs(own.eigenvalues[0]) + 0.0005);
}

TEST(FinishedRun, TwoDimensionsGiveTheRunsOwnResult) {
  Scratch s;
  runExample(s, "VELKSTRT_2006.DAT");
  const FinishedRun run = readRun(s.dir());
  EXPECT_EQ(run.title, "109th U.S. Senate (2005-06), pscl s109");
  EXPECT_EQ(run.date, "21 DECEMBER  2026  10.17.42.00.");
  EXPECT_EQ(run.options.dimensions, 2);
  EXPECT_EQ(run.options.iterations, 10);
  EXPECT_EQ(run.options.minVotes, 20);
  EXPECT_EQ(run.options.lopsidedCutoff, 0.025f);
  EXPECT_EQ(run.options.sharpeningPasses, 5);
  EXPECT_EQ(run.options.arithmetic, Arithmetic::Literal);
  EXPECT_EQ(run.options.polarityLegislator1, 41);  // the 42nd kept legislator: screening keeps all 102
  EXPECT_EQ(run.options.polarityLegislator2, 41);
  ASSERT_TRUE(run.options.seed.has_value());
  EXPECT_TRUE(isSeed(*run.options.seed));
  EXPECT_TRUE(run.fitted);
  EXPECT_EQ(run.outerIterations, 10);
  EXPECT_GT(run.meanDistance, 0.0f);
  expectSameAsScale(run.result, rescaled(run));

  // velk-import's members.csv, one row per record of the vote file.
  ASSERT_FALSE(run.memberColumns.empty());
  ASSERT_EQ(run.members.size(), run.result.legislators.size());
  const auto name = std::find(run.memberColumns.begin(), run.memberColumns.end(), "name");
  ASSERT_NE(name, run.memberColumns.end());
  EXPECT_EQ(run.members[0].size(), run.memberColumns.size());
  EXPECT_EQ(run.members[0][static_cast<std::size_t>(name - run.memberColumns.begin())].substr(0, 8),
            run.result.legislators[0].name.substr(0, 8));
  // Without rollcall_labels.csv a roll call's name is its position.
  EXPECT_TRUE(run.labelColumns.empty());
  ASSERT_EQ(run.rollCallNames.size(), 645u);
  EXPECT_EQ(run.rollCallNames[644], "645");
}

TEST(FinishedRun, OneDimensionalCutsGiveTheRecordedErrors) {
  Scratch s;
  runExample(s, "VELKSTRT_2006.1d.DAT");
  const FinishedRun run = readRun(s.dir());
  const Result own = rescaled(run);
  expectSameAsScale(run.result, own);

  // Each kept roll call's consistent cut, with its polarity, recounts its
  // errors from the final ranks, except where two legislators the file
  // ties (coordinates within 0.00001 share a rank) vote apart and the run's
  // cut separates them, which no number on the ranks can (rare); the
  // result file's own cut rank (the starting refinement's) does not on many.
  const Votes votes = readVotes(run.folder / "s109.vot", "(36A1,645I1)", 36, 645);
  int kept = 0, differ = 0, tiedApart = 0, fileCutDiffers = 0;
  for (int j = 0; j < votes.rollCalls; ++j) {
    const RollCall& c = run.result.rollCalls[static_cast<std::size_t>(j)];
    if (!c.kept) continue;
    ++kept;
    std::map<float, int> sides;  // per rank: 1 yeas, 2 nays, 3 both
    const auto recount = [&](float cut) {
      int errors = 0;
      for (int i = 0; i < votes.legislators; ++i) {
        const Legislator& l = run.result.legislators[static_cast<std::size_t>(i)];
        const int v = votes(i, j);
        if (!l.kept || v < 1 || v > 6) continue;
        sides[l.rank] |= v <= 3 ? 1 : 2;
        if (l.rank == cut) continue;
        const int predicted = l.rank < cut ? c.lowCode : c.highCode;
        errors += (v <= 3) != (predicted == 1);
      }
      return errors;
    };
    ASSERT_FALSE(std::isnan(c.cut1DRank)) << "roll call " << j + 1;
    fileCutDiffers += recount(c.cutRank) != c.errors;
    if (recount(c.cut1DRank) == c.errors) continue;
    ++differ;
    tiedApart += std::any_of(sides.begin(), sides.end(), [](const auto& entry) { return entry.second == 3; });
  }
  EXPECT_EQ(differ, tiedApart);
  EXPECT_LE(differ * 100, kept);
  EXPECT_GT(fileCutDiffers, kept / 10);
}

// Folders that are not a finished run: one line naming the file (and the
// line where there is one).
struct BadFolder {
  const char* name;
  std::function<void(const fs::path&)> spoil;  // of a copy of a finished run
  std::string file;                            // the file the message names first
  std::string says;                            // part of the message
};

void rewrite(const fs::path& path, const std::function<std::string(std::string)>& change) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << change(text);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("not in the fixture: " + from);
  return text.replace(at, from.size(), to);
}

class BadFolders : public ::testing::TestWithParam<BadFolder> {};

TEST_P(BadFolders, AreRefusedInOneLine) {
  const BadFolder& c = GetParam();
  Scratch s;
  const fs::path run = s.dir() / "run";
  fs::copy(fs::path(VELK_SOURCE_DIR) / "tests/tools/runs/small2d", run, fs::copy_options::recursive);
  c.spoil(run);
  try {
    readRun(run);
    ADD_FAILURE() << "read without a word";
  } catch (const InputError& e) {
    const std::string message = e.what();
    const std::string named = c.file.empty() ? run.string() : (run / c.file).string();
    EXPECT_EQ(message.rfind(named, 0), 0u) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FinishedRun, BadFolders,
    ::testing::Values(BadFolder{"NoFolder", [](const fs::path& d) { fs::remove_all(d); }, "", ": not a folder"},
                      BadFolder{"NoRunYet", [](const fs::path& d) { fs::remove(d / "VELK21.DAT"); }, "VELK21.DAT",
                                "run velk in the folder first"},
                      BadFolder{"ControlChanged",
                                [](const fs::path& d) {
                                  rewrite(d / "VELKSTRT_2006.DAT",
                                          [](std::string text) { return replaced(text, "    2   40", "    1   40"); });
                                },
                                "VELKSTRT_2006.DAT:3", "nDims (columns 1-5) is '1'"},
                      BadFolder{"ResultOfAnotherRun",
                                [](const fs::path& d) {
                                  rewrite(d / "VELK25.DAT",
                                          [](std::string text) { return replaced(text, "10.17.42", "10.17.43"); });
                                },
                                "VELK25.DAT:1", "of another run"},
                      BadFolder{"UnfinishedLog",
                                [](const fs::path& d) {
                                  rewrite(d / "VELK21.DAT",
                                          [](std::string text) { return text.substr(0, text.find("ELAPSED TIME")); });
                                },
                                "VELK21.DAT", "the run did not finish"},
                      BadFolder{"MembersOfAnotherFile",
                                [](const fs::path& d) {
                                  rewrite(d / "members.csv",
                                          [](std::string text) { return replaced(text, "NUNN", "DOLE"); });
                                },
                                "members.csv:", "is not of this vote file"},
                      BadFolder{"VoteFileChanged",
                                [](const fs::path& d) {
                                  rewrite(d / "small.vot", [](std::string text) {
                                    return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
                                  });
                                },
                                "small.vot", "the vote file changed after the run"}),
    [](const ::testing::TestParamInfo<BadFolder>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace velk::testing
