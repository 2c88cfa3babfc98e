// Format texts: what the parser accepts and where it points at a fault.
#include <gtest/gtest.h>

#include <string>

#include "records/format.hpp"

namespace velk::records {
namespace {

TEST(FormatParse, SpellingsOfTheSameFormat) {
  // Lower case, blanks between and inside items, omitted commas, a trailing
  // comma and blanks after the closing parenthesis all read as the first.
  const char* spellings[] = {
      "(1X,I2.2,2(A1,F5.1),'x')",
      "  (1x, i2.2, 2( a1 , f5.1 ), 'x')   ",
      "(1X I2.2 2(A1F5.1)'x')",
      "(X,I 2 . 2,2(A1,F5.1,),'x',)",
  };
  const std::string expected = " 07a  1.5b -2.0x";
  for (const char* text : spellings) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Format::parse(text).write({7, "a", 1.5f, "b", -2.0f}), expected);
  }
}

TEST(FormatParse, ControlFileFormatsPaddedToSixtyFourColumns) {
  std::string text = "(36A1,645I1)";
  text.resize(64, ' ');
  EXPECT_EQ(Format::parse(text).text(), text);
}

// Each malformed text, with the 1-based position the error names.
TEST(FormatParse, MalformedFormatNamesTextAndPosition) {
  struct Case {
    const char* text;
    int position;
  };
  const Case cases[] = {
      {"", 1},             // no '('
      {"I5", 1},           // no '('
      {"(", 2},            // missing ')'
      {"(2(I1)", 7},       // group not closed
      {"(I5,Q)", 5},       // unknown descriptor
      {"(E10.3)", 2},      // a descriptor the reader does not support
      {"(I)", 3},          // width missing
      {"(F5)", 4},         // '.d' missing
      {"(F5.)", 5},        // d missing
      {"(I5.)", 5},        // m missing
      {"(I2.3)", 2},       // m larger than w
      {"(A0)", 3},         // zero width
      {"(0I1)", 2},        // zero repeat
      {"(0X)", 2},         // zero blanks
      {"(,I5)", 2},        // leading comma
      {"(I5,,I5)", 5},     // doubled comma
      {"(2'ab')", 2},      // repeat before a literal
      {"(3:)", 2},         // repeat before ':'
      {"(3)", 3},          // repeat with nothing after it
      {"(3 6I1)", 4},      // blanks do not join digits
      {"('abc)", 2},       // unterminated literal
      {"(I1))", 5},        // text after the closing parenthesis
      {"(I1) x", 6},       // text after the closing parenthesis
      {"(99999999I1)", 2}, // number too large
      {"(5000(5000(I1)))", 2},  // expands beyond any record
      {"(-1X)", 2},        // sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Format::parse(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.position(), c.position) << e.what();
      EXPECT_EQ(e.text(), c.text);
      const std::string what = e.what();
      EXPECT_NE(what.find(std::string("\"") + c.text + "\""), std::string::npos) << what;
      EXPECT_NE(what.find("position " + std::to_string(c.position)), std::string::npos) << what;
    }
  }
}

TEST(FormatParse, GroupsNestUpToSixtyFourDeep) {
  const auto nested = [](int groups) {
    return "(" + std::string(groups, '(') + "I1" + std::string(groups + 1, ')');
  };
  EXPECT_EQ(Format::parse(nested(64)).write({5}), "5");
  try {
    Format::parse(nested(65));
    ADD_FAILURE() << "parsed";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.position(), 66);
  }
}

}  // namespace
}  // namespace velk::records
