// Input records: fixed-column fields, implied decimals, short records and
// the faults a reader must name by column.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "records/format.hpp"

namespace velk::records {
namespace {

// What a read delivered, in item order.
struct Collected : InputSink {
  // Values are kept apart by type, so the order between an integer, a real and a text survives
  // only in indices, which each callback appends to first.
  std::vector<long long> integers;
  std::vector<double> reals;
  std::vector<std::string> texts;
  std::vector<int> indices;
  void integer(int index, long long value) override {
    indices.push_back(index);
    integers.push_back(value);
  }
  void real(int index, double value) override {
    indices.push_back(index);
    reals.push_back(value);
  }
  void text(int index, std::string_view value) override {
    indices.push_back(index);
    // Copies the viewed characters into an owned string, so the tests can compare them after the
    // read has returned.
    texts.emplace_back(value);
  }
};

class Lines : public RecordSource {
 public:
  explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  bool next(std::string& line) override {
    // An exhausted source leaves line untouched and goes on returning false, so a test may read
    // past the end as often as it likes.
    if (next_ == lines_.size()) return false;
    line = lines_[next_++];
    return true;
  }
  // Counts the records handed out so far, which shows whether a read took more of them than its
  // items needed.
  std::size_t used() const { return next_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// The same textLength goes into each item; the integer and real tests leave it at 0.
std::vector<InputItem> items(std::initializer_list<InputItem::Kind> kinds, int textLength = 0) {
  std::vector<InputItem> out;
  for (InputItem::Kind k : kinds) out.push_back({k, textLength});
  return out;
}

constexpr auto kInt = InputItem::Kind::Integer;
constexpr auto kReal = InputItem::Kind::Real;
constexpr auto kText = InputItem::Kind::Text;

// The nine settings of the control file's third line.
const std::vector<InputItem> kSettings = items({kInt, kInt, kInt, kInt, kInt, kInt, kInt, kReal, kInt});

TEST(FormatRead, SettingsLineWithCutoffWrittenEitherWay) {
  const Format f = Format::parse("(7I5,F6.3,I5)");
  // The cutoff fills columns 36-41. "  .100" carries its own point, while "   100" has none, so
  // F6.3 takes its last three digits as decimals: 100 / 1000 = 0.1.
  for (const char* cutoff : {"  .100", "   100"}) {
    SCOPED_TRACE(cutoff);
    const std::string line = std::string("    2  645   10   36    1    1   10") + cutoff + "    5";
    SingleRecord source(line);
    Collected got;
    ASSERT_TRUE(f.read(source, kSettings, got, true));
    EXPECT_EQ(got.integers, (std::vector<long long>{2, 645, 10, 36, 1, 1, 10, 5}));
    ASSERT_EQ(got.reals.size(), 1u);
    // The reader delivers a double. 0.1f widened to double is not the double 0.1, so the
    // comparison is made after narrowing.
    EXPECT_EQ(static_cast<float>(got.reals[0]), 0.1f);
    // Numbering runs across the kinds: the real is item 7, so the last integer, 5, is item 8
    // although it is the eighth entry of integers.
    EXPECT_EQ(got.indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

TEST(FormatRead, ShortRecordIsPaddedWithBlanksThatReadAsZero) {
  const Format f = Format::parse("(7I5,F6.3,I5)");
  // These 20 characters fill four I5 fields. With padding on, the three remaining I5 fields, the
  // F6.3 and the last I5 all see blanks and give zero.
  SingleRecord source("    2  645   10   36");
  Collected got;
  ASSERT_TRUE(f.read(source, kSettings, got, true));
  EXPECT_EQ(got.integers, (std::vector<long long>{2, 645, 10, 36, 0, 0, 0, 0}));
  EXPECT_EQ(got.reals, (std::vector<double>{0.0}));
}

TEST(FormatRead, ShortRecordWithoutPaddingNamesTheMissingField) {
  const Format f = Format::parse("(7I5,F6.3,I5)");
  SingleRecord source("    2  645   10   36");
  Collected got;
  try {
    f.read(source, kSettings, got, false);
    ADD_FAILURE() << "no RecordError";
  } catch (const RecordError& e) {
    // Columns count from 1 and records from 0: four fields of five columns end at column 20, so
    // the missing one starts at 21 of record 0.
    EXPECT_EQ(e.column(), 21);
    EXPECT_EQ(e.record(), 0);
    EXPECT_NE(std::string(e.what()).find("columns 21-25"), std::string::npos) << e.what();
  }
  // Items are delivered as they are converted, so the four before the fault have already reached
  // the sink when the exception arrives.
  EXPECT_EQ(got.integers.size(), 4u);
}

TEST(FormatRead, RealFields) {
  struct Case {
    const char* field;
    double value;
  };
  // Blanks within a field are dropped, so "1 0 0 " is 100 and gives 0.1. Without a point, the
  // three implied decimals apply along with the exponent: "15E1" is 15 * 10 / 1000 = 0.15. A
  // written point cancels them, as in "1.5E+2". D, e or a bare sign also starts an exponent, so
  // "1.5-2" is 0.015. A lone sign or point counts as zero.
  const Case cases[] = {
      {"   100", 0.1},  {"  .100", 0.1},   {"1 0 0 ", 0.1},    {"      ", 0.0},     {" -1.5 ", -1.5},
      {"+2.25 ", 2.25}, {"  1.  ", 1.0},   {"  -   ", 0.0},    {"  .   ", 0.0},     {"1.5E+2", 150.0},
      {"15E1  ", 0.15}, {"1.5D2 ", 150.0}, {"1.5+2 ", 150.0},  {"1.5e2 ", 150.0},   {"1.5-2 ", 0.015},
      {" 1E2  ", 0.1},  {"1.5E 2", 150.0}, {"-00012", -0.012}, {"999999", 999.999},
  };
  const Format f = Format::parse("(F6.3)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    SingleRecord source(c.field);
    Collected got;
    f.read(source, items({kReal}), got, false);
    // The doubles are compared exactly, so a conversion that is off in the last bit fails here.
    EXPECT_EQ(got.reals, (std::vector<double>{c.value}));
  }
}

TEST(FormatRead, RealOutOfRangeOverflowsToInfinityAndUnderflowsToZero) {
  // Each value fills seven columns including its trailing blank, and F7.0 adds no implied
  // decimals, so the exponent alone pushes it out of range.
  const Format f = Format::parse("(2F7.0)");
  SingleRecord source("-1E999 1E-999 ");
  Collected got;
  f.read(source, items({kReal, kReal}), got, false);
  ASSERT_EQ(got.reals.size(), 2u);
  // A real out of range is no fault and keeps its sign, whereas an integer too large for its type
  // raises a RecordError.
  EXPECT_EQ(got.reals[0], -INFINITY);
  EXPECT_EQ(got.reals[1], 0.0);
}

TEST(FormatRead, IntegerFields) {
  struct Case {
    const char* field;
    long long value;
  };
  // Blanks vanish wherever they stand, even between sign and digit: "1 2" is 12 and "+ 5" is 5. An
  // all-blank field is zero.
  const Case cases[] = {{"1 2", 12}, {"-1 ", -1}, {"  7", 7}, {"   ", 0}, {"+ 5", 5}, {"- 0", 0}};
  const Format f = Format::parse("(I3)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    SingleRecord source(c.field);
    Collected got;
    f.read(source, items({kInt}), got, false);
    EXPECT_EQ(got.integers, (std::vector<long long>{c.value}));
  }
}

TEST(FormatRead, UnconvertibleFieldNamesItsColumns) {
  struct Case {
    const char* format;
    InputItem::Kind kind;
    const char* record;
    const char* message;
  };
  // A lone sign is refused for an integer, though a real field reads it as zero. Twenty nines
  // exceed a long long, which gets a message of its own. For reals, an exponent needs digits both
  // before it and after it, so "1.5E  " and "E5    " fail.
  const Case cases[] = {
      {"(2X,I3)", kInt, "    -", "expected an integer in columns 3-5"},
      {"(2X,I3)", kInt, "   + ", "expected an integer in columns 3-5"},
      {"(2X,I3)", kInt, "   1-", "expected an integer in columns 3-5"},
      {"(2X,I3)", kInt, "  1.0", "expected an integer in columns 3-5"},
      {"(2X,I1)", kInt, "  -", "expected an integer in columns 3-3"},
      {"(2X,I20)", kInt, "  99999999999999999999", "expected an integer within range"},
      {"(2X,F6.3)", kReal, "  1.5E  ", "expected a real number in columns 3-8"},
      {"(2X,F6.3)", kReal, "   1.2.3", "expected a real number in columns 3-8"},
      {"(2X,F6.3)", kReal, "   1,2  ", "expected a real number in columns 3-8"},
      {"(2X,F6.3)", kReal, "  1.5E2+", "expected a real number in columns 3-8"},
      {"(2X,F6.3)", kReal, "  E5    ", "expected a real number in columns 3-8"},
      {"(2X,F6.3)", kReal, "  abc   ", "expected a real number in columns 3-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    SingleRecord source(c.record);
    Collected got;
    try {
      Format::parse(c.format).read(source, items({c.kind}), got, false);
      ADD_FAILURE() << "no RecordError";
    } catch (const RecordError& e) {
      // The column is where the field starts, not where the bad character stands: in "   1-" the
      // minus is in column 5, but 2X puts the field at 3.
      EXPECT_EQ(e.column(), 3);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// A vote record: name cells, then one digit per roll call; a stray letter is
// reported at its own column.
TEST(FormatRead, VoteRecordWithABadDigit) {
  const Format f = Format::parse("(36A1,10I1)");
  std::vector<InputItem> cells(36, InputItem{kText, 1});
  // Growing the vector keeps the 36 text cells and appends ten integer items for columns 37-46.
  cells.resize(46, InputItem{kInt});
  const std::string name = "SMITH" + std::string(30, ' ') + "X";
  {
    // The blanks in columns 38, 40, 42 and 44 each fill a whole I1 field and so read as 0, between
    // the digits 1, 6, 9, 0 and 4.
    SingleRecord source(name + "1 6 9 0 45");
    Collected got;
    ASSERT_TRUE(f.read(source, cells, got, false));
    ASSERT_EQ(got.texts.size(), 36u);
    EXPECT_EQ(got.texts[0], "S");
    EXPECT_EQ(got.texts[35], "X");
    EXPECT_EQ(got.integers, (std::vector<long long>{1, 0, 6, 0, 9, 0, 0, 0, 4, 5}));
  }
  SingleRecord source(name + "x16");
  Collected got;
  try {
    // Padding is on so that the record's shortness is no fault; only the x in column 37 can raise
    // the error.
    f.read(source, cells, got, true);
    ADD_FAILURE() << "no RecordError";
  } catch (const RecordError& e) {
    EXPECT_EQ(e.column(), 37);
    EXPECT_NE(std::string(e.what()).find("expected an integer in columns 37-37"), std::string::npos) << e.what();
  }
}

TEST(FormatRead, LongVoteRecord) {
  const int nRollCalls = 21011;
  const Format f = Format::parse("(5A1," + std::to_string(nRollCalls) + "I1)");
  std::vector<InputItem> cells(5, InputItem{kText, 1});
  cells.resize(5 + nRollCalls, InputItem{kInt});
  std::string line = "JONES";
  // The digits run 0, 7, 4, 1, 8, 5, 2, 9, 6, 3 and repeat, so neighbours always differ and a read
  // shifted by one column fails.
  for (int j = 0; j < nRollCalls; ++j) line += static_cast<char>('0' + (j * 7) % 10);
  Lines source({line, line});
  for (int record = 0; record < 2; ++record) {
    Collected got;
    // Each read takes a fresh record and starts the format from its beginning, so one Format
    // serves both lines.
    ASSERT_TRUE(f.read(source, cells, got, false));
    ASSERT_EQ(got.integers.size(), static_cast<std::size_t>(nRollCalls));
    for (int j = 0; j < nRollCalls; ++j) ASSERT_EQ(got.integers[j], (j * 7) % 10) << j;
  }
  Collected got;
  EXPECT_FALSE(f.read(source, cells, got, false));
}

TEST(FormatRead, TextIntoLongerAndShorterVariables) {
  struct Case {
    const char* format;
    int length;
    const char* record;
    const char* value;
  };
  const Case cases[] = {
      {"(A5)", 3, "abcdef", "cde"},                                   // a wider field keeps its rightmost characters
      {"(A3)", 3, "abcdef", "abc"},    {"(A2)", 3, "abcdef", "ab "},  // a narrower one is padded on the right
      {"(A)", 3, "abcdef", "abc"},                                    // A takes the variable's length
      {"(1X,A)", 4, "abcdef", "bcde"}, {"(A)", 10, "short", "short     "},  // short record, padded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    SingleRecord source(c.record);
    Collected got;
    // Only "short" needs the padding: its 5 characters meet a field of 10. In the first case A5
    // takes "abcde" and the variable of length 3 keeps "cde".
    Format::parse(c.format).read(source, items({kText}, c.length), got, true);
    EXPECT_EQ(got.texts, (std::vector<std::string>{c.value}));
  }
}

TEST(FormatRead, ControlFileLineIntoSixtyFourCharacters) {
  SingleRecord source("votes.dat");
  Collected got;
  Format::parse("(A64)").read(source, items({kText}, 64), got, true);
  ASSERT_EQ(got.texts.size(), 1u);
  // The 9 characters are followed by 55 blanks to fill the 64, so a caller who wants the bare name
  // has to trim it.
  EXPECT_EQ(got.texts[0], "votes.dat" + std::string(55, ' '));
}

TEST(FormatRead, ReversionAndSlashTakeFurtherRecords) {
  const Format f = Format::parse("(3I2)");
  Lines source({" 1 2 3", " 4 5", " 6"});
  Collected got;
  ASSERT_TRUE(f.read(source, items({kInt, kInt, kInt, kInt, kInt}), got, false));
  EXPECT_EQ(got.integers, (std::vector<long long>{1, 2, 3, 4, 5}));
  // Three items use up the format, which then starts over on the second record for items 4 and 5.
  // The third record stays unread, since no item asks for it.
  EXPECT_EQ(source.used(), 2u);

  Lines two({" 7", " 8  ignored"});
  Collected more;
  // The slash drops the rest of the first record and takes the next. Columns after the last field
  // are not converted, so "ignored" does no harm.
  ASSERT_TRUE(Format::parse("(I2,/,I2)").read(two, items({kInt, kInt}), more, false));
  EXPECT_EQ(more.integers, (std::vector<long long>{7, 8}));
}

TEST(FormatRead, EndOfInputBeforeAndInsideARead) {
  const Format f = Format::parse("(I2)");
  Lines none({});
  Collected got;
  // Padding fills out a short record but does not invent a missing one: with no record at all the
  // read returns false.
  EXPECT_FALSE(f.read(none, items({kInt}), got, true));

  Lines one({" 1"});
  try {
    // The second item needs a second record. Once a read has begun, running out of input throws,
    // so false is left to mean that nothing was read.
    f.read(one, items({kInt, kInt}), got, true);
    ADD_FAILURE() << "no RecordError";
  } catch (const RecordError& e) {
    EXPECT_EQ(e.record(), 1);
    EXPECT_NE(std::string(e.what()).find("input ends"), std::string::npos) << e.what();
  }
}

TEST(FormatRead, FormatsThatCannotReadTheirItems) {
  struct Case {
    const char* format;
    InputItem::Kind kind;
  };
  // "12345" would satisfy I5 with an integer item, so the faults here come from the pairing of
  // format and item, not from the record's text.
  const Case cases[] = {
      {"(F5.1)", kInt},                                      // kinds must match
      {"(I5)", kReal},  {"(A5)", kInt}, {"('x',I1)", kInt},  // a literal has no meaning on input
      {"(I0)", kInt},                                        // nor has a zero width
      {"(1X)", kInt},                                        // no descriptor for the item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    SingleRecord source("12345");
    Collected got;
    // The parse stands inside the macro, so the check accepts a RecordError from either parse or
    // read.
    EXPECT_THROW(Format::parse(c.format).read(source, items({c.kind}), got, true), RecordError);
  }
}

}  // namespace
}  // namespace velk::records
