// velk-boot end to end: a plan of a fresh run gives the same summaries
// however its tasks are run; collect names what is missing or failed and
// refuses to summarise it unless asked; results and votes of another plan
// are refused; the intervals land beside the run when they are about it.
#include <gtest/gtest.h>

#include <filesystem>

#include "support.hpp"

namespace velk::tools::testing {
namespace {

namespace fs = std::filesystem;
const std::string kBoot = quote(VELK_BOOT_BINARY);
const std::string kExport = quote(VELK_EXPORT_BINARY);
const std::string kPlot = quote(VELK_PLOT_BINARY);

// A fresh run of a fixture's votes in dir/name (the fixtures' own results
// may come from another build of the scaling).
void freshRun(const ScratchDir& dir, const std::string& fixture, const std::string& name) {
  const fs::path folder = dir.path() / name;
  fs::create_directories(folder);
  for (const char* f : {"small.vot", "VELKSTRT_2006.DAT", "members.csv", "rollcall_labels.csv"})
    fs::copy_file(source("tests/tools/runs/" + fixture + "/" + f), folder / f);
  const Result r = run("VELK_SEED=4321 " + quote(VELK_BINARY) + " >/dev/null", folder);
  ASSERT_EQ(r.status, 0) << r.err;
}

const std::vector<std::string> kOutputs = {"summary.txt", "restarts.csv", "replicates.csv", "intervals.csv",
                                           "rollcall_spread.csv"};

TEST(Boot, SameSummariesHoweverTheTasksRunAndTheIntervalsBesideTheRun) {
  ScratchDir dir;
  freshRun(dir, "small2d", "run");
  Result r = run(kBoot + " plan run --replicates 12 --restarts 3", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  fs::copy(dir / "run/boot", dir / "run/again", fs::copy_options::recursive);

  r = run(kBoot + " run run/boot --parallel 1 --threads 1", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // The other copy task by task, out of order, then the rest side by side.
  for (int t : {9, 2, 14}) ASSERT_EQ(run(kBoot + " task run/again " + std::to_string(t), dir.path()).status, 0);
  r = run("OMP_NUM_THREADS=3 " + kBoot + " run run/again --parallel 5", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ran 12 of 15 tasks"), std::string::npos) << r.out;
  for (const std::string& f : kOutputs) EXPECT_EQ(slurp(dir / ("run/again/" + f)), slurp(dir / ("run/boot/" + f))) << f;

  // Restart 1 has the run's own seed; when it is kept, the intervals go
  // beside the run, with one row per legislator of the vote file.
  const std::string restarts = slurp(dir / "run/boot/restarts.csv");
  const bool firstKept = restarts.find(",TRUE\n") < restarts.find("\n2,");
  EXPECT_EQ(fs::exists(dir / "run/intervals.csv"), firstKept) << restarts;
  const std::string intervals = slurp(dir / "run/boot/intervals.csv");
  EXPECT_EQ(intervals.substr(0, intervals.find('\n')),
            "input_row,name,kept,replicates,dim1,se1,lo1,hi1,dim2,se2,lo2,hi2,plan_id,master_seed,planned");
  EXPECT_EQ(std::count(intervals.begin(), intervals.end(), '\n'), 19);
  EXPECT_NE(intervals.find("\n1,\"WASHINGTON, George (R USA)\",TRUE,12,"), std::string::npos) << intervals;

  // A seed whose restart 1 is the run makes the intervals the run's (over
  // those of the larger plan, when they are there, only when asked).
  r = run(kBoot + " plan run -o own --replicates 4", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run(kBoot + " run own --force", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(dir / "run/intervals.csv"), slurp(dir / "own/intervals.csv"));
}

TEST(Boot, CollectNamesWhatIsMissingOrFailedAndRefusesToSummariseIt) {
  ScratchDir dir;
  freshRun(dir, "small1d", "run");
  ASSERT_EQ(run(kBoot + " plan run --replicates 5 -o plan", dir.path()).status, 0);
  ASSERT_EQ(run(kBoot + " run plan", dir.path()).status, 0);
  const std::string complete = slurp(dir / "plan/intervals.csv");
  EXPECT_EQ(complete.substr(0, complete.find('\n')),
            "input_row,name,kept,replicates,dim1,se1,lo1,hi1,rank,rank_lo,rank_hi,plan_id,master_seed,planned");

  fs::remove(dir / "plan/results/00003.txt");
  // A failed task's own record, as the task writes it.
  std::string failed = slurp(dir / "plan/results/00006.txt");
  failed = failed.substr(0, failed.find("status ")) + "status failed\nfailure votes: nothing left\nend\n";
  spill(dir / "plan/results/00006.txt", failed);
  fs::remove(dir / "plan/results/00005.txt");
  fs::remove(dir / "plan/summary.txt");

  Result r = run(kBoot + " collect plan", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("3 of 6 tasks complete"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("missing: tasks 3,5"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("task 6 (replicate 5): failed: votes: nothing left"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("sbatch --array=3,5,6 boot.sbatch"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "plan/summary.txt"));

  r = run(kBoot + " collect plan --allow-incomplete", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 of 5 replicates summarised"), std::string::npos) << r.out;
  EXPECT_NE(slurp(dir / "plan/summary.txt").find("left out (3):"), std::string::npos);

  // run does what is left and gives the complete summary again.
  ASSERT_EQ(run(kBoot + " run plan", dir.path()).status, 0);
  EXPECT_EQ(slurp(dir / "plan/intervals.csv"), complete);
}

TEST(Boot, RefusesResultsAndVotesOfAnotherPlanAndBadArguments) {
  ScratchDir dir;
  freshRun(dir, "small2d", "run");
  ASSERT_EQ(run(kBoot + " plan run --replicates 2 -o a", dir.path()).status, 0);
  ASSERT_EQ(run(kBoot + " plan run --replicates 2 --seed 99 -o b", dir.path()).status, 0);
  ASSERT_EQ(run(kBoot + " task a 2", dir.path()).status, 0);
  fs::copy_file(dir / "a/results/00002.txt", dir / "b/results/00002.txt");
  Result r = run(kBoot + " collect b", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("b/results/00002.txt:2: a result of another plan"), std::string::npos) << r.err;

  // A half-written result (a task killed mid-write never leaves one, but a
  // copy can) is refused with its file and line.
  spill(dir / "a/results/00002.txt", slurp(dir / "a/results/00002.txt").substr(0, 300));
  r = run(kBoot + " collect a", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("a/results/00002.txt"), std::string::npos) << r.err;

  for (const char* bad : {"plan run --restarts 0 -o c", "plan run --seed 0 -o c", "task a 9", "task a x",
                          "plan run -o a", "frobnicate a"}) {
    r = run(kBoot + " " + std::string(bad), dir.path());
    EXPECT_EQ(r.status, 2) << bad << ": " << r.err;
  }

  spill(dir / "run/small.vot", slurp(dir / "run/small.vot") + "\n");
  r = run(kBoot + " task a 1", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not the vote file the plan was made for"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "c/plan.txt"));
}

TEST(Boot, ExportAndPlotCarryTheIntervalsOfTheirOwnRunOnly) {
  for (const char* fixture : {"small2d", "small1d"}) {
    SCOPED_TRACE(fixture);
    ScratchDir dir;
    freshRun(dir, fixture, "run");
    const bool one = std::string(fixture) == "small1d";
    Result r = run(kPlot + " run --intervals -o before.png", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("intervals.csv: not there"), std::string::npos) << r.err;

    ASSERT_EQ(run(kBoot + " plan run --replicates 4", dir.path()).status, 0);
    ASSERT_EQ(run(kBoot + " run run/boot", dir.path()).status, 0);
    ASSERT_TRUE(fs::exists(dir / "run/intervals.csv"));
    r = run(kExport + " run", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string table = slurp(dir / "run/legislators.csv");
    const std::string header = table.substr(0, table.find('\n'));
    const std::string tail = one ? ",replicates,se1,lo1,hi1,rank_lo,rank_hi" : ",replicates,se1,lo1,hi1,se2,lo2,hi2";
    EXPECT_EQ(header.substr(header.size() - tail.size()), tail) << header;
    const std::string first = table.substr(header.size() + 1, table.find('\n', header.size() + 1) - header.size() - 1);
    EXPECT_EQ(first.find(",NA"), std::string::npos) << first;
    r = run(kPlot + " run --intervals -o with.png", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir / "with.png").substr(1, 3), "PNG");
    ASSERT_EQ(run(kPlot + " run -o without.png", dir.path()).status, 0);
    EXPECT_NE(slurp(dir / "with.png"), slurp(dir / "without.png"));

    // Another run of the votes in the folder: its points are not the
    // intervals' estimates, so export leaves them out and plot refuses them.
    r = run("VELK_SEED=98765 " + quote(VELK_BINARY) + " >/dev/null", dir.path() / "run");
    ASSERT_EQ(r.status, 0);
    if (one) continue;  // a one-dimensional run draws no random number: the same result
    r = run(kExport + " run", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the intervals are left out"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir / "run/legislators.csv").find("se1"), std::string::npos);
    r = run(kPlot + " run --intervals -o stale.png", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("intervals.csv:2: the estimates are not the run's own points"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace velk::tools::testing
