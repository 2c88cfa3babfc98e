// The report page in a real browser: Debian's chromium, headless, with the
// network off, opens the page from a file:// address and is used as a
// reader would use it: roll calls chosen by a click on their row, by the
// address and by the arrow keys, legislators by a click on their point and
// by the address, a legend group hidden. What it shows is checked against
// the run's own result file: the ringed legislators of every roll call are
// its errors, the listed roll calls of every legislator his. No request may
// leave the page and no script error may occur. Screenshots at 1280 x 800
// and at a phone's width are kept when VELK_KEEP_SCREENSHOTS names a folder.
// The example's runs have bootstrap intervals beside them, which the page
// shows for the chosen legislator, in his panel, his point and his row.
// Skipped when chromium is not on PATH (the setup script installs it for the
// tests when VELK_WITH_BROWSER=1).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "browser_cdp.hpp"
#include "report_support.hpp"
#include "support.hpp"
#include "tools/csv.hpp"
#include "tools/run_folder.hpp"

namespace velk::tools {
namespace {

using nlohmann::json;
using testing::Browser;
using testing::quote;
using testing::run;
using testing::ScratchDir;
using testing::source;

// A run folder made from the example in a scratch folder, with a seed of its
// own so that every test run sees the same result, intervals.csv beside it
// (kIntervalBelow under each point to kIntervalAbove over it), and its page.
constexpr double kIntervalBelow = 0.05, kIntervalAbove = 0.08;

struct Example {
  ScratchDir dir;
  RunFolder run;
  std::string page;  // file:// address
};

std::unique_ptr<Example> scaledExample(const std::string& control) {
  auto e = std::make_unique<Example>();
  const std::filesystem::path folder = e->dir.path() / "s109";
  std::filesystem::create_directory(folder);
  for (const char* name : {"s109.vot", "members.csv"})
    std::filesystem::copy_file(source(std::string("examples/s109/") + name), folder / name);
  std::filesystem::copy_file(source("examples/s109/" + control), folder / "VELKSTRT_2006.DAT");
  const auto scaled = run("VELK_SEED=4242 OMP_NUM_THREADS=2 " + quote(VELK_BINARY), folder);
  if (scaled.status != 0) throw std::runtime_error("velk failed: " + scaled.err);
  testing::spill((folder / "intervals.csv").string(),
                 testing::intervalsTable(readRunFolder(folder.string()), kIntervalBelow, kIntervalAbove));
  const auto report = run(quote(VELK_REPORT_BINARY) + " .", folder);
  if (report.status != 0) throw std::runtime_error("velk-report failed: " + report.err);
  e->run = readRunFolder(folder.string());
  e->page = "file://" + (folder / "report.html").string();
  return e;
}

// A CSV table as its header's names to each row's cells.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& text) {
  std::istringstream in(text);
  CsvReader csv(in, "table", ',');
  std::vector<std::string> header, cells;
  std::vector<std::map<std::string, std::string>> rows;
  if (!csv.next(header)) return rows;
  while (csv.next(cells)) {
    std::map<std::string, std::string> row;
    for (std::size_t k = 0; k < header.size() && k < cells.size(); ++k) row[header[k]] = cells[k];
    rows.push_back(row);
  }
  return rows;
}

// The vote file's digit of a legislator (row of the vote file, 1-based) on
// the roll call at a position: 1 yea, 2 nay, 3 not voting, 0 not a member.
int castVote(const RunFolder& r, const std::vector<std::string>& lines, int row, int position) {
  const char digit =
      lines.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(r.control.nameLength + position - 1));
  return digit == '0' ? 0 : digit <= '3' ? 1 : digit <= '6' ? 2 : 3;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = testing::findChromium();
    if (binary_.empty()) GTEST_SKIP() << "chromium is not on PATH; install Debian's chromium to run this test";
    browser_ = std::make_unique<Browser>(binary_, profile_.path().string());
  }

  void open(const std::string& url) {
    browser_->open(url);
    browser_->waitFor("document.documentElement.dataset.ready === '1'");
  }

  // The page's own state after its checks: no script error, no request
  // that went anywhere but the page itself (or a picture inside it).
  void expectSelfContained(const std::string& page) {
    EXPECT_EQ(browser_->eval("document.documentElement.getAttribute('data-errors')"), json()) << "script errors";
    for (const std::string& p : browser_->problems()) ADD_FAILURE() << p;
    for (const std::string& url : browser_->requests())
      EXPECT_TRUE(url.rfind(page, 0) == 0 || url.rfind("data:", 0) == 0) << "the page asked for " << url;
    EXPECT_FALSE(browser_->requests().empty()) << "no request seen: the recording does not work";
  }

  // Chooses roll calls or legislators through the address, one after the
  // other, and gives for each what the page then shows: the number of
  // elements the selector finds. (Browsers take a few hundred address
  // changes in a few seconds, so this is for a handful.)
  std::vector<int> throughAddress(const char* key, const std::vector<std::string>& values, const std::string& count) {
    return browser_
        ->eval(
            "(async () => { const out = [];"
            " for (const v of " +
            json(values).dump() +
            ") {"
            "  const changed = new Promise(r => window.addEventListener('hashchange', r, {once: true}));"
            "  location.hash = '" +
            key +
            "=' + encodeURIComponent(v);"
            "  await changed;"
            "  out.push(document.querySelectorAll('" +
            count +
            "').length); }"
            " return out; })()")
        .get<std::vector<int>>();
  }

  // Clicks the row of every item of a table in turn, scrolling the table's
  // box to bring each into the page, and gives for each item (in item
  // order) the number of elements the selector then finds.
  std::vector<int> throughRows(const std::string& table, const std::string& count) {
    return browser_
        ->eval(
            "(async () => { const table = document.getElementById('" + table +
                "'), box = table.closest('.scroll');"
                " const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"
                " const total = Number(/of (\\d+)/.exec(document.getElementById(table.id.replace('-table', "
                "'-count')).textContent)[1]);"
                " const out = new Array(total).fill(-1);"
                " for (let p = 0; p < total; p++) {"
                "  let tr = table.querySelector('tbody tr[data-p=\"' + p + '\"]');"
                "  if (!tr) { box.scrollTop = p * table.querySelector('tbody tr[data-p]').offsetHeight; await frame();"
                "   tr = table.querySelector('tbody tr[data-p=\"' + p + '\"]'); }"
                "  tr.click();"
                "  out[Number(tr.dataset.i)] = document.querySelectorAll('" +
                count +
                "').length; }"
                " return out; })()",
            120)
        .get<std::vector<int>>();
  }

  // The middle of an element on the screen, scrolled into view first.
  std::pair<double, double> centre(const std::string& selector) {
    const json p =
        browser_->eval("(() => { const e = document.querySelector('" + selector +
                       "'); e.scrollIntoView({block: 'center'});"
                       " const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()");
    return {p[0].get<double>(), p[1].get<double>()};
  }

  std::string text(const std::string& selector) {
    return browser_->eval("document.querySelector('" + selector + "')?.textContent ?? ''").get<std::string>();
  }

  // What the chosen legislator's panel gives for a term, and his row of the
  // legislator table in the column of that title ("" when there is none).
  std::pair<std::string, std::string> shown(int legislator, const std::string& term, const std::string& title) {
    const json got = browser_->eval(
        "(() => { const dt = [...document.querySelectorAll('#panel-legislator dt')].find(d => d.textContent === '" +
        term +
        "');"
        " const table = document.getElementById('legislator-table');"
        " const k = [...table.tHead.rows[0].cells].findIndex(c => c.textContent.startsWith('" +
        title +
        "'));"
        " const tr = table.querySelector('tbody tr[data-i=\"" +
        std::to_string(legislator) +
        "\"]');"
        " return [dt ? dt.nextElementSibling.textContent : '', tr && k >= 0 ? tr.cells[k].textContent : '']; })()");
    return {got[0].get<std::string>(), got[1].get<std::string>()};
  }

  void keepScreenshot(const std::string& name) {
    const std::string png = browser_->screenshot();
    ASSERT_GT(png.size(), 20000u) << "an empty page makes a small screenshot";
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    if (const char* keep = std::getenv("VELK_KEEP_SCREENSHOTS")) testing::spill(std::string(keep) + "/" + name, png);
  }

  ScratchDir profile_;
  std::string binary_;
  std::unique_ptr<Browser> browser_;
};

TEST_F(BrowserTest, RingsAndListsAreTheRunsErrorsInTwoDimensions) {
  const auto example = scaledExample("VELKSTRT_2006.DAT");
  const RunFolder& r = example->run;
  browser_->resize(1280, 800);
  open(example->page);

  // Every roll call by its row: its ringed legislators are its errors in
  // the result file; a few through the address too.
  std::vector<std::string> labels;
  std::vector<int> errors;
  for (const RollCallResult& rc : r.rollCalls) {
    labels.push_back(r.rollCallLabel(rc.position));
    errors.push_back(rc.errors);
  }
  EXPECT_EQ(throughRows("rollcall-table", "#picture .ring"), errors);
  const std::vector<std::size_t> some = {0, 1, r.rollCalls.size() / 2, r.rollCalls.size() - 1};
  std::vector<std::string> someLabels;
  std::vector<int> someErrors;
  for (std::size_t j : some) {
    someLabels.push_back(labels[j]);
    someErrors.push_back(errors[j]);
  }
  EXPECT_EQ(throughAddress("rollcall", someLabels, "#picture .ring"), someErrors);

  // Every legislator by his row: the roll calls listed are as many as his
  // errors; a few through the address, by their lines in the vote file.
  std::vector<int> legislatorErrors;
  for (const LegislatorResult& l : r.legislators) legislatorErrors.push_back(l.errors);
  EXPECT_EQ(throughRows("legislator-table", "#panel-legislator .list li"), legislatorErrors);
  std::vector<std::string> lines;
  std::vector<int> someLegislatorErrors;
  for (std::size_t i : {std::size_t{0}, r.legislators.size() / 2, r.legislators.size() - 1}) {
    lines.push_back(std::to_string(r.inputRowOfKept[i]));
    someLegislatorErrors.push_back(r.legislators[i].errors);
  }
  EXPECT_EQ(throughAddress("legislator", lines, "#panel-legislator .list li"), someLegislatorErrors);
  browser_->eval("location.hash = ''");
  browser_->press("Escape");

  // The roll call with the most errors, searched for in its table by its
  // label and clicked.
  std::size_t most = 0;
  for (std::size_t j = 0; j < r.rollCalls.size(); ++j)
    if (r.rollCalls[j].errors > r.rollCalls[most].errors) most = j;
  const std::string label = labels[most];
  const std::string row = "#rollcall-table tbody tr[data-i=\"" + std::to_string(most) + "\"]";
  auto [sx, sy] = centre("#rollcall-search");
  browser_->click(sx, sy);
  browser_->type(label);
  browser_->waitFor("document.querySelector('" + row + "')");
  auto [rx, ry] = centre(row);
  browser_->click(rx, ry);
  browser_->waitFor("location.hash === '#rollcall=" + label + "'");
  EXPECT_EQ(text("#panel-rollcall h3"), "Roll call " + label);
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#picture .ring').length"), r.rollCalls[most].errors);
  browser_->eval(
      "(() => { const s = document.getElementById('rollcall-search'); s.value = '';"
      " s.dispatchEvent(new Event('input')); })()");

  // A click on the point of a ringed legislator the others do not cover.
  const json ringed = browser_->eval(
      "(() => { document.getElementById('picture').scrollIntoView({block: 'center'});"
      " for (const ring of document.querySelectorAll('#picture .ring')) {"
      "  const i = ring.getAttribute('data-i'), p = document.querySelector('#picture .pt[data-i=\"' + i + '\"]');"
      "  const b = p.getBoundingClientRect(), x = b.x + b.width / 2, y = b.y + b.height / 2;"
      "  if (document.elementFromPoint(x, y) === p) return [Number(i), x, y]; }"
      " return null; })()");
  ASSERT_TRUE(ringed.is_array()) << "no ringed point is clear of the others";
  const std::size_t chosen = ringed[0].get<std::size_t>();
  browser_->click(ringed[1].get<double>(), ringed[2].get<double>());
  browser_->waitFor("document.querySelector('#panel-legislator')");
  const std::string fullName = r.memberValue(chosen, "name");
  EXPECT_EQ(text("#panel-legislator h3"), fullName);
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#panel-legislator .list li').length"),
            r.legislators[chosen].errors);
  browser_->waitFor("location.hash === '#rollcall=" + label +
                    "&legislator=" + std::to_string(r.inputRowOfKept[chosen]) + "'");
  // His intervals, from intervals.csv beside the run: in the panel, in his
  // row, and as a cross on his point.
  const auto interval = [](double x) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f to %.3f", x - kIntervalBelow, x + kIntervalAbove);
    return std::string(buf);
  };
  const std::string first = interval(r.legislators[chosen].coords[0]),
                    second = interval(r.legislators[chosen].coords[1]);
  EXPECT_EQ(shown(static_cast<int>(chosen), "Dim 1, 95%", "Dim 1 95%"), std::pair(first + " (se 0.033)", first));
  EXPECT_EQ(shown(static_cast<int>(chosen), "Bootstrap", "Dim 2 95%"),
            std::pair(std::string("95% intervals of 7 replicates"), second));
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#picture .interval').length"), 2);
  // He was misclassified on the chosen roll call, so it is in his list; a
  // click on another one of them chooses that one, with him still chosen.
  const json other =
      browser_->eval("[...document.querySelectorAll('#panel-legislator .list button')].map(b => b.textContent)");
  ASSERT_FALSE(other.empty());
  EXPECT_NE(std::find(other.begin(), other.end(), json(label)), other.end());
  std::size_t pick = 0;
  while (pick + 1 < other.size() && other[pick] == label) ++pick;
  const std::string next = other[pick];
  auto [lx, ly] = centre("#panel-legislator .list li:nth-child(" + std::to_string(pick + 1) + ") button");
  browser_->click(lx, ly);
  browser_->waitFor("document.querySelector('#panel-rollcall h3').textContent === 'Roll call " + next + "'");
  EXPECT_EQ(
      browser_->eval("document.querySelectorAll('#picture .ring[data-i=\"" + std::to_string(chosen) + "\"]').length"),
      1);

  // The legend hides a group's points, and its rings with them.
  const int all = browser_->eval("document.querySelectorAll('#picture .pt:not(.off)').length").get<int>();
  EXPECT_EQ(all, static_cast<int>(r.legislators.size()));
  const json group = browser_->eval(
      "(() => { const b = document.querySelector('#legend button[data-group=\"1\"]');"
      " return [b.textContent, Number(/\\((\\d+)\\)$/.exec(b.textContent)[1])]; })()");
  auto [gx, gy] = centre("#legend button[data-group=\"1\"]");
  browser_->click(gx, gy);
  browser_->waitFor("document.querySelectorAll('#picture .pt:not(.off)').length === " +
                    std::to_string(all - group[1].get<int>()));
  EXPECT_EQ(browser_->eval("[...document.querySelectorAll('#picture .ring')].filter(ring =>"
                           " document.querySelector('#picture .pt[data-i=\"' + ring.getAttribute('data-i') + '\"]')"
                           ".classList.contains('off')).length"),
            0);
  browser_->click(gx, gy);
  browser_->waitFor("document.querySelectorAll('#picture .pt:not(.off)').length === " + std::to_string(all));

  // The arrow keys step through the roll calls in the table's order.
  browser_->eval("location.hash = 'rollcall=" + labels[0] + "'");
  browser_->waitFor("location.hash === '#rollcall=" + labels[0] + "'");
  browser_->eval("document.activeElement.blur()");
  browser_->press("ArrowRight");
  browser_->waitFor("document.querySelector('#panel-rollcall h3').textContent === 'Roll call " + labels[1] + "'");
  browser_->press("ArrowRight");
  browser_->press("ArrowLeft");
  browser_->waitFor("location.hash === '#rollcall=" + labels[1] + "'");

  // The picture of the page: the closest vote, chosen by the address.
  std::size_t closest = 0;
  for (std::size_t j = 0; j < r.rollCalls.size(); ++j)
    if (std::abs(r.rollCalls[j].yeas - r.rollCalls[j].nays) <
        std::abs(r.rollCalls[closest].yeas - r.rollCalls[closest].nays))
      closest = j;
  browser_->eval("location.hash = 'rollcall=" + labels[closest] + "'");
  browser_->waitFor("document.querySelector('#panel-rollcall h3')?.textContent === 'Roll call " + labels[closest] +
                    "'");
  browser_->eval("window.scrollTo(0, 0)");
  keepScreenshot("report-1280x800.png");

  // At a phone's width the page folds into one column and still shows the
  // picture, a roll call and a legislator.
  browser_->resize(390, 844);
  browser_->eval("location.hash = 'rollcall=" + label + "&legislator=" + std::to_string(r.inputRowOfKept[chosen]) +
                 "'");
  browser_->waitFor("document.querySelector('#panel-legislator')");
  EXPECT_LE(browser_->eval("document.documentElement.scrollWidth").get<int>(), 390) << "wider than the window";
  browser_->eval("window.scrollTo(0, 0)");
  keepScreenshot("report-390x844.png");
  expectSelfContained(example->page);
}

// In one dimension the result file does not say where the sharpened cuts
// lie: the page must still ring each roll call's errors, or say where it
// cannot.
TEST_F(BrowserTest, RingsAreTheRunsErrorsInOneDimension) {
  const auto example = scaledExample("VELKSTRT_2006.1d.DAT");
  const RunFolder& r = example->run;
  browser_->resize(1280, 800);
  open(example->page);
  std::vector<std::string> labels;
  for (const RollCallResult& rc : r.rollCalls) labels.push_back(r.rollCallLabel(rc.position));
  const std::vector<int> rings = throughRows("rollcall-table", "#picture .ring");
  const std::vector<int> notes = throughRows("rollcall-table", "#panel-rollcall .differs");
  ASSERT_EQ(rings.size(), r.rollCalls.size());
  int differ = 0;
  for (std::size_t j = 0; j < rings.size(); ++j) {
    if (rings[j] == r.rollCalls[j].errors) continue;
    ++differ;
    EXPECT_EQ(notes[j], 1) << "roll call " << labels[j] << ": " << rings[j] << " rings for " << r.rollCalls[j].errors
                           << " errors, and the panel does not say so";
  }
  EXPECT_LE(differ, 2) << "the cuts should nearly always be placed where the records have them";
  browser_->eval("location.hash = 'rollcall=" + labels[0] + "&legislator=" + std::to_string(r.inputRowOfKept[0]) + "'");
  browser_->waitFor("document.querySelector('#panel-legislator')");
  char rank[64];
  std::snprintf(rank, sizeof rank, "%.1f to %.1f", r.legislators[0].measure - kIntervalBelow,
                r.legislators[0].measure + kIntervalAbove);
  EXPECT_EQ(shown(0, "Rank, 95%", "Rank 2.5%").first, rank);
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#picture .interval').length"), 1);
  // The ranks' axis has ticks from 1 to the last rank, in order.
  const json ticks =
      browser_->eval("[...document.querySelectorAll('#picture .tick-label')].map(t => Number(t.textContent))");
  ASSERT_GE(ticks.size(), 4u);
  EXPECT_EQ(ticks.front(), 1);
  EXPECT_EQ(ticks.back(), static_cast<int>(r.legislators.size()));
  for (std::size_t k = 1; k < ticks.size(); ++k) EXPECT_LT(ticks[k - 1].get<int>(), ticks[k].get<int>());
  keepScreenshot("report-1d-1280x800.png");
  expectSelfContained(example->page);
}

// A search in the address fills the legislator table's search box and
// filters the table.
TEST_F(BrowserTest, SearchInTheAddressFiltersTheLegislators) {
  ScratchDir dir;
  const auto report =
      run(quote(VELK_REPORT_BINARY) + " " + quote(source("tests/tools/runs/small2d")) + " --closest 2 -o report.html",
          dir.path());
  ASSERT_EQ(report.status, 0) << report.err;
  const std::string page = "file://" + (dir / "report.html");
  open(page + "#search=pell");
  EXPECT_EQ(text("#legislator-count"), "1 of 18 legislators");
  EXPECT_EQ(browser_->eval("document.getElementById('legislator-search').value"), "pell");
  const json shown =
      browser_->eval("[...document.querySelectorAll('#legislator-table tbody tr[data-i]')].map(tr => tr.textContent)");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].get<std::string>().find("PELL"), std::string::npos) << shown[0];
  // --closest 2 opened the page with the two closest votes alone, the
  // closest chosen.
  EXPECT_NE(text("#panel-rollcall h3"), "");
  EXPECT_EQ(text("#rollcall-count"),
            "2 closest of " + std::to_string(readRunFolder(source("tests/tools/runs/small2d")).rollCalls.size()) +
                " roll calls");
  // A chamber this small has names beside its points, none over another,
  // all inside the picture.
  const json names = browser_->eval(
      "(() => { const svg = document.getElementById('picture'), w = svg.viewBox.baseVal.width,"
      " h = svg.viewBox.baseVal.height, bs = [...svg.querySelectorAll('.pt-name')].map(t => t.getBBox());"
      " const apart = (a, b) => a.x + a.width < b.x || b.x + b.width < a.x || a.y + a.height < b.y ||"
      " b.y + b.height < a.y;"
      " return [bs.length, bs.every((a, k) => bs.every((b, l) => k === l || apart(a, b))),"
      " bs.every(b => b.x >= 0 && b.y >= 0 && b.x + b.width <= w && b.y + b.height <= h)]; })()");
  EXPECT_GE(names[0].get<int>(), 9) << "fewer than half of the 18 names shown";
  EXPECT_TRUE(names[1].get<bool>()) << "names over each other";
  EXPECT_TRUE(names[2].get<bool>()) << "names outside the picture";
  expectSelfContained(page);
}

// A name of 6000 bytes and a party of as many: every text of the picture
// stays inside it (the chosen legislator's name cut with an ellipsis), and
// the page is no wider than the window, at a desk's width and a phone's.
TEST_F(BrowserTest, LongNamesStayInsideThePictureAndThePage) {
  ScratchDir dir;
  // The small matrix with a senator of a 6000-byte name and one of a
  // 6000-byte party.
  std::string table = testing::slurp(source("tests/tools/data/small_matrix.csv"));
  table.replace(table.find("\"ADAMS, John Quincy\""), 20, std::string(3000, 'W') + " " + std::string(2999, 'x'));
  table.replace(table.find(",R,TN,"), 6, "," + std::string(6000, 'P') + ",TN,");
  testing::spill(dir / "long.csv", table);
  for (const char* dims : {"2", "1"}) {
    SCOPED_TRACE(std::string(dims) + " dimensions");
    const std::string folder = std::string("run") + dims;
    ASSERT_EQ(run(quote(VELK_IMPORT_BINARY) + " matrix long.csv --party-column party --state-column state " +
                      "--min-votes 5 --dims " + dims + " -o " + folder,
                  dir.path())
                  .status,
              0);
    ASSERT_EQ(run(quote(VELK_BINARY), dir.path() / folder).status, 0);
    ASSERT_EQ(run(quote(VELK_REPORT_BINARY) + " " + folder + " -o " + folder + ".html", dir.path()).status, 0);
    const std::string page = "file://" + (dir / (folder + ".html"));
    browser_->resize(1280, 800);
    open(page);
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1280, 800}, {390, 844}}) {
      SCOPED_TRACE(std::to_string(width) + " wide");
      browser_->resize(width, height);
      // Chosen at this width: the name is placed for the picture as it is.
      browser_->eval("location.hash = 'legislator=2'");
      browser_->waitFor("location.hash === '#legislator=2' && document.querySelector('#picture .focus-label')");
      browser_->eval("location.hash = 'legislator=1'");
      browser_->waitFor("document.querySelector('#picture .focus-label')?.textContent.startsWith('WWW')");
      const json outside = browser_->eval(
          "(() => { const svg = document.getElementById('picture'), w = svg.viewBox.baseVal.width,"
          " h = svg.viewBox.baseVal.height;"
          " return [...svg.querySelectorAll('.focus-label, .lane-label')].filter(t => { const b = t.getBBox();"
          "  return b.width > 0 && (b.x < 0 || b.x + b.width > w || b.y < 0 || b.y + b.height > h); })"
          "  .map(t => t.textContent.slice(0, 30)); })()");
      EXPECT_EQ(outside, json::array()) << "names that leave the picture";
      const std::string label = text("#picture .focus-label");
      EXPECT_EQ(label.substr(label.size() - 3), "\xE2\x80\xA6") << "the name is not cut";
      EXPECT_LE(browser_->eval("document.documentElement.scrollWidth").get<int>(), width) << "wider than the window";
      keepScreenshot(std::string("report-long-names-") + dims + "d-" + std::to_string(width) + ".png");
    }
  }
  expectSelfContained("file://" + dir.path().string());
}

// What a reader of a chamber does beyond choosing: zoom into a crowd and
// pick one of it, reach a point from beside it, show one party, read the
// closest votes, download a table, compare two senators, choose a row with
// the keyboard alone. Each checked against the run's exported tables and
// its vote file.
TEST_F(BrowserTest, ZoomFilterClosestDownloadCompareAndKeyboard) {
  const auto example = scaledExample("VELKSTRT_2006.DAT");
  const RunFolder& r = example->run;
  const std::filesystem::path folder = example->dir.path() / "s109";
  ASSERT_EQ(run(quote(VELK_EXPORT_BINARY) + " . -o tables", folder).status, 0);
  const auto legislators = csvRows(testing::slurp(folder / "tables/legislators.csv"));
  const auto rollCalls = csvRows(testing::slurp(folder / "tables/rollcalls.csv"));
  std::vector<std::string> lines;
  {
    std::istringstream in(testing::slurp(folder / "s109.vot"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  browser_->resize(1280, 800);
  open(example->page);

  // Every senator is chosen by a click at the centre of his point, unless
  // another's centre is within a pixel and a half of his (the zoom below is
  // for those).
  const json centres = browser_->eval(
      "(() => { document.getElementById('picture').scrollIntoView({block: 'center'});"
      " const cs = [...document.querySelectorAll('#picture .pt')].map(p => { const b = p.getBoundingClientRect();"
      " return [Number(p.dataset.i), b.x + b.width / 2, b.y + b.height / 2]; });"
      " return cs.map(a => [a[0], a[1], a[2], cs.some(b => b !== a && Math.hypot(a[1] - b[1], a[2] - b[2]) < 1.5)]);"
      " })()");
  int hit = 0, close = 0;
  for (const json& c : centres) {
    if (c[3].get<bool>()) {
      ++close;
      continue;
    }
    browser_->click(c[1].get<double>(), c[2].get<double>());
    const int i = c[0].get<int>();
    const json chosen = browser_->eval("document.querySelector('#panel-legislator h3')?.textContent ?? ''");
    hit += chosen.get<std::string>() == r.memberValue(static_cast<std::size_t>(i), "name");
    browser_->press("Escape");
  }
  EXPECT_EQ(hit + close, static_cast<int>(r.legislators.size())) << close << " lie within 1.5 pixels of another";
  EXPECT_LE(close, 16) << "too few senators clear of the others to check";

  // Colours a colour-blind reader can tell apart: yea and nay by their
  // lightness, the groups by a mark of their own inside the points as well
  // as their outline, and the footer's text dark enough to read.
  browser_->eval("location.hash = 'rollcall=" + r.rollCallLabel(r.rollCalls[0].position) + "'");
  browser_->waitFor("document.querySelector('#panel-rollcall')");
  const json contrast = browser_->eval(
      "(() => { const rgb = c => c.match(/\\d+(\\.\\d+)?/g).slice(0, 3).map(Number);"
      " const lum = c => { const [r, g, b] = rgb(c).map(v => { v /= 255;"
      "  return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); });"
      "  return 0.2126 * r + 0.7152 * g + 0.0722 * b; };"
      " const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + "
      "0.05); };"
      " const key = t => getComputedStyle([...document.querySelectorAll('#legend .key')]"
      "  .find(k => k.textContent.trim() === t).querySelector('.swatch')).backgroundColor;"
      " const footer = document.querySelector('footer');"
      " return [ratio(key('yea'), key('nay')), ratio(key('nay'), key('not voting')),"
      "  ratio(getComputedStyle(footer).color, 'rgb(255, 255, 255)'),"
      "  [...document.querySelectorAll('#legend .glyph-key')].map(g => g.textContent)]; })()");
  EXPECT_GE(contrast[0].get<double>(), 3.0) << "yea against nay";
  EXPECT_GE(contrast[1].get<double>(), 1.8) << "nay against not voting";
  EXPECT_GE(contrast[2].get<double>(), 4.5) << "the footer";
  const std::vector<std::string> marks = contrast[3].get<std::vector<std::string>>();
  EXPECT_EQ(marks.size(), 3u);
  EXPECT_EQ(std::set<std::string>(marks.begin(), marks.end()).size(), marks.size()) << "two groups share a mark";
  EXPECT_GT(browser_->eval("document.querySelectorAll('#picture .glyph').length").get<int>(), 0);
  browser_->eval("location.hash = ''");

  // A roll call the run screened out, named in the address, is said to be
  // lopsided.
  int screened = 0;
  while (screened < r.rollCallsRead && r.keptRowOfPosition[static_cast<std::size_t>(screened)] > 0) ++screened;
  ASSERT_LT(screened, r.rollCallsRead);
  browser_->eval("location.hash = 'rollcall=" + r.rollCallLabel(screened + 1) + "'");
  browser_->waitFor("document.querySelector('#panel-body .notice')");
  EXPECT_NE(text("#panel-body .notice").find("was screened out before the scaling as lopsided"), std::string::npos)
      << text("#panel-body .notice");
  browser_->eval("location.hash = ''");

  // Everyone's intervals at once: a cross on every point.
  browser_->eval("document.getElementById('all-intervals').click()");
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#picture .all-interval').length"),
            static_cast<int>(2 * r.legislators.size()));
  browser_->eval("document.getElementById('all-intervals').click()");
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#picture .all-interval').length"), 0);

  // A senator whose point another covers at his centre: the wheel zooms in
  // on him, and a click on his centre then chooses him.
  const json crowded = browser_->eval(
      "(() => { document.getElementById('picture').scrollIntoView({block: 'center'});"
      " for (const p of document.querySelectorAll('#picture .pt')) {"
      "  const b = p.getBoundingClientRect(), x = b.x + b.width / 2, y = b.y + b.height / 2;"
      "  const top = document.elementFromPoint(x, y);"
      "  if (top === p || !top.matches('.pt')) continue;"
      "  const t = top.getBoundingClientRect();"
      "  if (Math.hypot(t.x + t.width / 2 - x, t.y + t.height / 2 - y) >= 1) return [Number(p.dataset.i), x, y]; }"
      " return null; })()");
  ASSERT_TRUE(crowded.is_array()) << "no senator's point is covered by another's";
  const int hidden = crowded[0].get<int>();
  for (int turn = 0; turn < 4; ++turn) browser_->wheel(crowded[1].get<double>(), crowded[2].get<double>(), -400);
  browser_->waitFor("document.getElementById('picture').viewBox.baseVal.width < 300");
  const json at =
      browser_->eval("(() => { const b = document.querySelector('#picture .pt[data-i=\"" + std::to_string(hidden) +
                     "\"]').getBoundingClientRect(); return [b.x + b.width / 2, b.y + b.height / 2]; })()");
  browser_->click(at[0].get<double>(), at[1].get<double>());
  browser_->waitFor("document.querySelector('#panel-legislator h3')?.textContent === " +
                    json(r.memberValue(static_cast<std::size_t>(hidden), "name")).dump());
  // Back to the whole, the chosen senator marked unlike a misclassified one.
  browser_->eval("document.getElementById('picture').focus()");
  browser_->press("0");
  browser_->waitFor("document.getElementById('picture').viewBox.baseVal.width === 1000");
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#picture .focus-hair').length"), 4);
  // The point farthest from any other, reached by a click 10 pixels beside
  // its centre.
  const json lonely = browser_->eval(
      "(() => { const ps = [...document.querySelectorAll('#picture .pt')].map(p => { const b = "
      "p.getBoundingClientRect();"
      " return [Number(p.dataset.i), b.x + b.width / 2, b.y + b.height / 2]; });"
      " let best = null, far = 0;"
      " for (const a of ps) { let near = Infinity;"
      "  for (const b of ps) if (b !== a) near = Math.min(near, Math.hypot(a[1] - b[1], a[2] - b[2]));"
      "  if (near > far) { far = near; best = a; } }"
      " return far > 30 ? best : null; })()");
  ASSERT_TRUE(lonely.is_array());
  browser_->click(lonely[1].get<double>() + 10, lonely[2].get<double>());
  browser_->waitFor("document.querySelector('#panel-legislator h3')?.textContent === " +
                    json(r.memberValue(lonely[0].get<std::size_t>(), "name")).dump());
  browser_->press("Escape");

  // One party shown: its points, its rows and the panel's counts among it.
  int democrats = 0;
  for (std::size_t i = 0; i < r.legislators.size(); ++i) democrats += r.memberValue(i, "party") == "D";
  ASSERT_GT(democrats, 10);
  const std::string n = std::to_string(r.legislators.size());
  const std::size_t target = r.rollCalls.size() / 3;
  const RollCallResult& rc = r.rollCalls[target];
  browser_->eval("location.hash = 'rollcall=" + r.rollCallLabel(rc.position) + "&group=D'");
  browser_->waitFor("document.getElementById('legislator-count').textContent === '" + std::to_string(democrats) +
                    " of " + n + " legislators'");
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#picture .pt:not(.off)').length"), democrats);
  EXPECT_EQ(browser_->eval("document.getElementById('group-filter').selectedOptions[0].textContent"),
            "only D (" + std::to_string(democrats) + ")");
  int among[4] = {0, 0, 0, 0};
  for (std::size_t i = 0; i < r.legislators.size(); ++i)
    if (r.memberValue(i, "party") == "D") ++among[castVote(r, lines, r.inputRowOfKept[i], rc.position)];
  EXPECT_EQ(browser_->eval("(() => { const dt = [...document.querySelectorAll('#panel-rollcall dt')]"
                           ".find(d => d.textContent === 'Among D'); return dt ? dt.nextElementSibling.textContent"
                           ".replace(/, \\d+ misclassified$/, '') : ''; })()"),
            std::to_string(among[1]) + " yea, " + std::to_string(among[2]) + " nay, " + std::to_string(among[3]) +
                " not voting");
  // The table as shown, downloaded: its rows are the party's, each cell as
  // velk-export writes it.
  browser_->eval("document.getElementById('legislator-download').click()");
  const std::string href = browser_->eval("document.getElementById('download-link').href").get<std::string>();
  const std::string prefix = "data:text/csv;charset=utf-8,";
  ASSERT_EQ(href.substr(0, prefix.size()), prefix);
  const std::string csv =
      browser_->eval("decodeURIComponent(" + json(href.substr(prefix.size())).dump() + ")").get<std::string>();
  const auto downloaded = csvRows(csv);
  EXPECT_EQ(downloaded.size(), static_cast<std::size_t>(democrats));
  std::size_t compared = 0;
  for (const auto& row : downloaded) {
    const auto exported = std::find_if(legislators.begin(), legislators.end(),
                                       [&](const auto& e) { return e.at("input_row") == row.at("input_row"); });
    ASSERT_NE(exported, legislators.end()) << row.at("input_row");
    EXPECT_EQ(exported->at("party"), "D");
    for (const auto& [column, value] : row) {
      if (column == "margin") continue;
      ASSERT_TRUE(exported->count(column)) << column << " is not a column of velk-export's table";
      EXPECT_EQ(value, exported->at(column)) << column << " of vote-file line " << row.at("input_row");
      ++compared;
    }
  }
  EXPECT_GE(compared, downloaded.size() * 8) << "too few columns downloaded";
  // A search for the party's name is the party, not every D in a name.
  browser_->eval("location.hash = 'search=d'");
  browser_->waitFor("document.getElementById('legislator-count').textContent === '" + std::to_string(democrats) +
                    " of " + n + " legislators'");
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#picture .pt:not(.off)').length"),
            static_cast<int>(r.legislators.size()));

  // The closest votes first: the exported table's order by margin.
  std::vector<std::pair<double, int>> byMargin;
  for (const auto& row : rollCalls) {
    if (row.at("kept") != "TRUE") continue;
    const int yeas = std::stoi(row.at("yeas")), nays = std::stoi(row.at("nays"));
    byMargin.emplace_back(-static_cast<double>(std::min(yeas, nays)) / (yeas + nays), std::stoi(row.at("position")));
  }
  std::stable_sort(byMargin.begin(), byMargin.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  browser_->eval("location.hash = ''");
  browser_->eval("document.getElementById('rollcall-closest').click()");
  const json order = browser_->eval(
      "[...document.querySelectorAll('#rollcall-table tbody tr[data-i]')].slice(0, 30).map(tr =>"
      " JSON.parse(document.getElementById('velk-data').textContent).rollCalls.position[Number(tr.dataset.i)])");
  ASSERT_EQ(order.size(), 30u);
  for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k].get<int>(), byMargin[k].second) << "place " << k;

  // Two senators compared: the roll calls where they part are those where
  // the vote file has one yea and the other nay.
  const std::size_t a = 0, b = r.legislators.size() - 1;
  int parted = 0, both = 0;
  for (const RollCallResult& c : r.rollCalls) {
    const int x = castVote(r, lines, r.inputRowOfKept[a], c.position),
              y = castVote(r, lines, r.inputRowOfKept[b], c.position);
    if ((x == 1 || x == 2) && (y == 1 || y == 2)) {
      ++both;
      parted += x != y;
    }
  }
  browser_->eval("location.hash = 'legislator=" + std::to_string(r.inputRowOfKept[a]) +
                 "&compare=" + std::to_string(r.inputRowOfKept[b]) + "'");
  browser_->waitFor("document.querySelector('#panel-compare')");
  browser_->eval("document.querySelector('#panel-compare .list .more button')?.click()");
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#panel-compare .list li').length"), parted);
  EXPECT_EQ(text("#panel-compare dd"), std::to_string(both) + " roll calls");
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#picture .compare-hair').length"), 4);
  browser_->press("Escape");

  // The keyboard alone: from the search box Tab reaches the table's rows,
  // the arrows move down them, Enter chooses one.
  browser_->eval("location.hash = ''");
  browser_->eval("document.getElementById('legislator-search').focus()");
  for (int k = 0;
       k < 40 && !browser_->eval("!!document.activeElement.closest('#legislator-table tbody tr')").get<bool>(); ++k)
    browser_->press("Tab");
  ASSERT_TRUE(browser_->eval("!!document.activeElement.closest('#legislator-table tbody tr')").get<bool>())
      << "Tab never reached a row";
  browser_->press("ArrowDown");
  browser_->press("ArrowDown");
  const int third = browser_->eval("Number(document.activeElement.dataset.i)").get<int>();
  EXPECT_EQ(browser_->eval("Number(document.activeElement.dataset.p)"), 2);
  browser_->press("Enter");
  browser_->waitFor("document.querySelector('#panel-legislator h3')?.textContent === " +
                    json(r.memberValue(static_cast<std::size_t>(third), "name")).dump());
  // The panel announces one line, not its lists.
  EXPECT_EQ(browser_->eval("document.getElementById('panel').getAttribute('aria-live')"), json());
  EXPECT_NE(text("#announce").find(r.memberValue(static_cast<std::size_t>(third), "name")), std::string::npos);
  // At 1280 the legislator table fits its box.
  EXPECT_LE(browser_->eval("document.getElementById('legislator-table').offsetWidth").get<int>(),
            browser_->eval("document.getElementById('legislator-table').closest('.scroll').clientWidth").get<int>());
  keepScreenshot("report-compare-1280x800.png");
  browser_->resize(390, 844);
  browser_->eval("location.hash = 'legislator=" + std::to_string(r.inputRowOfKept[a]) +
                 "&compare=" + std::to_string(r.inputRowOfKept[b]) + "&group=R'");
  browser_->waitFor("document.querySelector('#panel-compare')");
  EXPECT_LE(browser_->eval("document.documentElement.scrollWidth").get<int>(), 390) << "wider than the window";
  // The legislator table's first columns fit a phone too.
  EXPECT_LE(browser_->eval("document.getElementById('legislator-table').offsetWidth").get<int>(),
            browser_->eval("document.getElementById('legislator-table').closest('.scroll').clientWidth").get<int>());
  EXPECT_EQ(browser_->eval("[...document.querySelectorAll('#legislator-table thead th')].map(t => t.textContent)"),
            json({"Name", "party", "Errors", "Dim 1"}));
  // Two fingers spread on the picture zoom it.
  browser_->call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 2}});
  const auto [px, py] = centre("#picture");
  browser_->call("Input.synthesizePinchGesture",
                 {{"x", px}, {"y", py}, {"scaleFactor", 3.0}, {"gestureSourceType", "touch"}}, 30);
  browser_->waitFor("document.getElementById('picture').viewBox.baseVal.width < 700");
  browser_->call("Emulation.setTouchEmulationEnabled", {{"enabled", false}});
  browser_->eval("window.scrollTo(0, 0)");
  keepScreenshot("report-compare-390x844.png");
  expectSelfContained(example->page);
}

// Roll calls with a date and a description beside their numbers: the
// label stays the number, the address and the find box take it, and the
// description is searched and shown.
TEST_F(BrowserTest, RollCallsHaveTheirDatesAndDescriptions) {
  ScratchDir dir;
  std::filesystem::copy(source("tests/tools/runs/small2d"), dir / "run");
  const RunFolder before = readRunFolder(dir / "run");
  std::string labels = "position,congress,rollnumber,date,description\n";
  for (int p = 1; p <= before.rollCallsRead; ++p)
    labels += std::to_string(p) + ",108," + std::to_string(100 + p) + ",2003-04-" + (p < 10 ? "0" : "") +
              std::to_string(p) + ",\"Motion " + std::to_string(p) + ", on amendment " +
              std::string(1, static_cast<char>('A' + p % 26)) + std::string(1, static_cast<char>('a' + p / 26)) +
              "zq\"\n";
  testing::spill(dir / "run/rollcall_labels.csv", labels);
  const RunFolder r = readRunFolder(dir / "run");
  const RollCallResult& last = r.rollCalls.back();
  const std::string number = std::to_string(100 + last.position);
  EXPECT_EQ(r.rollCallLabel(last.position), number);
  ASSERT_EQ(run(quote(VELK_REPORT_BINARY) + " run -o page.html", dir.path()).status, 0);
  const std::string page = "file://" + (dir / "page.html");
  browser_->resize(1280, 800);
  open(page + "#rollcall=" + number);
  EXPECT_EQ(text("#panel-rollcall h3"), "Roll call " + number);
  const json terms = browser_->eval(
      "Object.fromEntries([...document.querySelectorAll('#panel-rollcall dt')].map(d => [d.textContent,"
      " d.nextElementSibling.textContent]))");
  EXPECT_EQ(terms.value("description", ""), "Motion " + std::to_string(last.position) + ", on amendment " +
                                                std::string(1, static_cast<char>('A' + last.position % 26)) +
                                                std::string(1, static_cast<char>('a' + last.position / 26)) + "zq");
  EXPECT_NE(terms.value("date", ""), "");
  // The number typed in the find box is the roll call, whatever line of
  // the vote file has it in its digits.
  browser_->press("Escape");
  auto [fx, fy] = centre("#find");
  browser_->click(fx, fy);
  browser_->type(number);
  browser_->press("Enter");
  browser_->waitFor("document.querySelector('#panel-rollcall h3')?.textContent === 'Roll call " + number + "'");
  EXPECT_EQ(browser_->eval("document.querySelector('#panel-legislator')"), json());
  // A word of the description finds the roll call.
  const RollCallResult& first = r.rollCalls.front();
  const std::string word = std::string(1, static_cast<char>('A' + first.position % 26)) +
                           std::string(1, static_cast<char>('a' + first.position / 26)) + "zq";
  browser_->eval("document.getElementById('find').value = ''");
  browser_->click(fx, fy);
  browser_->type(word);
  browser_->press("Enter");
  browser_->waitFor("document.querySelector('#panel-rollcall h3')?.textContent === 'Roll call " +
                    std::to_string(100 + first.position) + "'");
  // The roll-call table leads with the label, not the row and position.
  EXPECT_EQ(browser_->eval("document.querySelector('#rollcall-table thead th').textContent"), "Label");
  keepScreenshot("report-descriptions-1280x800.png");
  expectSelfContained(page);
}

// A run without members.csv and without an outer iteration: the page says
// that the legislators are one group, and shows no key for rings it cannot
// draw.
TEST_F(BrowserTest, AnUnfittedRunWithoutMembersSaysSo) {
  ScratchDir dir;
  std::filesystem::copy(source("tests/tools/runs/small2d"), dir / "run");
  const std::string control = testing::slurp(dir / "run/VELKSTRT_2006.DAT");
  const std::size_t at = control.find("    2   40   10");
  ASSERT_NE(at, std::string::npos);
  testing::spill(dir / "run/VELKSTRT_2006.DAT", control.substr(0, at) + "    2   40    0" + control.substr(at + 15));
  std::filesystem::remove(dir / "run/members.csv");
  ASSERT_EQ(run(quote(VELK_BINARY), dir.path() / "run").status, 0);
  const auto report = run(quote(VELK_REPORT_BINARY) + " run -o page.html", dir.path());
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_NE(report.err.find("velk-report: note: no members.csv beside the run: the legislators are one group"),
            std::string::npos)
      << report.err;
  const RunFolder r = readRunFolder(dir / "run");
  ASSERT_FALSE(r.fit.fitted);
  const std::string page = "file://" + (dir / "page.html");
  browser_->resize(1280, 800);
  open(page + "#rollcall=" + r.rollCallLabel(r.rollCalls[0].position));
  EXPECT_EQ(text("#panel-rollcall h3"), "Roll call " + r.rollCallLabel(r.rollCalls[0].position));
  const json keys = browser_->eval("[...document.querySelectorAll('#legend .key')].map(k => k.textContent.trim())");
  EXPECT_EQ(keys, json({"yea", "nay", "not voting"}));
  EXPECT_EQ(text("#legend button"), "all legislators (" + std::to_string(r.legislators.size()) + ")");
  EXPECT_EQ(browser_->eval("document.querySelectorAll('#picture .ring').length"), 0);
  browser_->press("Escape");
  EXPECT_NE(text("#panel-body .note").find("no members.csv"), std::string::npos) << text("#panel-body");
  expectSelfContained(page);
}

}  // namespace
}  // namespace velk::tools
