// The companion commands and velk-boot against what a file system can hold
// in place of their files: every output name that is not a regular file is
// refused with velk's own message and left as it was; every input that is
// not one is refused at once, never waited on; a file-size limit is a write
// error; a file replaced keeps its mode; a folder where velk (or velk-boot
// run) is working is left alone; a table can come through a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "cli/run_lock.hpp"
#include "support.hpp"
#include "tools/csv.hpp"

namespace velk::tools::testing {
namespace {

namespace fs = std::filesystem;

const std::string kImport = quote(VELK_IMPORT_BINARY), kExport = quote(VELK_EXPORT_BINARY),
                  kPlot = quote(VELK_PLOT_BINARY), kReport = quote(VELK_REPORT_BINARY), kBoot = quote(VELK_BOOT_BINARY),
                  kVelk = quote(VELK_BINARY);

// A hang is a failure, not a stuck test: every command runs with a bound.
Result bounded(const std::string& command, const fs::path& dir) {
  return run("timeout 60 sh -c " + quote(command), dir);
}

// dir/run: a fresh run of the small two-dimensional fixture (fresh, so that
// velk-boot's restart 1 is the run); with plan, dir/plan: its plan of two
// replicates, run.
void prepare(const ScratchDir& dir, bool plan) {
  fs::create_directories(dir.path() / "run");
  for (const char* f : {"small.vot", "VELKSTRT_2006.DAT", "members.csv", "rollcall_labels.csv"})
    fs::copy_file(source(std::string("tests/tools/runs/small2d/") + f), dir.path() / "run" / f);
  fs::copy_file(source("tests/tools/data/small_matrix.csv"), dir.path() / "m.csv");
  ASSERT_EQ(run("VELK_SEED=4321 " + kVelk + " >/dev/null", dir.path() / "run").status, 0);
  if (!plan) return;
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run -o plan --replicates 2 >/dev/null", dir.path()).status, 0);
  ASSERT_EQ(run(kBoot + " run plan >/dev/null", dir.path()).status, 0);
}

// ---- output names ----

enum class Kind { kDevice, kLink, kDanglingLink, kFifo, kFolder };

struct OutputKind {
  const char* name;
  Kind kind;
};

// Puts a thing of the kind at path; returns what must still be true of it.
std::function<bool()> plant(Kind kind, const fs::path& path, const fs::path& outside) {
  std::error_code ignored;
  fs::remove(path, ignored);
  switch (kind) {
    case Kind::kDevice:  // the numbers of /dev/null
      if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return nullptr;
      return [path] { return fs::is_character_file(fs::symlink_status(path)); };
    case Kind::kLink:
      spill(outside.string(), "not to be touched\n");
      fs::create_symlink(outside, path);
      return [path, outside] { return fs::is_symlink(path) && slurp(outside.string()) == "not to be touched\n"; };
    case Kind::kDanglingLink:
      fs::remove(outside, ignored);
      fs::create_symlink(outside, path);
      return [path, outside] { return fs::is_symlink(path) && !fs::exists(outside); };
    case Kind::kFifo:
      if (::mkfifo(path.c_str(), 0600) != 0) return nullptr;
      return [path] { return fs::is_fifo(fs::symlink_status(path)); };
    case Kind::kFolder:
      fs::create_directory(path);
      return [path] { return fs::is_directory(fs::symlink_status(path)) && fs::is_empty(path); };
  }
  return nullptr;
}

// velk's own words for a name of the kind: what it says of VELK25.DAT.
std::string velksWords(Kind kind, const ScratchDir& dir) {
  const fs::path folder = dir.path() / "velk";
  fs::create_directories(folder);
  for (const char* f : {"small.vot", "VELKSTRT_2006.DAT"})
    fs::copy_file(source(std::string("tests/tools/runs/small2d/") + f), folder / f,
                  fs::copy_options::overwrite_existing);
  if (!plant(kind, folder / "VELK25.DAT", dir.path() / "velk-outside")) return "";
  const Result r = bounded(kVelk + " >/dev/null", folder);
  const std::size_t at = r.err.find("VELK25.DAT: ");
  return r.status == 1 && at != std::string::npos ? r.err.substr(at + 12, r.err.find('\n', at) - at - 12) : "";
}

struct Writer {
  const char* name;
  std::string command;    // run in the scratch folder
  std::string target;     // the file it writes, relative to the scratch folder
  std::string untouched;  // a file of the same set that must keep its bytes, or ""
};

class OutputNames : public ::testing::TestWithParam<OutputKind> {};

TEST_P(OutputNames, AreRefusedAsVelkRefusesThemAndLeftAsTheyWere) {
  const OutputKind& k = GetParam();
  if (k.kind == Kind::kDevice && ::geteuid() != 0) GTEST_SKIP() << "a device node needs root";
  ScratchDir dir;
  prepare(dir, true);
  const std::string words = velksWords(k.kind, dir);
  ASSERT_FALSE(words.empty()) << "velk did not refuse the name";
  const std::vector<Writer> writers = {
      {"export", kExport + " run", "run/rollcalls.csv", "run/legislators.csv"},
      {"plot", kPlot + " run", "run/configuration.png", ""},
      {"report", kReport + " run", "run/report.html", ""},
      {"import", kImport + " matrix m.csv --party-column party --state-column state --min-votes 5 --force -o run",
       "run/members.csv", "run/VELKSTRT_2006.DAT"},
      {"boot_task", kBoot + " task plan 2", "plan/results/00002.txt", ""},
      {"boot_collect", kBoot + " collect plan", "plan/summary.txt", "plan/restarts.csv"},
      {"boot_collect_beside_run", kBoot + " collect plan --force", "run/intervals.csv", ""},
  };
  // The files of a set are written first, so that a refusal can be seen to
  // leave them as they were.
  ASSERT_EQ(run(kExport + " run >/dev/null", dir.path()).status, 0);
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    const fs::path target = dir.path() / w.target;
    const std::string before = w.untouched.empty() ? "" : slurp(dir / w.untouched);
    const bool had = fs::is_regular_file(target);
    const std::string was = had ? slurp(target.string()) : "";
    const std::function<bool()> intact = plant(k.kind, target, dir.path() / "outside");
    ASSERT_TRUE(intact) << "cannot make the " << k.name;
    const Result r = bounded(w.command, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(w.target + ": " + words), std::string::npos) << r.err << "(velk says: " << words << ")";
    EXPECT_TRUE(intact()) << "the " << k.name << " was changed";
    if (!w.untouched.empty()) {
      EXPECT_EQ(slurp(dir / w.untouched), before) << w.untouched << " changed";
    }
    std::error_code ignored;
    fs::remove(target, ignored);
    if (had) spill(target.string(), was);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputNames,
                         ::testing::Values(OutputKind{"device", Kind::kDevice}, OutputKind{"link", Kind::kLink},
                                           OutputKind{"dangling_link", Kind::kDanglingLink},
                                           OutputKind{"fifo", Kind::kFifo}, OutputKind{"folder", Kind::kFolder}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(OutputNames, AFolderAsThePictureOrPageTakesItUnderItsUsualName) {
  ScratchDir dir;
  prepare(dir, false);
  fs::create_directory(dir.path() / "out");
  Result r = run(kReport + " run -o out", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "velk-report: wrote out/report.html\n");
  r = run(kPlot + " run -o out", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run(kPlot + " run --scree -o out", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* f : {"report.html", "configuration.png", "scree.png"})
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "out" / f)) << f;
}

// ---- inputs ----

struct Reader {
  const char* name;
  std::string command;
  std::string input;  // relative to the scratch folder
};

TEST(InputFiles, WhatIsNotARegularFileIsRefusedAtOnce) {
  ScratchDir dir;
  prepare(dir, true);
  const std::vector<Reader> readers = {
      {"control_file", kExport + " run -o t", "run/VELKSTRT_2006.DAT"},
      {"vote_file", kExport + " run -o t", "run/small.vot"},
      {"run_log", kPlot + " run -o c.png", "run/VELK21.DAT"},
      {"detailed_log", kPlot + " run -o c.png", "run/VELK23.DAT"},
      {"result_file", kReport + " run -o r.html", "run/VELK25.DAT"},
      {"members", kExport + " run -o t", "run/members.csv"},
      {"labels", kReport + " run -o r.html", "run/rollcall_labels.csv"},
      {"intervals", kReport + " run -o r.html --intervals run/intervals.csv", "run/intervals.csv"},
      {"plan", kBoot + " collect plan", "plan/plan.txt"},
      {"task", kBoot + " task plan 2", "plan/tasks/00002.txt"},
      {"result", kBoot + " collect plan", "plan/results/00003.txt"},
  };
  struct Thing {
    const char* name;
    std::string words;
    std::function<void(const fs::path&)> make;
  };
  const std::vector<Thing> things = {
      {"fifo", "is a FIFO (named pipe), not a regular file", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }},
      {"zero", "is a character device, not a regular file",
       [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"folder", "is a directory, not a regular file", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const Reader& r : readers)
    for (const Thing& t : things) {
      SCOPED_TRACE(std::string(r.name) + " as a " + t.name);
      const fs::path at = dir.path() / r.input;
      fs::rename(at, dir.path() / "kept");
      t.make(at);
      const Result result = bounded(r.command, dir.path());
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_NE(result.err.find(r.input + ": " + t.words), std::string::npos) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      fs::remove(at);
      fs::rename(dir.path() / "kept", at);
    }
}

TEST(InputFiles, ATableComesThroughAPipeWhole) {
  ScratchDir dir;
  fs::copy_file(source("tests/tools/data/small_matrix.csv"), dir.path() / "m.csv");
  const std::string options = " --party-column party --state-column state --min-votes 5 -o ";
  ASSERT_EQ(run(kImport + " matrix m.csv" + options + "file", dir.path()).status, 0);
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  // The same table with tabs: from a pipe, the delimiter is told by the first
  // line, which must then still be the header.
  {
    std::istringstream in(slurp(dir / "m.csv"));
    CsvReader csv(in, "m.csv", ',');
    std::string tsv;
    for (std::vector<std::string> f; csv.next(f);) {
      for (std::size_t k = 0; k < f.size(); ++k) tsv += (k ? "\t" : "") + f[k];
      tsv += "\n";
    }
    spill(dir / "m.tsv", tsv);
  }
  for (const auto& [how, command] : std::vector<std::pair<std::string, std::string>>{
           {"dash", "cat m.csv | " + kImport + " matrix -" + options + "dash"},
           {"stdin", "cat m.csv | " + kImport + " matrix /dev/stdin" + options + "stdin"},
           {"fifo", "(cat m.csv > pipe &) && " + kImport + " matrix pipe" + options + "fifo"},
           {"tsv", "cat m.tsv | " + kImport + " matrix -" + options + "tsv"}}) {
    SCOPED_TRACE(how);
    const Result r = bounded(command, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {"votes.vot", "members.csv", "rollcall_labels.csv"})
      EXPECT_EQ(slurp(dir / (how + "/" + f)), slurp(dir / (std::string("file/") + f))) << f;
  }
  // What can never end, or is no table, is refused at once.
  fs::create_directory(dir.path() / "folder");
  for (const auto& [input, words] : std::vector<std::pair<std::string, std::string>>{
           {"folder", "folder: is a directory; expected a table (a regular file, or a pipe)"},
           {"/dev/zero", "/dev/zero: is a character device; expected a table (a regular file, or a pipe)"}}) {
    const Result r = bounded(kImport + " matrix " + input + " -o x", dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "velk-import: " + words + "\n");
  }
  // An endless stream without a line end stops at the bound of a record.
  const Result r = bounded("head -c 100000000 /dev/zero | " + kImport + " matrix - -o x", dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("standard input:1: a record of more than 64 MiB"), std::string::npos) << r.err;
}

// ---- limits and modes ----

TEST(Writes, AFileSizeLimitIsAWriteErrorAndAFileReplacedKeepsItsMode) {
  ScratchDir dir;
  prepare(dir, true);
  struct Case {
    const char* name;
    std::string command, target;
  };
  const std::vector<Case> cases = {
      {"export", kExport + " run", "run/legislators.csv"},
      {"plot", kPlot + " run", "run/configuration.png"},
      {"report", kReport + " run", "run/report.html"},
      {"import",
       kImport + " matrix m.csv --party-column party --state-column state --min-votes 5 --force -o run --name-width 99",
       "run/votes.vot"},
      {"boot_task", kBoot + " task plan 2", "plan/results/00002.txt"},
      {"boot_collect", kBoot + " collect plan", "plan/intervals.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run(c.command + " >/dev/null", dir.path()).status, 0);
    fs::permissions(dir.path() / c.target, fs::perms::owner_read | fs::perms::owner_write);
    const std::string before = slurp(dir / c.target);
    // ulimit -f counts blocks of 1024 bytes: the file is larger than one.
    ASSERT_GT(before.size(), 1024u);
    Result r = run("ulimit -f 1 && " + c.command, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot be written: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir / c.target), before);
    r = run(c.command + " >/dev/null", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status(dir.path() / c.target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path() << " is left";
}

// ---- the run's lock ----

// Holds velk's lock of a folder, as a velk running there does.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& dir) : fd_(::open((dir / cli::kLockFileName).c_str(), O_RDWR | O_CREAT, 0666)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) throw std::runtime_error("cannot hold the lock");
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

TEST(Locks, AFolderWhereARunIsWorkingIsLeftAlone) {
  ScratchDir dir;
  prepare(dir, false);
  ASSERT_EQ(run(kBoot + " plan --method rollcalls run -o plan --replicates 2 >/dev/null", dir.path()).status, 0);
  {
    // A velk running in the folder: an import with --force would take its
    // files from under it.
    const HeldLock velk(dir.path() / "run");
    const std::string log = slurp(dir / "run/VELK21.DAT");
    Result r = run(kImport + " matrix m.csv --party-column party --state-column state --min-votes 5 --force -o run",
                   dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("another velk run is working in run"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir / "run/VELK21.DAT"), log);
    EXPECT_FALSE(fs::exists(dir.path() / "run/votes.vot"));
  }
  {
    // Another velk-boot run of the plan: a second one would run every task
    // again.
    const HeldLock other(dir.path() / "plan");
    const Result r = run(kBoot + " run plan", dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("another velk run is working in plan"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir.path() / "plan/results"));
    // The tasks of a job array take no lock: each writes its own result.
    EXPECT_EQ(run(kBoot + " task plan 1 >/dev/null", dir.path()).status, 0);
  }
  EXPECT_EQ(run(kBoot + " run plan >/dev/null", dir.path()).status, 0);
}

}  // namespace
}  // namespace velk::tools::testing
