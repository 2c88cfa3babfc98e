// velk-boot end to end: a plan of a fresh run gives the same summaries
// however its tasks are run; collect names what is missing or failed and
// refuses to summarise it unless asked; results and votes of another plan
// are refused; the intervals land beside the run when they are about it.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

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

// A plan takes the run's arithmetic from its run log: restart 1, with the
// run's own seed, is the run again (and the fixture's members run differs
// from its literal one), and a literal run's plan has no line for it.
TEST(Boot, APlanRunsInTheArithmeticOfItsRun) {
  ScratchDir dir;
  for (const char* arithmetic : {"literal", "members"}) {
    const fs::path folder = dir.path() / arithmetic;
    fs::create_directories(folder);
    for (const char* f : {"small.vot", "VELKSTRT_2006.DAT"})
      fs::copy_file(source(std::string("tests/tools/runs/small2d/") + f), folder / f);
    Result r = run("VELK_SEED=4321 " + quote(VELK_BINARY) + " --arithmetic " + arithmetic + " >/dev/null", folder);
    ASSERT_EQ(r.status, 0) << r.err;
    r = run(kBoot + " plan " + arithmetic + " --restarts 2 --replicates 0", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string plan = slurp(folder / "boot/plan.txt");
    EXPECT_EQ(plan.find("\narithmetic members\n") != std::string::npos, std::string(arithmetic) == "members") << plan;
    r = run(kBoot + " run " + arithmetic + "/boot --threads 1", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string log = slurp(folder / "VELK21.DAT");
    const std::size_t fit = log.rfind(" MACHINE PREC.   2");
    ASSERT_NE(fit, std::string::npos);
    const std::string errors = std::to_string(std::stoi(log.substr(fit + 18, 8)));
    const std::string restarts = slurp(folder / "boot/restarts.csv");
    const std::size_t first = restarts.find("\n1,");
    ASSERT_NE(first, std::string::npos) << restarts;
    // restart, seed, errors, ...
    const std::size_t at = restarts.find(',', restarts.find(',', first + 1) + 1);
    EXPECT_EQ(restarts.substr(at + 1, errors.size() + 1), errors + ",") << arithmetic << "\n" << restarts;
  }
}

const std::vector<std::string> kOutputs = {"summary.txt", "restarts.csv", "replicates.csv", "intervals.csv",
                                           "rollcall_spread.csv"};

TEST(Boot, SameSummariesHoweverTheTasksRunAndTheIntervalsBesideTheRun) {
  ScratchDir dir;
  freshRun(dir, "small2d", "run");
  Result r = run(kBoot + " plan --method rollcalls run --replicates 12 --restarts 3", dir.path());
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
  r = run(kBoot + " plan --method rollcalls run -o own --replicates 4", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run(kBoot + " run own --force", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(slurp(dir / "run/intervals.csv"), slurp(dir / "own/intervals.csv"));
}

// Number k (0-based) of the comma-separated fields of a CSV line without
// quotes after its name.
double field(const std::string& line, int k) {
  std::size_t at = line.rfind('"') + 2;
  for (int c = 0; c < k; ++c) at = line.find(',', at) + 1;
  return std::stod(line.substr(at, line.find(',', at) - at));
}

TEST(Boot, CalibratedPlansRunInTwoRoundsTheSameWayHoweverTheTasksRun) {
  ScratchDir dir;
  freshRun(dir, "small2d", "run");
  // The default method; tasks 1 (the restart), 2-5 (replicates), 6-13 (two
  // chambers: each its own fit and three replicates).
  Result r = run(kBoot + " plan run -o cal --replicates 4 --chambers 2 --chamber-replicates 3", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("calibrated on 2 planted chambers of 3 replicates, master seed 4321, 13 tasks"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("sbatch --array=6-13 boot.sbatch"), std::string::npos) << r.out;
  const std::string plan = slurp(dir / "cal/plan.txt");
  EXPECT_EQ(plan.substr(0, plan.find('\n')), "velk-boot plan 3");
  EXPECT_NE(plan.find("\nmethod calibrated\nchambers 2\nchamber_replicates 3\n"), std::string::npos) << plan;
  EXPECT_NE(slurp(dir / "cal/boot.sbatch").find("#SBATCH --array=1-5\n"), std::string::npos);
  fs::copy(dir / "cal", dir / "again", fs::copy_options::recursive);

  // A calibration task before the restart's result says what to run first.
  r = run(kBoot + " task again 7", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("task 7 (calibration run 2) is planted about the kept full-data restart, and task 1 "
                       "(restart 1) has no result: run tasks 1 to 1 first"),
            std::string::npos)
      << r.err;

  r = run(kBoot + " run cal --parallel 1 --threads 1", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ran 13 of 13 tasks"), std::string::npos) << r.out;
  const std::string summary = slurp(dir / "cal/summary.txt");
  EXPECT_NE(summary.find("the calibrated bootstrap: 2 chambers planted about the kept restart, 3 replicates each"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("calibrated on 2 planted chambers: the intervals above are the plain ones widened by"),
            std::string::npos)
      << summary;
  // Task by task out of order (a calibration run once the restart is
  // there), then the rest side by side: the same bytes.
  for (int t : {1, 12, 3, 6}) ASSERT_EQ(run(kBoot + " task again " + std::to_string(t), dir.path()).status, 0);
  r = run("OMP_NUM_THREADS=3 " + kBoot + " run again --parallel 3", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ran 9 of 13 tasks"), std::string::npos) << r.out;
  for (const std::string& f : kOutputs) EXPECT_EQ(slurp(dir / ("again/" + f)), slurp(dir / ("cal/" + f))) << f;

  // A missing calibration run is named like any other task.
  fs::remove(dir / "again/results/00010.txt");
  r = run(kBoot + " collect again", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing: tasks 10"), std::string::npos) << r.err;

  // The plain plan of the same seed: the calibrated intervals hold its
  // intervals about the same estimates.
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run -o plain --replicates 4 >/dev/null", dir.path()).status, 0);
  ASSERT_EQ(run(kBoot + " run plain >/dev/null", dir.path()).status, 0);
  std::istringstream wide(slurp(dir / "cal/intervals.csv")), narrow(slurp(dir / "plain/intervals.csv"));
  std::string w, n;
  int wider = 0;
  for (std::getline(wide, w), std::getline(narrow, n); std::getline(wide, w) && std::getline(narrow, n);) {
    if (w.find("TRUE") == std::string::npos) continue;
    for (int k = 0; k < 2; ++k) {
      const int at = 2 + 4 * k;  // dimK, seK, loK, hiK after kept and replicates
      EXPECT_EQ(field(w, at), field(n, at)) << w;
      EXPECT_LE(field(w, at + 2), field(n, at + 2)) << w << "\n" << n;
      EXPECT_GE(field(w, at + 3), field(n, at + 3)) << w << "\n" << n;
      wider += field(w, at + 3) - field(w, at + 2) > field(n, at + 3) - field(n, at + 2) + 1e-12;
    }
  }
  EXPECT_GT(wider, 0);
}

TEST(Boot, CollectNamesWhatIsMissingOrFailedAndRefusesToSummariseIt) {
  ScratchDir dir;
  freshRun(dir, "small1d", "run");
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run --replicates 5 -o plan", dir.path()).status, 0);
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
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run --replicates 2 -o a", dir.path()).status, 0);
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run --replicates 2 --seed 99 -o b", dir.path()).status, 0);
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
  for (const auto& [bad, message] : std::vector<std::pair<std::string, std::string>>{
           {"--method plain", "--method: expected rollcalls or calibrated, got \"plain\""},
           {"--chambers 0", "--chambers: expected 1 to 10000, got 0"},
           {"--chamber-replicates 1", "--chamber-replicates: expected 2 to 10000, got 1"},
           {"--replicates 99990", "--chambers and --chamber-replicates: the calibration's 124 runs make more than"}}) {
    r = run(kBoot + " plan run -o c " + bad, dir.path());
    EXPECT_EQ(r.status, 2) << bad << ": " << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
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

    ASSERT_EQ(run(kBoot + " plan --method rollcalls run --replicates 4", dir.path()).status, 0);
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

// ---- plans ----

// Entries of a folder whose names begin with a prefix.
int countNamed(const fs::path& dir, const std::string& prefix) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST(Boot, PlanHoldsToTheBoundOfItsReaderAndLeavesNothingWhenItFails) {
  ScratchDir dir;
  freshRun(dir, "small1d", "run");
  struct Case {
    std::string options, message;
  };
  for (const Case& c : std::vector<Case>{
           {"--replicates 2147483647", "--replicates: expected 0 to 99998 (a plan holds at most 99999 tasks"},
           {"--restarts 2147483647", "--restarts: expected 1 to 99999, got 2147483647"},
           {"--restarts 100000 --replicates 0", "--restarts: expected 1 to 99999"},
           {"--restarts 99999 --replicates 1", "--replicates: expected 0 to 0"},
           {"--restarts 0", "--restarts: expected 1 to 99999, got 0"},
           {"--replicates -1", "--replicates: expected 0 to 99998"}}) {
    const Result r = run(kBoot + " plan --method rollcalls run " + c.options, dir.path());
    EXPECT_EQ(r.status, 2) << c.options << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "run/boot")) << c.options;
  }
  // The reader holds to the same bound.
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run -o p --replicates 1", dir.path()).status, 0);
  std::string plan = slurp(dir / "p/plan.txt");
  plan.replace(plan.find("replicates 1\n"), 13, "replicates 99999\n");
  spill(dir / "p/plan.txt", plan);
  Result r = run(kBoot + " collect p", dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("p/plan.txt:20: replicates: expected a whole number from 0 to 99998"), std::string::npos)
      << r.err;
  // The scaling's settings are the library's, judged by its ranges.
  std::string good = slurp(dir / "p/plan.txt");
  good.replace(good.find("replicates 99999\n"), 17, "replicates 1\n");
  for (const Case& c : std::vector<Case>{
           {"cutoff 0.5",
            "p/plan.txt: options: lopsidedCutoff: expected a minority share from 0 to below 0.5, got 0.5"},
           {"dims 2.5", "p/plan.txt:11: dims: expected a whole number, got 2.5"},
           {"dims 26", "p/plan.txt: options: dimensions: expected 1 to 25, got 26"},
           {"sharpen_passes 0", "p/plan.txt: options: sharpeningPasses: expected 1 or more, got 0"},
           {"iterations x", "p/plan.txt:12: iterations: expected a number, got \"x\""},
           {"polarity1_row 1.5", "p/plan.txt:16: polarity1_row: polarity1: expected a whole number, got 1.5"},
           {"polarity2_row 9999", "p/plan.txt:17: polarity2_row: expected a whole number from 0 to "}}) {
    const std::string key = c.options.substr(0, c.options.find(' ') + 1);
    std::string edited = good;
    const std::size_t at = edited.find("\n" + key) + 1;
    edited.replace(at, edited.find('\n', at) - at, c.options);
    spill(dir / "p/plan.txt", edited);
    r = run(kBoot + " collect p", dir.path());
    EXPECT_EQ(r.status, 1) << c.options;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.options << ": " << r.err;
  }
  // A calibrated plan without its method line is refused by the reader in
  // one line (it once escaped as an uncaught lookup).
  ASSERT_EQ(run(kBoot + " plan run -o q --replicates 1", dir.path()).status, 0);
  std::string calibrated = slurp(dir / "q/plan.txt");
  const std::size_t method = calibrated.find("\nmethod ") + 1;
  ASSERT_NE(method, 0u) << calibrated;
  calibrated.erase(method, calibrated.find('\n', method) - method + 1);
  spill(dir / "q/plan.txt", calibrated);
  r = run(kBoot + " collect q", dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("q/plan.txt: no method line"), std::string::npos) << r.err;

  // A plan killed while it writes its tasks leaves no folder, and nothing
  // that the next plan would take for its own tasks.
  r = run("sh -c " + quote(kBoot + " plan --method rollcalls run -o big --replicates 99998 >/dev/null & pid=$!; "
                                   "until ls -a | grep -q '^\\.big\\.partial-'; do sleep 0.01; done; sleep 0.05; "
                                   "kill -9 $pid; wait $pid"),
          dir.path());
  ASSERT_EQ(r.status, 137) << "the plan ended before it was killed: " << r.err;
  EXPECT_FALSE(fs::exists(dir.path() / "big"));
  r = run(kBoot + " plan --method rollcalls run -o big --replicates 2", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(countNamed(dir.path() / "big/tasks", ""), 3);
  EXPECT_EQ(countNamed(dir.path(), ".big.partial-"), 0) << "the killed plan's folder is left";

  // A run whose clock gave the seed 0 (started at the full hour) logs 0 but
  // took its generator's state from the hour, 100001 at 10:00: the plan
  // takes that state as its master seed, so that its restart 1 is the run in
  // the folder; --seed still chooses another.
  fs::create_directories(dir.path() / "hour");
  for (const char* f : {"small.vot", "VELKSTRT_2006.DAT"})
    fs::copy_file(dir.path() / "run" / f, dir.path() / "hour" / f);
  ASSERT_EQ(
      run(testing::frozenClock("2026-12-21 10:00:00") + quote(VELK_BINARY) + " >/dev/null", dir.path() / "hour").status,
      0);
  EXPECT_NE(slurp(dir / "hour/VELK21.DAT").find("\n RANDOM NUMBER SEED         0\n"), std::string::npos);
  r = run(kBoot + " plan --method rollcalls hour --replicates 2", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("master seed 100001,"), std::string::npos) << r.out;
  EXPECT_NE(slurp(dir / "hour/boot/plan.txt").find("100001"), std::string::npos);
  EXPECT_EQ(
      run(kBoot + " plan --method rollcalls hour -o hour/other --replicates 2 --seed 7 >/dev/null", dir.path()).status,
      0);
}

// ---- tasks and results ----

struct Edit {
  const char* name;
  std::string file;      // in the plan
  std::string from, to;  // the first occurrence of from becomes to
  std::string command;   // velk-boot's subcommand on the plan
  std::string message;
};

TEST(Boot, TasksAndResultsThatAreNotTheMasterSeedsOrCannotBeAreRefused) {
  ScratchDir dir;
  freshRun(dir, "small2d", "run");
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run -o plan --replicates 3", dir.path()).status, 0);
  ASSERT_EQ(run(kBoot + " run plan", dir.path()).status, 0);
  const std::string task3 = slurp(dir / "plan/tasks/00003.txt");
  const std::string columns = task3.substr(task3.find("columns "));
  const std::string firstColumn =
      columns.substr(columns.find('\n') + 1, columns.find(' ', columns.find('\n')) - columns.find('\n') - 1);
  const std::string other = firstColumn == "1" ? "2" : "1";
  const std::string result2 = slurp(dir / "plan/results/00002.txt");
  // A whole line of a file, by its first word.
  const auto lineOf = [](const std::string& text, const std::string& word) {
    const std::size_t at = text.find("\n" + word + " ") + 1;
    return text.substr(at, text.find('\n', at) - at);
  };
  const std::string point = lineOf(result2, "L"), fit = lineOf(result2, "fit");
  const std::string taskSeed = lineOf(task3, "seed"), resultSeed = lineOf(result2, "seed");
  const std::vector<Edit> edits = {
      {"drawn_column", "tasks/00003.txt", "\n" + firstColumn + " ", "\n" + other + " ", "task plan 3",
       "the roll calls are not those the plan's master seed draws for replicate 2 (roll call 1 is " + other + ", not " +
           firstColumn + ")"},
      {"task_seed", "tasks/00003.txt", taskSeed, "seed 12345", "task plan 3",
       "is not the seed the plan's master seed gives replicate 2"},
      {"text_after_the_columns", "tasks/00003.txt", "velk-boot task 1", "velk-boot task 1", "task plan 3", ""},
      {"a_point_outside_the_ball", "results/00002.txt", point, point.substr(0, point.find(' ', 2)) + " 1e30 0",
       "collect plan", "coordinate: expected a number from"},
      {"more_errors_than_votes", "results/00002.txt", fit, "fit 3 0 99999999 10 0.5 0.5", "collect plan",
       "errors: expected a whole number from 0 to 10"},
      {"result_seed", "results/00002.txt", resultSeed, "seed 12345", "collect plan", "seed: not the seed"},
      {"text_after_end", "results/00002.txt", "\nend\n", "\nend\nL 1 0 0\n", "collect plan",
       "text after the end of the result"},
      {"a_normal_not_of_unit_length", "results/00002.txt", "\nR ", "\nR 1 0.5 0.5\nR ", "collect plan",
       "the normal is not of unit length"},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    const std::string path = dir / ("plan/" + e.file);
    const std::string before = slurp(path);
    std::string edited = before;
    if (std::string(e.name) == "text_after_the_columns") {
      edited += "99\n";
    } else {
      const std::size_t at = edited.find(e.from);
      ASSERT_NE(at, std::string::npos) << e.from;
      edited.replace(at, e.from.size(), e.to);
    }
    spill(path, edited);
    const Result r = run(kBoot + " " + e.command, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("plan/" + e.file), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(e.message.empty() ? "text after the last of the" : e.message), std::string::npos) << r.err;
    spill(path, before);
  }
  EXPECT_EQ(run(kBoot + " collect plan >/dev/null", dir.path()).status, 0);
}

// A result that cannot be written (here a full disk) ends velk-boot run with
// the file's name and status 1: the results written so far stay, no
// temporary file is left, and the next run goes on from there.
TEST(Boot, AResultThatCannotBeWrittenEndsTheRunAndKeepsWhatItDid) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  ScratchDir dir;
  freshRun(dir, "small1d", "run");
  fs::create_directory(dir.path() / "disk");
  ASSERT_EQ(run("mount -t tmpfs -o size=400k tmpfs disk", dir.path()).status, 0);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{dir.path() / "disk"};
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run -o disk/plan --replicates 60 >/dev/null", dir.path()).status, 0);
  Result r = run(kBoot + " run disk/plan", dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot be written: No space left on device; the run stopped after"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
  const int written = countNamed(dir.path() / "disk/plan/results", "0");
  EXPECT_GT(written, 0);
  EXPECT_EQ(countNamed(dir.path() / "disk/plan/results", "."), 0) << "a temporary file is left";
  ASSERT_EQ(run("mount -o remount,size=4m disk", dir.path()).status, 0);
  r = run(kBoot + " run disk/plan", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ran " + std::to_string(61 - written) + " of 61 tasks"), std::string::npos) << r.out;
}

// ---- the intervals beside the run ----

// The plan's id, as its task files carry it.
std::string planId(const ScratchDir& dir, const std::string& plan) {
  const std::string task = slurp(dir / (plan + "/tasks/00001.txt"));
  const std::size_t at = task.find("plan ") + 5;
  return task.substr(at, task.find('\n', at) - at);
}

TEST(Boot, IntervalsSayTheirPlanAndASmallerPlanDoesNotReplaceThemUnasked) {
  ScratchDir dir;
  freshRun(dir, "small2d", "run");
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run -o large --replicates 6", dir.path()).status, 0);
  ASSERT_EQ(run(kBoot + " run large >/dev/null", dir.path()).status, 0);
  const std::string large = slurp(dir / "run/intervals.csv");
  const std::string id = planId(dir, "large");
  EXPECT_NE(large.find("," + id + ",4321,6\n"), std::string::npos) << large;

  ASSERT_EQ(run(kBoot + " plan --method rollcalls run -o quick --replicates 2", dir.path()).status, 0);
  Result r = run(kBoot + " run quick", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("run/intervals.csv is of the plan " + id +
                       " (6 replicates, master seed 4321) on 6 replicates, more than the 2 of this plan; it stays"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(slurp(dir / "run/intervals.csv"), large);
  r = run(kBoot + " collect quick --force", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("in place of the intervals of the plan " + id), std::string::npos) << r.out;
  EXPECT_EQ(slurp(dir / "run/intervals.csv"), slurp(dir / "quick/intervals.csv"));
  // A plan at least as large replaces them unasked.
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run -o larger --replicates 8 >/dev/null", dir.path()).status, 0);
  ASSERT_EQ(run(kBoot + " run larger >/dev/null", dir.path()).status, 0);
  EXPECT_EQ(slurp(dir / "run/intervals.csv"), slurp(dir / "larger/intervals.csv"));

  // The other commands say which plan they show.
  r = run(kExport + " run", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("8 replicates of the plan " + planId(dir, "larger")), std::string::npos) << r.out;
  r = run(quote(VELK_REPORT_BINARY) + " run -o r.html", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(slurp(dir / "r.html").find("of the plan " + planId(dir, "larger") + " (8 replicates, master seed 4321)"),
            std::string::npos);
  // The interval columns of legislators.csv have the three decimals of the
  // others.
  const std::string table = slurp(dir / "run/legislators.csv");
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) {
      const std::size_t point = cell.find('.');
      if (point != std::string::npos && cell.find_first_not_of("-0123456789.") == std::string::npos) {
        EXPECT_LE(cell.size() - point - 1, 3u) << cell << " in " << line;
      }
    }
  }
}

// ---- the job array's script ----

// boot.sbatch as Slurm runs it: in the folder it was submitted from, its
// output in slurm-JOB_TASK.out there.
Result asSlurmWould(const fs::path& script, const fs::path& from) {
  return run("sh -c " + quote("SLURM_ARRAY_JOB_ID=7 SLURM_ARRAY_TASK_ID=1 SLURM_CPUS_PER_TASK=1 bash " +
                              quote(script.string()) + " > slurm-7_1.out 2>&1"),
             from);
}

TEST(Boot, TheJobScriptShowsItsMessageWhereverItIsSubmittedFrom) {
  ScratchDir dir;
  freshRun(dir, "small1d", "run");
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run --replicates 2", dir.path()).status, 0);
  const fs::path script = dir.path() / "run/boot/boot.sbatch";
  EXPECT_EQ(slurp(script.string()).find("--output"), std::string::npos)
      << "a log in a folder that may not be there fails the task before the script can say so";
  // From another folder, the script's message reaches the file Slurm opens
  // there.
  Result r = asSlurmWould(script, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(slurp(dir / "slurm-7_1.out").find("submit this script from the plan's folder (cd PLAN && sbatch"),
            std::string::npos)
      << slurp(dir / "slurm-7_1.out");
  // From the plan's folder the task runs, logs into logs/, and leaves no
  // empty file of Slurm's behind.
  r = asSlurmWould(script, dir.path() / "run/boot");
  EXPECT_EQ(r.status, 0) << slurp(dir / "run/boot/slurm-7_1.out");
  EXPECT_TRUE(fs::exists(dir.path() / "run/boot/results/00001.txt"));
  EXPECT_NE(slurp(dir / "run/boot/logs/task-1.log").find("wrote"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "run/boot/slurm-7_1.out"));
  // Run outside Slurm, it says how to submit it.
  r = run("bash boot.sbatch", dir.path() / "run/boot");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("submit this script with sbatch"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velk::tools::testing
