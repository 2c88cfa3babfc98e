// The four commands as a user runs them: help and version, faults on
// standard error, and round trips through the real velk binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support.hpp"
#include "tools/csv.hpp"

namespace velk::tools {
namespace {

using testing::quote;
using testing::run;
using testing::ScratchDir;
using testing::slurp;
using testing::source;
using testing::spill;

const std::string kImport = VELK_IMPORT_BINARY, kExport = VELK_EXPORT_BINARY, kPlot = VELK_PLOT_BINARY,
                  kReport = VELK_REPORT_BINARY, kVelk = VELK_BINARY;

std::vector<std::vector<std::string>> csvFile(const std::string& path) {
  std::istringstream in(slurp(path));
  CsvReader csv(in, path, ',');
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> f;
  while (csv.next(f)) rows.push_back(f);
  return rows;
}

TEST(Commands, HelpAndVersion) {
  ScratchDir dir;
  for (const auto& [binary, name] : std::vector<std::pair<std::string, std::string>>{
           {kImport, "velk-import"}, {kExport, "velk-export"}, {kPlot, "velk-plot"}, {kReport, "velk-report"}}) {
    const auto version = run(quote(binary) + " --version", dir.path());
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.out, name + " 1.0.0\n");
    const auto help = run(quote(binary) + " --help", dir.path());
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_NE(help.out.find("Usage"), std::string::npos) << help.out;
    const auto bad = run(quote(binary) + " --no-such-option", dir.path());
    EXPECT_NE(bad.status, 0) << name;
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find(name + ": "), std::string::npos) << bad.err;
  }
  // The word mapping of the matrix reader is in the help.
  const auto help = run(quote(kImport) + " --help", dir.path());
  for (const char* words : {"yea, yes, aye, y", "nay, no, n", "blank, NA"})
    EXPECT_NE(help.out.find(words), std::string::npos) << words;
}

TEST(Commands, FaultsGoToStandardErrorWithFileAndLine) {
  ScratchDir dir;
  spill(dir / "m.csv", "name,v1,v2\nA,y,n\nB,y\n");
  const auto ragged = run(quote(kImport) + " matrix m.csv -o out", dir.path());
  EXPECT_EQ(ragged.status, 1);
  EXPECT_EQ(ragged.err, "velk-import: m.csv:3: 2 cells, but the header has 3\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  const auto missing = run(quote(kExport) + " nowhere", dir.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "velk-export: nowhere: not a folder\n");
  const auto format = run(quote(kPlot) + " " + quote(source("tests/tools/runs/small2d")) + " -o x.gif", dir.path());
  EXPECT_EQ(format.status, 2);  // a bad argument
  EXPECT_EQ(format.err, "velk-plot: x.gif: expected a file name ending in .png, .svg or .pdf\n");
}

// Import, run velk, export, and find the same legislators at the end.
struct RoundTrip {
  const char* name;
  std::string importArgs;
  int dims;
  std::vector<std::string> expectNames;  // some full names, in row order
};

class RoundTrips : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTrips, ImportRunExport) {
  const RoundTrip& c = GetParam();
  ScratchDir dir;
  const auto imported = run(quote(kImport) + " " + c.importArgs + " --dims " + std::to_string(c.dims) +
                                " --min-votes 5 -o run",
                            dir.path());
  ASSERT_EQ(imported.status, 0) << imported.err;
  const auto velk = run("cd run && " + quote(kVelk), dir.path());
  ASSERT_EQ(velk.status, 0) << velk.err;
  const auto exported = run(quote(kExport) + " run -o tables", dir.path());
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(exported.err.empty()) << exported.err;

  const auto members = csvFile(dir / "run/members.csv");
  const auto legislators = csvFile(dir / "tables/legislators.csv");
  const auto rollCalls = csvFile(dir / "tables/rollcalls.csv");
  const auto labels = csvFile(dir / "run/rollcall_labels.csv");
  // Every member was kept (more than 5 votes each), and comes back by name.
  ASSERT_EQ(legislators.size(), members.size());
  std::vector<std::string> names;
  for (std::size_t i = 1; i < legislators.size(); ++i) {
    EXPECT_EQ(legislators[i][0], std::to_string(i));
    EXPECT_EQ(legislators[i][1], members[i][1].substr(0, 36));
    names.push_back(legislators[i][c.dims == 1 ? 8 : 10]);  // full_name
    EXPECT_EQ(names.back(), members[i][1]);
  }
  for (const std::string& n : c.expectNames)
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  // Roll calls: at most those imported (screening drops lopsided ones), each
  // with its input position and label.
  ASSERT_GT(rollCalls.size(), 1u);
  EXPECT_LE(rollCalls.size(), labels.size());
  const std::size_t labelAt = rollCalls[0].size() - (labels[0].size() - 1);
  for (std::size_t j = 1; j < rollCalls.size(); ++j) {
    const int position = std::stoi(rollCalls[j][1]);
    ASSERT_GE(position, 1);
    ASSERT_LT(static_cast<std::size_t>(position), labels.size());
    EXPECT_EQ(rollCalls[j][labelAt], labels[static_cast<std::size_t>(position)][1]);
    EXPECT_GT(std::stoi(rollCalls[j][2]) + std::stoi(rollCalls[j][3]), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, RoundTrips,
    ::testing::Values(
        RoundTrip{"long2d",
                  "long " + quote(source("tests/tools/data/small_votes.csv")) + " " +
                      quote(source("tests/tools/data/small_members.csv")) + " --chamber Senate --president",
                  2,
                  {"WASHINGTON, George (R USA)", "EVANS, Daniel J. (R WA)", "EVANS, Daniel J. (I WA)",
                   "MU\xC3\x91OZ, Jos\xC3\xA9 \xC3\x81ngel (D NM)"}},
        RoundTrip{"long1d",
                  "long " + quote(source("tests/tools/data/small_votes.csv")) + " " +
                      quote(source("tests/tools/data/small_members.csv")) + " --congress 109",
                  1,
                  {"ADAMS, John Quincy (D MA)", "EVANS, Daniel J. (I WA)"}},
        RoundTrip{"matrix2d",
                  "matrix " + quote(source("tests/tools/data/small_matrix.csv")) +
                      " --party-column party --state-column state --polarity pell",
                  2,
                  {"PELL, Claiborne de Borda (R RI)", "KERR, Robert Samuel (D OK)"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Commands, PlotAndReportWriteTheirFiles) {
  ScratchDir dir;
  std::filesystem::copy(source("tests/tools/runs/small2d"), dir / "run", std::filesystem::copy_options::recursive);
  const std::string runDir = "run";
  for (const char* name : {"c.png", "c.svg", "c.pdf"}) {
    const auto r = run(quote(kPlot) + " " + runDir + " --closest 2 -o " + name, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(std::filesystem::file_size(dir / name), 1000u) << name;
  }
  const auto scree = run(quote(kPlot) + " " + runDir + " --scree", dir.path());
  EXPECT_EQ(scree.status, 0) << scree.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "run/scree.png"));  // in the run's folder by default
  const auto group = run(quote(kPlot) + " " + runDir + " --group caucus", dir.path());
  EXPECT_EQ(group.status, 2);
  EXPECT_EQ(group.err, "velk-plot: --group: members.csv has no column named caucus\n");
  const auto report = run(quote(kReport) + " " + runDir + " -o r.html", dir.path());
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_NE(slurp(dir / "r.html").find("</html>"), std::string::npos);
}

}  // namespace
}  // namespace velk::tools
