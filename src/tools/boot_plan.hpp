// A bootstrap plan: the folder that velk-boot writes for the runs of one
// finished run's data, so that each run can go to a task of its own (on
// this machine or on a cluster) and the results be summarised afterwards.
//
// PLAN/plan.txt       the settings, the master seed, the counts, where the
//                     vote file is, its size and checksum, and the roll
//                     calls the run kept (what the replicates draw from)
// PLAN/tasks/T.txt    one small input per task: its run and, for a
//                     bootstrap replicate, its roll calls
// PLAN/results/T.txt  written by the task, whole or not at all
// PLAN/logs/          the Slurm tasks' output
// PLAN/boot.sbatch    the job array
//
// Tasks 1 .. restarts are the full-data restarts, the next `replicates`
// tasks the bootstrap replicates; a calibrated plan's last tasks are the
// runs of its calibration (chamber by chamber, each chamber's own fit
// first), which need the restarts' results: the kept restart is what the
// chambers are planted about. Every file of a task carries the plan's
// identity (a hash of plan.txt), so results of another plan are never
// mixed in, and every task and result is checked against what the plan's
// master seed derives: an edited file is refused, not run or summarised.
// A plan is made in a hidden folder beside its own and renamed into place
// when complete: a plan that fails or is stopped leaves no folder behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <velk/uncertainty.hpp>

namespace velk::tools {

inline constexpr const char* kPlanName = "plan.txt";
inline constexpr const char* kSbatchName = "boot.sbatch";
// The most tasks a plan holds: five digits of task number, and far more runs
// than a bootstrap needs. plan and the reader of plan.txt hold to it alike.
inline constexpr int kMaxTasks = 99999;

struct Plan {
  std::string dir;       // the plan folder as given (not stored)
  std::string id;        // hash of plan.txt, 16 hex digits (not stored)
  std::string run;       // the run folder, relative to the plan folder
  std::string voteFile;  // relative to the plan folder
  std::uint64_t voteBytes = 0;
  std::string voteChecksum;  // FNV-1a 64 of the vote file, 16 hex digits
  std::string title;
  std::string voteFormat;
  int nameLength = 0;
  int rollCallsPerRecord = 0;
  int legislators = 0;  // records of the vote file
  // The scaling's settings, as the library takes them (no seed: each task
  // has its own): dimensions, iterations, minVotes, lopsidedCutoff,
  // sharpeningPasses, the polarity legislators (0-based rows of the vote
  // file, both given) and the arithmetic (the run log's record; a plan of a
  // literal run has no line for it, so its text is what it always was).
  Options settings;
  std::int64_t masterSeed = 0;
  int restarts = 1, replicates = 0;
  // The bootstrap's method; a plan of the first two layouts is of the plain
  // bootstrap over roll calls. Calibrated: the planted chambers and the
  // replicates of each.
  Method method = Method::kRollCalls;
  int chambers = 0, chamberReplicates = 0;
  // The 0-based roll calls the run kept, in order: what a replicate draws
  // from. Empty in a plan of the first layout, which did not store them.
  std::vector<int> kept;

  // The library's options of the plan's bootstrap (replicates at least 1).
  BootstrapOptions bootstrapOptions() const;
  int calibrationRuns() const { return method == Method::kCalibrated ? chambers * (chamberReplicates + 1) : 0; }
  int tasks() const { return restarts + replicates + calibrationRuns(); }
  // The run of task t (1-based), and the task of a run.
  RunKind kindOf(int task) const {
    return task <= restarts                ? RunKind::kRestart
           : task <= restarts + replicates ? RunKind::kReplicate
                                           : RunKind::kCalibration;
  }
  int numberOf(int task) const {
    return task <= restarts ? task : task <= restarts + replicates ? task - restarts : task - restarts - replicates;
  }
  int taskOf(RunKind kind, int number) const {
    return kind == RunKind::kRestart     ? number
           : kind == RunKind::kReplicate ? restarts + number
                                         : restarts + replicates + number;
  }
  std::string voteFilePath() const;  // dir / voteFile
  std::string runPath() const;       // dir / run
  int dims() const { return settings.dimensions; }
};

// One task's input.
struct TaskInput {
  int task = 0;
  RunKind kind = RunKind::kRestart;
  int number = 0;
  std::int64_t seed = 0;
  std::vector<int> columns;  // 0-based roll calls of the vote record; empty for a restart and a chamber's own fit
};

struct SlurmOptions {
  std::string partition;  // empty: the cluster's default
  std::string time = "1:00:00";
  std::string memory;  // empty: from the size of the votes
  int cpusPerTask = 1;
  std::string program;  // velk-boot as the tasks call it; empty: this program's own path
};

// Throws UsageError unless 1 <= restarts, 0 <= replicates and the two (and
// the calibration's runs) make at most kMaxTasks tasks.
void checkTaskCounts(long long restarts, long long replicates, long long calibrationRuns = 0);

//   plan       in  the plan (dir, and everything stored in plan.txt)
//   slurm      in  the job array's settings
// Writes plan.txt, tasks/, results/, logs/ and boot.sbatch into a hidden
// folder beside plan.dir and renames it to plan.dir, which must not exist or
// be an empty folder. Returns the plan with its id. On a failure nothing is
// left behind.
Plan writePlan(Plan plan, const SlurmOptions& slurm);

// Reads dir/plan.txt. Throws ToolError "dir/plan.txt:line: ..." for a
// missing or malformed field, or text after the last one.
Plan readPlan(const std::string& dir);
// The same from the file's text (path names it in messages).
Plan parsePlan(const std::string& dir, const std::string& path, const std::string& content);

std::string taskPath(const Plan& plan, int task);
std::string resultPath(const Plan& plan, int task);

// Reads a task's input; throws ToolError for one of another plan or task,
// or one that is not what the plan's master seed derives (its seed, and a
// replicate's roll calls).
TaskInput readTask(const Plan& plan, int task);
// The same from the file's text (path names it in messages).
TaskInput parseTask(const Plan& plan, int task, const std::string& path, const std::string& content);
// What the plan's master seed derives for a task.
TaskInput derivedTask(const Plan& plan, int task);

// Throws ToolError when the vote file is not the one the plan was made for
// (size or checksum).
void requireSameVotes(const Plan& plan);

// FNV-1a 64 of a file's bytes, as 16 hex digits (a regular file only).
std::string fileChecksum(const std::string& path, std::uint64_t* bytes = nullptr);
std::string textChecksum(const std::string& text);

// The job array script.
std::string sbatchScript(const Plan& plan, const SlurmOptions& slurm);

}  // namespace velk::tools
