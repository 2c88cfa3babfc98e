// Files written as a set, all new or all old; their names refused as velk
// refuses them; the hidden temporary names of processes that are gone swept
// away; input files opened as velk opens its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support.hpp"
#include "tools/csv.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::slurp;
using testing::spill;

// The names in a folder, hidden ones included.
std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(FileBatch, ASetIsAllNewOrAllOld) {
  ScratchDir dir;
  spill(dir / "a.csv", "old a\n");
  spill(dir / "c.csv", "old c\n");
  fs::create_directory(dir / "sub");
  {
    // The third file's folder goes between staging and commit: its rename
    // fails after the first two have taken their places, and both go back.
    FileBatch batch;
    batch.stage(dir / "a.csv", "new a\n");
    batch.stage(dir / "b.csv", "new b\n");
    batch.stage(dir / "sub/c.csv", "new c\n");
    batch.remove(dir / "c.csv");
    fs::remove_all(dir / "sub");
    EXPECT_THROW(batch.commit(), ToolError);
  }
  EXPECT_EQ(slurp(dir / "a.csv"), "old a\n");
  EXPECT_EQ(slurp(dir / "c.csv"), "old c\n");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a.csv", "c.csv"}));
  {
    // A name in the way, when the files are staged or when they are put in
    // place, stops the set before anything moves.
    FileBatch batch;
    batch.stage(dir / "a.csv", "new a\n");
    batch.stage(dir / "b.csv", "new b\n");
    fs::create_directory(dir / "d.csv");
    EXPECT_THROW(batch.stage(dir / "d.csv", "new d\n"), ToolError);
    fs::remove(dir / "d.csv");
    ASSERT_EQ(::mkfifo((dir / "b.csv").c_str(), 0600), 0);
    EXPECT_THROW(batch.commit(), ToolError);
  }
  EXPECT_EQ(slurp(dir / "a.csv"), "old a\n");
  EXPECT_TRUE(fs::is_fifo(dir / "b.csv"));
  fs::remove(dir / "b.csv");
  {
    FileBatch batch;
    batch.stage(dir / "a.csv", "new a\n");
    batch.stage(dir / "b.csv", "new b\n");
    batch.remove(dir / "c.csv");
    batch.remove(dir / "never.csv");  // nothing there: nothing to do
    batch.commit();
  }
  EXPECT_EQ(slurp(dir / "a.csv"), "new a\n");
  EXPECT_EQ(slurp(dir / "b.csv"), "new b\n");
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
}

TEST(FileBatch, AFileReplacedKeepsItsPermissions) {
  ScratchDir dir;
  for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                               fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec}) {
    spill(dir / "t.csv", "old\n");
    fs::permissions(dir / "t.csv", mode);
    writeFile(dir / "t.csv", "new\n");
    EXPECT_EQ(slurp(dir / "t.csv"), "new\n");
    EXPECT_EQ(fs::status(dir / "t.csv").permissions(), mode);
  }
}

// The name a process makes for path, made in a child that then ends.
std::string nameOfAProcessThatIsGone(const std::string& path) {
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string name = partialName(path, 0);
    spill(name, "half");
    const ssize_t n = ::write(pipe[1], name.data(), name.size());
    ::_exit(n > 0 ? 0 : 1);
  }
  ::close(pipe[1]);
  char buf[4096];
  const ssize_t n = ::read(pipe[0], buf, sizeof buf);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST(FileBatch, TemporaryNamesOfProcessesThatAreGoneAreSwept) {
  ScratchDir dir;
  const std::string dead = nameOfAProcessThatIsGone(dir / "legislators.csv");
  ASSERT_TRUE(fs::exists(dead));
  // A plan's folder made under such a name, with files in it.
  const std::string folder = nameOfAProcessThatIsGone(dir / "boot");
  fs::remove(folder);
  fs::create_directories(fs::path(folder) / "tasks");
  spill((fs::path(folder) / "tasks" / "00001.txt").string(), "task");
  // Of this process (alive), of another machine, and of no process at all:
  // none of them is touched.
  const std::string ours = partialName(dir / "rollcalls.csv", 7);
  spill(ours, "ours");
  spill(dir / ".fit.csv.partial-elsewhere-1-0", "theirs");
  spill(dir / ".notes.partial", "user's");
  writeFile(dir / "fit.csv", "fit\n");
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{".fit.csv.partial-elsewhere-1-0", ".notes.partial",
                                                         fs::path(ours).filename(), "fit.csv"}));
  // Without the sweep (velk-boot's results, written by the thousand), the
  // folder is left as it is.
  const std::string again = nameOfAProcessThatIsGone(dir / "fit.csv");
  writeFile(dir / "fit.csv", "fit\n", Writing::kOneOfMany);
  EXPECT_TRUE(fs::exists(again));
  EXPECT_EQ(removeDeadPartials(dir.path()), 1);
}

TEST(InputFiles, OnlyRegularFilesAndBoundedLines) {
  ScratchDir dir;
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  spill(dir / "long.txt", std::string(100, 'x') + "\nshort\n");
  struct Case {
    std::string path, message;
  };
  for (const Case& c : {Case{dir / "folder", "folder: is a directory, not a regular file; expected a table"},
                        Case{dir / "fifo", "fifo: is a FIFO (named pipe), not a regular file; expected a table"},
                        Case{dir / "zero", "zero: is a character device, not a regular file; expected a table"},
                        Case{dir / "none", "none: cannot be opened (it does not exist); expected a table"}}) {
    try {
      readFile(c.path, "a table");
      ADD_FAILURE() << c.path << " was read";
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  InputLines lines(dir / "long.txt", 99);
  std::string line;
  try {
    lines.next(line);
    ADD_FAILURE() << "a line of 100 bytes passed a bound of 99";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("long.txt:1: longer than 99 bytes"), std::string::npos) << e.what();
  }
  EXPECT_THROW(readFile(dir / "long.txt", "", 50), ToolError);
}

TEST(CsvReader, BoundsARecordAndReadsAPipeOnce) {
  // A table without line ends (or a quote that never closes) stops at the
  // bound, with its line.
  std::istringstream endless(std::string(5000, 'x'));
  CsvReader csv(endless, "t.csv", ',', 1000);
  std::vector<std::string> f;
  try {
    csv.next(f);
    ADD_FAILURE() << "a record of 5000 bytes passed a bound of 1000";
  } catch (const ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("t.csv:1: a record of more than"), std::string::npos) << e.what();
  }
  // The delimiter guessed from the first line, which is still the first
  // record: the stream is read once.
  std::istringstream tabs("name\tv1\tv2\nA\t1\t6\n");
  CsvReader guessed(tabs, "from-a-pipe", 0);
  ASSERT_TRUE(guessed.next(f));
  EXPECT_EQ(f, (std::vector<std::string>{"name", "v1", "v2"}));
  EXPECT_EQ(guessed.delimiter(), '\t');
  ASSERT_TRUE(guessed.next(f));
  EXPECT_EQ(f, (std::vector<std::string>{"A", "1", "6"}));
  EXPECT_FALSE(guessed.next(f));
}

}  // namespace
}  // namespace velk::tools
