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
#include <memory>

#include "browser_cdp.hpp"
#include "report_support.hpp"
#include "support.hpp"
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
  // --closest opened the page with the closest vote chosen.
  EXPECT_NE(text("#panel-rollcall h3"), "");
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

}  // namespace
}  // namespace velk::tools
