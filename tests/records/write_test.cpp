// Output records: the gfortran table, plus the faults that gfortran reports
// at run time rather than printing.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

#include "records/format.hpp"

namespace velk::records {
namespace {

// Parses a value of the table by its kind letter.
Value tableValue(char kind, const std::string& text) {
  const char* b = text.data();
  const char* e = b + text.size();
  switch (kind) {
    case 'i': {
      long long v = 0;
      // The whole text must be used up, so "12x" fails. from_chars accepts neither leading blanks
      // nor a plus sign, so the table has to give bare numbers.
      EXPECT_EQ(std::from_chars(b, e, v).ptr, e) << text;
      return Value(v);
    }
    case 'f': {
      // Read straight into a float, so the decimal text is rounded once; a detour through double
      // could round it twice.
      float v = 0;
      EXPECT_EQ(std::from_chars(b, e, v).ptr, e) << text;
      return Value(v);
    }
    case 'd': {
      double v = 0;
      EXPECT_EQ(std::from_chars(b, e, v).ptr, e) << text;
      return Value(v);
    }
    default:
      return Value(text);
  }
}

// Every line "format|kinds|values|[record]..." of fortran_cases.txt: the
// records that gfortran wrote, joined as Format::write joins them.
TEST(FormatWrite, MatchesGfortranTable) {
  const std::string path = std::string(VELK_SOURCE_DIR) + "/tests/records/fortran_cases.txt";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // Skipped lines are counted as well, so the number in the trace is the line's place in the
    // file.
    if (line.empty() || line[0] == '#') continue;
    SCOPED_TRACE("fortran_cases.txt:" + std::to_string(lineNumber) + ": " + line);
    const auto bar1 = line.find('|');
    const auto bar2 = line.find('|', bar1 + 1);
    // Only the first three bars separate, so the expected records may contain a bar themselves,
    // while the format, kinds and values may not.
    const auto bar3 = line.find('|', bar2 + 1);
    ASSERT_NE(bar3, std::string::npos);
    const std::string format = line.substr(0, bar1);
    const std::string kinds = line.substr(bar1 + 1, bar2 - bar1 - 1);
    const std::string values = line.substr(bar2 + 1, bar3 - bar2 - 1);
    std::string expected = line.substr(bar3 + 1);
    ASSERT_GE(expected.size(), 2u);
    ASSERT_EQ(expected.front(), '[');
    ASSERT_EQ(expected.back(), ']');
    expected = expected.substr(1, expected.size() - 2);
    // "[a][b]" has lost its outer brackets by now, and "a][b" becomes "a\nb". A record in the
    // table therefore cannot contain "][" as text.
    for (std::size_t p; (p = expected.find("][")) != std::string::npos;) expected.replace(p, 2, "\n");

    // The texts must outlive the Values that view them.
    std::vector<std::string> texts;
    std::size_t start = 0;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
      // The last value takes all that is left, so it may contain a semicolon; the earlier ones end
      // at the next semicolon.
      std::size_t end = k + 1 < kinds.size() ? values.find(';', start) : values.size();
      ASSERT_NE(end, std::string::npos);
      texts.push_back(values.substr(start, end - start));
      start = end + 1;
    }
    std::vector<Value> items;
    // Runs only after texts has stopped growing: a reallocation would move the strings and leave
    // earlier Values viewing freed memory.
    for (std::size_t k = 0; k < kinds.size(); ++k) items.push_back(tableValue(kinds[k], texts[k]));

    EXPECT_EQ(Format::parse(format).write(items), expected);
  }
}

TEST(FormatWrite, HeaderRecordOfTheRun) {
  static const Format header = Format::parse("(1X,I2.2,1X,A9,1X,I4,2X,4(I2.2,'.'))");
  // The repeated group takes the last four items and writes its point after each, so the record
  // ends in one. I2.2 supplies the leading zeros of 07, 05 and 09.
  EXPECT_EQ(header.write({7, "MARCH    ", 2008, 14, 5, 9, 33}), " 07 MARCH     2008  14.05.09.33.");
}

TEST(FormatWrite, FloatAndDoubleItemsRoundTheirOwnValues) {
  // A writer that first turned the float into its shortest decimal, 0.9995, would round both items
  // up to 1.000.
  const Format f = Format::parse("(2F7.3)");
  // 0.9995f lies below the tie, the double 0.9995 above it.
  EXPECT_EQ(f.write({0.9995f, 0.9995}), "  0.999  1.000");
}

TEST(FormatWrite, ItemOfTheWrongKindIsARecordError) {
  struct Case {
    const char* format;
    std::vector<Value> items;
    int record;
    int column;
  };
  // The column is where the refused field would begin: 1X puts it at 2 and 'ab' at 3. In the last
  // case the slash has already opened record 1. Numbers are not converted between kinds, so the
  // integer 3 is refused by F6.3.
  const Case cases[] = {
      {"(1X,F6.3)", {3}, 0, 2}, {"(I5)", {1.5f}, 0, 1},         {"('ab',I5)", {"x"}, 0, 3},
      {"(A)", {2.0}, 0, 1},     {"(I2/1X,F6.3)", {1, 2}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    try {
      Format::parse(c.format).write(c.items);
      ADD_FAILURE() << "no RecordError";
    } catch (const RecordError& e) {
      EXPECT_EQ(e.record(), c.record);
      EXPECT_EQ(e.column(), c.column);
      EXPECT_NE(std::string(e.what()).find("cannot write"), std::string::npos) << e.what();
    }
  }
}

TEST(FormatWrite, ItemsForAFormatWithoutDataDescriptorsAreARecordError) {
  EXPECT_THROW(Format::parse("(1X,'text')").write({1}), RecordError);
  EXPECT_THROW(Format::parse("()").write({1}), RecordError);
  // Reversion would go to a group with no data descriptor in it.
  EXPECT_THROW(Format::parse("(I1,())").write({1, 2}), RecordError);
  // The same format is fine when I1 uses up the items; the fault arises only when one is left over
  // for reversion.
  EXPECT_EQ(Format::parse("(I1,())").write({1}), "1");
  EXPECT_EQ(Format::parse("()").write({}), "");
}

TEST(FormatWrite, LongRecordWithRepeatCount) {
  std::vector<Value> items;
  std::string expected = "NAME";
  for (int k = 0; k < 21011; ++k) {
    items.emplace_back(k % 10);
    expected += static_cast<char>('0' + k % 10);
  }
  items.insert(items.begin(), Value("NAME"));
  // One repeat count covers all the digits. Had the format been reused instead, a new record would
  // have begun and put a line break into the result.
  EXPECT_EQ(Format::parse("(A4,21011I1)").write(items), expected);
}

TEST(FormatWrite, CopiesAndMovesKeepTheProgram) {
  Format a = Format::parse("(I3,'x')");
  Format b = a;
  Format c = std::move(a);
  // Assigning to the moved-from Format must make it usable again; a is not used between the move
  // and this line.
  a = b;
  // Different items for each object show that the copy, the move target and the reassigned source
  // all write on their own.
  EXPECT_EQ(a.write({1}), "  1x");
  EXPECT_EQ(b.write({2}), "  2x");
  EXPECT_EQ(c.write({3}), "  3x");
  EXPECT_EQ(c.text(), "(I3,'x')");
  EXPECT_EQ(Format().write({}), "");
}

}  // namespace
}  // namespace velk::records
