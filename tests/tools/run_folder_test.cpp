// Reading a finished run and exporting it, on two small runs of the real
// program kept under tests/tools/runs (made by velk-import and velk from
// tests/tools/data, one in two dimensions and one in one).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "support.hpp"
#include "tools/csv.hpp"
#include "tools/export.hpp"
#include "tools/run_folder.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

using testing::ScratchDir;
using testing::slurp;
using testing::source;
using testing::spill;

std::vector<std::vector<std::string>> table(const std::string& text) {
  std::istringstream in(text);
  CsvReader csv(in, "table", ',');
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> f;
  while (csv.next(f)) rows.push_back(f);
  return rows;
}

// A copy of a fixture run that a test may change.
void copyRun(const std::string& name, const std::filesystem::path& to) {
  std::filesystem::copy(source("tests/tools/runs/" + name), to, std::filesystem::copy_options::recursive);
}

TEST(RunFolder, TwoDimensions) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small2d"));
  EXPECT_EQ(run.control.title, "US Senate, congresses 108-109");
  EXPECT_EQ(run.control.nDims, 2);
  EXPECT_EQ(run.legislatorsRead, 18);
  EXPECT_EQ(run.rollCallsRead, 40);
  ASSERT_EQ(run.legislators.size(), static_cast<std::size_t>(run.legislatorsKept));
  ASSERT_EQ(run.rollCalls.size(), static_cast<std::size_t>(run.rollCallsKept));
  EXPECT_EQ(run.legislators[1].name, "ADAMS, John Quincy (D MA)");
  EXPECT_EQ(run.legislators[1].coords.size(), 2u);
  // Every point lies in the unit circle and every normal vector has unit length.
  for (const auto& l : run.legislators) EXPECT_LE(std::hypot(l.coords[0], l.coords[1]), 1.0005) << l.name;
  for (const auto& r : run.rollCalls) EXPECT_NEAR(std::hypot(r.normal[0], r.normal[1]), 1.0, 0.0015) << r.row;
  EXPECT_EQ(run.eigenvalues.size(), 18u);  // fewer legislators than table rows
  EXPECT_TRUE(run.fit.known);
  EXPECT_EQ(run.fit.iterations, 10);
  ASSERT_EQ(run.members.size(), run.legislators.size());
  EXPECT_EQ(run.memberValue(17, "name"), "MU\xC3\x91OZ, Jos\xC3\xA9 \xC3\x81ngel (D NM)");
  EXPECT_EQ(run.memberValue(16, "party"), "I");
  EXPECT_TRUE(run.warnings.empty());
}

TEST(RunFolder, OneDimensionReadsTheLegislatorOrderBlock) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small1d"));
  ASSERT_TRUE(run.oneDimensional());
  ASSERT_EQ(run.legislators.size(), 18u);
  std::vector<double> ranks;
  for (std::size_t i = 0; i < run.legislators.size(); ++i) {
    EXPECT_EQ(run.legislators[i].row, static_cast<int>(i) + 1);
    EXPECT_TRUE(run.legislators[i].coords.empty());
    ranks.push_back(run.legislators[i].measure);
  }
  // Ranks are a permutation of 1..n up to shared means of tied positions.
  double sum = 0;
  for (double r : ranks) sum += r;
  EXPECT_DOUBLE_EQ(sum, 18.0 * 19.0 / 2.0);
  EXPECT_EQ(run.rollCalls.size(), 40u);
  EXPECT_TRUE(run.rollCalls[0].normal.empty());
}

TEST(Export, TidyTablesWithHeaderAndMembers) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small2d"));
  const auto legislators = table(legislatorsCsv(run));
  ASSERT_EQ(legislators.size(), run.legislators.size() + 1);
  EXPECT_EQ(legislators[0],
            (std::vector<std::string>{"row", "name", "errors", "votes", "correct", "distance", "dim1", "dim2",
                                      "input_row", "kept", "full_name", "party", "state", "icpsr", "party_code"}));
  for (const auto& r : legislators) EXPECT_EQ(r.size(), legislators[0].size());
  EXPECT_EQ(legislators[2][1], "ADAMS, John Quincy (D MA)");
  EXPECT_EQ(legislators[2][13], "101");
  // Numbers are as the result file prints them: no binary noise.
  for (std::size_t i = 1; i < legislators.size(); ++i)
    for (std::size_t k = 4; k < 8; ++k) EXPECT_LE(legislators[i][k].size(), 6u) << legislators[i][k];

  const auto rollCalls = table(rollCallsCsv(run));
  ASSERT_EQ(rollCalls.size(), run.rollCalls.size() + 1);
  EXPECT_EQ(rollCalls[0], (std::vector<std::string>{"row", "position", "yeas", "nays", "errors", "pre", "polarity",
                                                    "cut", "normal1", "normal2", "legislators_below",
                                                    "legislators_above", "kept", "congress", "rollnumber"}));
  for (std::size_t j = 1; j < rollCalls.size(); ++j) {
    const RollCallResult& r = run.rollCalls[j - 1];
    EXPECT_EQ(rollCalls[j][6], r.highCode == 1 ? "1" : "-1");
    EXPECT_EQ(std::stoi(rollCalls[j][10]) + std::stoi(rollCalls[j][11]), 18);
  }
  EXPECT_EQ(rollCalls[21][13], "109");
}

TEST(Export, OneDimensionColumns) {
  const RunFolder run = readRunFolder(source("tests/tools/runs/small1d"));
  const auto legislators = table(legislatorsCsv(run));
  EXPECT_EQ(std::vector<std::string>(legislators[0].begin(), legislators[0].begin() + 7),
            (std::vector<std::string>{"row", "name", "errors", "votes", "correct", "rank", "input_row"}));
  const auto rollCalls = table(rollCallsCsv(run));
  EXPECT_EQ(rollCalls[0], (std::vector<std::string>{"row", "position", "yeas", "nays", "errors", "pre", "polarity",
                                                    "cut_rank", "kept", "congress", "rollnumber"}));
}

TEST(RunFolder, WithoutMembersOrWithOnesThatDoNotMatch) {
  ScratchDir dir;
  copyRun("small2d", dir.path() / "run");
  const std::string run = dir / "run";
  std::filesystem::remove(run + "/members.csv");
  std::filesystem::remove(run + "/rollcall_labels.csv");
  const RunFolder bare = readRunFolder(run);
  const auto header = table(legislatorsCsv(bare))[0];
  EXPECT_EQ(header.size(), 10u);  // the results, input_row and kept
  EXPECT_EQ(table(rollCallsCsv(bare))[0].size(), 13u);

  // The legislators are found in the vote file by their names and votes: a
  // vote file whose records are not the ones the run read is refused.
  copyRun("small2d", dir.path() / "other");
  std::string vot = slurp(dir / "other/small.vot");
  const std::size_t nunn = vot.find("NUNN");
  vot.replace(nunn + 36, 40, std::string(40, '0'));
  spill(dir / "other/small.vot", vot);
  try {
    readRunFolder(dir / "other");
    ADD_FAILURE() << "a changed vote file was read";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("VELK25.DAT:15: legislator 14 ('NUNN, Samuel Augustus (D GA)', 19 votes)"),
              std::string::npos)
        << e.what();
  }
}

TEST(RunFolder, FaultsNameFileAndLine) {
  ScratchDir dir;
  copyRun("small2d", dir.path() / "run");
  const std::string run = dir / "run";
  const auto fault = [&] {
    try {
      readRunFolder(run);
    } catch (const ToolError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // A run that stopped early: the result file ends after its header.
  const std::string result = slurp(run + "/VELK25.DAT");
  spill(run + "/VELK25.DAT", result.substr(0, result.find('\n') + 1));
  EXPECT_EQ(fault(), run + "/VELK25.DAT: ends after line 1; expected a legislator record (the run did not finish: see VELK21.DAT)");
  // A record that does not convert.
  std::string broken = result;
  broken.replace(broken.find("\n    3 ") + 50, 3, "x.y");
  spill(run + "/VELK25.DAT", broken);
  EXPECT_NE(fault().find(run + "/VELK25.DAT:4"), std::string::npos) << fault();
  spill(run + "/VELK25.DAT", result);
  // A control file without its formats.
  const std::string control = slurp(run + "/VELKSTRT_2006.DAT");
  spill(run + "/VELKSTRT_2006.DAT", control.substr(0, control.find("(36A1")));
  EXPECT_EQ(fault(), run + "/VELKSTRT_2006.DAT:4: missing; expected the vote-record format");
  spill(run + "/VELKSTRT_2006.DAT", "small.vot\nt\n    2   4x\n(1A1)\n(I5)\n");
  EXPECT_NE(fault().find(run + "/VELKSTRT_2006.DAT:3, column"), std::string::npos) << fault();
}

}  // namespace
}  // namespace velk::tools
