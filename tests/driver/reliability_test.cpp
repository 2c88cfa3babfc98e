// End-to-end runs of the real binary against what a careful user and a
// hostile one can do to it: file-system faults, inputs that are not files,
// a full disk, little memory, interrupted and failed runs, two runs at once,
// bad formats and settings, truncated input. Every one ends with one clear
// line and a non-zero status, never a crash, a hang or a success, and none
// destroys the result of an earlier run.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "child.hpp"
#include "scratch.hpp"

namespace velk::testing {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. That query sits in
// its own nested #if because a preprocessor without __has_feature could not parse it in the same
// condition as the defined() test.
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

// Tests write this text under a result file's name before a run and compare it byte for byte
// afterwards, so any rewrite, truncation or append shows as a difference.
const std::string kEarlierResult = "the result of an earlier run\n";
const std::string kEarlierLog = "the log of an earlier run\n";
// Passed as ChildOptions::user in cases that depend on permission bits. Root ignores those bits,
// so a child left as root would not meet the fault that the case sets up.
constexpr int kNobody = 65534;

// The 109th Senate in two dimensions (the vote file by its absolute path
// when it stays outside the run's directory).
std::string senateControl(const std::string& voteFile = "s109.vot") {
  // Only the first line, the vote file's name, is exchanged. The substring starts at the newline
  // itself, so the new name needs none of its own and the later lines keep their numbers and
  // columns.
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
  // Lines count from 1 as in the program's messages, and 0 leaves the file as it is. The index is
  // not checked, so a caller must stay within 1 to 5.
  if (line >= 1) lines[static_cast<std::size_t>(line - 1)] = text;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

void smallRun(const Scratch& s, const std::string& control) {
  s.write("small.vot", sourceFile("tests/data/small-1d/small.vot"));
  s.write("VELKSTRT_2006.DAT", control);
}

// Writes the result and the run log that a run must not damage. Call it before a case's setup,
// which may change the mode of these files or put a link in their place.
void placeEarlierFiles(const Scratch& s) {
  s.write("VELK25.DAT", kEarlierResult);
  s.write("VELK21.DAT", kEarlierLog);
}

// One line on standard error, naming what it should, and nothing that acts
// on a terminal.
void expectOneLine(const ChildResult& r, int status, const std::vector<std::string>& words) {
  // All checks are EXPECTs, so one failing run reports a hang, a wrong status and a badly formed
  // message together instead of stopping at the first.
  EXPECT_FALSE(r.timedOut) << "the run hung";
  EXPECT_EQ(r.status, status) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // rfind with start position 0 can match only at the beginning, which makes it a prefix test.
  // Text printed ahead of the message fails here even when the line count is right.
  EXPECT_EQ(r.err.rfind("velk: ", 0), 0u) << r.err;
  for (const std::string& w : words)
    EXPECT_NE(r.err.find(w), std::string::npos) << "missing \"" << w << "\" in " << r.err;
  for (char c : r.err)
    if (c != '\n') {
      // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there
      // and fail the comparison with 0x20. Control bytes and DEL must not come through raw, so a
      // message has to show them in escaped form.
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) << r.err;
    }
}

// Looks for names that begin with VELK25.DAT followed by a dot. The dot keeps the result file
// itself from counting, while something like VELK25.DAT.x left by a stopped run does.
bool leftoverTemporary(const Scratch& s) {
  for (const auto& e : fs::directory_iterator(s.dir()))
    if (e.path().filename().string().rfind("VELK25.DAT.", 0) == 0) return true;
  return false;
}

// Asks for the effective user, the one whose rights decide whether mounting and changing user can
// work.
bool root() { return ::geteuid() == 0; }

ChildOptions in(const Scratch& s) {
  ChildOptions o;
  o.dir = s.dir();
  return o;
}

// ---------------------------------------------------------------------------

struct FileSystemCase {
  // Becomes the last part of the test's name through the generator at the end of the
  // instantiation, so it must be unique in its list and hold only letters, digits and underscores.
  const char* name;
  // Runs the child as kNobody. Such a case is skipped unless the test itself runs as root.
  bool asOtherUser;
  // Called after the small run and the earlier files are in place, so it only has to break the one
  // thing it is about.
  std::function<void(const Scratch&)> setup;
  // Each of these must occur somewhere in the error line. Their order is not checked.
  std::vector<std::string> words;
  bool logsKept;  // the fault is found before any file is touched
};

class FileSystemFaults : public ::testing::TestWithParam<FileSystemCase> {};

// Prepares a run that would succeed, damages it through the case's setup, and then checks the
// message and what is left in the directory. The directory's mode is set back to 0755 after the
// child ends and before the files are examined.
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
  // symlink_status does not follow links, so the case that turns VELK25.DAT into a link skips this
  // comparison. LinkTargetsAreNeverWritten checks the link's target instead.
  if (fs::is_regular_file(fs::symlink_status(s.dir() / "VELK25.DAT"))) {
    EXPECT_EQ(s.read("VELK25.DAT"), kEarlierResult);
  }
  // Only VoteFileNotReadable turns this off: that case makes the logs writable and stops later, at
  // the vote file, when the run log may already have been rewritten.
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
                         // The relative target is resolved in the link's own directory, so the
                         // link points to itself and opening it ends in the system's error for too
                         // many levels of symbolic links.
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
                         // Opening the directory to everyone leaves the control file's mode as the
                         // only obstacle. Otherwise the run could stop at the lock file, as in
                         // DirectoryNotWritable, and the expected words would not appear.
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
                         // The earlier files belong to the user running the test, so the other
                         // user needs write permission on them to get as far as the vote file.
                         for (const char* f : {"VELK21.DAT", "VELK25.DAT"})
                           fs::permissions(s.dir() / f, fs::perms::all);
                         fs::permissions(s.dir() / "small.vot", fs::perms::none);
                       },
                       {"small.vot", "Permission denied"},
                       false},
        FileSystemCase{"ResultFileReadOnly",
                       true,
                       [](const Scratch& s) {
                         fs::permissions(s.dir(), fs::perms::all);
                         fs::permissions(s.dir() / "VELK21.DAT", fs::perms::all);
                         // The child is neither owner nor group here, so the bits for others
                         // apply: it may read the file but not write it. Renaming a new file over
                         // it would need only write permission on the directory, so the refusal
                         // has to come from the file's own mode.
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
                         // No earlier VELK23.DAT was placed. fs::remove returns false for a
                         // missing name without throwing, so the line is harmless now and keeps
                         // create_symlink from failing if one is added.
                         fs::remove(s.dir() / "VELK23.DAT");
                         fs::create_symlink(s.dir() / "elsewhere", s.dir() / "VELK23.DAT");
                       },
                       {"VELK23.DAT", "symbolic link"},
                       true}),
    [](const ::testing::TestParamInfo<FileSystemCase>& p) { return std::string(p.param.name); });

// A plain TEST may share the name of the parameterised suite because those cases are registered as
// Run/FileSystemFaults. The target is read under its own name, so a write that went through the
// link would show.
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

// Covers inputs that could keep a reader busy for ever: opening a FIFO for reading waits for a
// writer that never comes, and /dev/zero has no end. The program has to recognise the kind of file
// before it reads.
TEST_P(NonRegularInputs, RefusedAtOnceWithoutWaiting) {
  const NonRegularCase& c = GetParam();
  Scratch s;
  smallRun(s, smallControl(0, ""));
  placeEarlierFiles(s);
  c.setup(s);
  // The bound of 20 seconds turns a blocked open or an endless read into a reported timeout, which
  // expectOneLine checks first.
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
  // Does not throw when the mount is refused, which can happen even to root, for instance in a
  // container. The caller must ask mounted() before using the directory, or it would write to the
  // ordinary disk below.
  SmallFileSystem(const fs::path& at, const std::string& size) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallFileSystem() {
    // MNT_DETACH takes the mount out of the tree even while something still has a file open on it,
    // where a plain unmount would fail as busy.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  // Tells the destructor whether there is anything to undo. Without it a refused mount would lead
  // to unmounting something this object never mounted.
  bool mounted_ = false;
};

struct FullDiskCase {
  const char* name;
  // Counted in blocks of 4096 bytes. The more is left free, the later the run hits the limit:
  // nothing free stops it at VELK21.DAT, one block at VELK23.DAT and three at VELK25.DAT.
  long long freeBytes;  // left on the file system when the run starts
  bool stdoutThere;     // standard output to a file on it too
  std::string full;     // the stream the message names
};

class FullFileSystem : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullFileSystem, AFailedWriteIsNeverASuccess) {
  const FullDiskCase& c = GetParam();
  if (!root()) GTEST_SKIP() << "mounts a small tmpfs: needs root";
  // Holds the large vote file, which must not use up the 64k under test. It is declared before the
  // tmpfs and so destroyed after it, when the mount point inside it is no longer in use.
  Scratch outside;
  outside.write("s109.vot", sourceFile("examples/s109/s109.vot"));
  const fs::path run = outside.dir() / "full";
  SmallFileSystem tmpfs(run, "64k");
  if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  {
    // Each unnamed stream is flushed and closed at the end of its statement, so both files have
    // their space before the filler takes the rest.
    std::ofstream(run / "VELKSTRT_2006.DAT") << senateControl((outside.dir() / "s109.vot").string());
    std::ofstream(run / "VELK25.DAT") << kEarlierResult;
  }
  // Fill the file system up to the free space the case leaves.
  {
    std::ofstream filler(run / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    // The flush after each block hands the data to the file system at once, so the loop ends at
    // the first block that does not fit. Without it the error would surface only when the stream's
    // buffer spilled.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  // The filler's stream is closed by now, so the size is final. Cutting off 3 * 4096 = 12288 bytes
  // gives back exactly three blocks, and a cut of 0 leaves the file system full.
  fs::resize_file(run / "filler", fs::file_size(run / "filler") - static_cast<std::uintmax_t>(c.freeBytes));
  ChildOptions o;
  o.dir = run;
  if (c.stdoutThere) o.stdoutFile = (run / "console.txt").string();
  // A whole run under the sanitizers on a loaded machine: the bound is for
  // a hang, not for speed.
  const ChildResult r = runChild(o, 600);
  expectOneLine(r, 1, {c.full, "No space left on device"});
  // The run's directory is a mount inside the Scratch, so the result is read directly. The empty
  // braces stand for the end-of-stream iterator.
  std::ifstream result(run / "VELK25.DAT", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(result), {}), kEarlierResult);
  for (const auto& e : fs::directory_iterator(run))
    EXPECT_NE(e.path().filename().string().rfind("VELK25.DAT.", 0), 0u) << e.path();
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
  // AddressSanitizer reserves a shadow region far larger than 4 GB of address space, so the
  // program would fail at start-up, before reading any vote.
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot run under a small address-space limit";
  Scratch s;
  s.write("VELKSTRT_2006.DAT", senateControl());
  {
    const std::string votes = sourceFile("examples/s109/s109.vot");
    std::size_t cut = 0;
    // Each round moves cut just past the next newline, so after k rounds it is the offset of the
    // first byte of record k + 1.
    for (long long k = 0; k < c.holeAfterRecord; ++k) cut = votes.find('\n', cut) + 1;
    std::ofstream f(s.dir() / "s109.vot", std::ios::binary);
    f << votes.substr(0, cut);
    // Sparse: the NUL bytes take no room on the disk.
    f.seekp(c.holeBytes, std::ios::cur);
    f << votes.substr(cut);
  }
  s.write("VELK25.DAT", kEarlierResult);
  ChildOptions o = in(s);
  // The LL suffix is needed: 4 << 30 is 4294967296, which does not fit a 32-bit int.
  o.addressSpace = 4LL << 30;
  const ChildResult r = runChild(o, 120);
  expectOneLine(r, c.status, c.words);
  // A reader that took the failure for the end of the file would carry on with the 50 records
  // before the hole and log this count.
  EXPECT_EQ(s.read("VELK23.DAT").find("LEGISLATORS READ=  50"), std::string::npos);
  EXPECT_EQ(s.read("VELK25.DAT"), kEarlierResult);
}

INSTANTIATE_TEST_SUITE_P(Run, ShortMemory,
                         ::testing::Values(MemoryCase{
                             "OneHugeLine", 50, 1536LL << 20, 1, {"s109.vot", "line 51", "NUL bytes"}}),
                         [](const ::testing::TestParamInfo<MemoryCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------

struct StopCase {
  // A case uses a bad control file, a signal or a closed pipe, and leaves the other two at their
  // empty values. The test body applies whichever are set.
  const char* name;
  std::string control;  // empty: the Senate's
  int signal;           // sent once the console shows stopAt; 0: none
  bool closeOutput;     // close the console pipe after its first line
  int status;
  std::vector<std::string> words;
};

class EarlierResult : public ::testing::TestWithParam<StopCase> {};

TEST_P(EarlierResult, SurvivesAFailedOrInterruptedRun) {
  const StopCase& c = GetParam();
  Scratch s;
  senateRun(s);
  if (!c.control.empty()) s.write("VELKSTRT_2006.DAT", c.control);
  s.write("VELK25.DAT", kEarlierResult);
  ChildOptions o = in(s);
  // A run held to one OpenMP thread gains nothing from more cores, so the time left after the
  // awaited line depends less on the machine.
  o.environment = {"OMP_NUM_THREADS=1"};
  Child child(o);
  if (c.signal != 0) {
    // Waiting for this line puts the signal in the middle of the computation. Sent right after the
    // start, it could arrive before the program is ready to handle it.
    ASSERT_TRUE(child.waitForLine(" EIGENV ", 60));
    child.signal(c.signal);
  }
  if (c.closeOutput) {
    // The empty string occurs in every line, so this returns at the first one. Closing the pipe
    // then makes a later write fail, and the program must report that with status 1 instead of
    // being killed by SIGPIPE.
    ASSERT_TRUE(child.waitForLine("", 60));
    child.closeOutput();
  }
  const ChildResult r = child.wait(120);
  expectOneLine(r, c.status, c.words);
  EXPECT_EQ(s.read("VELK25.DAT"), kEarlierResult);
  EXPECT_FALSE(leftoverTemporary(s));
  // The run log shows how far the run got, and that it did not finish.
  const std::string log = s.read("VELK21.DAT");
  EXPECT_NE(log.find("RANDOM NUMBER SEED"), std::string::npos) << log;
  EXPECT_EQ(log.find("ELAPSED TIME OF JOB"), std::string::npos) << log;
}

// The typo replaces six characters with six, so only columns 6-10 change and the later fields stay
// in place. The statuses after a signal follow the shell's convention of 128 plus its number: 128
// + 2 = 130 for SIGINT and 128 + 15 = 143 for SIGTERM.
INSTANTIATE_TEST_SUITE_P(
    Run, EarlierResult,
    ::testing::Values(StopCase{"TypoInLine3",
                               senateControl().replace(senateControl().find("  645 "), 6, "  6x5 "),
                               0,
                               false,
                               1,
                               {"line 3", "columns 6-10"}},
                      StopCase{"Interrupt", "", SIGINT, false, 130, {"SIGINT", "VELK25.DAT is left as it was"}},
                      StopCase{"Terminate", "", SIGTERM, false, 143, {"SIGTERM", "VELK25.DAT is left as it was"}},
                      StopCase{"ClosedPipe", "", 0, true, 1, {"standard output", "Broken pipe"}}),
    [](const ::testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

// The counterpart to the cases above: without it, a program that never wrote a result would pass
// them all.
TEST(EarlierResult, ACompletedRunReplacesIt) {
  Scratch s;
  smallRun(s, smallControl(0, ""));
  s.write("VELK25.DAT", kEarlierResult);
  const ChildResult r = runChild(in(s));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(s.read("VELK25.DAT"), kEarlierResult);
  EXPECT_FALSE(leftoverTemporary(s));
}

// ---------------------------------------------------------------------------

TEST(TwoRuns, TheSecondRefusesTheFirstCompletesAndTheLockDiesWithItsRun) {
  Scratch s;
  senateRun(s);
  ChildOptions o = in(s);
  o.environment = {"OMP_NUM_THREADS=1"};
  Child first(o);
  // Once this line is out, the first run is well under way and holds the lock, so the second is
  // sure to meet it.
  ASSERT_TRUE(first.waitForLine(" EIGENV ", 300));
  const ChildResult second = runChild(in(s), 60);
  expectOneLine(second, 1, {"another velk run", ".velk.lock"});
  const ChildResult done = first.wait(600);
  EXPECT_EQ(done.status, 0) << done.err;
  const std::string log = s.read("VELK21.DAT");
  // Equal first and last positions mean the text occurs at most once, but they are also equal when
  // it is missing, which the next check rules out. A second occurrence would mean that another run
  // wrote to the same log.
  EXPECT_EQ(log.find("ELAPSED TIME OF JOB"), log.rfind("ELAPSED TIME OF JOB")) << log;
  EXPECT_NE(log.find("ELAPSED TIME OF JOB"), std::string::npos);
  // The lock file stays behind, and blocks nobody.
  EXPECT_TRUE(s.exists(".velk.lock"));
  // A run that starts with the old lock file present must succeed, so the lock has to be something
  // held by the living process, not the mere existence of the file.
  EXPECT_EQ(runChild(in(s)).status, 0);
}

// ---------------------------------------------------------------------------

struct ControlCase {
  const char* name;
  std::string control;
  int status;
  // Looked for in the error line when the run must fail, and in standard output when it must
  // succeed.
  std::vector<std::string> words;
};

class ControlFiles : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlFiles, LossyFormatsNegativeSettingsAndTruncationsAreRefused) {
  const ControlCase& c = GetParam();
  Scratch s;
  smallRun(s, c.control);
  // Both vote files are always there. The first line of the case's control file decides which one
  // is read.
  s.write("perfect.vot", sourceFile("tests/data/perfect-2d/synthetic.vot"));
  s.write("VELK25.DAT", kEarlierResult);
  const ChildResult r = runChild(in(s));
  if (c.status == 0) {
    EXPECT_EQ(r.status, 0) << r.err;
    // No field written as asterisks (the separators are all asterisks).
    std::istringstream result(s.read("VELK25.DAT"));
    for (std::string line; std::getline(result, line);) {
      // Separator lines start with a blank and an asterisk and are passed over. Anywhere else an
      // asterisk means a number did not fit its field, as Fortran formats show it.
      if (line.rfind(" *", 0) != 0) {
        EXPECT_EQ(line.find('*'), std::string::npos) << line;
      }
    }
    for (const std::string& w : c.words) EXPECT_NE(r.out.find(w), std::string::npos) << w << " in " << r.out;
    // A successful run has replaced VELK25.DAT, so the comparison with the earlier result below
    // must not be reached.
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

// The expected column is where the offending item starts: in (I6,1X,12A1,2I6,50F3.5) the F item
// begins at column 17. Widths count every character, so -1.000 needs six and fails in F5.3, and
// 40.0 needs four and fails in F3.1. FitsExactly uses the narrowest widths that still hold the
// values.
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

// The positions are chosen around the limit. The format reads 4 + 8 = 12 items, but 6 roll calls
// need only 4 + 6 = 10, so 2 are left. Sixty blanks put small.vot in columns 61-69, across the
// limit of 64. "(4A1," and 59 blanks fill 64 columns, so 8I1 starts at 65. The NUL name is built
// with its length, 10, because a plain literal would end at the NUL.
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
                      // std::replace works in place and returns nothing, so a lambda called on the
                      // spot makes the changed copy. Without any newline left, the whole control
                      // file looks like a single line.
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
  // Each record has 4 + 8 = 12 characters, so the first CR stands at column 13, the position the
  // message must give.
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
  // Status 2 is kept for a bad command line, apart from the 1 of a failed run. The help text must
  // list the exit statuses, including 130 and 143 for the two signals.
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
    // The child starts in the Scratch directory itself, so "run" is a relative path and files
    // written to the wrong place would turn up beside it.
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

// ---------------------------------------------------------------------------

// What a terminal shows of a byte stream: carriage returns, erase to the end
// of the line, new lines.
std::vector<std::string> screenLines(const std::string& bytes) {
  // Keeps one line and a cursor column, as a terminal does. After "velk 50%", a CR and "abc" the
  // line reads "abck 50%", the stale rest that the test looks for; with an erase after the CR it
  // reads "abc". Other escape sequences are not interpreted and stay in the text.
  std::vector<std::string> lines;
  std::string line;
  std::size_t column = 0;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const char c = bytes[k];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      // The whole line is kept, wherever the cursor stands. A pseudo-terminal usually turns a
      // newline into CR and newline, and the column is already 0 by then.
      lines.push_back(line);
      line.clear();
      column = 0;
    } else if (c == '\033' && bytes.compare(k, 3, "\033[K") == 0) {
      // The column is never beyond the line's length, so this can only shorten the line. The two
      // extra steps on k, with the loop's own, pass over the three bytes of the sequence.
      line.resize(column);
      k += 2;
    } else {
      if (column >= line.size()) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  // Text without a final newline is still on the screen, so it counts as a line.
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
  const std::string command = "cd '" + s.dir().string() + "' && script -qfec \"faketime -f '2026-12-21 10:17:42' " +
                              VELK_BINARY + "\" /dev/null < /dev/null > screen.txt 2>&1";
  // The -e option makes script return the program's own status, so this also checks that the run
  // succeeded. faketime holds the clock at one moment, which makes the default seed, taken from
  // the time of day, and any printed time repeatable against the stored console.
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string screen = s.read("screen.txt");
  // Without this check the test would pass when no progress was drawn at all, since there would be
  // no prefix to leave behind.
  ASSERT_NE(screen.find("\033[K"), std::string::npos) << "no progress was drawn";
  std::vector<std::string> shown;
  for (const std::string& line : screenLines(screen))
    if (line.rfind("velk ", 0) != 0) shown.push_back(line);  // the progress line left at the end
  // A completed run ends its terminal session with the summary line.
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find("% correct, APRE "), std::string::npos) << shown.back();
  // The summary is not part of the stored console text, so it is checked by itself and removed
  // before the comparison.
  shown.pop_back();
  std::vector<std::string> console;
  std::istringstream golden(sourceFile("tests/data/s109-1d/console.txt"));
  for (std::string line; std::getline(golden, line);) console.push_back(line);
  // Comparing the vectors checks the number, order and full text of the lines, so one leftover
  // character from a progress line is enough to fail.
  EXPECT_EQ(shown, console);
}

}  // namespace
}  // namespace velk::testing
