// Bounded line reads and the regular-file rule of the input files.
#include "records/input_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velk::records {
namespace {

TEST(LineReader, LinesUpToTheBoundAreReadWholeLongerOnesRefused) {
  // A bound past the reader's chunk, so that long lines come in pieces.
  constexpr std::size_t kMax = 70000;
  struct Case {
    std::size_t length;
    bool lineEnd;
    LineReader::Status status;
  };
  // Both sides of the bound, each with and without a newline: 70000 characters are a line, 70001
  // are refused. The end of the input closes a line as well as a newline does.
  const Case cases[] = {
      {0, true, LineReader::Status::kLine},
      {kMax, true, LineReader::Status::kLine},
      {kMax, false, LineReader::Status::kLine},
      {kMax + 1, true, LineReader::Status::kTooLong},
      {kMax + 1, false, LineReader::Status::kTooLong},
      {65535, true, LineReader::Status::kLine},
      {3 * kMax, true, LineReader::Status::kTooLong},
  };
  for (const Case& c : cases) {
    std::istringstream in(std::string(c.length, 'x') + (c.lineEnd ? "\nnext\n" : ""));
    LineReader reader(in, kMax);
    std::string line;
    EXPECT_EQ(reader.next(line), c.status) << c.length;
    if (c.status == LineReader::Status::kLine) {
      EXPECT_EQ(line.size(), c.length);
      // Without a newline nothing is left, so the next call must report the end and not an empty
      // line.
      EXPECT_EQ(reader.next(line), c.lineEnd ? LineReader::Status::kLine : LineReader::Status::kEnd);
      if (c.lineEnd) {
        EXPECT_EQ(line, "next");
      }
    } else {
      // A refused line is cut one character past the bound, so 210000 characters leave 70001 in
      // the string and memory stays bounded.
      EXPECT_EQ(line.size(), kMax + 1);
    }
    EXPECT_EQ(reader.lineNumber(), c.lineEnd && c.status == LineReader::Status::kLine ? 2 : 1);
  }
}

// DataLines over the lines of a text (split at '\n'), as records.
struct DataLinesCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;  // what next() gives, in order
  std::vector<long long> numbers;  // lineNumber() after each
  bool byteOrderMark;
  // Counts only the run of blank lines that reaches the end; blank lines with text after them are
  // in the lines above instead.
  long long blankLinesAtEnd;
};

TEST(DataLines, AByteOrderMarkAndBlankLinesAtTheEndAreNoRecords) {
  // The mark is a literal of its own because a hex escape would take the following "a" or "b" as
  // further digits.
  const DataLinesCase cases[] = {
      {"Plain", "a\nb\n", {"a", "b"}, {1, 2}, false, 0},
      {"EmptyLineAtTheEnd", "a\nb\n\n", {"a", "b"}, {1, 2}, false, 1},
      {"SeveralBlankLinesAtTheEnd", "a\n\n   \n\n  ", {"a"}, {1}, false, 4},
      {"BlankLinesInsideArePassedOn", "a\n\n  \n  \nb\n\n", {"a", "", "  ", "  ", "b"}, {1, 2, 3, 4, 5}, false, 1},
      {"ATabIsNoBlank", "a\n\t\n", {"a", "\t"}, {1, 2}, false, 0},
      {"ByteOrderMark",
       "\xEF\xBB\xBF"
       "a\nb\n",
       {"a", "b"},
       {1, 2},
       true,
       0},
      {"ByteOrderMarkOnlyOnTheFirstLine",
       "a\n\xEF\xBB\xBF"
       "b\n",
       {"a",
        "\xEF\xBB\xBF"
        "b"},
       {1, 2},
       false,
       0},
      {"NothingButBlankLines", "\n\n", {}, {}, false, 2},
      {"ByteOrderMarkBeforeABlankFile", "\xEF\xBB\xBF\n", {}, {}, true, 1},
  };
  for (const DataLinesCase& c : cases) {
    std::vector<std::string> source;
    // A newline ends a line and opens none: "a\nb\n" gives two lines, and only a further newline
    // adds an empty third. For a last piece without a newline, find gives npos, which min turns
    // into the text's size.
    for (std::size_t start = 0; start < c.text.size();) {
      const std::size_t end = std::min(c.text.find('\n', start), c.text.size());
      source.push_back(c.text.substr(start, end - start));
      start = end + 1;
    }
    std::size_t at = 0;
    DataLines lines([&](std::string& line) {
      if (at == source.size()) return false;
      line = source[at++];
      return true;
    });
    std::vector<std::string> got;
    std::vector<long long> numbers;
    for (std::string line; lines.next(line);) {
      got.push_back(line);
      numbers.push_back(lines.lineNumber());
    }
    EXPECT_EQ(got, c.lines) << c.name;
    EXPECT_EQ(numbers, c.numbers) << c.name;
    EXPECT_EQ(lines.droppedByteOrderMark(), c.byteOrderMark) << c.name;
    EXPECT_EQ(lines.blankLinesAtEnd(), c.blankLinesAtEnd) << c.name;
    std::string after;
    // Once ended, the reader stays ended, also where it held back blank lines.
    EXPECT_FALSE(lines.next(after)) << c.name;
  }
}

TEST(DataLines, AFailureBehindBlankLinesComesAfterThem) {
  int calls = 0;
  // Any call after the third would return true again, so the false expected at the end also shows
  // that the reader does not go back to its source after a failure.
  DataLines lines([&](std::string& line) {
    ++calls;
    if (calls == 1) line = "a";
    if (calls == 2) line = "";
    if (calls == 3) throw std::runtime_error("unreadable line 3");
    return true;
  });
  std::string line;
  ASSERT_TRUE(lines.next(line));
  EXPECT_EQ(line, "a");
  ASSERT_TRUE(lines.next(line));  // the blank line before the failure is a line
  EXPECT_EQ(line, "");
  EXPECT_EQ(lines.lineNumber(), 2);
  // The failure may not overtake the blank line, nor may that line be dropped as one at the end,
  // since the end was never reached.
  EXPECT_THROW(lines.next(line), std::runtime_error);
  EXPECT_FALSE(lines.next(line));
}

TEST(InputFile, OnlyRegularFilesOpen) {
  // mkdtemp writes the final name over the X's, so this must be a writable array, and the paths
  // below can only be built after the call.
  char dir[] = "/tmp/velk-input-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/fifo";
  // Opening a FIFO for reading normally blocks until a writer comes. None does here, so a reader
  // that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "is a FIFO (named pipe), not a regular file"},
      {dir, "is a directory, not a regular file"},
      {"/dev/null", "is a character device, not a regular file"},
      {std::string(dir) + "/absent", "does not exist"},
  };
  for (const auto& [path, reason] : cases) {
    try {
      InputFile f(path);
      ADD_FAILURE() << path;
    } catch (const InputFileError& e) {
      // The whole message is the reason, without the path; a caller that wants the file named has
      // to add it.
      EXPECT_EQ(std::string(e.what()), reason);
    }
  }
  ::unlink(fifo.c_str());
  ::rmdir(dir);
}

TEST(Printable, ControlBytesAreShownEscaped) {
  // The explicit length of 12 carries the text past its NUL, where a plain C string would end
  // after "a". The tab is escaped like the other control bytes, while the two bytes of the UTF-8
  // letter at the end pass unchanged.
  EXPECT_EQ(printable(std::string("a\0b\x1b[2J\x7f\tz\xc3\xa9", 12)), "a\\x00b\\x1b[2J\\x7f\\x09z\xc3\xa9");
}

}  // namespace
}  // namespace velk::records
