// A bootstrap plan's folder (see boot_plan.hpp).
#include "tools/boot_plan.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "tools/text.hpp"

namespace velk::tools {
namespace {

namespace fs = std::filesystem;

// planText writes this layout for a plain plan and layout 3 for a calibrated one. It stands first
// in the list parsePlan accepts, so it is also the header quoted when plan.txt opens with
// something else.
constexpr const char* kPlanHeader = "velk-boot plan 2";
// Still accepted by parsePlan, but planText does not write it.
constexpr const char* kFirstPlanHeader = "velk-boot plan 1";  // without the kept roll calls
// A plan of the calibrated bootstrap: the method and its chambers too. A
// plan of the plain bootstrap keeps the second layout, byte for byte.
constexpr const char* kCalibratedPlanHeader = "velk-boot plan 3";
constexpr const char* kTaskHeader = "velk-boot task 1";
// The files a task reads are small; a larger one is not a plan's.
constexpr std::uintmax_t kMaxPlanFile = std::uintmax_t{16} << 20;

// Sixteen zero-padded digits and the terminating null fill the 17 bytes exactly. The fixed width
// lets checksums and plan ids be compared as plain strings.
std::string hex(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The state carries over from one add to the next, so a file fed in chunks hashes the same as its
// bytes fed at once. fileChecksum relies on this.
struct Fnv {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void add(const char* data, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
      // sign-extended and flip the upper bits of h, giving another checksum for the same data.
      h ^= static_cast<unsigned char>(data[k]);
      h *= 0x100000001b3ull;
    }
  }
};

// Task 7 gives 00007.txt. Five digits hold kMaxTasks (99999), so the names have one width and sort
// in task order.
std::string taskName(int task) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%05d.txt", task);
  return buf;
}

// A float setting written so that it reads back to the same bits.
std::string exact(float v) {
  // Nine significant digits are enough to tell two different floats apart: 0.1f is written as
  // 0.100000001 and reads back to the same float.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

// These words are stored in the task files and parseTask compares them exactly, so changing one
// makes existing plans unreadable.
const char* kindName(RunKind k) {
  return k == RunKind::kRestart ? "restart" : k == RunKind::kReplicate ? "replicate" : "calibration";
}

// The bytes built here are what writePlan hashes into the plan's id, and the id is written into
// each task file. Any change of key, order or spacing therefore gives the same settings another
// identity. New lines are best added only under a condition, as the arithmetic line is.
std::string planText(const Plan& p) {
  std::ostringstream o;
  o << (p.method == Method::kCalibrated ? kCalibratedPlanHeader : kPlanHeader) << "\n"
    << "run " << p.run << "\n"
    << "vote_file " << p.voteFile << "\n"
    << "vote_bytes " << p.voteBytes << "\n"
    << "vote_checksum " << p.voteChecksum << "\n"
    << "title " << p.title << "\n"
    << "vote_format " << p.voteFormat << "\n"
    << "name_length " << p.nameLength << "\n"
    << "rollcalls_per_record " << p.rollCallsPerRecord << "\n"
    << "legislators " << p.legislators << "\n"
    << "dims " << p.settings.dimensions << "\n"
    << "iterations " << p.settings.iterations << "\n"
    << "min_votes " << p.settings.minVotes << "\n"
    << "cutoff " << exact(p.settings.lopsidedCutoff) << "\n"
    << "sharpen_passes " << p.settings.sharpeningPasses << "\n"
    << "polarity1_row " << p.settings.polarityLegislator1.value_or(0) << "\n"
    << "polarity2_row " << p.settings.polarityLegislator2.value_or(0) << "\n"
    << "master_seed " << p.masterSeed << "\n"
    << "restarts " << p.restarts << "\n"
    << "replicates " << p.replicates << "\n";
  // Written only for this arithmetic; parsePlan takes a missing line to mean the default, so plans
  // without it keep their text and their id.
  if (p.settings.arithmetic == Arithmetic::Members) o << "arithmetic members\n";
  if (p.method == Method::kCalibrated)
    o << "method " << methodName(p.method) << "\n"
      << "chambers " << p.chambers << "\n"
      << "chamber_replicates " << p.chamberReplicates << "\n";
  // The list must come last, because readKeyValues stops at its key and leaves the rest of the
  // file to readPositions.
  o << "kept_rollcalls " << p.kept.size() << "\n";
  // Positions are 1-based in the file and 0-based in memory. A line takes 20 of them and the last
  // one ends its line too, so 45 positions make lines of 20, 20 and 5. readPositions refuses a
  // list whose final newline is missing.
  for (std::size_t c = 0; c < p.kept.size(); ++c)
    o << p.kept[c] + 1 << ((c + 1) % 20 == 0 || c + 1 == p.kept.size() ? "\n" : " ");
  return o.str();
}

// p.id must be set already, which is why writePlan hashes the plan text before it writes a task.
std::string taskText(const Plan& p, const TaskInput& t) {
  std::ostringstream o;
  o << kTaskHeader << "\nplan " << p.id << "\ntask " << t.task << "\nkind " << kindName(t.kind) << "\nnumber "
    << t.number << "\nseed " << t.seed << "\ncolumns " << t.columns.size() << "\n";
  // A run without columns ends at "columns 0", with no list line after it.
  for (std::size_t c = 0; c < t.columns.size(); ++c)
    o << t.columns[c] + 1 << ((c + 1) % 20 == 0 || c + 1 == t.columns.size() ? "\n" : " ");
  return o.str();
}

// "key value" lines after a header line, up to the key of a list (when
// there is one), which is the last.
struct KeyValues {
  std::string path;
  // The line number is kept beside the value so that a value refused long after reading can still
  // be reported at its place.
  std::map<std::string, std::pair<std::string, int>> values;  // key -> (value, line)
  // readPositions goes on counting from here, so its messages give line numbers of the whole file.
  int lines = 0;                                              // lines read

  // A key that is allowed but absent is noticed here, when it is first asked for, not while the
  // file is read. That is how optional keys and keys of one layout only can share a single list.
  const std::string& text(const std::string& key) const {
    const auto it = values.find(key);
    if (it == values.end()) throw ToolError(path + ": no " + key + " line");
    return it->second.first;
  }
  // Both bounds are inclusive, and equal bounds demand one exact value, as parseTask does for the
  // task and its number. text() runs first and throws for a missing key, so the lookup of the line
  // number in the message finds its entry.
  long long integer(const std::string& key, long long lo, long long hi) const {
    const auto v = parseInteger(text(key));
    if (!v || *v < lo || *v > hi)
      throw ToolError(path + ":" + std::to_string(values.at(key).second) + ": " + key +
                      ": expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                      ", got \"" + records::printable(text(key)) + "\"");
    return *v;
  }
};

//   headers  in  the header lines accepted; the one found is returned in header
//   keys     in  every key the file may have
//   listKey  in  the key whose value is a count of numbers that follow; null: none
//   end      out the offset after the list key's line
KeyValues readKeyValues(const std::string& path, const std::string& content, const std::vector<const char*>& headers,
                        std::string& header, const std::vector<const char*>& keys, const char* listKey,
                        std::size_t& end) {
  KeyValues kv;
  kv.path = path;
  std::size_t at = 0;
  int line = 0;
  bool listed = false;
  // Reading stops right after the list key's line, because the numbers that follow are not "key
  // value" lines.
  while (at < content.size() && !listed) {
    // A final line without its newline is refused, since a value cut in the middle, such as 1000
    // left as 10, could otherwise pass for a valid one.
    const std::size_t nl = content.find('\n', at);
    if (nl == std::string::npos)
      throw ToolError(path + ":" + std::to_string(line + 1) + ": the line has no end; the file is cut short");
    const std::string l = content.substr(at, nl - at);
    at = nl + 1;
    ++line;
    // The header must match one of the accepted lines exactly. The caller has to pass header in
    // empty, because an empty header afterwards is what tells that nothing matched.
    if (line == 1) {
      for (const char* h : headers)
        if (l == h) header = h;
      if (header.empty())
        throw ToolError(path + ":1: expected \"" + std::string(headers.front()) + "\", got \"" + records::printable(l) +
                        "\"");
      continue;
    }
    // The split is at the first space, so a value such as a title may hold spaces itself. Without
    // a space the whole line is the key and the value is empty; a blank line gives an empty key
    // and is refused below.
    const std::size_t space = l.find(' ');
    const std::string key = l.substr(0, space);
    if (std::find_if(keys.begin(), keys.end(), [&](const char* k) { return key == k; }) == keys.end())
      throw ToolError(path + ":" + std::to_string(line) + ": unexpected line \"" + records::printable(l) + "\"");
    // emplace leaves an existing entry alone, so a repeated key is caught and the message can
    // still name the line of the first one.
    if (!kv.values.emplace(key, std::make_pair(space == std::string::npos ? "" : l.substr(space + 1), line)).second)
      throw ToolError(path + ":" + std::to_string(line) + ": " + key + " again (first on line " +
                      std::to_string(kv.values.at(key).second) + ")");
    listed = listKey != nullptr && key == listKey;
  }
  if (line == 0) throw ToolError(path + ": empty; expected \"" + std::string(headers.front()) + "\"");
  if (!listed && at < content.size())
    throw ToolError(path + ":" + std::to_string(line + 1) + ": text after the last line of the file");
  kv.lines = line;
  // The offset of the first byte after the list key's line, or the end of the content when no list
  // key was met.
  end = at;
  return kv;
}

// The n positions (1 to most) after a list key, 0-based, and nothing after
// them.
std::vector<int> readPositions(const KeyValues& kv, const std::string& content, std::size_t from, long long n, int most,
                               const char* what) {
  std::vector<int> out;
  // n has passed KeyValues::integer with the roll call count as its upper bound, so a damaged
  // count cannot ask for an enormous reservation.
  out.reserve(static_cast<std::size_t>(n));
  std::size_t at = from;
  int line = kv.lines + 1;
  // Spaces and newlines separate positions alike, so the 20 to a line of the writer is layout only
  // and is not required on reading.
  const auto skip = [&] {
    while (at < content.size() && (content[at] == ' ' || content[at] == '\n')) {
      if (content[at] == '\n') ++line;
      ++at;
    }
  };
  for (long long c = 0; c < n; ++c) {
    skip();
    // At most 10 digits are taken. With a longer number, stop is left on a digit, which is no
    // separator, so the check below refuses it instead of splitting it in two.
    std::size_t stop = at;
    while (stop < content.size() && content[stop] >= '0' && content[stop] <= '9' && stop - at < 10) ++stop;
    const auto v = parseInteger(std::string_view(content).substr(at, stop - at));
    // The character after the number must be a space, a newline or the end: "12,13" stops at the
    // comma and is refused, not read as 12.
    if (!v || *v < 1 || *v > most || (stop < content.size() && content[stop] != ' ' && content[stop] != '\n'))
      throw ToolError(kv.path + ":" + std::to_string(line) + ": " + what + " " + std::to_string(c + 1) + " of " +
                      std::to_string(n) + ": expected a position from 1 to " + std::to_string(most));
    out.push_back(static_cast<int>(*v - 1));
    at = stop;
  }
  skip();
  if (at < content.size())
    throw ToolError(kv.path + ":" + std::to_string(line) + ": text after the last of the " + std::to_string(n) + " " +
                    what + "s");
  // A last position cut from 123 to 12 would still be in range and complete the count; only the
  // missing newline gives it away. With n at 0 the list key's own line has already been checked
  // for its end.
  if (n > 0 && content.back() != '\n') throw ToolError(kv.path + ": the last line has no end; the file is cut short");
  return out;
}

// Eight bytes per vote cell, half as much again, plus 128 MiB, rounded down and raised by one. For
// 100 legislators and 1000 roll calls that is 1.14 + 128 = 129.14 MiB, written as 130M. The
// product starts from a double, so large counts do not overflow int.
std::string memoryFor(const Plan& p) {
  const double bytes = 8.0 * p.legislators * p.rollCallsPerRecord * 1.5 + 128.0 * (1 << 20);
  return std::to_string(static_cast<long long>(bytes / (1 << 20)) + 1) + "M";
}

// An absolute path lets the job call the same program whatever PATH the node has. Where the link
// cannot be read, the bare name is left for the shell to look up.
std::string selfPath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string("velk-boot") : self.string();
}

// A word for a shell script, quoted when it needs to be.
std::string shellWord(const std::string& s) {
  // An empty string needs quotes as well, since unquoted it would vanish from the command line.
  if (!s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:=,") ==
                        std::string::npos)
    return s;
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string Plan::voteFilePath() const { return (fs::path(dir) / voteFile).string(); }
// The normalising is done on the text alone, without looking at the disk: a dir of work/plan and a
// run of ../run7 give work/run7.
std::string Plan::runPath() const { return (fs::path(dir) / run).lexically_normal().string(); }

BootstrapOptions Plan::bootstrapOptions() const {
  BootstrapOptions b;
  b.method = method;
  // A plan may hold no replicates at all; only the options handed to the library are raised to 1,
  // and the plan's own count stays 0.
  b.replicates = std::max(1, replicates);
  b.restarts = restarts;
  b.chambers = chambers;
  b.chamberReplicates = chamberReplicates;
  return b;
}

std::string textChecksum(const std::string& text) {
  Fnv f;
  f.add(text.data(), text.size());
  return hex(f.h);
}

std::string fileChecksum(const std::string& path, std::uint64_t* bytes) {
  const std::unique_ptr<records::InputFile> file = openInput(path, "the vote file of the run");
  std::istream& in = *file;
  Fnv f;
  std::vector<char> buffer(1 << 20);
  std::uint64_t total = 0;
  // A file of 2.5 MiB is read as 1, 1 and 0.5 MiB. The short last read sets the end and fail flags
  // and ends the loop, but gcount still gives its bytes, so they are hashed before the loop tests
  // the stream.
  try {
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const std::size_t n = static_cast<std::size_t>(in.gcount());
      f.add(buffer.data(), n);
      total += n;
    }
  } catch (const std::ios_base::failure&) {
  }
  // An exception from the stream is swallowed above so that a read failure is reported here, with
  // the path. The byte count is handed out only after this check.
  if (in.bad())
    throw ToolError(path + ": cannot be read (" + (file->readError().empty() ? "read error" : file->readError()) + ")");
  if (bytes != nullptr) *bytes = total;
  return hex(f.h);
}

// A task's input and its result have the same file name in two folders. Both paths start from
// plan.dir, which lets writePlan redirect them by changing dir in a copy.
std::string taskPath(const Plan& plan, int task) { return (fs::path(plan.dir) / "tasks" / taskName(task)).string(); }
std::string resultPath(const Plan& plan, int task) {
  return (fs::path(plan.dir) / "results" / taskName(task)).string();
}

// The script keeps the program's exit status in a variable, because under set -e a failure would
// otherwise end it before the clean-up of Slurm's own file. That file is removed only when it
// really is the script's output and is empty, and the saved status is then passed on to Slurm.
std::string sbatchScript(const Plan& plan, const SlurmOptions& slurm) {
  std::ostringstream o;
  // A calibrated plan's array stops before the calibration, whose tasks need results that do not
  // exist yet. With 10 restarts, 100 replicates and 5 chambers of 20 replicates, calibration has 5
  // * 21 = 105 runs: the array is 1-110, and the comment in the script gives 111-215 for the
  // second submission.
  o << "#!/bin/bash\n"
    << "# The runs of a velk-boot plan as a Slurm job array, one run per task.\n"
    << "# Submit from the plan's folder:   cd PLAN && sbatch " << kSbatchName << "\n"
    << "# Rerun some tasks:                sbatch --array=3,17 " << kSbatchName << "\n"
    << "# Then:                            velk-boot collect .\n"
    << (plan.method == Method::kCalibrated
            ? "# The calibration's tasks " + std::to_string(plan.restarts + plan.replicates + 1) + "-" +
                  std::to_string(plan.tasks()) + " need the restarts' results; once tasks 1-" +
                  std::to_string(plan.restarts + plan.replicates) +
                  " are done:\n#   sbatch --array=" + std::to_string(plan.restarts + plan.replicates + 1) + "-" +
                  std::to_string(plan.tasks()) + " " + kSbatchName + "\n"
            : std::string())
    << "#SBATCH --job-name=velk-boot\n"
    << "#SBATCH --array=1-" << (plan.method == Method::kCalibrated ? plan.restarts + plan.replicates : plan.tasks())
    << "\n"
    << "#SBATCH --cpus-per-task=" << slurm.cpusPerTask << "\n"
    << "#SBATCH --mem=" << (slurm.memory.empty() ? memoryFor(plan) : slurm.memory) << "\n"
    << "#SBATCH --time=" << slurm.time << "\n";
  // This has to stay above the first command of the script, because sbatch stops looking for
  // #SBATCH lines there.
  if (!slurm.partition.empty()) o << "#SBATCH --partition=" << slurm.partition << "\n";
  // No --output: Slurm opens its own file (slurm-JOB_TASK.out) in the folder
  // the job was submitted from, which always exists, so that this script's
  // message, or Slurm's about a task it stopped, can be read. A log file in a
  // folder that is not there would fail the task before the script starts,
  // without a word.
  o << "set -euo pipefail\n"
    << ": \"${SLURM_ARRAY_TASK_ID:?velk-boot: submit this script with sbatch (cd PLAN && sbatch " << kSbatchName
    << ")}\"\n"
    << "if [ ! -f " << kPlanName << " ]; then\n"
    << "  echo \"velk-boot: submit this script from the plan's folder (cd PLAN && sbatch " << kSbatchName << "); no "
    << kPlanName << " in $PWD\" >&2\n"
    << "  exit 2\n"
    << "fi\n"
    << "mkdir -p logs\n"
    << "export OMP_NUM_THREADS=${SLURM_CPUS_PER_TASK:-1} OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-PASSIVE}\n"
    << "status=0\n"
    << shellWord(slurm.program.empty() ? selfPath() : slurm.program)
    << " task . \"$SLURM_ARRAY_TASK_ID\" >\"logs/task-$SLURM_ARRAY_TASK_ID.log\" 2>&1 || status=$?\n"
    << "# Slurm's own file of the task is empty when all went well: it goes.\n"
    << "own=\"$PWD/slurm-${SLURM_ARRAY_JOB_ID}_${SLURM_ARRAY_TASK_ID}.out\"\n"
    << "if [ \"$(readlink -f /proc/$$/fd/1)\" = \"$own\" ] && [ ! -s \"$own\" ]; then rm -f \"$own\"; fi\n"
    << "exit \"$status\"\n";
  return o.str();
}

// The order of the checks matters: each limit is what the counts already accepted leave over, so
// it cannot be negative. With 10 restarts, 99989 replicates are the most that fit, and then no
// calibration run does.
void checkTaskCounts(long long restarts, long long replicates, long long calibrationRuns) {
  const std::string most = std::to_string(kMaxTasks);
  if (restarts < 1 || restarts > kMaxTasks)
    throw UsageError("--restarts: expected 1 to " + most + ", got " + std::to_string(restarts));
  if (replicates < 0 || replicates > kMaxTasks - restarts)
    throw UsageError("--replicates: expected 0 to " + std::to_string(kMaxTasks - restarts) + " (a plan holds at most " +
                     most + " tasks, and " +
                     (restarts == 1 ? "1 is a restart" : std::to_string(restarts) + " are restarts") + "), got " +
                     std::to_string(replicates));
  if (calibrationRuns > kMaxTasks - restarts - replicates)
    throw UsageError("--chambers and --chamber-replicates: the calibration's " + std::to_string(calibrationRuns) +
                     " runs make more than the " + most + " tasks a plan holds with " + std::to_string(restarts) +
                     " restarts and " + std::to_string(replicates) + " replicates");
}

// Used both to write a task file and to check it when it is read back. The result must therefore
// depend on the stored plan alone; a change in how seeds or columns are drawn makes parseTask
// refuse the tasks of existing plans.
TaskInput derivedTask(const Plan& plan, int task) {
  TaskInput in;
  in.task = task;
  in.kind = plan.kindOf(task);
  in.number = plan.numberOf(task);
  in.seed = derivedSeed(plan.masterSeed, in.kind, in.number);
  // The draw is made from plan.kept, not from the whole vote record, so roll calls the run dropped
  // do not come back in a replicate.
  if (in.kind == RunKind::kReplicate) in.columns = resampledRollCalls(plan.masterSeed, in.number, plan.kept);
  if (in.kind == RunKind::kCalibration)
    in.columns = calibrationRollCalls(plan.masterSeed, plan.bootstrapOptions(), in.number, plan.kept);
  return in;
}

Plan writePlan(Plan plan, const SlurmOptions& slurm) {
  checkTaskCounts(plan.restarts, plan.replicates, plan.calibrationRuns());
  const fs::path dir(plan.dir);
  // A bare name such as myplan has an empty parent path, which stands for the current folder.
  const std::string parent = dir.parent_path().empty() ? "." : dir.parent_path().string();
  std::error_code error;
  // The link itself is looked at, not its target, so a symbolic link in the plan's place counts as
  // existing, even a dangling one, and is refused as not being a folder.
  const fs::file_status there = fs::symlink_status(dir, error);
  if (fs::exists(there)) {
    if (fs::exists(dir / kPlanName, error))
      throw UsageError(plan.dir + ": holds a plan already (" + kPlanName + "); choose another folder with -o");
    if (!fs::is_directory(there))
      throw UsageError(plan.dir + ": is not a folder; choose another name for the plan with -o");
    if (!fs::is_empty(dir, error))
      throw UsageError(plan.dir + ": is not empty and holds no plan; choose another folder with -o, or empty it");
  }
  // The hidden folder is made beside the final one so that both lie on one file system, which
  // rename needs.
  makeFolder(parent);
  removeDeadPartials(parent);
  // The plan is made in a hidden folder beside its own and renamed when it
  // is complete: a plan that fails or is stopped leaves no folder, nor task
  // files that a later plan would take for its own.
  std::string work;
  // mkdir both tests and claims a name in one step, so two runs at the same time cannot get the
  // same folder. A taken name leads to the next serial, up to 101; another error ends the attempt
  // at once.
  for (long long serial = 0;; ++serial) {
    work = partialName(plan.dir, serial);
    if (::mkdir(work.c_str(), 0777) == 0) break;
    if (errno != EEXIST || serial > 100)
      throw ToolError(plan.dir + ": cannot be made: " + std::string(std::strerror(errno)));
  }
  // Removes the hidden folder however the function is left, including by exceptions that the catch
  // below does not handle. Once the rename has succeeded the path is cleared and the destructor
  // has nothing to do.
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
  } cleanup{work};
  try {
    for (const char* sub : {"tasks", "results", "logs"}) makeFolder((fs::path(work) / sub).string());
    const std::string text = planText(plan);
    // The hash is of the very text written to plan.txt below, so parsePlan, which hashes the
    // file's content, arrives at the same id.
    plan.id = textChecksum(text);
    // Only the copy points into the hidden folder; plan keeps the final dir, which the messages
    // and the returned value use.
    Plan staged = plan;
    staged.dir = work;
    for (int t = 1; t <= plan.tasks(); ++t)
      writeFile(taskPath(staged, t), taskText(plan, derivedTask(plan, t)), Writing::kStaged);
    writeFile((fs::path(work) / kSbatchName).string(), sbatchScript(plan, slurm), Writing::kStaged);
    fs::permissions(fs::path(work) / kSbatchName, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add,
                    error);
    writeFile((fs::path(work) / kPlanName).string(), text, Writing::kStaged);
    // Every file on the device at once (one file at a time would take
    // minutes for a large plan), before the plan takes its place.
    syncFileSystem(work);
  } catch (const ToolError& e) {
    // Named as the plan's own file, which is what the user knows.
    std::string message = e.what();
    // A message that starts with the hidden folder's path, which is about to be deleted, is made
    // to start with plan.dir instead; the rest of the path stays.
    if (message.rfind(work, 0) == 0) message.replace(0, work.size(), plan.dir);
    throw ToolError(message + "; the plan is not made, and nothing of it is left");
  }
  // rename(2) takes the place of a missing or empty folder, and of nothing
  // else.
  if (::rename(work.c_str(), plan.dir.c_str()) != 0)
    throw ToolError(plan.dir + ": cannot be made: " + std::string(std::strerror(errno)));
  // The folder now has its final name, so the clean-up is called off.
  cleanup.path.clear();
  syncFolder(parent);
  return plan;
}

Plan parsePlan(const std::string& dir, const std::string& path, const std::string& content) {
  std::string header;
  std::size_t end = 0;
  const KeyValues kv = readKeyValues(path, content, {kPlanHeader, kFirstPlanHeader, kCalibratedPlanHeader}, header,
                                     {"run",           "vote_file",
                                      "vote_bytes",    "vote_checksum",
                                      "title",         "vote_format",
                                      "name_length",   "rollcalls_per_record",
                                      "legislators",   "dims",
                                      "iterations",    "min_votes",
                                      "cutoff",        "sharpen_passes",
                                      "polarity1_row", "polarity2_row",
                                      "master_seed",   "restarts",
                                      "replicates",    "method",
                                      "chambers",      "chamber_replicates",
                                      "arithmetic",    "kept_rollcalls"},
                                     "kept_rollcalls", end);
  Plan p;
  p.dir = dir;
  // The id is computed from the bytes as read and not stored in the file. Editing plan.txt
  // therefore changes the id, and parseTask then refuses the task files written before the edit.
  p.id = textChecksum(content);
  p.run = kv.text("run");
  p.voteFile = kv.text("vote_file");
  p.voteBytes = static_cast<std::uint64_t>(kv.integer("vote_bytes", 0, INT64_MAX));
  p.voteChecksum = kv.text("vote_checksum");
  p.title = kv.text("title");
  p.voteFormat = kv.text("vote_format");
  p.nameLength = static_cast<int>(kv.integer("name_length", 1, INT32_MAX));
  p.rollCallsPerRecord = static_cast<int>(kv.integer("rollcalls_per_record", 1, INT32_MAX));
  p.legislators = static_cast<int>(kv.integer("legislators", 1, INT32_MAX));
  // The scaling's settings by the library's names (velk::setOption) and
  // judged by its ranges (Options::validate); the polarity rows besides
  // are rows of the vote file.
  for (const auto& [key, option] :
       {std::pair{"dims", "dims"}, std::pair{"iterations", "iterations"}, std::pair{"min_votes", "min_votes"},
        std::pair{"cutoff", "lopsided_cutoff"}, std::pair{"sharpen_passes", "sharpening_passes"},
        std::pair{"polarity1_row", "polarity1"}, std::pair{"polarity2_row", "polarity2"}}) {
    // The line number is looked up with a test for presence, because a missing key must get as far
    // as text() below, which reports it properly.
    const std::string where = path + ":" + std::to_string(kv.values.count(key) ? kv.values.at(key).second : 0) + ": ";
    const auto value = parseReal(kv.text(key));
    if (!value) throw ToolError(where + key + ": expected a number, got \"" + records::printable(kv.text(key)) + "\"");
    try {
      setOption(p.settings, option, *value);
    } catch (const InputError& e) {
      // The key is put in front only where the plan and the library use different names, as with
      // cutoff and lopsided_cutoff, so the user sees the word that stands in plan.txt.
      throw ToolError(where + (std::string(key) == option ? "" : std::string(key) + ": ") + e.what());
    }
  }
  // The settings are judged together once they have been set, so a failure belongs to no single
  // line and only the path is given.
  try {
    p.settings.validate();
  } catch (const InputError& e) {
    throw ToolError(path + ": " + e.what());
  }
  // Called for the range check alone. Rows are 0-based, so with 100 legislators the last one
  // allowed is 99; p.legislators has to be read before this.
  kv.integer("polarity1_row", 0, p.legislators - 1);
  kv.integer("polarity2_row", 0, p.legislators - 1);
  p.masterSeed = kv.integer("master_seed", kMinSeed, kMaxSeed);
  p.restarts = static_cast<int>(kv.integer("restarts", 1, kMaxTasks));
  // The upper bound is what the restarts leave over, so restarts must be parsed first.
  p.replicates = static_cast<int>(kv.integer("replicates", 0, kMaxTasks - p.restarts));
  if (kv.values.count("arithmetic")) {
    if (kv.text("arithmetic") != "members")
      throw ToolError(path + ":" + std::to_string(kv.values.at("arithmetic").second) +
                      ": arithmetic: expected members (a literal run's plan has no such line)");
    p.settings.arithmetic = Arithmetic::Members;
  }
  if (header == kCalibratedPlanHeader) {
    // The line must be there before its name is judged: a missing line is
    // the reader's own error, with no line number to give.
    const std::string& method = kv.text("method");
    try {
      p.method = methodNamed(method);
    } catch (const InputError& e) {
      throw ToolError(path + ":" + std::to_string(kv.values.at("method").second) + ": " + e.what());
    }
    if (p.method != Method::kCalibrated)
      throw ToolError(path + ":" + std::to_string(kv.values.at("method").second) +
                      ": method: a plan of this layout is of the calibrated bootstrap");
    // Read a second time with a stricter lower bound: a plain plan may have no replicates, a
    // calibrated one needs at least one.
    p.replicates = static_cast<int>(kv.integer("replicates", 1, kMaxTasks - p.restarts));
    // Besides limiting the counts, the two bounds of 10000 keep calibrationRuns() within int:
    // 10000 * 10001 is about 100 million. The total is then held to kMaxTasks, so 100 chambers of
    // 999 replicates, 100000 runs, are refused.
    p.chambers = static_cast<int>(kv.integer("chambers", 1, 10000));
    p.chamberReplicates = static_cast<int>(kv.integer("chamber_replicates", 2, 10000));
    if (p.calibrationRuns() > kMaxTasks - p.restarts - p.replicates)
      throw ToolError(path + ": chambers, chamber_replicates: more tasks than the " + std::to_string(kMaxTasks) +
                      " a plan holds");
  } else {
    // Refused rather than ignored, since a plain plan would otherwise silently run without the
    // calibration its text asks for.
    for (const char* key : {"method", "chambers", "chamber_replicates"})
      if (kv.values.count(key))
        throw ToolError(path + ":" + std::to_string(kv.values.at(key).second) + ": " + key +
                        " in a plan of the plain bootstrap's layout");
  }
  if (header == kFirstPlanHeader && kv.values.count("kept_rollcalls"))
    throw ToolError(path + ":" + std::to_string(kv.values.at("kept_rollcalls").second) +
                    ": kept_rollcalls in a plan of the first layout");
  // The later layouts must have the list, and integer() throws when it is missing. For the first
  // layout kept stays empty, which parseTask takes as the sign that columns cannot be compared.
  if (header != kFirstPlanHeader) {
    const long long n = kv.integer("kept_rollcalls", 1, p.rollCallsPerRecord);
    p.kept = readPositions(kv, content, end, n, p.rollCallsPerRecord, "kept roll call");
    // Strictly increasing, so a repeated position is refused as well.
    for (std::size_t k = 1; k < p.kept.size(); ++k)
      if (p.kept[k] <= p.kept[k - 1])
        throw ToolError(path + ": kept_rollcalls: expected the positions in increasing order");
  }
  return p;
}

Plan readPlan(const std::string& dir) {
  const std::string path = (fs::path(dir) / kPlanName).string();
  std::error_code error;
  // Only a plan.txt that is not there gets this advice; other troubles, such as a file that cannot
  // be read, are left to readFile.
  if (fs::symlink_status(path, error).type() == fs::file_type::not_found)
    throw ToolError(dir + ": no " + std::string(kPlanName) + " here; make a plan with velk-boot plan");
  return parsePlan(dir, path, readFile(path, "the plan of velk-boot", kMaxPlanFile));
}

TaskInput parseTask(const Plan& plan, int task, const std::string& path, const std::string& content) {
  std::string header;
  std::size_t end = 0;
  const KeyValues kv = readKeyValues(path, content, {kTaskHeader}, header,
                                     {"plan", "task", "kind", "number", "seed", "columns"}, "columns", end);
  // Compared before the other fields, so a task file from another plan is named as such and not
  // reported as a wrong seed or number.
  if (kv.text("plan") != plan.id)
    throw ToolError(path + ": belongs to another plan than " + plan.dir + "/" + kPlanName);
  TaskInput t;
  t.task = static_cast<int>(kv.integer("task", task, task));
  // Kind and number follow from the task's place in the plan; the file's own words only have to
  // agree with them.
  t.kind = plan.kindOf(task);
  if (kv.text("kind") != kindName(t.kind)) throw ToolError(path + ": kind: expected " + std::string(kindName(t.kind)));
  t.number = static_cast<int>(kv.integer("number", plan.numberOf(task), plan.numberOf(task)));
  t.seed = kv.integer("seed", kMinSeed, kMaxSeed);
  const long long n = kv.integer("columns", 0, plan.rollCallsPerRecord);
  // Unlike the kept list, these positions may repeat and need no order, as a bootstrap sample
  // calls for.
  t.columns = readPositions(kv, content, end, n, plan.rollCallsPerRecord, "roll call");
  // Replicate 0 of a chamber is the chamber's own fit, which draws nothing, so among the
  // calibration's runs only those above 0 must have columns.
  const bool drawn = t.kind == RunKind::kReplicate || (t.kind == RunKind::kCalibration &&
                                                       calibrationRun(plan.bootstrapOptions(), t.number).replicate > 0);
  if (drawn != (n > 0))
    throw ToolError(path + ": columns: a replicate needs its roll calls, a restart and a chamber's own fit have none");
  // What the master seed derives, and nothing else: an edited task would
  // run (and be summarised as) another replicate than the plan's.
  const TaskInput derived = derivedTask(plan, task);
  const std::string changed = "; the file was changed after the plan was made (velk-boot plan makes the plan again)";
  if (t.seed != derived.seed)
    throw ToolError(path + ":" + std::to_string(kv.values.at("seed").second) + ": seed " + std::to_string(t.seed) +
                    " is not the seed the plan's master seed gives " + kindName(t.kind) + " " +
                    std::to_string(t.number) + " (" + std::to_string(derived.seed) + ")" + changed);
  // A plan of the first layout has no kept list to draw from again, so there only the seed is
  // checked. Restarts pass, since both lists are empty.
  if (!plan.kept.empty() && t.columns != derived.columns) {
    // k stops at the first difference. When the sizes are equal that is a valid index, because the
    // lists are known to differ; when they are not, the message gives the sizes and does not use
    // k.
    std::size_t k = 0;
    while (k < t.columns.size() && k < derived.columns.size() && t.columns[k] == derived.columns[k]) ++k;
    throw ToolError(path + ": the roll calls are not those the plan's master seed draws for replicate " +
                    std::to_string(t.number) + " (" +
                    (t.columns.size() != derived.columns.size()
                         ? std::to_string(t.columns.size()) + " of them, not " + std::to_string(derived.columns.size())
                         : "roll call " + std::to_string(k + 1) + " is " + std::to_string(t.columns[k] + 1) + ", not " +
                               std::to_string(derived.columns[k] + 1)) +
                    ")" + changed);
  }
  return t;
}

TaskInput readTask(const Plan& plan, int task) {
  const std::string path = taskPath(plan, task);
  std::error_code error;
  if (fs::symlink_status(path, error).type() == fs::file_type::not_found)
    throw ToolError(path + ": missing; the plan has tasks 1 to " + std::to_string(plan.tasks()));
  return parseTask(plan, task, path, readFile(path, "a task of a velk-boot plan", kMaxPlanFile));
}

// Reads the vote file from start to end. What counts is its content: another file with the same
// bytes is accepted, while a single changed byte is refused even if the size is the same.
void requireSameVotes(const Plan& plan) {
  std::uint64_t bytes = 0;
  const std::string sum = fileChecksum(plan.voteFilePath(), &bytes);
  if (bytes != plan.voteBytes || sum != plan.voteChecksum)
    throw ToolError(plan.voteFilePath() + ": not the vote file the plan was made for (" + std::to_string(bytes) +
                    " bytes, checksum " + sum + "; the plan has " + std::to_string(plan.voteBytes) + " bytes, " +
                    plan.voteChecksum + ")");
}

}  // namespace velk::tools
