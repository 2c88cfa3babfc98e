// velk-place as a user runs it on a fresh run of the example: the run's own
// roll calls placed against its points do as well as its records, its own
// legislators against its planes likewise, the run turned onto a turned
// copy of its points finds the copy, and bad input is one line and status 1.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

// The paths arrive as preprocessor macros, so they are fixed at compile time. Each use goes
// through quote() because the commands are shell lines, with cd, && and redirection.
const std::string kPlace = VELK_PLACE_BINARY, kExport = VELK_EXPORT_BINARY, kVelk = VELK_BINARY;

// Parses with the tools' own CsvReader. The header comes back as an ordinary row, so rows[0] holds
// the column names and data row n sits at index n.
std::vector<std::vector<std::string>> csvText(const std::string& text) {
  std::istringstream in(text);
  CsvReader csv(in, "table", ',');
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> f;
  while (csv.next(f)) rows.push_back(f);
  return rows;
}

// The example's votes as a table: name, then the roll calls [from, to).
std::string votesTable(int from, int to) {
  // If the file does not open, the getline loop ends at once and the table is only its header.
  std::ifstream in(source("examples/s109/s109.vot"));
  std::string table = "name";
  // Indices count from 0 and column names from 1: votesTable(600, 645) writes rc601 to rc645, 45
  // columns.
  for (int j = from; j < to; ++j) table += ",rc" + std::to_string(j + 1);
  table += "\n";
  for (std::string line; std::getline(in, line);) {
    // The vote file is fixed width: 36 characters of name, then one character per roll call, so
    // roll call index j is at character 36 + j. A line must therefore hold at least 36 + to
    // characters.
    std::string name = line.substr(0, 36);
    // For a name of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
    // name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    table += csvField(name);
    // The comma is made a std::string first, because adding a char to a string literal would move
    // a pointer instead of appending.
    for (int j = from; j < to; ++j) table += std::string(",") + line[36 + static_cast<std::size_t>(j)];
    table += "\n";
  }
  return table;
}

// The run is made once for the suite and its folder shared. Tests add files beside it but read the
// exported tables unchanged, so each one writes the inputs it depends on under its own file names.
class VelkPlace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    const auto run_ = dir_->path() / "s109";
    std::filesystem::create_directory(run_);
    // The run writes into its own folder, so it works on copies and the example's source folder
    // stays as it was.
    for (const char* f : {"s109.vot", "VELKSTRT_2006.DAT", "members.csv"})
      std::filesystem::copy_file(source(std::string("examples/s109/") + f), run_ / f);
    // velk gets no arguments and works on the current directory, hence the cd. A failure here
    // returns from the setup, so the export below is not tried on a failed run.
    ASSERT_EQ(
        run("cd s109 && " + testing::frozenClock("2026-12-21 10:17:42") + quote(kVelk) + " >/dev/null", dir_->path())
            .status,
        0);
    ASSERT_EQ(run(quote(kExport) + " s109 -o tables", dir_->path()).status, 0);
  }
  static void TearDownTestSuite() { delete dir_; }
  static ScratchDir* dir_;
};
ScratchDir* VelkPlace::dir_ = nullptr;

TEST_F(VelkPlace, TheRunsOwnRollCallsAndLegislatorsDoAsWellAsItsRecords) {
  const ScratchDir& d = *dir_;
  spill(d / "week.csv", votesTable(600, 645));
  const auto placed = run(quote(kPlace) + " rollcalls s109 week.csv -o week_placed.csv", d.path());
  ASSERT_EQ(placed.status, 0) << placed.err;
  const auto rows = csvText(slurp(d / "week_placed.csv"));
  const auto records = csvText(slurp(d / "tables/rollcalls.csv"));
  // A header and one row for each of the 45 roll calls asked for.
  ASSERT_EQ(rows.size(), 46u);
  EXPECT_EQ(rows[0][0], "rollcall");
  EXPECT_EQ(rows[0][4], "errors");
  // rollcalls.csv: a header, then roll calls 1 .. 645 in order, with their errors.
  const auto column = [](const std::vector<std::string>& header, const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  // A missing name gives header.size(), one past the last column; the assertion that follows stops
  // the test before such an index for errors is used.
  const std::size_t kept = column(records[0], "kept"), errors = column(records[0], "errors");
  ASSERT_LT(errors, records[0].size());
  // Errors are compared as totals, so a single roll call may do worse than its record. With theirs
  // at 500, ours may reach 500 + 5 + 1 = 506.
  long long ours = 0, theirs = 0;
  for (int j = 600; j < 645; ++j) {
    // Both tables start with a header, but the records begin at roll call 1 and the placed rows at
    // 601: j = 600 reads records[601] and rows[1].
    const auto& r = records[static_cast<std::size_t>(j) + 1];
    // Only roll calls that the run kept enter the totals, and each of those must have been placed.
    if (r[kept] != "TRUE") continue;
    const auto& p = rows[static_cast<std::size_t>(j - 600) + 1];
    ASSERT_EQ(p[1], "TRUE") << p[0];
    ours += std::stoll(p[4]);
    theirs += std::stoll(r[errors]);
  }
  // The points as the file rounds them, not as the run held them.
  EXPECT_LE(ours, theirs + theirs / 100 + 1);
  EXPECT_NE(placed.out.find("velk-place: wrote week_placed.csv (33 of 45 roll calls placed: "), std::string::npos)
      << placed.out;

  // Placing legislators needs the full width of 645 roll calls, since the planes are matched to
  // the votes by column; a narrower table is refused, as the bad input test shows.
  spill(d / "newcomers.csv", votesTable(0, 645));
  const auto members = run(quote(kPlace) + " legislators s109 newcomers.csv", d.path());
  ASSERT_EQ(members.status, 0) << members.err;
  // Without -o the result goes into the run's folder under a default name.
  const auto placedMembers = csvText(slurp(d / "s109/placed_legislators.csv"));
  ASSERT_EQ(placedMembers.size(), 103u);
  const auto legislators = csvText(slurp(d / "tables/legislators.csv"));
  const std::size_t legislatorErrors = column(legislators[0], "errors");
  // The integer bound allows 3 percent: 1000 recorded errors permit 1030.
  long long placedErrors = 0, recordErrors = 0;
  for (std::size_t i = 1; i < placedMembers.size(); ++i) {
    placedErrors += std::stoll(placedMembers[i][3]);
    recordErrors += std::stoll(legislators[i][legislatorErrors]);
  }
  // The planes as the file rounds them (three decimals) misclassify a few
  // votes more than the run's own.
  EXPECT_LE(placedErrors, recordErrors + recordErrors * 3 / 100);
}

TEST_F(VelkPlace, TurnsOntoAReferenceAndReportsTheAgreement) {
  const ScratchDir& d = *dir_;
  // The run's own points, turned by a quarter and reflected: x' = (y, x).
  const auto legislators = csvText(slurp(d / "tables/legislators.csv"));
  const auto& header = legislators[0];
  const std::size_t name = static_cast<std::size_t>(std::find(header.begin(), header.end(), "name") - header.begin());
  const std::size_t c1 = static_cast<std::size_t>(std::find(header.begin(), header.end(), "dim1") - header.begin());
  // The second coordinate is read from the column after dim1. This also fails when dim1 is
  // missing, because c1 is then header.size().
  ASSERT_LT(c1 + 1, header.size());
  // Swapping the two coordinates has determinant -1, so no rotation alone can produce it. That is
  // why the expected output mentions a reflection.
  std::string reference = "name,a,b\n";
  for (std::size_t i = 1; i < legislators.size(); ++i)
    reference += csvField(legislators[i][name]) + "," + legislators[i][c1 + 1] + "," + legislators[i][c1] + "\n";
  spill(d / "reference.csv", reference);
  const auto turned = run(quote(kPlace) + " turn s109 reference.csv", d.path());
  ASSERT_EQ(turned.status, 0) << turned.err;
  EXPECT_NE(turned.out.find("turned on 102 legislators (with a reflection); correlation by dimension: 1.0000 1.0000"),
            std::string::npos)
      << turned.out;
  const auto rows = csvText(slurp(d / "s109/turned.csv"));
  ASSERT_EQ(rows.size(), legislators.size());
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Rows are paired by position, so the output must keep the order of legislators. Columns 2 and
    // 3 hold the turned point, which should equal the swapped one: old dim2 first, then old dim1.
    EXPECT_NEAR(std::stod(rows[i][2]), std::stod(legislators[i][c1 + 1]), 1e-5) << rows[i][0];
    EXPECT_NEAR(std::stod(rows[i][3]), std::stod(legislators[i][c1]), 1e-5) << rows[i][0];
  }
}

TEST_F(VelkPlace, BadInputIsOneLineAndStatusOne) {
  const ScratchDir& d = *dir_;
  EXPECT_EQ(run(quote(kPlace) + " --version", d.path()).out, "velk-place 1.0.0\n");
  // Misuse of the command line gives status 2, unlike bad data, which gives 1: no command, a
  // missing table, an unknown command and a seed of 0.
  for (const char* arguments : {"", "rollcalls s109", "nearest s109 week.csv", "rollcalls s109 week.csv --seed 0"})
    EXPECT_EQ(run(quote(kPlace) + " " + arguments, d.path()).status, 2) << arguments;
  // Each file has a single thing wrong, so the message can be tied to it. Here the codes 1 and 6
  // are valid and only the names are unknown.
  spill(d / "strangers.csv", "name,rc1\nNOBODY,1\nNOONE,6\n");
  spill(d / "badcode.csv", "name,rc1\nBUSH (R USA),x\n");
  spill(d / "narrow.csv", "name,rc1\nNEWCOMER,1\n");
  spill(d / "onedim.csv", "name,a\nBUSH (R USA),0.5\n");
  struct Case {
    std::string arguments, message;
  };
  for (const Case& c : {Case{"rollcalls s109 strangers.csv", "no row of the votes is a legislator the result placed"},
                        Case{"rollcalls s109 badcode.csv", "badcode.csv:2: column \"rc1\": expected a vote code 0-9"},
                        Case{"legislators s109 narrow.csv", "the votes have 1 roll calls and the result 645"},
                        Case{"turn s109 onedim.csv", "the result has 2 dimensions and the reference 1"}}) {
    const auto r = run(quote(kPlace) + " " + c.arguments, d.path());
    EXPECT_EQ(r.status, 1) << c.arguments;
    // Standard output must stay empty, and the single newline counted below means the whole
    // complaint is one line on standard error.
    EXPECT_TRUE(r.out.empty()) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace velk::tools
