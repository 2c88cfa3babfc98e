// The control-file reader as the companion commands use it: settings from a
// path, typed errors that name the file and the line, and the echo records
// kept apart.
#include "records/control_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace velk::records {
namespace {

// The five lines a control file needs: vote file name, title, the numbers in fixed columns, and
// the two formats. The first newline ends at offset 9, and the tests below cut the text at such
// places, so a change here moves their cuts.
const std::string kSenate =
    "s109.vot\n109th U.S. Senate (2005-06), pscl s109\n    2  645   10   36   42   42   20 0.025    5\n"
    "(36A1,645I1)\n(I5,1X,36A1,2I5,50F8.3)\n";

ControlSettings fromText(const std::string& text) {
  // The name only labels the errors: the text comes from the stream, and each expected message
  // below starts with "C.DAT".
  std::istringstream in(text);
  return readControlFile(in, "C.DAT");
}

TEST(ControlFile, SettingsWithDefaultsAndTheEchoOfAllFiveLines) {
  const ControlSettings c =
      fromText("s109.vot   \ntitle\r\n    2  645   10   36    0\n(36A1,645I1)\n(I5,1X,36A1,2I5,50F8.3)\nignored\n");
  EXPECT_EQ(c.dataFileName, "s109.vot");
  EXPECT_EQ(c.dataFileField.size(), 64u);
  EXPECT_EQ(c.nDims, 2);
  EXPECT_EQ(c.nRollCalls, 645);
  EXPECT_EQ(c.nameLength, 36);
  EXPECT_EQ(c.polarityLegislator1, 1);
  EXPECT_EQ(c.minVotes, 10);
  EXPECT_FLOAT_EQ(c.lopsidedCutoff, 0.005f);
  EXPECT_EQ(c.nSharpenPasses, 5);
  EXPECT_EQ(c.voteFormat.text(), "(36A1,645I1)");

  RecordBuffer echo;
  writeControlEcho(fromText(kSenate), echo, 1, 5);
  std::string expected;
  std::istringstream lines(kSenate);
  for (std::string line; std::getline(lines, line);) {
    // Four of the lines are echoed blank-padded to 64 columns, so the 8 characters of "s109.vot"
    // gain 56 blanks. The numbers line keeps its own length.
    if (line.find("    2  645") != 0) line.resize(64, ' ');
    expected += line + "\n";
  }
  EXPECT_EQ(echo.text(kConsole), expected);
  // The log closes the echo with a rule of asterisks that the console does not get.
  EXPECT_EQ(echo.text(kLog21), expected + " " + std::string(78, '*') + "\n");
}

TEST(ControlFile, AByteOrderMarkBeforeLineOneIsSkippedAndNoted) {
  const ControlSettings plain = fromText(kSenate);
  const ControlSettings marked = fromText("\xEF\xBB\xBF" + kSenate);
  EXPECT_FALSE(plain.byteOrderMark);
  EXPECT_TRUE(marked.byteOrderMark);
  EXPECT_EQ(marked.dataFileName, "s109.vot");
  RecordBuffer a, b;
  writeControlEcho(plain, a, 1, 5);
  writeControlEcho(marked, b, 1, 5);
  EXPECT_EQ(a.text(kLog21), b.text(kLog21));
  // Only before line 1: elsewhere its bytes are the line's.
  EXPECT_NE(fromText("s109.vot\n\xEF\xBB\xBF" + kSenate.substr(9)).runTitle.find("\xEF\xBB\xBF"), std::string::npos);
}

TEST(ControlFile, FaultsNameTheLineAndKeepWhatCameBefore) {
  struct Case {
    std::string text;
    int line;
    int echoLines;
    const char* message;
  };
  const Case cases[] = {
      {"", 1, 0, "C.DAT: line 1: missing; expected the vote file name"},
      {"s109.vot\ntitle\n", 3, 2, "C.DAT: line 3: missing"},
      {"s109.vot\ntitle\n    2  6x5\n", 3, 2, "C.DAT: line 3, columns 6-10 (nRollCalls): expected an integer"},
      {"s109.vot\ntitle\n    2  645  -10   36\n", 3, 3,
       "C.DAT: line 3, columns 11-15 (nIterations): expected a value of 0"},
      {"s109.vot\ntitle\n    0  645   10   36\n", 3, 3, "C.DAT: line 3, columns 1-5 (nDims)"},
      {kSenate.substr(0, kSenate.find("(I5")) + "(I5,1X,36A1,2I5,50F8.3" + "\n", 5, 5,
       "C.DAT: line 5, column 23: invalid"},
      {"s109.vot\ntitle\n    2  645   10   36\n(36A1,645I1)\n(I5,1X,36A1,2I5,50F8.3) " + std::string(50, ' ') + "x\n",
       5, 4, "C.DAT: line 5, column 75: text beyond the 64 columns"},
  };
  for (const Case& c : cases) {
    try {
      fromText(c.text);
      ADD_FAILURE() << "read: " << c.text;
    } catch (const ControlFileError& e) {
      // A match at offset 0 makes this a prefix test, so the messages may go on after the part
      // listed.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.echoLines(), c.echoLines) << e.what();
    }
  }
}

TEST(ControlFile, APathThatIsNoFileIsATypedError) {
  try {
    readControlFile("/nonexistent/VELKSTRT_2006.DAT");
    ADD_FAILURE();
  } catch (const ControlFileError& e) {
    EXPECT_EQ(std::string(e.what()), "/nonexistent/VELKSTRT_2006.DAT: does not exist");
    EXPECT_EQ(e.line(), 0);
  }
  try {
    readControlFile("/");
    ADD_FAILURE();
  } catch (const ControlFileError& e) {
    EXPECT_EQ(std::string(e.what()), "/: is a directory, not a regular file");
  }
}

}  // namespace
}  // namespace velk::records
