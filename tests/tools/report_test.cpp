// The explorer page's data without a browser: the misclassified votes as
// worked out from a run folder (on the real program's runs, and on small
// made-up runs where the folder's rounding or its one-dimensional cut ranks
// leave a choice), the data and packed votes the page carries, and the
// table of intervals it can show.
#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

#include "report_support.hpp"
#include "support.hpp"
#include "tools/boot_intervals.hpp"
#include "tools/report.hpp"
#include "tools/report_data.hpp"
#include "tools/report_votes.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

using nlohmann::json;
using testing::quote;
using testing::run;
using testing::ScratchDir;
using testing::source;
using testing::spill;

bool isWrong(std::uint8_t v) {
  return v == static_cast<std::uint8_t>(ShownVote::kYeaWrong) || v == static_cast<std::uint8_t>(ShownVote::kNayWrong);
}

// Per roll call and per legislator, how many flags the classes have.
struct Tally {
  std::vector<int> rollCalls, legislators;
};

Tally tally(const VoteClasses& c) {
  Tally t{std::vector<int>(static_cast<std::size_t>(c.rollCalls)),
          std::vector<int>(static_cast<std::size_t>(c.legislators))};
  for (int j = 0; j < c.rollCalls; ++j)
    for (int i = 0; i < c.legislators; ++i)
      if (isWrong(c.votes[static_cast<std::size_t>(j * c.legislators + i)])) {
        ++t.rollCalls[static_cast<std::size_t>(j)];
        ++t.legislators[static_cast<std::size_t>(i)];
      }
  return t;
}

// A run of the real program on the example, with a seed of its own.
RunFolder scaledExample(const ScratchDir& dir, const std::string& control) {
  const std::filesystem::path folder = dir.path() / control;
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(source("examples/s109/s109.vot"), folder / "s109.vot");
  std::filesystem::copy_file(source("examples/s109/" + control), folder / "VELKSTRT_2006.DAT");
  const auto r = run("VELK_SEED=777 OMP_NUM_THREADS=2 " + quote(VELK_BINARY), folder);
  if (r.status != 0) throw std::runtime_error("velk failed: " + r.err);
  return readRunFolder(folder.string());
}

// On runs of the real program every flag is a cast vote, and the flags add
// up to the result file's counts: exactly in two dimensions (where the
// example has hundreds of votes nearer their cut than three decimals
// tell), all but a few in one (where the file does not have the cuts).
TEST(ReportVotes, FlagsAddUpToTheRecordsOfRealRuns) {
  ScratchDir dir;
  struct Case {
    std::string name;
    RunFolder run;
    int rollCallsMayDiffer;
  };
  std::vector<Case> cases;
  cases.push_back({"small2d", readRunFolder(source("tests/tools/runs/small2d")), 0});
  cases.push_back({"small1d", readRunFolder(source("tests/tools/runs/small1d")), 0});
  cases.push_back({"s109 2D", scaledExample(dir, "VELKSTRT_2006.DAT"), 0});
  cases.push_back({"s109 1D", scaledExample(dir, "VELKSTRT_2006.1d.DAT"), 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int8_t> digits = readKeptVotes(c.run);
    const VoteClasses v = classifyVotes(c.run, digits);
    const Tally t = tally(v);
    int rollCallsOff = 0, legislatorsOff = 0;
    for (std::size_t j = 0; j < c.run.rollCalls.size(); ++j)
      rollCallsOff += t.rollCalls[j] != c.run.rollCalls[j].errors;
    for (std::size_t i = 0; i < c.run.legislators.size(); ++i)
      legislatorsOff += t.legislators[i] != c.run.legislators[i].errors;
    // What the classes say of themselves is what they are.
    EXPECT_EQ(rollCallsOff, v.rollCallsDiffer);
    EXPECT_EQ(legislatorsOff, v.legislatorsDiffer);
    EXPECT_LE(rollCallsOff, c.rollCallsMayDiffer);
    if (c.rollCallsMayDiffer == 0) {
      EXPECT_EQ(legislatorsOff, 0);
    }
    if (c.name == "s109 2D") {
      EXPECT_GT(v.nearCut, 100);
    }
    // Every vote keeps its kind; only yeas and nays are ever wrong.
    for (std::size_t k = 0; k < digits.size(); ++k) {
      const int d = digits[k];
      const auto shown = static_cast<ShownVote>(v.votes[k]);
      const bool yea = d >= 1 && d <= 3, nay = d >= 4 && d <= 6;
      ASSERT_TRUE((yea && (shown == ShownVote::kYea || shown == ShownVote::kYeaWrong)) ||
                  (nay && (shown == ShownVote::kNay || shown == ShownVote::kNayWrong)) ||
                  (d == 0 && shown == ShownVote::kNotMember) || (d >= 7 && shown == ShownVote::kNotVoting))
          << "vote " << k << ": digit " << d << " shown as " << static_cast<int>(shown);
    }
    for (double cut : v.cutRanks) EXPECT_TRUE(std::isfinite(cut));
  }
}

// A made-up run in memory: legislators at printed points, roll calls with
// printed planes and the records' counts.
struct MadeUp {
  RunFolder run;
  std::vector<std::int8_t> digits;  // roll call by roll call

  explicit MadeUp(int dims) {
    run.control.nDims = dims;
    run.control.nameLength = 36;
    run.control.legislatorFormat = "(I5,1X,36A1,2I5,50F8.3)";
    run.rollCallsRead = 40;
    run.fit.fitted = true;
  }
  void legislator(std::vector<double> coords, int errors, double rank = 0) {
    LegislatorResult l;
    l.row = static_cast<int>(run.legislators.size()) + 1;
    l.errors = errors;
    l.coords = std::move(coords);
    l.measure = rank;
    run.legislators.push_back(l);
  }
  void rollCall(std::vector<double> normal, double cut, int low, int high, int errors, const std::string& votes) {
    RollCallResult r;
    r.row = r.position = static_cast<int>(run.rollCalls.size()) + 1;
    r.normal = std::move(normal);
    r.cut = cut;
    r.lowCode = low;
    r.highCode = high;
    r.errors = errors;
    run.rollCalls.push_back(r);
    for (char c : votes) digits.push_back(static_cast<std::int8_t>(c - '0'));
  }
  bool wrong(const VoteClasses& v, int rollCall, int legislator) const {
    return isWrong(v.votes[static_cast<std::size_t>(rollCall * static_cast<int>(run.legislators.size()) + legislator)]);
  }
};

// Votes nearer the cut than the printed decimals reach are settled by the
// records: the legislator who has the error gets it, even where the other
// vote looks the likelier one, and an error taken by the wrong roll call
// is handed on (an augmenting path).
TEST(ReportVotes, NearVotesFollowTheRecordsCounts) {
  MadeUp m(2);
  m.legislator({0.001, 0.000}, 1);    // A: just above the first cut, on the second
  m.legislator({-0.001, 0.500}, 1);   // B: just below the first cut
  m.legislator({0.500, 0.500}, 1);    // C: far on the wrong side of the second cut
  m.legislator({-0.500, -0.500}, 0);  // D: far on the right side of both
  // First roll call: yea predicted below x = 0. A's yea looks wrong, B's
  // right; the records give the error to one of them.
  m.rollCall({1.0, 0.0}, 0.0, 1, 6, 1, "1161");
  // Second: nay predicted below y = 0. A's nay is on the cut; C's nay far
  // above it is an error whatever the rounding.
  m.rollCall({0.0, 1.0}, 0.0, 6, 1, 2, "6166");
  const VoteClasses v = classifyVotes(m.run, m.digits);
  EXPECT_EQ(v.nearCut, 3);
  EXPECT_EQ(v.settled, 2);
  EXPECT_FALSE(m.wrong(v, 0, 0));
  EXPECT_TRUE(m.wrong(v, 0, 1));
  EXPECT_TRUE(m.wrong(v, 1, 0));
  EXPECT_TRUE(m.wrong(v, 1, 2));
  EXPECT_FALSE(m.wrong(v, 0, 3));
  EXPECT_EQ(v.rollCallsDiffer, 0);
  EXPECT_EQ(v.legislatorsDiffer, 0);

  // Records that cannot all be met: the roll calls' rings still add up,
  // and the classes say which legislators' counts do not.
  m.run.legislators[1].errors = 0;
  const VoteClasses off = classifyVotes(m.run, m.digits);
  EXPECT_EQ(tally(off).rollCalls, (std::vector<int>{1, 2}));
  EXPECT_EQ(off.rollCallsDiffer, 0);
  EXPECT_GT(off.legislatorsDiffer, 0);

  // A run never fitted has no cut, so no vote is wrong.
  m.run.fit.fitted = false;
  EXPECT_EQ(tally(classifyVotes(m.run, m.digits)).rollCalls, (std::vector<int>{0, 0}));
}

// In one dimension the cut goes where the final ranks give the record's
// errors, whatever the file's cut rank says; among two such places the one
// the legislators' counts ask for.
TEST(ReportVotes, OneDimensionalCutsGiveTheRecordsErrors) {
  for (const bool second : {true, false}) {
    SCOPED_TRACE(second ? "the error is the second legislator's" : "the error is the third legislator's");
    MadeUp m(1);
    for (int r = 1; r <= 4; ++r) m.legislator({}, 0, r);
    // Yeas below nays, a stale cut rank of 1.5: no error at 2.5.
    m.rollCall({}, 1.5, 1, 6, 0, "1166");
    // Yea, nay, yea, nay: one error with the cut at 1.5 (the third
    // legislator's yea) or at 3.5 (the second's nay).
    m.rollCall({}, 2.5, 1, 6, 1, "1616");
    m.run.legislators[second ? 1 : 2].errors = 1;
    const VoteClasses v = classifyVotes(m.run, m.digits);
    EXPECT_EQ(v.cutRanks, (std::vector<double>{2.5, second ? 3.5 : 1.5}));
    EXPECT_EQ(tally(v).rollCalls, (std::vector<int>{0, 1}));
    EXPECT_TRUE(m.wrong(v, 1, second ? 1 : 2));
    EXPECT_EQ(v.legislatorsDiffer, 0);
    EXPECT_EQ(v.nearCut, 1);
  }
}

// The page carries its data as JSON and its votes packed: both read back
// to the run, and no text of the run can end the script element early.
TEST(ReportPage, CarriesTheRunsDataAndVotes) {
  const RunFolder r = readRunFolder(source("tests/tools/runs/small2d"));
  const std::string html = reportHtml(r, PlotOptions{});
  const auto inside = [&](const std::string& id) {
    const std::string open = "id=\"" + id + "\">";
    const std::size_t from = html.find(open);
    EXPECT_NE(from, std::string::npos) << id;
    const std::size_t begin = from + open.size();
    return html.substr(begin, html.find("</script>", begin) - begin);
  };
  const json data = json::parse(inside("velk-data"));
  EXPECT_EQ(data["legislators"]["count"], r.legislators.size());
  EXPECT_EQ(data["rollCalls"]["count"], r.rollCalls.size());
  EXPECT_EQ(data["legislators"]["name"][1], "ADAMS, John Quincy (D MA)");
  EXPECT_EQ(data["rollCalls"]["label"][0], r.rollCallLabel(r.rollCalls[0].position));
  EXPECT_EQ(data["legislators"]["coords"].size(), 2 * r.legislators.size());
  EXPECT_EQ(data["legislators"]["members"]["party"][1], "D");

  const std::string packed = [&] {
    // base64 back to bytes, then zlib.
    std::string text = inside("velk-votes"), bytes;
    unsigned value = 0;
    int bits = 0;
    for (char ch : text) {
      const std::size_t at = std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(ch);
      if (at == std::string::npos) continue;
      value = (value << 6) | static_cast<unsigned>(at);
      bits += 6;
      if (bits >= 8) bytes += static_cast<char>((value >> (bits -= 8)) & 0xff);
    }
    uLongf size = static_cast<uLongf>(r.legislators.size() * r.rollCalls.size());
    std::string out(size, '\0');
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                         static_cast<uLong>(bytes.size())),
              Z_OK);
    out.resize(size);
    return out;
  }();
  const VoteClasses v = classifyVotes(r, readKeptVotes(r));
  ASSERT_EQ(packed.size(), v.votes.size());
  const std::vector<std::size_t> order = data["legislators"]["voteOrder"].get<std::vector<std::size_t>>();
  const std::size_t n = r.legislators.size();
  for (std::size_t j = 0; j < r.rollCalls.size(); ++j)
    for (std::size_t t = 0; t < n; ++t)
      ASSERT_EQ(static_cast<std::uint8_t>(packed[j * n + t]), v.votes[j * n + order[t]]) << j << " " << t;

  EXPECT_EQ(jsonString("</script><b>\"A & B\"</b>\n"),
            "\"\\u003c/script\\u003e\\u003cb\\u003e\\\"A \\u0026 B\\\"\\u003c/b\\u003e\\n\"");
  EXPECT_EQ(jsonString(std::string("\xC3\x91") + "\x01\xFF"), "\"\xC3\x91\\u0001\xEF\xBF\xBD\"");
}

// The intervals' table: read as velk-boot writes it, carried by the page
// per kept legislator, and refused when it is not about the run (one line
// naming the file, the line and what is wrong).
TEST(ReportIntervals, ShowsTheRunsOwnTableAndRefusesAnotherRunsOrABrokenOne) {
  const RunFolder r = readRunFolder(source("tests/tools/runs/small2d"));
  ScratchDir dir;
  const std::string good = testing::intervalsTable(r, 0.1, 0.2);
  spill(dir / "iv.csv", good);
  const RunIntervals iv = readRunIntervals(r, dir / "iv.csv");
  ASSERT_TRUE(iv.present);
  const std::string html = reportHtml(r, PlotOptions{}, nullptr, &iv);
  const std::size_t from = html.find("id=\"velk-data\">") + 15;
  const json page = json::parse(html.substr(from, html.find("</script>", from) - from))["legislators"]["intervals"];
  ASSERT_EQ(page["lo"].size(), 2 * r.legislators.size());
  EXPECT_NEAR(page["lo"][3].get<double>(), r.legislators[1].coords[1] - 0.1, 1e-12);  // second legislator, dim 2
  EXPECT_NEAR(page["hi"][0].get<double>(), r.legislators[0].coords[0] + 0.2, 1e-12);
  EXPECT_EQ(page["replicates"][0], 7);
  EXPECT_NE(html.find("95% of 7 bootstrap replicates over roll calls (iv.csv)"), std::string::npos);
  EXPECT_EQ(reportHtml(r, PlotOptions{}).find("\"intervals\""), std::string::npos);

  // Lines of the good table, changed one at a time.
  const auto line = [&](int k) {
    std::size_t at = 0;
    for (int n = 0; n < k; ++n) at = good.find('\n', at) + 1;
    return std::pair{at, good.find('\n', at) - at};
  };
  const auto [at2, length2] = line(1);
  const std::string row2 = good.substr(at2, length2);
  const auto replaced = [&](const std::string& old, const std::string& to) {
    std::string row = row2;
    row.replace(row.find(old), old.size(), to);
    return good.substr(0, at2) + row + good.substr(at2 + length2);
  };
  const std::string firstX = shortest(r.legislators[0].coords[0]);
  struct Bad {
    std::string text, message;
  };
  for (const Bad& b : {Bad{"input_row,se1,lo1,hi1\n1,0.1,0.2,0.3\n", "iv.csv:1: expected the header input_row,name,"},
                       Bad{replaced("WASHINGTON", "ADAMS"),
                           "iv.csv:2: expected row 1, WASHINGTON, George (R USA), "
                           "of the run's vote file; got 1, ADAMS, George (R USA)"},
                       Bad{replaced("," + firstX + ",", "," + shortest(r.legislators[0].coords[0] + 0.01) + ","),
                           "iv.csv:2: the estimates are not the run's own points"},
                       Bad{replaced(",7,", ",seven,"), "iv.csv:2: replicates: expected a number or NA, got \"seven\""},
                       Bad{replaced(",TRUE,", ",FALSE,"), "iv.csv:2: kept is FALSE, but the run kept this legislator"},
                       Bad{good.substr(0, line(3).first), "iv.csv: 2 rows; the run's vote file has 18"}}) {
    spill(dir / "iv.csv", b.text);
    try {
      readRunIntervals(r, dir / "iv.csv");
      ADD_FAILURE() << "accepted " << b.text;
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
}

// The command: the page where it belongs, with the intervals beside the run
// unless they are another run's, and one line with the right status for
// what it cannot do.
TEST(ReportCommand, WritesThePageOrSaysWhyNot) {
  ScratchDir dir;
  const RunFolder two = readRunFolder(source("tests/tools/runs/small2d"));
  spill(dir / "iv.csv", testing::intervalsTable(two, 0.1, 0.1));
  spill(dir / "bad.csv", "input_row,se1\n1,wide\n");
  std::filesystem::copy(source("tests/tools/runs/small2d"), dir / "beside");
  spill(dir / "beside/intervals.csv", testing::intervalsTable(two, 0.1, 0.1));
  std::filesystem::copy(source("tests/tools/runs/small2d"), dir / "stale");
  spill(dir / "stale/intervals.csv", testing::intervalsTable(readRunFolder(source("tests/tools/runs/small1d")), 1, 1));
  const std::string small2d = quote(source("tests/tools/runs/small2d")),
                    small1d = quote(source("tests/tools/runs/small1d"));
  struct Case {
    std::string arguments;
    int status;
    std::string err;
  };
  for (const Case& c : {Case{small2d + " -o a.html --intervals iv.csv --rollcall 108:5 --dims 2,1", 0, ""},
                        Case{small1d + " -o b.html --closest 1", 0, ""}, Case{"beside -o d.html", 0, ""},
                        Case{"stale -o e.html", 0,
                             "velk-report: note: the intervals are left out: stale/intervals.csv:1: expected the "
                             "header input_row,name,kept,replicates,dim1,se1,lo1,hi1,dim2,se2,lo2,hi2 (intervals of a "
                             "run in 2 dimensions), got input_row,name,kept,replicates,dim1,se1,lo1,hi1,rank,rank_lo,"
                             "rank_hi\n"},
                        Case{small1d + " -o c.html --intervals iv.csv", 1,
                             "velk-report: iv.csv:1: expected the header input_row,name,kept,replicates,dim1,se1,lo1,"
                             "hi1,rank,rank_lo,rank_hi (intervals of a run in 1 dimension), got input_row,name,kept,"
                             "replicates,dim1,se1,lo1,hi1,dim2,se2,lo2,hi2\n"},
                        Case{small2d + " -o c.html --intervals bad.csv", 1,
                             "velk-report: bad.csv:1: expected the header input_row,name,kept,replicates,dim1,se1,lo1,"
                             "hi1,dim2,se2,lo2,hi2 (intervals of a run in 2 dimensions), got input_row,se1\n"},
                        Case{small2d + " -o c.html --intervals none.csv", 1,
                             "velk-report: none.csv: cannot be opened (it does not exist); expected a table of "
                             "intervals (velk-boot collect writes intervals.csv)\n"},
                        Case{small2d + " -o c.html --dims 1,3", 2,
                             "velk-report: --dims: expected two different dimensions from 1 to 2 (as 1,3)\n"},
                        Case{small1d + " -o c.html --dims 1,2", 2,
                             "velk-report: --dims: the run has one dimension; there is no pair to choose\n"},
                        Case{small2d + " -o c.png", 2,
                             "velk-report: -o c.png: the page is HTML; expected a name ending in .html or .htm (or a "
                             "folder)\n"},
                        Case{small2d + " -o c.html --closest 0", 2,
                             "velk-report: --closest: expected a count of 1 or more (the closest votes the page opens "
                             "with)\n"},
                        Case{small2d + " -o c.html --rollcall 999", 2,
                             "velk-report: roll call 999: no roll call of the run has this label (labels are as in "
                             "rollcall_labels.csv)\n"}}) {
    SCOPED_TRACE(c.arguments);
    const auto r = run(quote(VELK_REPORT_BINARY) + " " + c.arguments, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
  // The pages made open on the roll call asked for, or the closest vote;
  // the intervals are on the pages of a table named or beside the run.
  const int fifth = two.keptRowOfPosition[4];
  ASSERT_GT(fifth, 0);
  const std::string a = testing::slurp(dir / "a.html");
  EXPECT_NE(a.find("\"openRollCall\":" + std::to_string(fifth - 1) + ","), std::string::npos);
  EXPECT_NE(testing::slurp(dir / "b.html").find("</html>"), std::string::npos);
  for (const auto& [page, shows] : {std::pair{"a.html", true}, {"b.html", false}, {"d.html", true}, {"e.html", false}})
    EXPECT_EQ(testing::slurp(dir / page).find("\"intervals\":{") != std::string::npos, shows) << page;
  EXPECT_FALSE(std::filesystem::exists(dir / "c.html"));
  EXPECT_FALSE(std::filesystem::exists(dir / "c.png"));
}

// The closest votes by margin (the smaller side's share), the closest first
// and the earlier row first among equals; --closest N opens the page with
// those N and the first of them chosen.
TEST(ReportCommand, ClosestVotesAreByMargin) {
  const RunFolder r = readRunFolder(source("tests/tools/runs/small2d"));
  const std::vector<int> all = closestRollCalls(r, 1000);
  ASSERT_EQ(all.size(), r.rollCalls.size());
  const auto margin = [&](int row) {
    const RollCallResult& c = r.rollCalls[static_cast<std::size_t>(row - 1)];
    return static_cast<double>(std::min(c.yeas, c.nays)) / (c.yeas + c.nays);
  };
  for (std::size_t k = 1; k < all.size(); ++k)
    EXPECT_TRUE(margin(all[k - 1]) > margin(all[k]) || (margin(all[k - 1]) == margin(all[k]) && all[k - 1] < all[k]))
        << k;
  EXPECT_EQ(closestRollCalls(r, 3), std::vector<int>(all.begin(), all.begin() + 3));
  ScratchDir dir;
  ASSERT_EQ(run(quote(VELK_REPORT_BINARY) + " " + quote(source("tests/tools/runs/small2d")) + " --closest 3 -o p.html",
                dir.path())
                .status,
            0);
  const std::string page = testing::slurp(dir / "p.html");
  EXPECT_NE(page.find("\"openRollCall\":" + std::to_string(all[0] - 1) + ",\"closest\":[" + std::to_string(all[0] - 1) +
                      "," + std::to_string(all[1] - 1) + "," + std::to_string(all[2] - 1) + "]"),
            std::string::npos);
}

// A roll call's label is the column that names it: label, else the roll
// number (with its congress when the run spans several), else the columns
// that are not a date, a description or the like; never the whole row.
TEST(ReportLabels, AreTheNamingColumnsOnly) {
  struct Case {
    std::string header, row, label;
  };
  for (const Case& c :
       {Case{"congress,rollnumber", "108,7", "7"},
        Case{"congress,rollnumber,date,description", "108,147,1999-04-08,Test motion", "147"},
        Case{"label,date,description", "HR 12,1999-04-08,\"Passage, as amended\"", "HR 12"},
        Case{"date,rollnumber,congress,question", "1999-04-08,147,106,On the motion", "147"},
        Case{"chamber,number,date,vote_desc", "S,12,1999-04-08,Cloture", "S:12"}, Case{"label", "", "1"}}) {
    SCOPED_TRACE(c.header);
    ScratchDir dir;
    std::filesystem::copy(source("tests/tools/runs/small2d"), dir / "run");
    std::string table = "position," + c.header + "\n";
    const RunFolder plain = readRunFolder(dir / "run");
    for (int p = 1; p <= plain.rollCallsRead; ++p) table += std::to_string(p) + "," + c.row + "\n";
    spill(dir / "run/rollcall_labels.csv", table);
    const RunFolder r = readRunFolder(dir / "run");
    EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();
    EXPECT_EQ(r.rollCallLabel(1), c.label);
  }
}

}  // namespace
}  // namespace velk::tools
