// A warm start goes on from its result's points and planes; and its shared
// reference: the example in two dimensions, three
// iterations from the eigen start (seed 4321, row 41 orienting) continued
// from that result for three more, as the library gives it. The files in
// tests/data/warm-start-s109 hold it; the R and Python packages compare
// their warm starts of the same votes and settings with the same files, so
// the three faces give one set of numbers.
//
// After a deliberate change of the arithmetic, rewrite the files with
// VELK_REWRITE_REFERENCE=1 and this test alone, and look at the difference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <velk/place.hpp>
#include <velk/velk.hpp>

#include "support.hpp"

namespace velk {
namespace {

const std::filesystem::path kFolder = std::filesystem::path(VELK_SOURCE_DIR) / "tests/data/warm-start-s109";

// The float's value written so that any reader's double is exactly it.
std::string exact(float v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", static_cast<double>(v));
  return text;
}

Result warmStarted() {
  const Votes votes = testing::s109Votes();
  Options o = testing::s109Options(2, 4321);
  o.iterations = 3;
  o.threads = 2;
  const Result earlier = scale(votes, o);
  return scale(votes, o, earlier);
}

// The tables the faces compare: one line per legislator (his name without
// its trailing blanks) and per roll call of the input, kept or not (a
// removed one has empty fields).
std::string legislatorTable(const Result& r) {
  std::string out = "name,kept,dim1,dim2,errors\n";
  for (const Legislator& l : r.legislators) {
    out += l.name.substr(0, l.name.find_last_not_of(' ') + 1) + (l.kept ? ",1," : ",0,");
    if (l.kept)
      out += exact(l.coordinates[0]) + "," + exact(l.coordinates[1]) + "," + std::to_string(l.errors);
    else
      out += ",,";
    out += "\n";
  }
  return out;
}

std::string rollCallTable(const Result& r) {
  std::string out = "kept,normal1,normal2,cut,errors\n";
  for (const RollCall& c : r.rollCalls) {
    out += c.kept ? "1," : "0,";
    if (c.kept)
      out += exact(c.normal[0]) + "," + exact(c.normal[1]) + "," + exact(c.cutPoint) + "," + std::to_string(c.errors);
    else
      out += ",,,";
    out += "\n";
  }
  return out;
}

std::string fitTable(const Result& r) {
  return "errors,votes,correct,apre\n" + std::to_string(r.fit.errors) + "," + std::to_string(r.fit.votes) + "," +
         exact(r.fit.correct) + "," + exact(r.fit.apre) + "\n";
}

std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WarmStart, TheSharedReferenceIsTheLibrarysNumbers) {
  const Result warm = warmStarted();
  ASSERT_EQ(warm.legislators.size(), 102u);
  const std::vector<std::pair<const char*, std::string>> tables = {
      {"legislators.csv", legislatorTable(warm)}, {"rollcalls.csv", rollCallTable(warm)}, {"fit.csv", fitTable(warm)}};
  const char* rewrite = std::getenv("VELK_REWRITE_REFERENCE");
  for (const auto& [name, text] : tables) {
    if (rewrite != nullptr && std::string(rewrite) == "1") {
      std::filesystem::create_directories(kFolder);
      std::ofstream(kFolder / name, std::ios::binary) << text;
    }
    // Line by line, so that a failure names the first row that moved.
    const std::vector<std::string> want = testing::linesOf(contents(kFolder / name)), got = testing::linesOf(text);
    ASSERT_EQ(want.size(), got.size()) << name;
    for (std::size_t k = 0; k < want.size(); ++k) ASSERT_EQ(want[k], got[k]) << name << " line " << k + 1;
  }
}

// A warm start goes on from where its result stands: each plane's first fit
// starts from the result's own, so the first phase classifies at least as
// well as the result did (planes started afresh from the yea and nay groups
// lose much of what the earlier iterations found), and five more iterations
// do about as well as ten from the start (within 1%: the two take different
// courses, and where the members arithmetic starts from the cast votes they
// end 0.5% apart on the example; the benchmark measures the difference).
TEST(WarmStart, GoesOnFromTheResultsPlanes) {
  const Votes votes = testing::s109Votes();
  for (const Arithmetic arithmetic : {Arithmetic::Literal, Arithmetic::Members}) {
    SCOPED_TRACE(arithmeticName(arithmetic));
    Options five = testing::s109Options(2, 4711);
    five.iterations = 5;
    five.arithmetic = arithmetic;
    five.threads = 2;
    const Result first = scale(votes, five);
    const Result warm = scale(votes, five, first);
    Options ten = five;
    ten.iterations = 10;
    const Result cold = scale(votes, ten);
    ASSERT_FALSE(warm.phases.empty());
    EXPECT_EQ(warm.phases.front().phase, Phase::kRollCalls);
    EXPECT_LE(warm.phases.front().errors, first.fit.errors);
    EXPECT_LE(warm.fit.errors, cold.fit.errors + cold.fit.errors / 100) << cold.fit.errors;
  }
}

}  // namespace
}  // namespace velk
