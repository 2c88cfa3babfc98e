// End-to-end runs of the real binary against what a careful user and a
// hostile one can do to it: file-system faults, inputs that are not files,
// a full disk, little memory, interrupted and failed runs, two runs at once,
// bad formats and settings, truncated input. Every one ends with one clear
// line and a non-zero status, never a crash, a hang or a success, and none
// destroys the result of an earlier run.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child.hpp"
#include "frozen_clock.hpp"
#include "records/run_layout.hpp"
#include "scratch.hpp"

namespace velk::testing {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

const std::string kEarlierResult = "the result of an earlier run\n";
const std::string kEarlierLog = "the log of an earlier run\n";
constexpr int kNobody = 65534;

// The 109th Senate in two dimensions (the vote file by its absolute path
// when it stays outside the run's directory).
std::string senateControl(const std::string& voteFile = "s109.vot") {
  std::string control = sourceFile("examples/s109/VELKSTRT_2006.DAT");
  return voteFile + control.substr(control.find('\n'));
}

void senateRun(const Scratch& s) {
  s.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  s.write("VELKSTRT_2006.DAT", senateControl());
}

// The small one-dimensional run with a changed line of its control file.
std::string smallControl(int line, const std::string& text) {
  std::vector<std::string> lines = {"small.vot", "small test", "    1    8    2    4    1    1    2 0.010    3",
                                    "(4A1,8I1)", "(I5,1X,4A1,2I5,50F8.3)"};
  if (line >= 1) lines[static_cast<std::size_t>(line - 1)] = text;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

void smallRun(const Scratch& s, const std::string& control) {
  s.write("small.vot", sourceFile("tests/data/small-1d/small.vot"));
  s.write("VELKSTRT_2006.DAT", control);
}

void placeEarlierFiles(const Scratch& s) {
  s.write("VELK25.DAT", kEarlierResult);
  s.write("VELK21.DAT", kEarlierLog);
}

// One line on standard error, naming what it should, and nothing that acts
// on a terminal.
void expectOneLine(const ChildResult& r, int status, const std::vector<std::string>& words) {
  EXPECT_FALSE(r.timedOut) << "the run hung";
  EXPECT_EQ(r.status, status) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.rfind("velk: ", 0), 0u) << r.err;
  for (const std::string& w : words)
    EXPECT_NE(r.err.find(w), std::string::npos) << "missing \"" << w << "\" in " << r.err;
  for (char c : r.err)
    if (c != '\n') {
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) << r.err;
    }
}

// A file that a run leaves only when something went wrong: a running file,
// the commit marker, a temporary result file of an earlier version.
bool leftoverTemporary(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".running.") != std::string::npos || name == ".velk.commit" || name.rfind("VELK25.DAT.", 0) == 0)
      return true;
  }
  return false;
}
bool leftoverTemporary(const Scratch& s) { return leftoverTemporary(s.dir()); }

bool root() { return ::geteuid() == 0; }

ChildOptions in(const Scratch& s) {
  ChildOptions o;
  o.dir = s.dir();
  return o;
}

// ---------------------------------------------------------------------------

struct FileSystemCase {
  const char* name;
  bool asOtherUser;
  std::function<void(const Scratch&)> setup;
  std::vector<std::string> words;
  bool logsKept;  // the earlier run log is kept (with the run's own log beside it, if any)
};

class FileSystemFaults : public ::testing::TestWithParam<FileSystemCase> {};

TEST_P(FileSystemFaults, OneLineStatusOneEarlierFilesKept) {
  const FileSystemCase& c = GetParam();
  if (c.asOtherUser && !root()) GTEST_SKIP() << "runs as another user through setpriv: needs root";
  Scratch s;
  smallRun(s, smallControl(0, ""));
  placeEarlierFiles(s);
  c.setup(s);
  ChildOptions o = in(s);
  if (c.asOtherUser) o.user = kNobody;
  const ChildResult r = runChild(o, 300);
  ::chmod(s.dir().c_str(), 0755);
  expectOneLine(r, 1, c.words);
  if (fs::is_regular_file(fs::symlink_status(s.dir() / "VELK25.DAT"))) {
    EXPECT_EQ(s.read("VELK25.DAT"), kEarlierResult);
  }
  if (c.logsKept) {
    EXPECT_EQ(s.read("VELK21.DAT"), kEarlierLog);
  }
  EXPECT_FALSE(leftoverTemporary(s));
}

INSTANTIATE_TEST_SUITE_P(
    Run, FileSystemFaults,
    ::testing::Values(
        FileSystemCase{"ControlFileSymlinkLoop",
                       false,
                       [](const Scratch& s) {
                         fs::remove(s.dir() / "VELKSTRT_2006.DAT");
                         fs::create_symlink("VELKSTRT_2006.DAT", s.dir() / "VELKSTRT_2006.DAT");
                       },
                       {"VELKSTRT_2006.DAT", "symbolic links"},
                       true},
        FileSystemCase{"ControlFileIsADirectory",
                       false,
                       [](const Scratch& s) {
                         fs::remove(s.dir() / "VELKSTRT_2006.DAT");
                         fs::create_directory(s.dir() / "VELKSTRT_2006.DAT");
                       },
                       {"VELKSTRT_2006.DAT", "directory"},
                       true},
        FileSystemCase{"DirectoryNotSearchable",
                       true,
                       [](const Scratch& s) { fs::permissions(s.dir(), fs::perms::owner_all); },
                       {"VELKSTRT_2006.DAT", "Permission denied"},
                       true},
        FileSystemCase{"ControlFileNotReadable",
                       true,
                       [](const Scratch& s) {
                         fs::permissions(s.dir(), fs::perms::all);
                         fs::permissions(s.dir() / "VELKSTRT_2006.DAT", fs::perms::none);
                       },
                       {"VELKSTRT_2006.DAT", "Permission denied"},
                       true},
        FileSystemCase{"DirectoryNotWritable", true, [](const Scratch&) {}, {".velk.lock", "Permission denied"}, true},
        FileSystemCase{"VoteFileNotReadable",
                       true,
                       [](const Scratch& s) {
                         fs::permissions(s.dir(), fs::perms::all);
                         for (const char* f : {"VELK21.DAT", "VELK25.DAT"})
                           fs::permissions(s.dir() / f, fs::perms::all);
                         fs::permissions(s.dir() / "small.vot", fs::perms::none);
                       },
                       {"small.vot", "Permission denied"},
                       true},
        FileSystemCase{"ResultFileReadOnly",
                       true,
                       [](const Scratch& s) {
                         fs::permissions(s.dir(), fs::perms::all);
                         fs::permissions(s.dir() / "VELK21.DAT", fs::perms::all);
                         fs::permissions(s.dir() / "VELK25.DAT", fs::perms::owner_read | fs::perms::others_read);
                       },
                       {"VELK25.DAT", "Permission denied"},
                       true},
        FileSystemCase{"ResultFileIsASymlink",
                       false,
                       [](const Scratch& s) {
                         s.write("elsewhere", kEarlierResult);
                         fs::remove(s.dir() / "VELK25.DAT");
                         fs::create_symlink(s.dir() / "elsewhere", s.dir() / "VELK25.DAT");
                       },
                       {"VELK25.DAT", "symbolic link"},
                       true},
        FileSystemCase{"LogIsASymlink",
                       false,
                       [](const Scratch& s) {
                         s.write("elsewhere", kEarlierLog);
                         fs::remove(s.dir() / "VELK23.DAT");
                         fs::create_symlink(s.dir() / "elsewhere", s.dir() / "VELK23.DAT");
                       },
                       {"VELK23.DAT", "symbolic link"},
                       true}),
    [](const ::testing::TestParamInfo<FileSystemCase>& p) { return std::string(p.param.name); });

TEST(FileSystemFaults, LinkTargetsAreNeverWritten) {
  Scratch s;
  smallRun(s, smallControl(0, ""));
  s.write("elsewhere", kEarlierResult);
  fs::create_symlink(s.dir() / "elsewhere", s.dir() / "VELK25.DAT");
  EXPECT_EQ(runChild(in(s)).status, 1);
  EXPECT_EQ(s.read("elsewhere"), kEarlierResult);
}

// ---------------------------------------------------------------------------

struct NonRegularCase {
  const char* name;
  std::function<void(const Scratch&)> setup;
  std::vector<std::string> words;
};

class NonRegularInputs : public ::testing::TestWithParam<NonRegularCase> {};

TEST_P(NonRegularInputs, RefusedAtOnceWithoutWaiting) {
  const NonRegularCase& c = GetParam();
  Scratch s;
  smallRun(s, smallControl(0, ""));
  placeEarlierFiles(s);
  c.setup(s);
  const ChildResult r = runChild(in(s), 20);
  expectOneLine(r, 1, c.words);
  EXPECT_EQ(s.read("VELK25.DAT"), kEarlierResult);
  EXPECT_FALSE(leftoverTemporary(s));
}

INSTANTIATE_TEST_SUITE_P(
    Run, NonRegularInputs,
    ::testing::Values(NonRegularCase{"ControlFileIsAFifo",
                                     [](const Scratch& s) {
                                       fs::remove(s.dir() / "VELKSTRT_2006.DAT");
                                       ASSERT_EQ(::mkfifo((s.dir() / "VELKSTRT_2006.DAT").c_str(), 0644), 0);
                                     },
                                     {"VELKSTRT_2006.DAT", "FIFO"}},
                      NonRegularCase{"VoteFileIsAFifo",
                                     [](const Scratch& s) {
                                       fs::remove(s.dir() / "small.vot");
                                       ASSERT_EQ(::mkfifo((s.dir() / "small.vot").c_str(), 0644), 0);
                                     },
                                     {"small.vot", "FIFO", "line 1"}},
                      NonRegularCase{"VoteFileIsADirectory",
                                     [](const Scratch& s) {
                                       fs::remove(s.dir() / "small.vot");
                                       fs::create_directory(s.dir() / "small.vot");
                                     },
                                     {"small.vot", "directory"}},
                      NonRegularCase{
                          "VoteFileIsDevZero",
                          [](const Scratch& s) { s.write("VELKSTRT_2006.DAT", smallControl(1, "/dev/zero")); },
                          {"/dev/zero", "character device"}}),
    [](const ::testing::TestParamInfo<NonRegularCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------

// A small tmpfs, unmounted however the test ends.
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& at, const std::string& size) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

struct FullDiskCase {
  const char* name;
  long long freeBytes;  // left on the file system when the run starts
  bool stdoutThere;     // standard output to a file on it too
  std::string full;     // the stream the message names
};

class FullFileSystem : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullFileSystem, AFailedWriteIsNeverASuccess) {
  const FullDiskCase& c = GetParam();
  if (!root()) GTEST_SKIP() << "mounts a small tmpfs: needs root";
  Scratch outside;
  outside.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  const fs::path run = outside.dir() / "full";
  SmallFileSystem tmpfs(run, "64k");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  {
    std::ofstream(run / "VELKSTRT_2006.DAT") << senateControl((outside.dir() / "s109.vot").string());
    std::ofstream(run / "VELK25.DAT") << kEarlierResult;
  }
  // Fill the file system up to the free space the case leaves.
  {
    std::ofstream filler(run / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  fs::resize_file(run / "filler", fs::file_size(run / "filler") - static_cast<std::uintmax_t>(c.freeBytes));
  ChildOptions o;
  o.dir = run;
  if (c.stdoutThere) o.stdoutFile = (run / "console.txt").string();
  // A whole run under the sanitizers on a loaded machine: the bound is for
  // a hang, not for speed.
  const ChildResult r = runChild(o, 600);
  expectOneLine(r, 1, {c.full, "No space left on device"});
  std::ifstream result(run / "VELK25.DAT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(result), {}), kEarlierResult);
  EXPECT_FALSE(leftoverTemporary(run));
}

INSTANTIATE_TEST_SUITE_P(Run, FullFileSystem,
                         ::testing::Values(FullDiskCase{"RunLog", 0, false, "VELK21.DAT"},
                                           FullDiskCase{"DetailedLog", 4096, false, "VELK23.DAT"},
                                           FullDiskCase{"ResultFile", 3 * 4096, false, "VELK25.DAT"},
                                           FullDiskCase{"StandardOutput", 0, true, "standard output"}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------

// Vote files that ask for more memory than there is, under a 4 GB address
// space: a bad or exhausted stream is an error, never an end of file.
struct MemoryCase {
  const char* name;
  long long holeAfterRecord;  // a run of NUL bytes (a hole) after this record
  long long holeBytes;
  int status;
  std::vector<std::string> words;
};

class ShortMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(ShortMemory, NothingDroppedWithoutAWord) {
  const MemoryCase& c = GetParam();
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under a small address-space limit";
  Scratch s;
  s.write("VELKSTRT_2006.DAT", senateControl());
  {
    const std::string votes = sourceFile("examples/s109/s109.vot");
    std::size_t cut = 0;
    for (long long k = 0; k < c.holeAfterRecord; ++k) cut = votes.find('\n', cut) + 1;
    std::ofstream f(s.dir() / "s109.vot", std::ios::binary);
    f << votes.substr(0, cut);
    // Sparse: the NUL bytes take no room on the disk.
    f.seekp(c.holeBytes, std::ios::cur);
    f << votes.substr(cut);
  }
  s.write("VELK25.DAT", kEarlierResult);
  ChildOptions o = in(s);
  o.addressSpace = 4LL << 30;
  const ChildResult r = runChild(o, 120);
  expectOneLine(r, c.status, c.words);
  EXPECT_EQ(s.read("VELK23.failed.DAT").find("LEGISLATORS READ=  50"), std::string::npos);
  EXPECT_EQ(s.read("VELK25.DAT"), kEarlierResult);
}

INSTANTIATE_TEST_SUITE_P(Run, ShortMemory,
                         ::testing::Values(MemoryCase{
                             "OneHugeLine", 50, 1536LL << 20, 1, {"s109.vot", "line 51", "NUL bytes"}}),
                         [](const ::testing::TestParamInfo<MemoryCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------

// A folder holds one complete run at every moment: the earlier one until a
// new one completes, whatever ends the new one.

constexpr const char* kFrozen = "2026-12-21 10:17:42";

// The Senate in two dimensions over three iterations: a run of a second or
// so, which draws random numbers (two seeds make two runs).
std::string shortSenateControl() {
  std::string c = senateControl();
  return c.replace(c.find("  645   10 "), 11, "  645    3 ");
}

void shortSenate(const Scratch& s) {
  s.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  s.write("VELKSTRT_2006.DAT", shortSenateControl());
}

// The three files of the folder's run, taken as a reader of the folder
// takes them.
struct FolderRun {
  std::string log21, log23, result25;
  bool operator==(const FolderRun&) const = default;
};

FolderRun folderRun(const fs::path& dir) {
  const auto read = [&](const char* name) {
    std::ifstream f(records::committedRunFile(dir, name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  return {read(records::kRunLogName), read(records::kDetailLogName), read(records::kResultName)};
}

ChildOptions seeded(const Scratch& s, const char* seed, const char* threads = "2") {
  ChildOptions o = in(s);
  o.environment = {std::string("OMP_NUM_THREADS=") + threads, std::string("VELK_SEED=") + seed};
  o.frozenTime = kFrozen;
  return o;
}

// Complete short Senate runs under the frozen clock, made once: the earlier
// run (seed 777) and the later one (seed 778), with the later one's time.
struct SenateRuns {
  FolderRun earlier, later;
  double laterSeconds = 0;
};

const SenateRuns& senateRuns() {
  static const SenateRuns runs = [] {
    SenateRuns r;
    for (const char* seed : {"777", "778"}) {
      Scratch s;
      shortSenate(s);
      const auto start = std::chrono::steady_clock::now();
      const ChildResult done = runChild(seeded(s, seed), 600);
      if (done.status != 0) throw std::runtime_error("the Senate run failed: " + done.err);
      (std::string(seed) == "777" ? r.earlier : r.later) = folderRun(s.dir());
      r.laterSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return r;
  }();
  return runs;
}

// A folder with the earlier complete run in it.
void placeEarlierRun(const Scratch& s) {
  shortSenate(s);
  const FolderRun& e = senateRuns().earlier;
  s.write("VELK21.DAT", e.log21);
  s.write("VELK23.DAT", e.log23);
  s.write("VELK25.DAT", e.result25);
}

#ifdef VELK_EXPORT_BINARY
// Cell `column` of the second row of a CSV text (quoted cells allowed).
std::string csvCell(const std::string& text, const std::string& column) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (quoted && c == '"' && k + 1 < text.size() && text[k + 1] == '"') {
      rows.back().back() += '"';
      ++k;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      rows.back().emplace_back();
    } else if (!quoted && c == '\n') {
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  for (std::size_t k = 0; k < rows[0].size(); ++k)
    if (rows[0][k] == column && rows.size() > 1 && k < rows[1].size()) return rows[1][k];
  return "";
}
#endif

// Every command reads the folder, and finds the run whose fit.csv has this
// value in this column.
void expectReadable(const Scratch& s, const std::string& column, const std::string& value) {
#ifdef VELK_EXPORT_BINARY
  const std::string command = "cd '" + s.dir().string() + "' && " VELK_EXPORT_BINARY " . > export.out 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << s.read("export.out");
  EXPECT_EQ(csvCell(s.read("fit.csv"), column), value);
  for (const char* f : {"export.out", "fit.csv", "legislators.csv", "rollcalls.csv"}) fs::remove(s.dir() / f);
#else
  (void)s;
  (void)column;
  (void)value;
#endif
}

struct StopCase {
  const char* name;
  std::string control;  // empty: the short Senate's
  std::string votes;    // empty: the Senate's
  int signal;           // sent once the console shows the eigen start; 0: none
  bool closeOutput;     // close the console pipe after its first line
  int status;
  std::vector<std::string> words;
};

class EarlierResult : public ::testing::TestWithParam<StopCase> {};

TEST_P(EarlierResult, SurvivesAFailedOrInterruptedRun) {
  const StopCase& c = GetParam();
  Scratch s;
  placeEarlierRun(s);
  if (!c.control.empty()) s.write("VELKSTRT_2006.DAT", c.control);
  if (!c.votes.empty()) s.write("s109.vot", c.votes);
  Child child(seeded(s, "778", "1"));
  if (c.signal != 0) {
    ASSERT_TRUE(child.waitForLine(" EIGENV ", 60));
    child.signal(c.signal);
  }
  if (c.closeOutput) {
    ASSERT_TRUE(child.waitForLine("", 60));
    child.closeOutput();
  }
  const ChildResult r = child.wait(120);
  expectOneLine(r, c.status, c.words);
  // The earlier run is the folder's, every byte of all three files (its
  // seed, recorded only in the run log, too).
  EXPECT_TRUE(folderRun(s.dir()) == senateRuns().earlier);
  EXPECT_FALSE(leftoverTemporary(s));
  // This run's logs are beside it, named as a failed run's, and show how far
  // it got and that it did not finish.
  const std::string log = s.read("VELK21.failed.DAT");
  EXPECT_NE(log.find("\n RANDOM NUMBER SEED       778\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("ELAPSED TIME OF JOB"), std::string::npos) << log;
  EXPECT_TRUE(s.exists("VELK23.failed.DAT"));
  // With its inputs as the earlier run had them, the folder is that run's
  // for every command.
  shortSenate(s);
  expectReadable(s, "seed", "777");
}

INSTANTIATE_TEST_SUITE_P(
    Run, EarlierResult,
    ::testing::Values(
        StopCase{"TypoInLine3",
                 shortSenateControl().replace(shortSenateControl().find("  645 "), 6, "  6x5 "),
                 "",
                 0,
                 false,
                 1,
                 {"line 3", "columns 6-10"}},
        StopCase{"BadVoteRecord",
                 "",
                 [] {
                   std::string v = sourceFile("examples/s109/s109.vot");
                   std::size_t at = 0;
                   for (int k = 0; k < 49; ++k) at = v.find('\n', at) + 1;
                   v[at + 40] = 'x';
                   return v;
                 }(),
                 0,
                 false,
                 1,
                 {"s109.vot", "line 50, column 41"}},
        StopCase{
            "Interrupt", "", "", SIGINT, false, 130, {"SIGINT", "VELK25.DAT is left as it was", "VELK21.failed.DAT"}},
        StopCase{"Terminate", "", "", SIGTERM, false, 143, {"SIGTERM", "VELK25.DAT is left as it was"}},
        StopCase{"ClosedPipe", "", "", 0, true, 1, {"standard output", "Broken pipe"}}),
    [](const ::testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

// kill -9 at moments spread over a rerun and at its very end, as it puts its
// files in place: the folder holds the earlier run or the new one, whole,
// every command reads it, and the next run tidies what the killed one left.
// The Senate in one dimension (a run of a tenth of a second) at two clocks.
TEST(KillNine, TheFolderHoldsTheEarlierRunOrTheNewOneAtEveryMoment) {
  const auto senate1d = [](const Scratch& s) {
    s.write("s109.vot", sourceFile("examples/s109/s109.vot"));
    s.write("VELKSTRT_2006.DAT", sourceFile("examples/s109/VELKSTRT_2006.1d.DAT"));
  };
  const auto at = [](const Scratch& s, const char* time) {
    ChildOptions o = in(s);
    o.frozenTime = time;
    return o;
  };
  constexpr const char* kEarlier = "2026-12-20 09:00:00";
  FolderRun earlierRun, laterRun;
  double seconds = 0;
  for (const char* time : {kEarlier, kFrozen}) {
    Scratch s;
    senate1d(s);
    const auto start = std::chrono::steady_clock::now();
    const ChildResult done = runChild(at(s, time), 300);
    ASSERT_EQ(done.status, 0) << done.err;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (time == kEarlier ? earlierRun : laterRun) = folderRun(s.dir());
  }
  ASSERT_FALSE(earlierRun == laterRun);
  constexpr int kSpread = 16, kAtTheEnd = 8;
  int earlier = 0, later = 0;
  for (int k = 0; k < kSpread + kAtTheEnd; ++k) {
    Scratch s;
    senate1d(s);
    s.write("VELK21.DAT", earlierRun.log21);
    s.write("VELK23.DAT", earlierRun.log23);
    s.write("VELK25.DAT", earlierRun.result25);
    Child child(at(s, kFrozen));
    if (k < kSpread) {
      ::usleep(static_cast<useconds_t>(1e6 * seconds * 1.1 * (k + 0.5) / kSpread));
    } else {
      // The closing records are on the console: the files are about to be
      // put in place.
      ASSERT_TRUE(child.waitForLine("ELAPSED TIME OF JOB", 120));
      ::usleep(static_cast<useconds_t>(100 * (k - kSpread)));
    }
    child.signal(SIGKILL);
    const ChildResult r = child.wait(60);
    const FolderRun found = folderRun(s.dir());
    const bool isEarlier = found == earlierRun, isLater = found == laterRun;
    EXPECT_TRUE(isEarlier || isLater) << "moment " << k << ", status " << r.status;
    earlier += isEarlier;
    later += isLater;
    expectReadable(s, "run_date", isLater ? "21 DECEMBER  2026  10.17.42.00." : "20 DECEMBER  2026  09.00.00.00.");
    const ChildResult next = runChild(at(s, kFrozen), 300);
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(folderRun(s.dir()) == laterRun) << "after moment " << k;
    EXPECT_FALSE(leftoverTemporary(s)) << "after moment " << k;
    EXPECT_FALSE(s.exists("VELK21.failed.DAT")) << "after moment " << k;
  }
  std::printf("kill -9: the earlier run after %d moments, the new one after %d\n", earlier, later);
}

// A run holds its directory, not its name: renamed under a running velk DIR,
// the directory gets the run's files all the same.
TEST(RenamedDirectory, TheRunEndsInItsDirectoryUnderItsNewName) {
  Scratch s;
  fs::create_directory(s.dir() / "run");
  s.write("run/s109.vot", sourceFile("examples/s109/s109.vot"));
  s.write("run/VELKSTRT_2006.DAT", senateControl());
  ChildOptions o = in(s);
  o.arguments = {"run"};
  o.environment = {"OMP_NUM_THREADS=1"};
  Child child(o);
  ASSERT_TRUE(child.waitForLine(" EIGENV ", 120));
  fs::rename(s.dir() / "run", s.dir() / "moved");
  const ChildResult r = child.wait(300);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(s.dir() / "run"));
  EXPECT_NE(s.read("moved/VELK21.DAT").find("ELAPSED TIME OF JOB"), std::string::npos);
  EXPECT_NE(s.read("moved/VELK25.DAT").find("\n  520  645 "), std::string::npos);
  EXPECT_FALSE(leftoverTemporary(s.dir() / "moved"));
}

// A file-size limit (ulimit -f) is a failed write like a full disk: one
// line, status 1, the earlier run kept; never death by SIGXFSZ.
TEST(FileSizeLimit, IsAFailedWriteNotASignal) {
  Scratch s;
  placeEarlierRun(s);
  ChildOptions o = seeded(s, "778");
  o.fileSize = 16384;  // the result file needs some 40 KB
  const ChildResult r = runChild(o, 300);
  expectOneLine(r, 1, {"VELK25.DAT: cannot be written", "File too large", "ulimit -f"});
  EXPECT_TRUE(folderRun(s.dir()) == senateRuns().earlier);
  EXPECT_FALSE(leftoverTemporary(s));
  EXPECT_TRUE(s.exists("VELK21.failed.DAT"));
}

// The files a run replaces keep their permissions (a private result stays
// private); a file the run makes anew takes the user's umask.
TEST(Permissions, AReplacedFileKeepsItsMode) {
  Scratch s;
  placeEarlierRun(s);
  fs::remove(s.dir() / "VELK23.DAT");
  ASSERT_EQ(::chmod((s.dir() / "VELK25.DAT").c_str(), 0600), 0);
  ASSERT_EQ(::chmod((s.dir() / "VELK21.DAT").c_str(), 0640), 0);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const ChildResult r = runChild(seeded(s, "778"), 300);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(folderRun(s.dir()) == senateRuns().later);
  const auto mode = [&](const char* name) {
    struct stat st {};
    ::stat((s.dir() / name).c_str(), &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(mode("VELK25.DAT"), 0600u);
  EXPECT_EQ(mode("VELK21.DAT"), 0640u);
  EXPECT_EQ(mode("VELK23.DAT"), 0666u & ~mask);
}

// Temporary result files of earlier versions (VELK25.DAT.partial.PID.N) go
// once their process is gone; those of a live process, and names of another
// shape, stay.
TEST(Leftovers, TemporaryFilesOfDeadProcessesGoOthersStay) {
  Scratch s;
  smallRun(s, smallControl(0, ""));
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string prefix = "VELK25.DAT.partial.";
  const std::vector<std::string> gone = {prefix + std::to_string(dead) + ".0", prefix + std::to_string(dead) + ".12"};
  const std::vector<std::string> kept = {prefix + std::to_string(::getpid()) + ".0", prefix + "12x.0",
                                         prefix + std::to_string(dead), prefix + std::to_string(dead) + ".0.old"};
  for (const std::string& name : gone) s.write(name, "a killed run's\n");
  for (const std::string& name : kept) s.write(name, "not a killed run's\n");
  const ChildResult r = runChild(in(s));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& name : gone) EXPECT_FALSE(s.exists(name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(s.exists(name)) << name;
}

// ---------------------------------------------------------------------------

TEST(TwoRuns, TheSecondRefusesTheFirstCompletesAndTheLockDiesWithItsRun) {
  Scratch s;
  senateRun(s);
  ChildOptions o = in(s);
  o.environment = {"OMP_NUM_THREADS=1"};
  Child first(o);
  ASSERT_TRUE(first.waitForLine(" EIGENV ", 300));
  const ChildResult second = runChild(in(s), 60);
  expectOneLine(second, 1, {"another velk run", ".velk.lock"});
  const ChildResult done = first.wait(600);
  EXPECT_EQ(done.status, 0) << done.err;
  const std::string log = s.read("VELK21.DAT");
  EXPECT_EQ(log.find("ELAPSED TIME OF JOB"), log.rfind("ELAPSED TIME OF JOB")) << log;
  EXPECT_NE(log.find("ELAPSED TIME OF JOB"), std::string::npos);
  // The lock file stays behind, and blocks nobody.
  EXPECT_TRUE(s.exists(".velk.lock"));
  EXPECT_EQ(runChild(in(s)).status, 0);
}

// ---------------------------------------------------------------------------

struct ControlCase {
  const char* name;
  std::string control;
  int status;
  std::vector<std::string> words;
};

class ControlFiles : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlFiles, LossyFormatsNegativeSettingsAndTruncationsAreRefused) {
  const ControlCase& c = GetParam();
  Scratch s;
  smallRun(s, c.control);
  s.write("perfect.vot", sourceFile("tests/data/perfect-2d/synthetic.vot"));
  s.write("VELK25.DAT", kEarlierResult);
  const ChildResult r = runChild(in(s));
  if (c.status == 0) {
    EXPECT_EQ(r.status, 0) << r.err;
    // No field written as asterisks (the separators are all asterisks).
    std::istringstream result(s.read("VELK25.DAT"));
    for (std::string line; std::getline(result, line);) {
      if (line.rfind(" *", 0) != 0) {
        EXPECT_EQ(line.find('*'), std::string::npos) << line;
      }
    }
    for (const std::string& w : c.words) EXPECT_NE(r.out.find(w), std::string::npos) << w << " in " << r.out;
    return;
  }
  expectOneLine(r, c.status, c.words);
  EXPECT_EQ(s.read("VELK25.DAT"), kEarlierResult);
}

// A two-dimensional run of the perfectly classified synthetic chamber.
std::string perfect(const std::string& legislatorFormat,
                    const std::string& line3 = "    2   30    1   12    1    1   20 0.025    5") {
  return "perfect.vot\nperfect\n" + line3 + "\n(12A1,30I1)\n" + legislatorFormat + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    LegislatorFormats, ControlFiles,
    ::testing::Values(
        ControlCase{"F3_5", perfect("(I6,1X,12A1,2I6,50F3.5)"), 1, {"line 5, column 17", "correct fraction"}},
        ControlCase{"F2_1", perfect("(I6,1X,12A1,2I6,50F2.1)"), 1, {"line 5, column 17", "asterisks"}},
        ControlCase{"F5_3NegativeCoordinate",
                    perfect("(I6,1X,12A1,2I6,2F6.3,50F5.3)"),
                    1,
                    {"line 5, column 23", "coordinate 1 at -1.000"}},
        ControlCase{
            "I1LegislatorNumber", perfect("(I1,1X,12A1,2I6,50F8.3)"), 1, {"line 5, column 2", "legislator number 40"}},
        ControlCase{"I1Counts", perfect("(I6,1X,12A1,2I1,50F8.3)"), 1, {"line 5, column 13", "error count of 30"}},
        ControlCase{"I0", perfect("(I0,1X,12A1,2I6,50F8.3)"), 1, {"line 5, column 2", "without a width"}},
        ControlCase{"F0_3", perfect("(I6,1X,12A1,2I6,50F0.3)"), 1, {"line 5, column 17", "without a width"}},
        ControlCase{"QuotedText", perfect("(I6,'|',12A1,2I6,50F8.3)"), 1, {"line 5, column 5", "quoted text"}},
        ControlCase{"HugeSkip", perfect("(I6,4000000X,12A1,2I6,50F8.3)"), 1, {"line 5", "columns"}},
        ControlCase{"OneDimensionRank",
                    perfect("(I6,1X,12A1,2I6,F6.3,F3.1)", "    1   30    1   12    1    1   20 0.025    5"),
                    1,
                    {"line 5, column 22", "the rank 40.0"}},
        ControlCase{"FitsExactly", perfect("(I2,1X,12A1,2I3,50F6.3)"), 0, {}}),
    [](const ::testing::TestParamInfo<ControlCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NegativeSettings, ControlFiles,
    ::testing::Values(ControlCase{"Iterations",
                                  smallControl(3, "    1    8   -3    4    1    1    2 0.010    3"),
                                  1,
                                  {"line 3, columns 11-15 (nIterations)", "found -3"}},
                      ControlCase{"Polarity1",
                                  smallControl(3, "    1    8    2    4   -1    1    2 0.010    3"),
                                  1,
                                  {"line 3, columns 21-25 (polarityLegislator1)"}},
                      ControlCase{"Polarity2",
                                  smallControl(3, "    1    8    2    4    1   -2    2 0.010    3"),
                                  1,
                                  {"line 3, columns 26-30 (polarityLegislator2)"}},
                      ControlCase{"MinimumVotes",
                                  smallControl(3, "    1    8    2    4    1    1   -5 0.010    3"),
                                  1,
                                  {"line 3, columns 31-35 (minVotes)"}},
                      ControlCase{"Cutoff",
                                  smallControl(3, "    1    8    2    4    1    1    2-0.100    3"),
                                  1,
                                  {"line 3, columns 36-41 (lopsidedCutoff)", "found -0.100"}},
                      ControlCase{"SharpenPasses",
                                  smallControl(3, "    1    8    2    4    1    1    2 0.010   -1"),
                                  1,
                                  {"line 3, columns 42-46 (nSharpenPasses)"}},
                      ControlCase{"BlanksTakeDefaults",
                                  smallControl(3, "    1    8    2    4    0    0    2"),
                                  0,
                                  {"\n    1    8    2    4    1    1    2 0.005    5\n"}}),
    [](const ::testing::TestParamInfo<ControlCase>& p) { return std::string(p.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Truncations, ControlFiles,
    ::testing::Values(
        ControlCase{"FormatReadsMoreVotesThanRollCalls",
                    smallControl(3, "    1    6    2    4    1    1    2 0.010    3"),
                    1,
                    {"line 4, column 6", "reads 12 items", "2 items of every record would be left unread"}},
        ControlCase{"VoteFileNameBeyondColumn64",
                    smallControl(1, std::string(60, ' ') + "small.vot"),
                    1,
                    {"line 1, column 65", "64 columns"}},
        ControlCase{
            "FormatBeyondColumn64", smallControl(4, "(4A1," + std::string(59, ' ') + "8I1)"), 1, {"line 4, column 65"}},
        ControlCase{"ControlFileWithCrLineEnds",
                    [] {
                      std::string c = smallControl(0, "");
                      std::replace(c.begin(), c.end(), '\n', '\r');
                      return c;
                    }(),
                    1,
                    {"line 1", "CR alone"}},
        ControlCase{"EscapeInTitle", smallControl(2, "title \x1b[2J"), 1, {"line 2, column 7", "\\x1b"}},
        ControlCase{"NulInFileName", smallControl(1, std::string("small\0.vot", 10)), 1, {"line 1", "\\x00"}}),
    [](const ::testing::TestParamInfo<ControlCase>& p) { return std::string(p.param.name); });

TEST(VoteFiles, CrOnlyLineEndsAreNamedNotTakenForOneRecord) {
  Scratch s;
  smallRun(s, smallControl(0, ""));
  std::string votes = sourceFile("tests/data/small-1d/small.vot");
  std::replace(votes.begin(), votes.end(), '\n', '\r');
  s.write("small.vot", votes);
  expectOneLine(runChild(in(s)), 1, {"small.vot", "line 1, column 13", "CR alone"});
}

// ---------------------------------------------------------------------------

struct ArgumentCase {
  std::vector<std::string> arguments;
  int status;
  std::vector<std::string> out;  // words of standard output
};

TEST(Arguments, DirectoryHelpAndBadArguments) {
  Scratch s;
  fs::create_directory(s.dir() / "run");
  s.write("run/small.vot", sourceFile("tests/data/small-1d/small.vot"));
  s.write("run/VELKSTRT_2006.DAT", smallControl(0, ""));
  const ArgumentCase cases[] = {
      {{"run"}, 0, {" L-PERMUTATIONS"}},
      {{"-h"},
       0,
       {"velk [DIR]", "VELK_SEED=N sets the random seed (default: from the time of day)", "  0 ", "  1 ", "  2 ",
        "  3 ", "130", "143"}},
      {{"--help"}, 0, {"Exit status"}},
      {{"run", "run"}, 2, {}},
      {{"-q"}, 2, {}},
      {{"small.vot"}, 2, {}},
      {{"absent"}, 2, {}},
  };
  for (const ArgumentCase& c : cases) {
    ChildOptions o = in(s);
    o.arguments = c.arguments;
    const ChildResult r = runChild(o);
    EXPECT_EQ(r.status, c.status) << c.arguments[0] << ": " << r.err;
    for (const std::string& w : c.out) EXPECT_NE(r.out.find(w), std::string::npos) << w << " in " << r.out;
    if (c.status == 2) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  // The run in run/ wrote there and nowhere else.
  EXPECT_TRUE(s.exists("run/VELK25.DAT"));
  EXPECT_FALSE(s.exists("VELK21.DAT"));
  EXPECT_FALSE(s.exists(".velk.lock"));
}

// An option velk does not know is named as one, with what velk takes in its
// place; velk --threads 4 once answered "unexpected argument '4'".
TEST(Arguments, UnknownOptionsAreNamedWithWhatVelkTakesInstead) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> err;
  };
  const Case cases[] = {
      {{"--threads", "4"}, {"unknown option '--threads'", "OMP_NUM_THREADS=4 velk"}},
      {{"--threads=8"}, {"unknown option '--threads=8'", "OMP_NUM_THREADS=8 velk"}},
      {{"-j8"}, {"unknown option '-j8'", "OMP_NUM_THREADS=8 velk"}},
      {{"run", "-t", "2"}, {"unknown option '-t'", "OMP_NUM_THREADS=2 velk"}},
      {{"--num-threads"}, {"unknown option '--num-threads'", "OMP_NUM_THREADS=N velk"}},
      {{"--seed", "777"}, {"unknown option '--seed'", "VELK_SEED=777 velk"}},
      {{"-v"}, {"unknown option '-v'", "velk --version"}},
      {{"-q"}, {"unknown option '-q'; see velk --help"}},
      {{"run", "run"}, {"unexpected argument 'run'", "at most a directory"}},
  };
  Scratch s;
  fs::create_directory(s.dir() / "run");
  for (const Case& c : cases) {
    ChildOptions o = in(s);
    o.arguments = c.arguments;
    const ChildResult r = runChild(o);
    expectOneLine(r, 2, c.err);
    EXPECT_EQ(r.out, "") << c.arguments[0];
  }
  EXPECT_TRUE(fs::is_empty(s.dir() / "run"));
}

// ---------------------------------------------------------------------------

// What a terminal shows of a byte stream: carriage returns, erase to the end
// of the line, new lines.
std::vector<std::string> screenLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t column = 0;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const char c = bytes[k];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.push_back(line);
      line.clear();
      column = 0;
    } else if (c == '\033' && bytes.compare(k, 3, "\033[K") == 0) {
      line.resize(column);
      k += 2;
    } else {
      if (column >= line.size()) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST(Progress, NoOutputLineKeepsAStaleProgressPrefixOnATerminal) {
  if (std::system("command -v script >/dev/null && command -v faketime >/dev/null") != 0)
    GTEST_SKIP() << "needs script (util-linux) and faketime";
  Scratch s;
  s.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  s.write("VELKSTRT_2006.DAT", sourceFile("examples/s109/VELKSTRT_2006.1d.DAT"));
  // Standard output and standard error both on the pseudo-terminal of script.
  const std::string command = "cd '" + s.dir().string() + "' && script -qfec \"" + frozenClock("2026-12-21 10:17:42") +
                              VELK_BINARY + "\" /dev/null < /dev/null > screen.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string screen = s.read("screen.txt");
  ASSERT_NE(screen.find("\033[K"), std::string::npos) << "no progress was drawn";
  std::vector<std::string> shown;
  for (const std::string& line : screenLines(screen))
    if (line.rfind("velk ", 0) != 0) shown.push_back(line);  // the progress line left at the end
  // A completed run ends its terminal session with the summary line.
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find("% correct, APRE "), std::string::npos) << shown.back();
  shown.pop_back();
  std::vector<std::string> console;
  std::istringstream golden(sourceFile("tests/data/s109-1d/console.txt"));
  for (std::string line; std::getline(golden, line);) console.push_back(line);
  EXPECT_EQ(shown, console);
}

}  // namespace
}  // namespace velk::testing
