#include "votes/vote_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velk::votes {
namespace {

// The file name is fixed to "t.vot", which is why the expected messages begin with it.
RawVotes readText(const std::string& text, const std::string& format, int nameLength, int nRollCalls,
                  VoteDecoding decoding = VoteDecoding::Auto) {
  std::istringstream in(text);
  records::Format fmt = records::Format::parse(format);
  return readVoteFile(in, "t.vot", fmt, nameLength, nRollCalls, decoding);
}

std::string codesOf(const RawVotes& raw, int record) {
  std::string s;
  // One character per roll call works only for codes 0 to 9, so the string lines up with the roll
  // calls.
  for (int j = 0; j < raw.nRollCalls; ++j) s += static_cast<char>('0' + raw.code(record, j));
  return s;
}

std::string errorOf(const std::string& text, const std::string& format, int nameLength, int nRollCalls,
                    VoteDecoding decoding = VoteDecoding::Auto) {
  try {
    // Only VoteFileError becomes text; an exception of another type leaves the helper and fails
    // the test.
    readText(text, format, nameLength, nRollCalls, decoding);
  } catch (const VoteFileError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ReadVoteFile, ThreeRecordsKeepNamesAsReadAndDigitsAsCodes) {
  RawVotes raw = readText("AB 123\nC D456\n  E789\n", "(3A1,3I1)", 3, 3);
  ASSERT_EQ(raw.nRecords, 3);
  EXPECT_EQ(raw.nRollCalls, 3);
  EXPECT_EQ(raw.nameLength, 3);
  EXPECT_EQ(std::string(raw.name(0), 3), "AB ");
  EXPECT_EQ(std::string(raw.name(1), 3), "C D");
  EXPECT_EQ(std::string(raw.name(2), 3), "  E");
  EXPECT_EQ(codesOf(raw, 0), "123");
  EXPECT_EQ(codesOf(raw, 1), "456");
  EXPECT_EQ(codesOf(raw, 2), "789");
}

TEST(ReadVoteFile, EmptyFileHasNoRecords) {
  RawVotes raw = readText("", "(3A1,3I1)", 3, 3);
  EXPECT_EQ(raw.nRecords, 0);
  EXPECT_TRUE(raw.codes.empty());
  EXPECT_TRUE(raw.names.empty());
}

TEST(ReadVoteFile, BlankVoteColumnIsZeroAndLastLineNeedsNoLineEnd) {
  // In "ab1 6" the vote columns hold 1, blank and 6, giving 106. The second line's trailing blank
  // is a column that is present, so it counts as 0.
  RawVotes raw = readText("ab1 6\ncd 9 ", "(2A1,3I1)", 2, 3);
  ASSERT_EQ(raw.nRecords, 2);
  EXPECT_EQ(codesOf(raw, 0), "106");
  EXPECT_EQ(codesOf(raw, 1), "090");
}

TEST(ReadVoteFile, SkipsGroupsAndWideFields) {
  // Columns 1-2 are the name, 4X passes over the next four, and the I2 fields then hold " 1" and "
  // 6".
  RawVotes raw = readText("NM  xx 1 6\n", "(2A1,4X,2I2)", 2, 2);
  ASSERT_EQ(raw.nRecords, 1);
  EXPECT_EQ(codesOf(raw, 0), "16");
  raw = readText("NMx1y6z9\n", "(2(A1),3(1X,I1))", 2, 3);
  EXPECT_EQ(codesOf(raw, 0), "169");
}

TEST(ReadVoteFile, CarriageReturnBeforeLineEndIsDropped) {
  RawVotes raw = readText("ab16\r\ncd61\r\n", "(2A1,2I1)", 2, 2);
  ASSERT_EQ(raw.nRecords, 2);
  EXPECT_EQ(codesOf(raw, 1), "61");
}

TEST(ReadVoteFile, FormatWithRecordBreakReadsTwoLinesPerRecord) {
  // The slash moves to the next line within a record, so these four lines make two records.
  RawVotes raw = readText("ab\n16\ncd\n61\n", "(2A1/2I1)", 2, 2);
  ASSERT_EQ(raw.nRecords, 2);
  EXPECT_EQ(std::string(raw.name(1), 2), "cd");
  EXPECT_EQ(codesOf(raw, 1), "61");
}

// Blank lines at the end of the file end the data; a byte-order mark before
// the first record is no part of its name. Both decoders alike.
TEST(ReadVoteFile, BlankLinesAtTheEndAndAByteOrderMarkAreNoData) {
  struct Case {
    const char* name;
    std::string text;
    bool byteOrderMark;
  };
  const std::string records = "ab16\ncd61\n";
  const Case cases[] = {
      {"EmptyLine", records + "\n", false},
      {"SeveralLines", records + "\n\n\n", false},
      {"LinesOfBlanks", records + "    \n  \n", false},
      {"CrLfBlankLines", "ab16\r\ncd61\r\n\r\n \r\n", false},
      {"ByteOrderMark", "\xEF\xBB\xBF" + records, true},
      {"Both", "\xEF\xBB\xBF" + records + "\n", true},
  };
  for (const Case& c : cases)
    for (VoteDecoding decoding : {VoteDecoding::Auto, VoteDecoding::General}) {
      const RawVotes raw = readText(c.text, "(2A1,2I1)", 2, 2, decoding);
      ASSERT_EQ(raw.nRecords, 2) << c.name;
      EXPECT_EQ(std::string(raw.names.begin(), raw.names.end()), "abcd") << c.name;
      EXPECT_EQ(codesOf(raw, 1), "61") << c.name;
      EXPECT_EQ(raw.byteOrderMark, c.byteOrderMark) << c.name;
      EXPECT_EQ(raw.recordsWithUnreadColumns, 0) << c.name;
    }
  // A line of blanks as long as a record, with a record after it, is a
  // record still (a legislator without votes).
  EXPECT_EQ(readText("ab16\n    \ncd61\n", "(2A1,2I1)", 2, 2).nRecords, 3);
}

// Text past the columns the format reads (votes beyond the roll calls of
// line 3) is counted for the run's warning; blanks there are not.
TEST(ReadVoteFile, ColumnsPastTheFormatAreCounted) {
  struct Case {
    const char* name;
    std::string text;
    const char* format;
    long long records, firstLine, columns;
  };
  const Case cases[] = {
      {"None", "ab16\ncd61\n", "(2A1,2I1)", 0, 0, 0},
      {"TrailingBlanks", "ab16   \ncd61\t\n", "(2A1,2I1)", 0, 0, 0},
      {"TwoMoreVotes", "ab1616\ncd6161\n", "(2A1,2I1)", 2, 1, 2},
      {"MostInOneRecord", "ab16\ncd61  1\nef1666\n", "(2A1,2I1)", 2, 2, 3},
      {"SkipsAreRead", "ab  16\n", "(2A1,2X,2I1)", 0, 0, 0},
      {"WideFields", "ab 1 6 1\n", "(2A1,2I2)", 1, 1, 2},
      {"GeneralFormat", "ab+1 6x\n", "(2A1,2I2)", 1, 1, 1},
  };
  for (const Case& c : cases)
    for (VoteDecoding decoding : {VoteDecoding::Auto, VoteDecoding::General}) {
      const RawVotes raw = readText(c.text, c.format, 2, 2, decoding);
      EXPECT_EQ(raw.recordsWithUnreadColumns, c.records) << c.name;
      EXPECT_EQ(raw.firstLineWithUnreadColumns, c.firstLine) << c.name;
      EXPECT_EQ(raw.unreadColumns, c.columns) << c.name;
    }
}

struct BadRecord {
  const char* text;
  const char* format;
  int nRollCalls;
  const char* message;
};

TEST(ReadVoteFile, UnreadableRecordNamesFileLineColumnAndWhatWasExpected) {
  const std::array<BadRecord, 6> cases = {{
      {"ab1111\nab11x1\n", "(2A1,4I1)", 4, "t.vot: line 2, column 5: expected a vote digit 0-9, found 'x'"},
      {"ab1111\nab11\n", "(2A1,4I1)", 4,
       "t.vot: line 2, column 5: expected a vote digit 0-9, found the end of the record"},
      {"a\n", "(2A1,4I1)", 4, "t.vot: line 1, column 2: expected name character 2 of 2, found the end of the record"},
      {"ab 1 2\nab 112\n", "(2A1,2I2)", 2, "t.vot: line 2, column 5: expected a vote digit 0-9, found '12'"},
      {"ab-1 2\n", "(2A1,2I2)", 2, "t.vot: line 1, column 3: expected a vote digit 0-9, found '-1'"},
      // A blank line is a record (a bad one) when a record follows it.
      {"ab1111\n\nab1111\n", "(2A1,4I1)", 4,
       "t.vot: line 2, column 1: expected name character 1 of 2, found the end of the record"},
  }};
  for (const BadRecord& c : cases) EXPECT_EQ(errorOf(c.text, c.format, 2, c.nRollCalls), c.message) << c.text;
}

// A file of cast votes reads as the dense file of the same votes: names
// padded to their field, the cells not given 0, in any order of the votes;
// with a byte-order mark and CR LF line ends too, by both decodings.
TEST(ReadVoteFile, CastVotesReadAsTheDenseFileOfTheSameVotes) {
  const std::string dense = "AB 160\nC D009\n  E000\n";
  const RawVotes expected = readText(dense, "(3A1,3I1)", 3, 3);
  const std::string cast = "#velk-cast-votes\nlegislators 3\nAB\nC D\n  E\n2 3 9\n1 1 1\n1 2 6\n";
  std::string crlf;
  for (const char c : cast) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {cast, "\xEF\xBB\xBF" + crlf, cast + "1 3 0\n"})
    for (const VoteDecoding decoding : {VoteDecoding::Auto, VoteDecoding::General}) {
      const RawVotes raw = readText(text, "(3A1,3I1)", 3, 3, decoding);
      EXPECT_EQ(raw.nRecords, 3);
      EXPECT_EQ(raw.codes, expected.codes) << text;
      EXPECT_EQ(raw.names, expected.names) << text;
      EXPECT_EQ(raw.byteOrderMark, text[0] != '#');
    }
}

// The signature line is cast votes only under a one-line format, where no
// record can be it; a dense file that opens with '#' (or the signature under
// a format of two lines a record) reads as records, from a stream that can
// seek back and from one that cannot.
TEST(ReadVoteFile, ADenseFileIsNeverTakenForCastVotes) {
  const RawVotes hash = readText("#a16\n#b61\n", "(2A1,2I1)", 2, 2);
  ASSERT_EQ(hash.nRecords, 2);
  EXPECT_EQ(codesOf(hash, 1), "61");
  const RawVotes split = readText("#velk-cast-votes\n16\n", "(16A1/2I1)", 16, 2);
  ASSERT_EQ(split.nRecords, 1);
  EXPECT_EQ(std::string(split.name(0), 16), "#velk-cast-votes");
  // A stream that cannot seek (a pipe): the first line is read again.
  class Unseekable : public std::stringbuf {
   public:
    using std::stringbuf::stringbuf;

   protected:
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(-1); }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(-1); }
  };
  Unseekable buffer("#a16\n#b61\n");
  std::istream in(&buffer);
  const RawVotes piped = readVoteFile(in, "t.vot", records::Format::parse("(2A1,2I1)"), 2, 2);
  EXPECT_EQ(piped.codes, hash.codes);
  EXPECT_EQ(piped.names, hash.names);
}

TEST(ReadVoteFile, BadCastVotesNameFileLineAndField) {
  const std::string head = "#velk-cast-votes\nlegislators 2\nab\ncd\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"#velk-cast-votes\n", "t.vot: line 2: expected \"legislators N\" after the line #velk-cast-votes"},
      {"#velk-cast-votes\nlegislators x\n",
       "t.vot: line 2: expected \"legislators N\" with N a whole number from 1, found 'legislators x'"},
      {"#velk-cast-votes\nlegislators 2\nab\n",
       "t.vot: line 4: expected the name of legislator 2 of 2, found the end of the file"},
      {"#velk-cast-votes\nlegislators 1\nabc\n", "t.vot: line 3: a name of 3 characters, while the name field holds 2"},
      {head + "1 2\n", "t.vot: line 5: expected three fields (legislator, roll call, vote code), found 2"},
      {head + "3 1 1\n", "t.vot: line 5, field 1: expected a legislator from 1 to 2, found '3'"},
      {head + "1 1 6\n2 0 1\n", "t.vot: line 6, field 2: expected a roll call from 1 to 3, found '0'"},
      {head + "1 1 x\n", "t.vot: line 5, field 3: expected a vote digit 0-9, found 'x'"},
      {head + "1 1 6\n1 1 1\n", "t.vot: line 6: a second vote of legislator 1 on roll call 1"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(errorOf(text, "(2A1,3I1)", 2, 3), message) << text;
}

// Read as cast votes alone, a file gives what readVoteFile gives: the same
// names, counts and notes, the yea and nay cells of its codes in file order
// (record by record, or as the lines of a file of cast votes give them), and
// the same first fault, a cell given twice before a bad line included.
TEST(ReadVoteFile, CastVotesAloneAreTheCellsCastOfTheRecords) {
  struct Case {
    std::string text;
    const char* format;
    int nameLength;
    int nRollCalls;
  };
  const std::string head = "#velk-cast-votes\nlegislators 2\nab\ncd\n";
  const std::vector<Case> cases = {
      {"AB 160\nC D009\n  E478\n", "(3A1,3I1)", 3, 3},
      {"\xEF\xBB\xBF"
       "ab1 6\r\ncd 9 23\n\n",
       "(2A1,3I1)", 2, 3},
      {"abc  12345\nabc..6 7 8\n", "(3A1,2X,5I1)", 3, 5},
      {"ab 1 2 3\ncd 9 0  \n", "(2A1,3I2)", 2, 3},
      {"ab12\n3\ncd45\n6\n", "(2A1,2(I1),(I1))", 2, 3},
      {"ab\n16\ncd\n61\n", "(2A1/2I1)", 2, 2},
      {"ab11x1\n", "(2A1,4I1)", 2, 4},
      {"ab1111\nab11\n", "(2A1,4I1)", 2, 4},
      {"ab 1-3\n", "(2A1,2I2)", 2, 2},
      {head + "2 3 9\n1 1 1\n2 2 6\n1 3 0\n2 1 4\n", "(2A1,3I1)", 2, 3},
      {head, "(2A1,3I1)", 2, 3},
      {"#velk-cast-votes\nlegislators 2\nab\n", "(2A1,3I1)", 2, 3},
      {head + "1 1 x\n", "(2A1,3I1)", 2, 3},
      {head + "1 1 6\n2 2 1\n1 1 0\n", "(2A1,3I1)", 2, 3},
      {head + "1 1 6\n2 1 1\n1 1 1\n3 1 1\n", "(2A1,3I1)", 2, 3},
      {head + "1 1 6\n3 1 1\n1 1 1\n", "(2A1,3I1)", 2, 3},
      {head + "1 2 9\n2 2 1\n1 2 1\n2 2 6\n", "(2A1,3I1)", 2, 3},
  };
  const auto notes = [](const RawVotes& raw) {
    return std::to_string(raw.nRecords) + "|" + std::to_string(raw.nRollCalls) + "|" + std::to_string(raw.nameLength) +
           "|" + std::string(raw.names.begin(), raw.names.end()) + "|" + std::to_string(raw.recordsWithUnreadColumns) +
           " " + std::to_string(raw.firstLineWithUnreadColumns) + " " + std::to_string(raw.unreadColumns) + " " +
           std::to_string(raw.byteOrderMark);
  };
  for (const Case& c : cases)
    for (const VoteDecoding decoding : {VoteDecoding::Auto, VoteDecoding::General}) {
      const records::Format fmt = records::Format::parse(c.format);
      std::string dense, alone;
      try {
        std::istringstream in(c.text);
        const RawVotes raw = readVoteFile(in, "t.vot", fmt, c.nameLength, c.nRollCalls, decoding);
        dense = notes(raw);
        for (int i = 0; i < raw.nRecords; ++i)
          for (int j = 0; j < raw.nRollCalls; ++j)
            if (raw.code(i, j) >= 1 && raw.code(i, j) <= 6)
              dense += " " + std::to_string(i) + "," + std::to_string(j) + "=" + std::to_string(raw.code(i, j));
      } catch (const VoteFileError& e) {
        dense = e.what();
      }
      try {
        std::istringstream in(c.text);
        std::vector<CastVote> cast = {{9, 9, 9}};
        const RawVotes raw = readCastVotesOf(in, "t.vot", fmt, c.nameLength, c.nRollCalls, cast, decoding);
        EXPECT_TRUE(raw.codes.empty());
        // Of a file of cast votes, in the order of its lines.
        if (c.text[0] == '#')
          std::sort(cast.begin(), cast.end(), [](const CastVote& a, const CastVote& b) {
            return std::pair(a.legislator, a.rollCall) < std::pair(b.legislator, b.rollCall);
          });
        alone = notes(raw);
        for (const CastVote& v : cast)
          alone += " " + std::to_string(v.legislator) + "," + std::to_string(v.rollCall) + "=" + std::to_string(v.code);
      } catch (const VoteFileError& e) {
        alone = e.what();
      }
      EXPECT_EQ(alone, dense) << c.text;
    }
}

TEST(ReadVoteFile, GeneralDecodingReportsLineAndRollCall) {
  std::string e = errorOf("ab\n1x\n", "(2A1/2I1)", 2, 2);
  EXPECT_EQ(e.rfind("t.vot: line 2, column 2: expected a vote digit 0-9", 0), 0u) << e;
  // The second I2 field holds "-3", a readable integer outside 0-9. Here the message gives the
  // roll call and the value instead of a column.
  e = errorOf("ab 1-3\n", "(2A1,2I2)", 2, 2, VoteDecoding::General);
  EXPECT_EQ(e, "t.vot: line 1: roll call 2: expected a vote digit 0-9, found -3");
}

// The column-table decoder must give what the record reader gives, for every
// shape it accepts and for records it has to hand over.
TEST(ReadVoteFile, ColumnTableAgreesWithRecordReader) {
  struct Case {
    const char* format;
    int nameLength;
    int nRollCalls;
    const char* text;
  };
  const std::array<Case, 14> cases = {{
      {"(3A1,5I1)", 3, 5, "abc12345\n   6 7 8\n"},
      {"(3A1,5I1)", 3, 5, "abc12345\nxyz+1  9\n"},
      {"(3A1,2X,5I1)", 3, 5, "abc  12345\nabc..6 7 8\n"},
      {"( 2 ( A1 ) , 1x , 3 ( i1 ) )", 2, 3, "ab 123\ncd  9 \n"},
      {"(A1,A1,3I2)", 2, 3, "ab 1 2 3\ncd 9 0  \n"},
      {"(A,A,3I1,9X)", 2, 3, "ab123\n"},
      {"(2A1,3I1,2I1)", 2, 3, "ab123\n"},
      {"(2A1,3(I1,1X))", 2, 3, "ab1 2 3\n"},
      // Iw.m reads as Iw; what follows the last item decides whether the
      // record reader stops (a data descriptor, ':'), fails (a literal) or
      // reads on into the next line ('/').
      {"(2A1,3I2.1)", 2, 3, "ab 1 2 3\ncd 9 0  \n"},
      {"(2A1,3I1,'x')", 2, 3, "ab123\n"},
      {"(2A1,3I1,/)", 2, 3, "ab123\ncd456\nef789\n"},
      {"(2A1,3I1,:,'x')", 2, 3, "ab123\n"},
      {"(2A1,3I1,2X,F5.1)", 2, 3, "ab123\n"},
      {"(2A1,2(I1),(I1))", 2, 3, "ab12\n3\n"},
  }};
  // Flattens a result to count, names and codes, so one comparison covers them all. Codes go in as
  // raw bytes, zeros included, which std::string compares by length. Errors collapse to one word
  // because the decoders may phrase the same failure differently.
  auto outcome = [](const Case& c, VoteDecoding decoding) {
    try {
      RawVotes raw = readText(c.text, c.format, c.nameLength, c.nRollCalls, decoding);
      return std::to_string(raw.nRecords) + "|" + std::string(raw.names.begin(), raw.names.end()) + "|" +
             std::string(raw.codes.begin(), raw.codes.end());
    } catch (const VoteFileError&) {
      return std::string("error");
    }
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c, VoteDecoding::Auto), outcome(c, VoteDecoding::General)) << c.format;
}

// A stream whose reads fail after its text, as a disk error or a failed
// allocation inside the stream would make it.
class FailingBuffer : public std::stringbuf {
 public:
  explicit FailingBuffer(const std::string& text) : std::stringbuf(text) {}

 protected:
  // Standard stream extraction catches what a buffer throws and sets badbit, so the reader has to
  // tell this state from an ordinary end of file.
  int_type underflow() override {
    const int_type c = std::stringbuf::underflow();
    if (traits_type::eq_int_type(c, traits_type::eof())) throw std::bad_alloc();
    return c;
  }
};

TEST(ReadVoteFile, InputThatIsNoLongerReadableIsAnErrorNotTheEndOfTheFile) {
  struct Case {
    std::string text;
    bool failAtEnd;
    const char* message;  // the start of the error
  };
  const std::string line = "ab1616\n";
  // The length bound is 1048576 plus the 6 columns of the format, 1048582; the second line has 2 +
  // 2097152 characters and passes it. In the last case the first CR follows six good columns,
  // hence column 7.
  const Case cases[] = {
      {line + line, true, "t.vot: cannot be read after line 2; the records read so far"},
      // A line longer than a record can be by far, as a file of NUL bytes or
      // a device without line ends: refused once the bound is passed.
      {line + "ab" + std::string(std::size_t{1} << 21, '\0') + "\n", false,
       "t.vot: line 2: longer than 1048582 characters, while the vote format reads 6 columns of a "
       "record (it holds NUL bytes); this is not a vote record"},
      // Lines that end in CR alone are one line to the reader.
      {"ab1616\rcd6161\r", false,
       "t.vot: line 1, column 7: a carriage return inside the line: the file's lines seem to end "
       "in CR alone"},
  };
  const records::Format fmt = records::Format::parse("(2A1,4I1)");
  for (const Case& c : cases) {
    for (VoteDecoding decoding : {VoteDecoding::Auto, VoteDecoding::General}) {
      // Reading uses a buffer up, so each decoding gets new ones. The stream does not own its
      // buffer, so both are declared before it and outlive it.
      FailingBuffer failing(c.text);
      std::stringbuf plain(c.text);
      std::istream in(c.failAtEnd ? static_cast<std::streambuf*>(&failing) : &plain);
      std::string error = "no error";
      try {
        readVoteFile(in, "t.vot", fmt, 2, 4, decoding);
      } catch (const VoteFileError& e) {
        error = e.what();
      }
      EXPECT_EQ(error.rfind(c.message, 0), 0u) << error.substr(0, 300);
    }
  }
}

// A stream that claims to be a petabyte long: the size guess that reserves
// the arrays must give up, not fail the read.
class HugeLookingBuffer : public std::stringbuf {
 public:
  explicit HugeLookingBuffer(const std::string& text) : std::stringbuf(text) {}

 protected:
  // Seeking to the end reports 2^50 without moving the real position, and asking for the position
  // afterwards gives the same figure. Only an absolute seek through seekpos clears the flag.
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (dir == std::ios_base::end) atEnd_ = true;
    if (atEnd_ && off == 0) return pos_type(off_type(1) << 50);
    return std::stringbuf::seekoff(off, dir, which);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    atEnd_ = false;
    return std::stringbuf::seekpos(pos, which);
  }

 private:
  bool atEnd_ = false;
};

TEST(ReadVoteFile, AHugeFileWithAShortFirstLineIsNotRefusedForMemory) {
  // Lines are 5 bytes with the line end, so dividing the claimed size by that would suggest about
  // 2.25e14 records, far more than could be reserved.
  HugeLookingBuffer buffer("ab16\ncd61\n");
  std::istream in(&buffer);
  const RawVotes raw = readVoteFile(in, "t.vot", records::Format::parse("(2A1,2I1)"), 2, 2);
  EXPECT_EQ(raw.nRecords, 2);
  EXPECT_EQ(codesOf(raw, 1), "61");
}

TEST(ReadVoteFile, ExampleSenateFile) {
  std::ifstream in(std::string(VELK_SOURCE_DIR) + "/examples/s109/s109.vot", std::ios::binary);
  ASSERT_TRUE(in.good());
  records::Format fmt = records::Format::parse("(36A1,645I1)");
  // A record takes 36 + 645 = 681 columns.
  RawVotes raw = readVoteFile(in, "s109.vot", fmt, 36, 645);
  ASSERT_EQ(raw.nRecords, 102);
  EXPECT_EQ(std::string(raw.name(0), 36), "BUSH (R USA)                        ");
  std::array<int, 10> counts{};
  // The code is the index into ten counters, so this relies on the reader letting through nothing
  // outside 0-9.
  for (std::int8_t c : raw.codes) ++counts[c];
  // The counts add up to 65790, which is 102 records times 645 roll calls.
  EXPECT_EQ(counts, (std::array<int, 10>{645, 40207, 0, 0, 0, 0, 22650, 1, 0, 2287}));
}

}  // namespace
}  // namespace velk::votes
