// Bounded line reads and the regular-file rule of the input files.
#include "records/input_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

namespace velk::records {
namespace {

// Drives LineReader over in-memory streams and InputFile over real paths, then checks the escaping
// done by printable. When the first read of a length case gives a line, a second read shows that
// the reader stopped exactly at the line end; an over-long line is judged by its status and the
// text kept.
TEST(LineReader, LinesUpToTheBoundAreReadWholeLongerOnesRefused) {
  // A bound past the reader's chunk, so that long lines come in pieces.
  constexpr std::size_t kMax = 70000;
  struct Case {
    std::size_t length;
    bool lineEnd;
    LineReader::Status status;
  };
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
      EXPECT_EQ(reader.next(line), c.lineEnd ? LineReader::Status::kLine : LineReader::Status::kEnd);
      if (c.lineEnd) {
        EXPECT_EQ(line, "next");
      }
    } else {
      // An over-long line keeps one character past the bound: 70001, even from 210000.
      EXPECT_EQ(line.size(), kMax + 1);
    }
    // The number reaches 2 only when a second line was read; meeting the end of input leaves it at
    // 1.
    EXPECT_EQ(reader.lineNumber(), c.lineEnd && c.status == LineReader::Status::kLine ? 2 : 1);
  }
}

TEST(InputFile, OnlyRegularFilesOpen) {
  // mkdtemp replaces the X's in place, so the name must be a writable array.
  char dir[] = "/tmp/velk-input-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/fifo";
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
      EXPECT_EQ(std::string(e.what()), reason);
    }
  }
  ::unlink(fifo.c_str());
  ::rmdir(dir);
}

TEST(Printable, ControlBytesAreShownEscaped) {
  // The length 12 is passed because the text holds a zero byte, where a plain C string would end.
  // The last two bytes, above 0x7f, come through unchanged.
  EXPECT_EQ(printable(std::string("a\0b\x1b[2J\x7f\tz\xc3\xa9", 12)), "a\\x00b\\x1b[2J\\x7f\\x09z\xc3\xa9");
}

}  // namespace
}  // namespace velk::records
