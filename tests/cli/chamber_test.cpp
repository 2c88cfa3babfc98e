// End-to-end: a chamber of 10,050 legislators, more than the four-digit
// count fields of the layouts hold. The run widens those fields for the
// whole run (and only then), so no count is written as asterisks and every
// record reads back with the widened layout. The eigen start of so many
// legislators takes minutes, so the run is otherwise as short as it can be:
// one iteration over thirty roll calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "child.hpp"
#include "records/format.hpp"
#include "records/run_layout.hpp"
#include "scratch.hpp"

namespace velk::testing {
namespace {

constexpr int kLegislators = 10050;
constexpr int kRollCalls = 30;

// Legislators on a circle's diameter and around it, roll calls cutting them
// at spread angles and offsets, one vote in 17 missing.
std::string chamberVotes() {
  std::string out;
  out.reserve(static_cast<std::size_t>(kLegislators) * (13 + kRollCalls));
  for (int i = 0; i < kLegislators; ++i) {
    const double t = 6.283185307179586 * i / kLegislators;
    const double r = 0.2 + 0.75 * ((i * 7919) % 1000) / 1000.0;
    const double x = r * std::cos(t), y = r * std::sin(t);
    char name[16];
    std::snprintf(name, sizeof name, "L%-11d", i + 1);
    out += name;
    for (int j = 0; j < kRollCalls; ++j) {
      const double a = 3.141592653589793 * j / kRollCalls;
      const double cut = -0.5 + (j % 7) / 6.0;
      const bool yea = x * std::cos(a) + y * std::sin(a) < cut;
      out += (i + 3 * j) % 17 == 0 ? '9' : (yea ? '1' : '6');
    }
    out += '\n';
  }
  return out;
}

TEST(Chamber, TenThousandAndFiftyLegislatorsWidenTheirCountFields) {
  Scratch s;
  s.write("chamber.vot", chamberVotes());
  s.write("VELKSTRT_2006.DAT",
          "chamber.vot\nchamber of 10050\n    2   30    1   12    1    2   20 0.025    5\n"
          "(12A1,30I1)\n(I6,1X,12A1,2I6,50F8.3)\n");
  ChildOptions o;
  o.dir = s.dir();
  o.environment = {"OMP_NUM_THREADS=4"};
  const ChildResult r = runChild(o, 1500);
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string detail = s.read("VELK23.DAT");
  EXPECT_NE(detail.find("\n LEGISLATORS READ= 10050  NUMBER REJECTED=     0  NUMBER ACCEPTED= 10050  CUTOFF=  20\n"),
            std::string::npos)
      << detail.substr(0, 600);

  // Every roll-call record reads back with the widened layout, and its
  // counts add up to the chamber.
  const records::Format layout = records::Format::parse(records::rollCallRecordLayout(2, kLegislators, kRollCalls));
  std::istringstream result(s.read("VELK25.DAT"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(result, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u + kLegislators + kRollCalls);
  struct Counts : records::InputSink {
    std::vector<long long> ints;
    void integer(int, long long v) override { ints.push_back(v); }
    void real(int, double) override {}
    void text(int, std::string_view) override {}
  };
  std::vector<records::InputItem> items(9, {records::InputItem::Kind::Integer});
  for (int k = 0; k < 2 + 2; ++k) items.push_back({records::InputItem::Kind::Real});
  for (int j = 0; j < kRollCalls; ++j) {
    const std::string& line = lines[1 + kLegislators + j];
    ASSERT_EQ(line.find('*'), std::string::npos) << line;
    Counts c;
    records::SingleRecord record(line);
    layout.read(record, items, c, false);
    EXPECT_EQ(c.ints[0], j + 1);
    EXPECT_EQ(c.ints[5] + c.ints[6], kLegislators) << line;  // below and above the cut
    EXPECT_GT(c.ints[2] + c.ints[3], kLegislators / 2) << line;
  }
  for (int i = 0; i < kLegislators; ++i) ASSERT_EQ(lines[1 + i].find('*'), std::string::npos) << lines[1 + i];
  // The fit lines the tools read keep their layout: these counts fit.
  EXPECT_NE(s.read("VELK21.DAT").find(" MACHINE PREC.   2"), std::string::npos);

#ifdef VELK_EXPORT_BINARY
  // The companion commands read the widened run: every legislator and roll
  // call comes back in the tables.
  const std::string exportCommand = "cd '" + s.dir().string() + "' && " VELK_EXPORT_BINARY " . > export.out 2>&1";
  ASSERT_EQ(std::system(exportCommand.c_str()), 0) << s.read("export.out");
  const auto rows = [&](const char* file) {
    const std::string text = s.read(file);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  };
  EXPECT_EQ(rows("legislators.csv"), 1 + kLegislators);
  EXPECT_EQ(rows("rollcalls.csv"), 1 + kRollCalls);
#endif
}

}  // namespace
}  // namespace velk::testing
