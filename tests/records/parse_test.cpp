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
      {"", 1},                  // no '('
      {"I5", 1},                // no '('
      {"(", 2},                 // missing ')'
      {"(2(I1)", 7},            // group not closed
      {"(I5,Q)", 5},            // unknown descriptor
      {"(E10.3)", 2},           // a descriptor the reader does not support
      {"(I)", 3},               // width missing
      {"(F5)", 4},              // '.d' missing
      {"(F5.)", 5},             // d missing
      {"(I5.)", 5},             // m missing
      {"(I2.3)", 2},            // m larger than w
      {"(A0)", 3},              // zero width
      {"(0I1)", 2},             // zero repeat
      {"(0X)", 2},              // zero blanks
      {"(,I5)", 2},             // leading comma
      {"(I5,,I5)", 5},          // doubled comma
      {"(2'ab')", 2},           // repeat before a literal
      {"(3:)", 2},              // repeat before ':'
      {"(3)", 3},               // repeat with nothing after it
      {"(3 6I1)", 4},           // blanks do not join digits
      {"('abc)", 2},            // unterminated literal
      {"(I1))", 5},             // text after the closing parenthesis
      {"(I1) x", 6},            // text after the closing parenthesis
      {"(99999999I1)", 2},      // number too large
      {"(5000(5000(I1)))", 2},  // expands beyond any record
      {"(-1X)", 2},             // sign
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
  const auto nested = [](int groups) { return "(" + std::string(groups, '(') + "I1" + std::string(groups + 1, ')'); };
  EXPECT_EQ(Format::parse(nested(64)).write({5}), "5");
  try {
    Format::parse(nested(65));
    ADD_FAILURE() << "parsed";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.position(), 66);
  }
}

// The flat pass, written as kind, repeat, width, digits and position per
// descriptor ("I645w1@6"), with the resume point as "|".
std::string passOf(const std::string& text) {
  const FormatPass pass = Format::parse(text).pass();
  std::string out;
  for (std::size_t k = 0; k < pass.descriptors.size(); ++k) {
    const Descriptor& d = pass.descriptors[k];
    if (k == pass.revert) out += "|";
    out += "IFAXL/:"[static_cast<int>(d.kind)];
    out += std::to_string(d.repeat) + "w" + std::to_string(d.width);
    if (d.kind == Descriptor::Kind::Integer || d.kind == Descriptor::Kind::Real) out += "." + std::to_string(d.digits);
    out += "@" + std::to_string(d.position) + " ";
  }
  if (pass.revert == pass.descriptors.size()) out += "|";
  return out;
}

TEST(FormatPass, GroupsExpandedCountsKeptResumePointMarked) {
  struct Case {
    const char* text;
    const char* pass;
  };
  const Case cases[] = {
      {"(36A1,645I1)", "|A36w1@2 I645w1.-1@7 "},
      {"(I5,1X,36A1,2I5,50F8.3)", "|I1w5.-1@2 X1w1@5 A36w1@8 I2w5.-1@13 F50w8.3@17 "},
      // A group is expanded; the format resumes at the last top-level one.
      {"(2A1,2(1X,I2.1))", "A2w1@2 |X1w1@8 I1w2.1@11 X1w1@8 I1w2.1@11 "},
      // Neighbouring skips are one; a literal has its length; / and :.
      {"(A,2X,3X,'ab''c',2/,:)", "|A1w-1@2 X1w5@4 L1w4@10 /2w0@18 :1w0@21 "},
      {"(I0,F0.3)", "|I1w0.-1@2 F1w0.3@5 "},
  };
  for (const Case& c : cases) EXPECT_EQ(passOf(c.text), c.pass) << c.text;
}

TEST(FormatPass, ItemPositionFollowsRepeatsAndReversion) {
  const Format f = Format::parse("(I5,1X,2A1,2(F4.1))");
  // Items: I5, A1, A1, F4.1, F4.1, then the group again for items 5 and 6.
  const int expected[] = {2, 8, 8, 14, 14, 14, 14};
  for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(f.itemPosition(k, 7), expected[k]) << k;
  EXPECT_EQ(f.itemPosition(7, 7), 0);
  // Without a data descriptor to resume at, items past the pass have none.
  EXPECT_EQ(Format::parse("(I2,('x'))").itemPosition(1, 2), 0);
}

}  // namespace
}  // namespace velk::records
