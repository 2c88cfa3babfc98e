// A bootstrap plan's folder (see boot_plan.hpp).
#include "tools/boot_plan.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/text.hpp"

namespace velk::tools {
namespace {

namespace fs = std::filesystem;

// Writes and reads the folder of a bootstrap plan: the settings as key and value lines, one
// numbered input file per run, and a Slurm script that starts them as an array. The plan's id is
// the checksum of its settings text; writePlan puts it into every task file, and readTask refuses
// a task whose id differs from the one readPlan computed. Changing a single byte of the settings
// file therefore detaches all its tasks. The vote file is tied to the plan in a similar way, by
// size and checksum, which requireSameVotes compares.
constexpr const char* kPlanHeader = "velk-boot plan 1";
constexpr const char* kTaskHeader = "velk-boot task 1";

// Sixteen digits with leading zeros, so checksums have one width and can be compared as text; the
// buffer's 17th byte is the terminator.
std::string hex(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The 64-bit FNV-1a hash. The state carries over from one add to the next, so feeding a text whole
// or in pieces gives the same value.
struct Fnv {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void add(const char* data, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      // The cast keeps bytes above 127 from being sign-extended, which would alter the upper bits
      // of the hash.
      h ^= static_cast<unsigned char>(data[k]);
      h *= 0x100000001b3ull;
    }
  }
};

// Task 7 gives 00007.txt; numbers of more than five digits simply make a longer name.
std::string taskName(int task) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%05d.txt", task);
  return buf;
}

// A float setting written so that it reads back to the same bits.
std::string exact(float v) {
  char buf[32];
  // Nine significant digits tell any two floats apart: 0.1f is written as 0.100000001.
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

// These words are stored in the task files and compared by readTask, so changing one makes
// existing plans unreadable.
const char* kindName(RunKind k) { return k == RunKind::kRestart ? "restart" : "replicate"; }

// The text is both the content of the plan file and the input of its id, so a change of key, order
// or number format changes the id of the same settings. The folder and the id itself are not
// written; readPlan fills them in.
std::string planText(const Plan& p) {
  std::ostringstream o;
  o << kPlanHeader << "\n"
    << "run " << p.run << "\n"
    << "vote_file " << p.voteFile << "\n"
    << "vote_bytes " << p.voteBytes << "\n"
    << "vote_checksum " << p.voteChecksum << "\n"
    << "title " << p.title << "\n"
    << "vote_format " << p.voteFormat << "\n"
    << "name_length " << p.nameLength << "\n"
    << "rollcalls_per_record " << p.rollCallsPerRecord << "\n"
    << "legislators " << p.legislators << "\n"
    << "dims " << p.dims << "\n"
    << "iterations " << p.iterations << "\n"
    << "min_votes " << p.minVotes << "\n"
    << "cutoff " << exact(p.cutoff) << "\n"
    << "sharpen_passes " << p.sharpenPasses << "\n"
    << "polarity1_row " << p.polarity1 << "\n"
    << "polarity2_row " << p.polarity2 << "\n"
    << "master_seed " << p.masterSeed << "\n"
    << "restarts " << p.restarts << "\n"
    << "replicates " << p.replicates << "\n";
  return o.str();
}

std::string taskText(const Plan& p, const TaskInput& t) {
  std::ostringstream o;
  o << kTaskHeader << "\nplan " << p.id << "\ntask " << t.task << "\nkind " << kindName(t.kind) << "\nnumber "
    << t.number << "\nseed " << t.seed << "\ncolumns " << t.columns.size() << "\n";
  // Positions count from 1 in the file and from 0 in memory. Lines hold 20 positions and the last
  // is ended even when short: 45 columns give lines of 20, 20 and 5.
  for (std::size_t c = 0; c < t.columns.size(); ++c)
    o << t.columns[c] + 1 << ((c + 1) % 20 == 0 || c + 1 == t.columns.size() ? "\n" : " ");
  return o.str();
}

// "key value" lines after a header line.
struct KeyValues {
  std::string path;
  std::map<std::string, std::pair<std::string, int>> values;  // key -> (value, line)

  // A missing key throws, while a key without a value gives an empty string.
  const std::string& text(const std::string& key) const {
    const auto it = values.find(key);
    if (it == values.end()) throw ToolError(path + ": no " + key + " line");
    return it->second.first;
  }
  // Both bounds are allowed values, so passing the same number twice demands exactly that number.
  long long integer(const std::string& key, long long lo, long long hi) const {
    const auto v = parseInteger(text(key));
    if (!v || *v < lo || *v > hi)
      throw ToolError(path + ":" + std::to_string(values.at(key).second) + ": " + key +
                      ": expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                      ", got \"" + text(key) + "\"");
    return *v;
  }
};

// With end null the whole content is read as key and value lines. Otherwise reading stops after
// the columns line and end receives the offset of the first byte behind it, where the list of
// positions starts.
KeyValues readKeyValues(const std::string& path, const std::string& content, const char* header, std::size_t* end) {
  KeyValues kv;
  kv.path = path;
  std::size_t at = 0;
  int line = 0;
  while (at < content.size()) {
    const std::size_t nl = content.find('\n', at);
    const std::string l = content.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    // A last line without a newline still counts, and moves the offset to the end of the content.
    at = nl == std::string::npos ? content.size() : nl + 1;
    ++line;
    if (line == 1) {
      if (l != header) throw ToolError(path + ":1: expected \"" + std::string(header) + "\", got \"" + l + "\"");
      continue;
    }
    // Only the first space separates, so a title may contain spaces. A line without one becomes a
    // key with an empty value, and a repeated key keeps its last value.
    const std::size_t space = l.find(' ');
    const std::string key = l.substr(0, space);
    kv.values[key] = {space == std::string::npos ? "" : l.substr(space + 1), line};
    if (end != nullptr && key == "columns") break;
  }
  if (line == 0) throw ToolError(path + ": empty; expected \"" + std::string(header) + "\"");
  if (end != nullptr) *end = at;
  return kv;
}

// Memory request in whole MiB: 12 bytes per vote cell plus 128 MiB, cut to an integer and raised
// by one. For 100 legislators and 500 roll calls that is 128.57, hence 129M. The leading 8.0 makes
// the product a double, so large chambers do not overflow int.
std::string memoryFor(const Plan& p) {
  const double bytes = 8.0 * p.legislators * p.rollCallsPerRecord * 1.5 + 128.0 * (1 << 20);
  return std::to_string(static_cast<long long>(bytes / (1 << 20)) + 1) + "M";
}

// The link names the running executable on Linux; where it cannot be read, the bare name leaves
// the search to the shell's PATH.
std::string selfPath() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? std::string("velk-boot") : self.string();
}

// A word for a shell script, quoted when it needs to be.
std::string shellWord(const std::string& s) {
  // An empty word must be quoted too, or it would vanish from the command line.
  if (!s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:=,") ==
                        std::string::npos)
    return s;
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string Plan::voteFilePath() const { return (fs::path(dir) / voteFile).string(); }
// An absolute run path replaces the folder when joined, a relative one is taken from the plan's
// folder. Normalising works on the text alone and does not touch the disk.
std::string Plan::runPath() const { return (fs::path(dir) / run).lexically_normal().string(); }

// Settings that are not assigned here keep the defaults of Options.
Options Plan::options() const {
  Options o;
  o.dimensions = dims;
  o.iterations = iterations;
  o.minVotes = minVotes;
  o.lopsidedCutoff = cutoff;
  o.sharpeningPasses = sharpenPasses;
  o.polarityLegislator1 = polarity1;
  o.polarityLegislator2 = polarity2;
  return o;
}

std::string textChecksum(const std::string& text) {
  Fnv f;
  f.add(text.data(), text.size());
  return hex(f.h);
}

// Hashes the file in pieces of 1 MiB, so its size does not matter for memory; bytes may be null
// when the caller does not want the length.
std::string fileChecksum(const std::string& path, std::uint64_t* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError(path + ": cannot be opened");
  Fnv f;
  std::vector<char> buffer(1 << 20);
  std::uint64_t total = 0;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and ends the loop; gcount still tells how many of its
    // bytes belong to the file.
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    f.add(buffer.data(), n);
    total += n;
  }
  // Reaching the end also sets the fail state, so only bad() tells a read error from a normal end.
  if (in.bad()) throw ToolError(path + ": cannot be read");
  if (bytes != nullptr) *bytes = total;
  return hex(f.h);
}

std::string taskPath(const Plan& plan, int task) { return (fs::path(plan.dir) / "tasks" / taskName(task)).string(); }
std::string resultPath(const Plan& plan, int task) {
  return (fs::path(plan.dir) / "results" / taskName(task)).string();
}

// The script uses relative paths throughout, which is why it checks for the plan file in the
// current folder before it starts anything. Array indices run from 1 to the number of tasks and
// are passed on unchanged as task numbers.
std::string sbatchScript(const Plan& plan, const SlurmOptions& slurm) {
  std::ostringstream o;
  o << "#!/bin/bash\n"
    << "# The runs of a velk-boot plan as a Slurm job array, one run per task.\n"
    << "# Submit from the plan's folder:   sbatch " << kSbatchName << "\n"
    << "# Rerun some tasks:                sbatch --array=3,17 " << kSbatchName << "\n"
    << "# Then:                            velk-boot collect .\n"
    << "#SBATCH --job-name=velk-boot\n"
    << "#SBATCH --array=1-" << plan.tasks() << "\n"
    << "#SBATCH --cpus-per-task=" << slurm.cpusPerTask << "\n"
    << "#SBATCH --mem=" << (slurm.memory.empty() ? memoryFor(plan) : slurm.memory) << "\n"
    << "#SBATCH --time=" << slurm.time << "\n";
  if (!slurm.partition.empty()) o << "#SBATCH --partition=" << slurm.partition << "\n";
  // Slurm puts the array index in place of %a; writePlan creates the logs folder beforehand.
  // Because of set -u the script stops with an error when it is run outside an array and the task
  // id is unset.
  o << "#SBATCH --output=logs/task-%a.log\n"
    << "set -euo pipefail\n"
    << "if [ ! -f " << kPlanName << " ]; then\n"
    << "  echo \"velk-boot: submit this script from the plan's folder (no " << kPlanName << " in $PWD)\" >&2\n"
    << "  exit 2\n"
    << "fi\n"
    << "export OMP_NUM_THREADS=${SLURM_CPUS_PER_TASK:-1} OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-PASSIVE}\n"
    << "exec " << shellWord(slurm.program.empty() ? selfPath() : slurm.program) << " task . \"$SLURM_ARRAY_TASK_ID\"\n";
  return o.str();
}

// Takes the plan by value and returns the copy with its id filled in. A folder that already holds
// a plan file is refused before anything is written.
Plan writePlan(Plan plan, const std::vector<int>& kept, const SlurmOptions& slurm) {
  const fs::path dir(plan.dir);
  if (fs::exists(dir / kPlanName))
    throw UsageError(plan.dir + ": holds a plan already (" + kPlanName + "); choose another folder with -o");
  makeFolder(plan.dir);
  for (const char* sub : {"tasks", "results", "logs"}) makeFolder((dir / sub).string());
  // The text is fixed before the task files because they carry its checksum. Setting the id
  // afterwards does not change it, so the same text can be written at the end.
  const std::string text = planText(plan);
  plan.id = textChecksum(text);
  for (int t = 1; t <= plan.tasks(); ++t) {
    TaskInput in;
    in.task = t;
    in.kind = plan.kindOf(t);
    in.number = plan.numberOf(t);
    // The seed depends only on the master seed, the kind and the number within that kind, not on
    // the order in which tasks are made or run.
    in.seed = derivedSeed(plan.masterSeed, in.kind, in.number);
    // A restart keeps an empty column list, which readTask later insists on.
    if (in.kind == RunKind::kReplicate) in.columns = resampledRollCalls(plan.masterSeed, in.number, kept);
    writeFile(taskPath(plan, t), taskText(plan, in));
  }
  writeFile((dir / kSbatchName).string(), sbatchScript(plan, slurm));
  // Adding the bits leaves the file's other permissions as they were.
  fs::permissions(dir / kSbatchName, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
  // plan.txt last: a folder without it is no plan, so an interrupted plan
  // can be made again.
  writeFile((dir / kPlanName).string(), text);
  return plan;
}

// Rebuilds the plan from its file, checking the range of each number on the way, so that a bad
// setting is reported with its line.
Plan readPlan(const std::string& dir) {
  const std::string path = (fs::path(dir) / kPlanName).string();
  if (!fs::exists(path))
    throw ToolError(dir + ": no " + std::string(kPlanName) + " here; make a plan with velk-boot plan");
  const std::string content = readFile(path);
  const KeyValues kv = readKeyValues(path, content, kPlanHeader, nullptr);
  Plan p;
  p.dir = dir;
  // Hashed from the bytes as read, not from the parsed fields, so it equals the id given by
  // writePlan as long as the file is unchanged.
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
  p.dims = static_cast<int>(kv.integer("dims", 1, kMaxDimensions));
  p.iterations = static_cast<int>(kv.integer("iterations", 0, INT32_MAX));
  p.minVotes = static_cast<int>(kv.integer("min_votes", 0, INT32_MAX));
  const auto cutoff = parseReal(kv.text("cutoff"));
  if (!cutoff || *cutoff < 0) throw ToolError(path + ": cutoff: expected a share of 0 or more");
  p.cutoff = static_cast<float>(*cutoff);
  p.sharpenPasses = static_cast<int>(kv.integer("sharpen_passes", 1, INT32_MAX));
  // Polarity rows count from 0 and are bounded by the number of legislators, which must therefore
  // be read first.
  p.polarity1 = static_cast<int>(kv.integer("polarity1_row", 0, p.legislators - 1));
  p.polarity2 = static_cast<int>(kv.integer("polarity2_row", 0, p.legislators - 1));
  p.masterSeed = kv.integer("master_seed", kMinSeed, kMaxSeed);
  p.restarts = static_cast<int>(kv.integer("restarts", 1, 1000000));
  p.replicates = static_cast<int>(kv.integer("replicates", 0, 1000000));
  return p;
}

// The plan decides which kind and number a task has; the file must repeat them, so a file copied
// under another task's name is refused.
TaskInput readTask(const Plan& plan, int task) {
  const std::string path = taskPath(plan, task);
  if (!fs::exists(path)) throw ToolError(path + ": missing; the plan has tasks 1 to " + std::to_string(plan.tasks()));
  const std::string content = readFile(path);
  std::size_t end = 0;
  const KeyValues kv = readKeyValues(path, content, kTaskHeader, &end);
  if (kv.text("plan") != plan.id)
    throw ToolError(path + ": belongs to another plan than " + plan.dir + "/" + kPlanName);
  TaskInput t;
  t.task = static_cast<int>(kv.integer("task", task, task));
  t.kind = plan.kindOf(task);
  if (kv.text("kind") != kindName(t.kind)) throw ToolError(path + ": kind: expected " + std::string(kindName(t.kind)));
  t.number = static_cast<int>(kv.integer("number", plan.numberOf(task), plan.numberOf(task)));
  t.seed = kv.integer("seed", kMinSeed, kMaxSeed);
  // The 1ll factor moves the product to 64 bits before the large multiplication, where int would
  // overflow.
  const long long n = kv.integer("columns", 0, plan.rollCallsPerRecord * 1ll * 1000000);
  // Extraction skips any white space, so the line breaks of taskText carry no meaning here. Too
  // few positions end in the same error as one out of range.
  std::istringstream in(content.substr(end));
  for (long long c = 0; c < n; ++c) {
    long long position = 0;
    if (!(in >> position) || position < 1 || position > plan.rollCallsPerRecord)
      throw ToolError(path + ": roll call " + std::to_string(c + 1) + " of " + std::to_string(n) +
                      ": expected a position from 1 to " + std::to_string(plan.rollCallsPerRecord));
    t.columns.push_back(static_cast<int>(position - 1));
  }
  // The two conditions must agree: a replicate with no columns and a restart with some are both
  // refused.
  if ((t.kind == RunKind::kReplicate) != (n > 0))
    throw ToolError(path + ": columns: a replicate needs its roll calls, a restart has none");
  return t;
}

// Reads the whole vote file on each call. Size and checksum must both match, and the message shows
// both pairs.
void requireSameVotes(const Plan& plan) {
  std::uint64_t bytes = 0;
  const std::string sum = fileChecksum(plan.voteFilePath(), &bytes);
  if (bytes != plan.voteBytes || sum != plan.voteChecksum)
    throw ToolError(plan.voteFilePath() + ": not the vote file the plan was made for (" + std::to_string(bytes) +
                    " bytes, checksum " + sum + "; the plan has " + std::to_string(plan.voteBytes) + " bytes, " +
                    plan.voteChecksum + ")");
}

}  // namespace velk::tools
