// The table reader: RFC 4180 quoting, line ends, and the line numbers that
// every message about a row carries.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/csv.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Reads the text to its end and returns its records. The name t.csv is what fault messages begin
// with. A non-null lines gets csv.line() after each record, so it runs parallel to the rows; a
// ToolError passes through to the caller.
Rows readAll(const std::string& text, char delimiter = ',', std::vector<int>* lines = nullptr) {
  std::istringstream in(text);
  CsvReader csv(in, "t.csv", delimiter);
  Rows rows;
  std::vector<std::string> fields;
  while (csv.next(fields)) {
    rows.push_back(fields);
    if (lines) lines->push_back(csv.line());
  }
  return rows;
}

struct Case {
  const char* name;
  std::string text;
  Rows rows;
};

class CsvCases : public ::testing::TestWithParam<Case> {};

TEST_P(CsvCases, ReadsAsRfc4180Says) { EXPECT_EQ(readAll(GetParam().text), GetParam().rows); }

// The lambda makes Case::name the test's suffix, so names must be unique and hold only letters,
// digits and underscores, or GoogleTest rejects them.
INSTANTIATE_TEST_SUITE_P(
    Quoting, CsvCases,
    ::testing::Values(Case{"plain", "a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
                      Case{"no_final_line_end", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
                      Case{"crlf", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
                      Case{"quoted_delimiter", "\"x,y\",z\n", {{"x,y", "z"}}},
                      Case{"doubled_quote", "\"say \"\"aye\"\"\",1\n", {{"say \"aye\"", "1"}}},
                      Case{"quoted_line_ends", "\"two\nlines\",\"crlf\r\nkept\"\n", {{"two\nlines", "crlf\r\nkept"}}},
                      Case{"empty_fields", ",,\n\"\",x,\n", {{"", "", ""}, {"", "x", ""}}},
                      Case{"quoted_empty_last", "a,\"\"\n", {{"a", ""}}},
                      Case{"quote_inside_unquoted_kept", "5'11\",x\n", {{"5'11\"", "x"}}},
                      Case{"blank_lines_skipped", "a\n\n\r\nb\n", {{"a"}, {"b"}}},
                      Case{"byte_order_mark", "\xEF\xBB\xBFname,v\n", {{"name", "v"}}},
                      Case{"utf8_kept", "MU\xC3\x91OZ,1\n", {{"MU\xC3\x91OZ", "1"}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Csv, TabsAndTheLineWhereEachRecordBegins) {
  std::vector<int> lines;
  const Rows rows = readAll("h1\th2\n\"a\nb\"\tc\nd\t\"e,f\"\n", '\t', &lines);
  EXPECT_EQ(rows, (Rows{{"h1", "h2"}, {"a\nb", "c"}, {"d", "e,f"}}));
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 4}));
}

TEST(Csv, FaultsNameTheFileAndLine) {
  const auto message = [](const std::string& text) {
    try {
      readAll(text);
    } catch (const ToolError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message("a,b\n\"open,\nnever closed\n"),
            "t.csv:2: a quoted field is not closed before the end of the file");
  EXPECT_EQ(message("a\n\"x\"y,z\n"), "t.csv:2: unexpected text after the closing quote of a field");
}

TEST(Csv, WritesFieldsThatReadBack) {
  const std::vector<std::string> fields = {"plain", "with,comma", "say \"no\"", "two\nlines", " padded ", ""};
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) line += (k ? "," : "") + csvField(fields[k]);
  // A comma, a quote, a line end or outer blanks cause quoting. The empty field is written as
  // nothing, leaving a final comma that reads back as an empty last field.
  EXPECT_EQ(line, "plain,\"with,comma\",\"say \"\"no\"\"\",\"two\nlines\",\" padded \",");
  EXPECT_EQ(readAll(line + "\n"), (Rows{fields}));
}

// The extension decides first, in either letter case and even against the header. For .txt the
// header decides, and one with both a comma and a tab gives the comma.
TEST(Csv, DelimiterFromTheNameOrTheHeader) {
  EXPECT_EQ(guessDelimiter("votes.TSV", "a,b"), '\t');
  EXPECT_EQ(guessDelimiter("votes.csv", "a\tb"), ',');
  EXPECT_EQ(guessDelimiter("votes.txt", "name\tv1\tv2"), '\t');
  EXPECT_EQ(guessDelimiter("votes.txt", "name,v1\tx"), ',');
}

}  // namespace
}  // namespace velk::tools
