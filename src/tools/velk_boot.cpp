// velk-boot: restarts and the bootstrap over roll calls for a finished run,
// as a plan of one small task per run that runs here (velk-boot run) or as
// a Slurm job array (sbatch boot.sbatch), and is summarised by collect.
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>

#include <velk/uncertainty.hpp>

#include "cli/process_start.hpp"
#include "cli/run_directory.hpp"
#include "cli/run_lock.hpp"
#include "records/input_file.hpp"
#include "tools/boot_intervals.hpp"
#include "tools/boot_plan.hpp"
#include "tools/boot_results.hpp"
#include "tools/boot_summary.hpp"
#include "tools/cli.hpp"
#include "tools/run_folder.hpp"

namespace {

using namespace velk::tools;
namespace fs = std::filesystem;

// Both paths are made absolute first, so the result holds whatever the working directory is later,
// and neither has to exist. With the run "s109" and the plan "s109/boot" the run becomes "..".
// generic_string keeps forward slashes in the plan file.
std::string relativeTo(const fs::path& target, const fs::path& base) {
  return fs::relative(fs::absolute(target), fs::absolute(base)).generic_string();
}

// Reads the votes with the layout stored in the plan, not the run's control file, and turns the
// library's errors into ToolError for the command to report.
velk::Votes planVotes(const Plan& plan) {
  try {
    velk::Votes votes = velk::readVotes(plan.voteFilePath(), plan.voteFormat, plan.nameLength, plan.rollCallsPerRecord);
    // The plan names the kept and the polarity legislators by their place among the records, so a
    // file with another number of records would make those places point at other people.
    if (votes.legislators != plan.legislators)
      throw ToolError(plan.voteFilePath() + ": " + std::to_string(votes.legislators) +
                      " records; the plan was made for " + std::to_string(plan.legislators));
    return votes;
  } catch (const velk::Error& e) {
    throw ToolError(e.what());
  }
}

// The name used in messages: the task's number in the plan, then its kind and its number within
// that kind, the pair that taskOf turns back into a task.
std::string taskName(const Plan& plan, int task) {
  const velk::RunKind kind = plan.kindOf(task);
  return "task " + std::to_string(task) + " (" +
         (kind == velk::RunKind::kRestart     ? "restart "
          : kind == velk::RunKind::kReplicate ? "replicate "
                                              : "calibration run ") +
         std::to_string(plan.numberOf(task)) + ")";
}

// The kept full-data restart, from the restarts' results: what a calibrated
// plan's chambers are planted about. Every restart must be complete.
velk::Replicate keptRestart(const Plan& plan, int forTask) {
  // Restarts are tasks 1 to plan.restarts, so the task number can drive the loop. The first one
  // missing or failed ends it, since a choice among only some restarts could keep a different one
  // and plant other chambers.
  std::vector<velk::Replicate> runs;
  for (int t = 1; t <= plan.restarts; ++t) {
    TaskResult r = readResult(plan, t);
    if (r.state != ResultState::kComplete)
      throw ToolError(taskName(plan, forTask) + " is planted about the kept full-data restart, and " +
                      taskName(plan, t) + (r.state == ResultState::kMissing ? " has no result" : " failed") +
                      ": run tasks 1 to " + std::to_string(plan.restarts) + " first");
    runs.push_back(std::move(r.run));
  }
  // kept is a restart's number, not an index, so the run is looked up by number. The dereference
  // relies on summarizeRestarts naming one of the runs it was given. The run is moved out because
  // the vector ends here.
  const int kept = velk::summarizeRestarts(runs).kept;
  return std::move(*std::find_if(runs.begin(), runs.end(), [&](const velk::Replicate& r) { return r.number == kept; }));
}

// plan: the folder of tasks for a finished run. Everything is checked before
// anything is written, and the folder appears whole or not at all.
void makePlan(const std::string& runDir, std::string planDir, long long replicates, long long restarts,
              std::optional<long long> seed, const std::string& methodWord, int chambers, int chamberReplicates,
              const SlurmOptions& slurm) {
  // The library's own options object is filled in and asked whether it is valid, so the command
  // holds no second copy of the limits.
  velk::BootstrapOptions bootstrap;
  try {
    bootstrap.method = velk::methodNamed(methodWord);
  } catch (const velk::InputError& e) {
    throw UsageError(std::string("--") + e.what());
  }
  bootstrap.chambers = chambers;
  bootstrap.chamberReplicates = chamberReplicates;
  std::string why;
  // valid() puts its reason in why. The reason is printed behind "--" so that it reads as a flag,
  // which is why the two words of "chamber replicates" (18 characters) need a hyphen first.
  if (!bootstrap.valid(&why)) {
    // The library's words for its options, as the command's flags.
    if (why.rfind("chamber replicates", 0) == 0) why.replace(0, 18, "chamber-replicates");
    throw UsageError("--" + why);
  }
  // A plan of no replicates holds restarts alone, whatever the method.
  if (replicates == 0) bootstrap.method = velk::Method::kRollCalls;
  // The counts are still long long here and are cast to int only when they go into the plan, so
  // this check has to come before those casts. It also follows the change of method above, as
  // calibrationRuns() is asked of the final options.
  checkTaskCounts(restarts, replicates, bootstrap.calibrationRuns());
  if (slurm.cpusPerTask < 1) throw UsageError("--cpus-per-task: expected 1 or more");
  // A bad --seed is a usage error (status 2). A run whose own seed cannot serve is a fault of the
  // folder (status 1) and is reported further down, once the run has been read.
  if (seed) {
    try {
      velk::checkedSeed(*seed, "--seed");
    } catch (const velk::InputError& e) {
      throw UsageError(e.what());
    }
  }
  if (planDir.empty()) planDir = (fs::path(runDir) / "boot").string();
  // What counts is the plan file, not the folder: this test lets an existing folder without a plan
  // through.
  if (fs::exists(fs::path(planDir) / kPlanName))
    throw UsageError(planDir + ": holds a plan already (" + kPlanName + "); choose another folder with -o");
  const RunFolder run = readRunFolder(runDir);
  // Warnings about the run folder are passed on as notes and do not stop the plan.
  for (const std::string& w : run.warnings) std::cerr << "velk-boot: note: " << w << "\n";
  if (!seed && !velk::isSeed(run.seed))
    throw ToolError((fs::path(runDir) / kLogName).string() + ": the run's seed " + std::to_string(run.seed) +
                    " cannot be a master seed (expected 1 to 2147483646); give one with --seed (any of them: "
                    "restart 1 is then not the run in the folder, and collect says which seed makes it so)");

  // From here the plan is filled from the run's control file and from what the run folder says of
  // the legislators and roll calls. Nothing is on disk until writePlan.
  Plan p;
  p.dir = planDir;
  // Paths relative to the folder the plan will be (which need not exist yet).
  p.run = relativeTo(runDir, planDir);
  // Joining with "/" keeps a vote file that is given as an absolute path and otherwise reads it
  // from the run's folder. Either way it is stored relative to the plan.
  p.voteFile = relativeTo(fs::path(runDir) / run.control.voteFile, planDir);
  // The checksum and the byte count come from the same call and are kept in the plan; task and run
  // call requireSameVotes before they read the votes.
  p.voteChecksum = fileChecksum((fs::path(runDir) / run.control.voteFile).string(), &p.voteBytes);
  p.title = run.control.title;
  p.voteFormat = run.control.voteFormat;
  p.nameLength = run.control.nameLength;
  p.rollCallsPerRecord = run.control.nRollCalls;
  p.legislators = run.legislatorsRead;
  p.settings.dimensions = run.control.nDims;
  p.settings.iterations = run.control.nIterations;
  // Only the word "members" selects that arithmetic; every other word gives Literal.
  p.settings.arithmetic = run.arithmetic == "members" ? velk::Arithmetic::Members : velk::Arithmetic::Literal;
  p.settings.minVotes = run.control.minVotes;
  p.settings.lopsidedCutoff = run.control.cutoff;
  p.settings.sharpeningPasses = run.control.sharpenPasses;
  // The control file names the polarity legislators by their place among
  // the kept; the plan by their record.
  p.settings.polarityLegislator1 = run.inputRowOfKept[static_cast<std::size_t>(run.control.polarity1 - 1)] - 1;
  // Both sides count from 1, hence the two subtractions. If polarity2 is 3 and the third kept
  // legislator was input row 5, the lookup is at index 2 and the plan stores record 4.
  p.settings.polarityLegislator2 = run.inputRowOfKept[static_cast<std::size_t>(run.control.polarity2 - 1)] - 1;
  p.masterSeed = seed ? *seed : run.seed;
  p.restarts = static_cast<int>(restarts);
  p.replicates = static_cast<int>(replicates);
  p.method = bootstrap.method;
  // The chamber settings are copied for a calibrated plan alone. A plan of no replicates was
  // switched to kRollCalls above, so it keeps Plan's defaults here even when --chambers was given.
  if (p.method == velk::Method::kCalibrated) {
    p.chambers = chambers;
    p.chamberReplicates = chamberReplicates;
  }
  // A position above 0 means the roll call was kept, and the plan stores the 0-based positions:
  // {1, 0, 2, 0} gives kept = {0, 2}.
  for (std::size_t j = 0; j < run.keptRowOfPosition.size(); ++j)
    if (run.keptRowOfPosition[j] > 0) p.kept.push_back(static_cast<int>(j));
  // The messages below take the method, the seed and the task count from the plan that writePlan
  // returns.
  const Plan written = writePlan(p, slurm);
  std::cout << "velk-boot: wrote the plan " << planDir << " (" << restarts << " restart" << (restarts == 1 ? "" : "s")
            << " and " << replicates << " bootstrap replicate" << (replicates == 1 ? "" : "s");
  if (written.method == velk::Method::kCalibrated)
    std::cout << ", calibrated on " << written.chambers << " planted chamber" << (written.chambers == 1 ? "" : "s")
              << " of " << written.chamberReplicates << " replicates";
  std::cout << ", master seed " << written.masterSeed << ", " << written.tasks() << " tasks)\n"
            << "velk-boot: next: velk-boot run " << planDir << "   or on Slurm, from the plan's folder:   cd "
            << planDir << " && sbatch " << kSbatchName << "\n";
  // Calibration tasks come last. With 1 restart and 200 replicates they start at task 202, and the
  // second sbatch asks for 202 up to the last. With afterany Slurm starts them once the first
  // array has ended, whether or not its tasks succeeded; if a restart failed, keptRestart then
  // refuses them by name.
  if (written.method == velk::Method::kCalibrated)
    std::cout << "velk-boot: the calibration's tasks " << written.restarts + written.replicates + 1 << " to "
              << written.tasks() << " need the restarts' results; boot.sbatch runs the tasks before them, then:   "
              << "sbatch --array=" << written.restarts + written.replicates + 1 << "-" << written.tasks() << " "
              << kSbatchName << "   (or at once: sbatch --dependency=afterany:$(sbatch --parsable " << kSbatchName
              << ") --array=" << written.restarts + written.replicates + 1 << "-" << written.tasks() << " "
              << kSbatchName << ")\n";
}

// Runs one task on its own, for the task subcommand. A calibration task also reads the results of
// all restarts through keptRestart, so it depends on files that other tasks wrote; the other kinds
// need only their own task file. A run that fails may come back as a Replicate with failed set,
// which the caller has to check.
velk::Replicate runTask(const Plan& plan, const velk::Votes& votes, int task, int threads) {
  const TaskInput in = readTask(plan, task);
  if (in.kind == velk::RunKind::kCalibration)
    return velk::runCalibration(votes, plan.settings, keptRestart(plan, task), plan.masterSeed, plan.bootstrapOptions(),
                                in.number, threads);
  return velk::runReplicate(votes, plan.settings, in.kind, in.number, in.seed, in.columns, threads);
}

// collect: the summaries of what is there.
int collect(const Plan& plan, bool allowIncomplete, bool force) {
  // Results are written with Writing::kOneOfMany, which does not sweep the folder, so the
  // temporary files of killed tasks are cleared here by the reader.
  removeDeadPartials((fs::path(plan.dir) / "results").string());
  std::vector<velk::Replicate> restarts, replicates, calibration;
  std::vector<int> missing, failed;
  std::vector<std::string> excluded;
  // Each task ends up in exactly one place: the list of its kind when complete, else missing or
  // failed. The last two also leave a line in excluded, which goes into the summary as well.
  for (int t = 1; t <= plan.tasks(); ++t) {
    TaskResult r = readResult(plan, t);
    if (r.state == ResultState::kComplete) {
      const velk::RunKind kind = plan.kindOf(t);
      (kind == velk::RunKind::kRestart     ? restarts
       : kind == velk::RunKind::kReplicate ? replicates
                                           : calibration)
          .push_back(std::move(r.run));
    } else if (r.state == ResultState::kMissing) {
      missing.push_back(t);
      excluded.push_back(taskName(plan, t) + ": no result");
    } else {
      failed.push_back(t);
      excluded.push_back(taskName(plan, t) + ": failed: " + r.run.failure);
    }
  }
  // Joins task numbers with commas, the form sbatch --array takes: {3, 7, 12} gives "3,7,12".
  const auto list = [](const std::vector<int>& v) {
    std::string s;
    for (int t : v) s += (s.empty() ? "" : ",") + std::to_string(t);
    return s;
  };
  if (!excluded.empty()) {
    std::cerr << "velk-boot: " << plan.dir << ": " << (plan.tasks() - static_cast<int>(excluded.size())) << " of "
              << plan.tasks() << " tasks complete\n";
    if (!missing.empty()) std::cerr << "velk-boot: missing: tasks " << list(missing) << "\n";
    // Missing tasks are already named in one line above, so only the failures are printed one by
    // one, each with its reason. They are told apart by the ": failed: " put into the text in the
    // loop above, and the two must stay in step.
    for (const std::string& e : excluded)
      if (e.find(": failed: ") != std::string::npos) std::cerr << "velk-boot: " << e << "\n";
    // Missing and failed tasks are rerun alike: missing {5, 9} and failed {7} give "5,7,9".
    std::vector<int> rerun = missing;
    rerun.insert(rerun.end(), failed.begin(), failed.end());
    std::sort(rerun.begin(), rerun.end());
    std::cerr << "velk-boot: rerun them with   cd " << plan.dir << " && sbatch --array=" << list(rerun) << " "
              << kSbatchName << "   or   velk-boot run " << plan.dir << "\n";
    // Returns before anything is staged, so the summaries of an earlier collect stay as they are.
    if (!allowIncomplete) {
      std::cerr << "velk-boot: nothing summarised; --allow-incomplete summarises the complete tasks alone\n";
      return 1;
    }
  }
  // Applies with --allow-incomplete too: the replicates are summarised about the kept restart, so
  // at least one restart has to be there.
  if (restarts.empty()) throw ToolError(plan.dir + ": no full-data restart is complete; nothing to summarise about");

  const velk::RestartSummary restartSummary = velk::summarizeRestarts(restarts);
  // Looked up by number because gaps are possible: with restarts 1 and 3 complete, number 3 sits
  // at index 1. This is a reference into restarts, which must not change from here on.
  const velk::Replicate& reference = *std::find_if(
      restarts.begin(), restarts.end(), [&](const velk::Replicate& r) { return r.number == restartSummary.kept; });
  // The tables are staged one by one and put in place together by commit(). An exception before
  // that leaves the old ones untouched, since the batch's destructor removes what was staged.
  FileBatch files;
  const fs::path dir(plan.dir);
  files.stage((dir / kRestartsName).string(), restartsCsv(restartSummary));
  // Stays empty for a plan of restarts alone. The closing message and the step beside the run both
  // test it.
  std::optional<velk::BootstrapSummary> summary;
  std::string intervals;
  const std::string runDir = plan.runPath();
  // The table says which plan it is of.
  const IntervalsPlan source{true, plan.id, plan.masterSeed, plan.replicates};
  if (plan.replicates > 0) {
    // The planned number of replicates is passed along with those that are there, as some may be
    // left out under --allow-incomplete.
    summary = velk::summarize(reference, replicates, plan.replicates);
    if (plan.method == velk::Method::kCalibrated) {
      // The calibrated summary replaces the plain one before any table is made from it. If the
      // calibration cannot be done the command stops with nothing committed, rather than writing
      // plain intervals under a calibrated plan.
      try {
        summary = velk::calibrated(*summary, velk::calibrate(reference, calibration, plan.bootstrapOptions()));
      } catch (const velk::InputError& e) {
        throw ToolError(plan.dir + ": the calibration: " + e.what());
      }
    }
    std::vector<std::string> names = planVotes(plan).names;
    // The text is kept as well as staged, so that the copy beside the run has the same bytes.
    intervals = intervalsCsv(*summary, names, &source);
    files.stage((dir / kReplicatesName).string(), replicatesCsv(*summary));
    files.stage((dir / kIntervalsName).string(), intervals);
    files.stage((dir / kSpreadName).string(), spreadCsv(*summary));
  }
  const std::string text = summaryText(plan, restartSummary, summary ? &*summary : nullptr, excluded);
  files.stage((dir / kSummaryName).string(), text);
  // The summary is printed only after the commit, so what is on the screen is also on disk.
  files.commit();
  std::cout << text;
  std::cout << "velk-boot: wrote " << plan.dir << "/" << kSummaryName << ", " << kRestartsName
            << (summary ? std::string(", ") + kReplicatesName + ", " + kIntervalsName + ", " + kSpreadName : "")
            << "\n";

  // The intervals go beside the run's own results when they are about them,
  // and not over those of a larger plan unless asked.
  if (!summary) return 0;
  // why decides the outcome: while it is empty the intervals go beside the run, and any reason put
  // into it keeps them in the plan's folder. replaced only adds to the message about what was
  // overwritten.
  std::string why, replaced;
  const std::string besideRun = (fs::path(runDir) / kIntervalsName).string();
  try {
    const RunFolder run = readRunFolder(runDir);
    const int ours = static_cast<int>(summary->replicates.size());
    // This inner try concerns only the table already beside the run. If it cannot be read as
    // intervals of this run it does not block the new one, whereas a run folder that cannot be
    // read does, through the outer catch.
    try {
      const RunIntervals there = readRunIntervals(run);
      // A table from this same plan is replaced without a word, so collect can be repeated, also
      // after more tasks have finished.
      if (there.present && !(there.plan.known && there.plan.id == plan.id)) {
        replaced = " in place of the intervals of " + there.plan.describe() + " on " +
                   std::to_string(there.replicates()) + " replicates";
        // Only a strictly larger table is protected. One on 500 replicates stays against our 200,
        // one on 200 is replaced, and --force skips the test.
        if (there.replicates() > ours && !force)
          why = besideRun + " is of " + there.plan.describe() + " on " + std::to_string(there.replicates()) +
                " replicates, more than the " + std::to_string(ours) + " of this plan; it stays (--force puts this " +
                "plan's in its place)";
      }
    } catch (const ToolError& e) {
      replaced = " in place of a table that was not about the run";
    }
    // Checks that the run's printed results are those of the kept restart, as intervals about
    // other points would mislead. The loop stops at the first reason, including one found above.
    for (std::size_t k = 0; k < run.legislators.size() && why.empty(); ++k) {
      // The run lists only kept legislators, the summary every input record. inputRowOfKept counts
      // from 1: if entry k is 5, the interval is at index 4.
      const velk::LegislatorInterval& l = summary->legislators[static_cast<std::size_t>(run.inputRowOfKept[k] - 1)];
      const LegislatorResult& printed = run.legislators[k];
      // In one dimension the ranks are compared, otherwise the coordinates. The tolerance of
      // 0.0005 is half a unit in the third decimal, with a little added for float rounding: 0.1234
      // matches a printed 0.123, 0.125 does not. std::equal takes its length from the printed
      // coordinates, so the estimate must have at least as many.
      const bool same = run.oneDimensional()
                            ? l.kept && std::fabs(printed.measure - l.rank) < 0.01
                            : l.kept && std::equal(printed.coords.begin(), printed.coords.end(), l.estimate.begin(),
                                                   [](double a, float b) { return std::fabs(a - b) <= 0.0005 + 1e-6; });
      if (!same)
        why = "its results are not those of the kept restart (seed " + std::to_string(reference.seed) +
              "; VELK_SEED=" + std::to_string(reference.seed) + " velk there makes them so)";
    }
  } catch (const ToolError& e) {
    why = e.what();
  }
  if (why.empty()) {
    // A separate write after the commit: if it fails, the error is reported but the plan's own
    // summaries are already in place.
    writeFile(besideRun, intervals);
    std::cout << "velk-boot: wrote " << besideRun << replaced
              << " (velk-export, velk-plot --intervals and velk-report read it)\n";
  } else {
    // Only a note, and the status stays 0, because the plan's folder has its complete set of
    // summaries.
    std::cerr << "velk-boot: note: the intervals stay in " << plan.dir << " and are not put beside the run in "
              << runDir << ": " << why << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The libraries start on one thread (cli/process_start.hpp); the
  // user's OMP_NUM_THREADS is the runs' thread budget, read on this thread.
  const char* threadSetting = velk::cli::restoreThreadSetting();
  const std::optional<int> budget = velk::cli::threadsFromSetting(threadSetting);
  // An empty budget means a setting that cannot be used. It is refused before the arguments are
  // read, with the status of a bad argument.
  if (!budget) {
    std::cerr << "velk-boot: OMP_NUM_THREADS=" << velk::records::printable(threadSetting)
              << ": expected a thread count from 1 to " << velk::maxThreads() << " on this machine\n";
    return 2;
  }
  omp_set_num_threads(*budget);
  CLI::App app{"velk-boot: restarts and the bootstrap over roll calls for a finished run, here or on a Slurm cluster."};
  addVersion(app, "velk-boot");
  app.require_subcommand(1);
  app.footer(R"(
A plan is a folder of small task files, one per run: tasks 1..S are the
full-data restarts (restart 1 uses the master seed itself, by default the
run's own seed, so it gives the run's own result), the others the bootstrap
replicates, each a draw of the kept roll calls with replacement scaled with
a seed of its own. A calibrated plan (the default; --method rollcalls for
the plain bootstrap) ends with the runs of its calibration: chambers planted
about the kept restart, each scaled and bootstrapped, which widen the
intervals to hold the planted truth. They need the restarts' results, so
they run after them: velk-boot run does both rounds; on Slurm boot.sbatch
runs the tasks before them, and plan prints the second sbatch. Every seed
and draw follows from the master seed, so the summaries are the same bytes wherever and in whatever order the tasks ran;
a task or result that is not what the master seed derives is refused. A plan
holds at most 99999 tasks, and appears whole or not at all.

Submit boot.sbatch from the plan's folder; each task logs into
logs/task-N.log there. collect puts intervals.csv beside the run when it is
about the run's points, but not over the intervals of a plan of more
replicates (--force does), and says which plan they are of.

Examples:
  velk-boot plan s109 --replicates 200            (writes s109/boot/)
  velk-boot run s109/boot                         (all tasks on this machine, then collect)
  cd s109/boot && sbatch boot.sbatch              (the same as a Slurm job array)
  velk-boot collect s109/boot                     (summaries; s109/intervals.csv)
  velk-boot plan s109 --method rollcalls          (the plain bootstrap over roll calls)
  velk-boot plan s109 --restarts 50 --replicates 0 -o s109/restarts

Exit status: 0 done, 1 a fault in the files or an incomplete set of
results, 2 a bad argument.
)");

  // The subcommands share these variables: planDir is the -o option of plan and the positional
  // argument of the others. That works because exactly one subcommand is accepted per call.
  std::string runDir, planDir;
  long long replicates = 200, restartCount = 1;
  // Left empty unless --seed is given, which is how makePlan tells a chosen seed from the run's
  // own.
  std::optional<long long> seed;
  std::string method = velk::methodName(velk::Method::kCalibrated);
  // The defaults come from the library's BootstrapOptions, so the help text and the library cannot
  // drift apart.
  int chambers = velk::BootstrapOptions{}.chambers, chamberReplicates = velk::BootstrapOptions{}.chamberReplicates;
  SlurmOptions slurm;
  CLI::App* plan = app.add_subcommand("plan", "Write a plan folder for a finished run");
  plan->add_option("run", runDir, "The run's folder")->required();
  plan->add_option("-o,--output", planDir, "The plan's folder (default: RUN/boot)");
  plan->add_option("--replicates", replicates, "Bootstrap replicates")->capture_default_str();
  plan->add_option("--restarts", restartCount, "Full-data restarts; the one with the fewest errors is kept")
      ->capture_default_str();
  plan->add_option("--seed", seed, "Master seed, 1 to 2147483646 (default: the run's seed)");
  plan->add_option("--method", method,
                   "calibrated (the intervals widened to hold the truth of chambers planted about the run) or "
                   "rollcalls (the plain bootstrap over roll calls)")
      ->capture_default_str();
  plan->add_option("--chambers", chambers, "Calibrated: chambers planted about the kept restart")
      ->capture_default_str();
  plan->add_option("--chamber-replicates", chamberReplicates, "Calibrated: bootstrap replicates of each chamber")
      ->capture_default_str();
  plan->add_option("--partition", slurm.partition, "Slurm partition (default: the cluster's)");
  plan->add_option("--time", slurm.time, "Slurm time limit of one task")->capture_default_str();
  plan->add_option("--mem", slurm.memory, "Slurm memory of one task (default: from the size of the votes)");
  plan->add_option("--cpus-per-task", slurm.cpusPerTask, "Threads of one task")->capture_default_str();
  plan->add_option("--program", slurm.program, "velk-boot as the cluster's nodes call it (default: this program)");

  // Zero stands for "not given" in threads and parallel, so the checks below let 0 through
  // although their messages say 1 or more.
  int task = 0, threads = 0, parallel = 0;
  bool allowIncomplete = false, force = false;
  CLI::App* taskCommand = app.add_subcommand("task", "Run one task of a plan (what each array task does)");
  taskCommand->add_option("plan", planDir, "The plan's folder")->required();
  taskCommand->add_option("task", task, "The task's number")->required();
  taskCommand->add_option("--threads", threads, "Threads (default: OMP_NUM_THREADS, else all cores)");

  CLI::App* runCommand = app.add_subcommand("run", "Run every task without a result here, then collect");
  runCommand->add_option("plan", planDir, "The plan's folder")->required();
  runCommand->add_option("--parallel", parallel, "Tasks side by side (default: as many as cores and memory allow)");
  runCommand->add_option("--threads", threads, "Threads of each task (default: an equal share of the cores)");
  runCommand->add_flag("--allow-incomplete", allowIncomplete, "Summarise even when some tasks failed");
  runCommand->add_flag("--force", force,
                       "Put the intervals beside the run even over those of a plan of more replicates");

  CLI::App* collectCommand = app.add_subcommand("collect", "Summarise the results of a plan");
  collectCommand->add_option("plan", planDir, "The plan's folder")->required();
  collectCommand->add_flag("--allow-incomplete", allowIncomplete, "Summarise the complete tasks when some are missing");
  collectCommand->add_flag("--force", force,
                           "Put the intervals beside the run even over those of a plan of more replicates");

  int status = 0;
  // runTool parses the arguments and runs this body. Faults are thrown as ToolError or UsageError,
  // while collect's verdict travels separately in status.
  const int parsed = runTool(app, "velk-boot", argc, argv, [&] {
    if (plan->parsed()) {
      makePlan(runDir, planDir, replicates, restartCount, seed, method, chambers, chamberReplicates, slurm);
    } else if (taskCommand->parsed()) {
      const Plan p = readPlan(planDir);
      if (task < 1 || task > p.tasks())
        throw UsageError("task: expected 1 to " + std::to_string(p.tasks()) + ", got " + std::to_string(task));
      if (threads < 0 || threads > velk::maxThreads())
        throw UsageError("--threads: expected 1 to " + std::to_string(velk::maxThreads()));
      requireSameVotes(p);
      const velk::Votes votes = planVotes(p);
      const velk::Replicate r = runTask(p, votes, task, threads);
      // The result is stored before the failure is reported, so a failed task leaves its reason on
      // disk for collect and for the message of keptRestart's caller.
      writeFile(resultPath(p, task), resultText(p, task, r), Writing::kOneOfMany);
      if (r.failed) throw ToolError(taskName(p, task) + " failed: " + r.failure);
      std::cout << "velk-boot: " << taskName(p, task) << ": " << r.fit.errors << " errors; wrote "
                << resultPath(p, task) << "\n";
    } else if (runCommand->parsed()) {
      const Plan p = readPlan(planDir);
      if (threads < 0 || parallel < 0 || threads > velk::maxThreads() || parallel > velk::maxThreads())
        throw UsageError("--threads and --parallel: expected 1 to " + std::to_string(velk::maxThreads()));
      // One run of a plan at a time: a second would run every task again.
      // (Tasks of a job array take no lock: each writes its own result.)
      std::optional<velk::cli::RunDirectory> folder;
      // Optionals let both objects be built inside the try and still live to the end of the run.
      // The lock is declared after the folder it was made from, so it is released first.
      std::optional<velk::cli::RunLock> held;
      try {
        folder.emplace(p.dir);
        held.emplace(*folder);
      } catch (const velk::Error& e) {
        throw ToolError(e.what());
      }
      requireSameVotes(p);
      const velk::Votes votes = planVotes(p);
      const std::string results = (fs::path(p.dir) / "results").string();
      // Done once the lock is held and before the results are looked at.
      removeDeadPartials(results);
      // Two rounds: the restarts and the replicates, then the calibration's
      // runs, whose chambers are planted about the kept restart.
      std::vector<velk::PlannedRun> jobs, later;
      std::vector<int> laterTasks;
      for (int t = 1; t <= p.tasks(); ++t) {
        // Only complete results are skipped: a task that failed before runs again, as does one
        // without a result.
        if (readResult(p, t).state == ResultState::kComplete) continue;
        const TaskInput in = readTask(p, t);
        if (in.kind == velk::RunKind::kCalibration) {
          later.push_back({in.kind, in.number, in.seed, in.columns});
          // Kept in step with later, whose entries hold the number within the kind and not the
          // task's number.
          laterTasks.push_back(t);
        } else {
          jobs.push_back({in.kind, in.number, in.seed, in.columns});
        }
      }
      const std::size_t planned = jobs.size() + later.size();
      velk::Options options = p.settings;
      options.threads = threads;
      std::atomic<bool> stop{false};
      // The library watches this flag through the pointer, so stop has to outlive both calls of
      // runPlanned. It is atomic because the callback sets it while runs are going on.
      options.cancel = &stop;
      velk::RunsOptions pool;
      pool.parallel = parallel;
      pool.allowFailures = true;
      // Guards done, writeFailure and the lines on standard error within the callback. The result
      // itself is written outside the lock, so a slow disk does not hold up the others, and each
      // task has its own path.
      std::mutex lock;
      int done = 0;
      std::string writeFailure;  // the first result that could not be written
      // The counter rewrites its line with a carriage return, which would clutter a log, so it
      // appears only when standard error is a terminal.
      const bool terminal = ::isatty(2);
      const auto written = [&](const velk::Replicate& r) {
        const int t = p.taskOf(r.kind, r.number);
        // A result that cannot be written (a full disk, the folder gone)
        // ends the run: no task more is started, the results written so
        // far stay, and the fault is reported on this thread's return.
        try {
          writeFile(resultPath(p, t), resultText(p, t, r), Writing::kOneOfMany);
        } catch (const std::exception& e) {
          const std::lock_guard<std::mutex> hold(lock);
          // Several writes may fail at once on a full disk; the first reason is kept.
          if (writeFailure.empty()) writeFailure = e.what();
          stop = true;
          return;
        }
        const std::lock_guard<std::mutex> hold(lock);
        // Counts failed runs too, as their results are written as well.
        ++done;
        if (r.failed) std::cerr << "velk-boot: " << taskName(p, t) << " failed: " << r.failure << "\n";
        if (terminal) std::cerr << "\rvelk-boot: " << done << " of " << planned << " tasks done" << std::flush;
      };
      // Declared outside the try and the block below because the entries of later point into it
      // until the second round is over.
      std::vector<velk::Votes> planted;
      std::size_t ran = jobs.size();
      try {
        velk::runPlanned(votes, options, jobs, pool, written);
        // The second round needs the restarts' results on disk, where keptRestart reads them, so
        // it cannot be joined with the first and is skipped once a write has failed.
        if (!later.empty() && writeFailure.empty()) {
          // Without every restart the chambers cannot be planted: collect
          // names what is missing.
          std::optional<velk::Replicate> reference;
          // A restart that failed is no reason to stop here: the message is printed, the
          // calibration is left out, and collect below decides the status. The first later task is
          // passed only to be named in that message.
          try {
            reference = keptRestart(p, laterTasks.front());
          } catch (const ToolError& e) {
            std::cerr << "velk-boot: " << e.what() << "\n";
          }
          if (reference) {
            // All chambers are planted before any address is taken, since a push_back could move
            // the elements. Chamber c is at index c - 1, and the calibration runs of one chamber
            // share its votes.
            for (int c = 1; c <= p.chambers; ++c)
              planted.push_back(velk::plantedVotes(votes, *reference, p.masterSeed, c));
            for (velk::PlannedRun& j : later)
              j.votes =
                  &planted[static_cast<std::size_t>(velk::calibrationRun(p.bootstrapOptions(), j.number).chamber - 1)];
            ran += later.size();
            velk::runPlanned(votes, options, later, pool, written);
          }
        }
      } catch (const velk::Cancelled&) {
        // A cancellation that follows a failed write is our own and is reported below with its
        // cause; any other is passed on.
        if (writeFailure.empty()) throw;
      }
      if (terminal && planned > 0) std::cerr << "\n";
      if (!writeFailure.empty())
        throw ToolError(writeFailure + "; the run stopped after " + std::to_string(done) + " of " +
                        std::to_string(planned) +
                        " tasks, whose results are kept (velk-boot run goes on from "
                        "there)");
      // For 201 tasks of which 150 were complete, planned is 51 and the line reads "ran 51 of 201
      // tasks (150 had their results)". ran is smaller when the calibration was left out.
      std::cout << "velk-boot: ran " << ran << " of " << p.tasks() << " tasks ("
                << p.tasks() - static_cast<int>(planned) << " had their results)\n";
      // Reads every result back from disk, so the summary covers earlier runs as well as this one.
      // The lock is still held.
      status = collect(p, allowIncomplete, force);
    } else {
      status = collect(readPlan(planDir), allowIncomplete, force);
    }
  });
  // A fault in the arguments or the body comes first; otherwise collect's status counts, which is
  // 1 for an incomplete set.
  return parsed != 0 ? parsed : status;
}
