#include "tools/report.hpp"

#include <cmath>
#include <cstdio>
#include <algorithm>

#include "tools/export.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

std::string fixed(double v, int decimals) {
  if (std::isnan(v)) return "NA";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string td(const std::string& text, bool number = false) {
  return std::string(number ? "<td class=\"n\">" : "<td>") + htmlEscape(text) + "</td>";
}

std::string th(const std::string& text, bool number) {
  return std::string("<th scope=\"col\" data-type=\"") + (number ? "num" : "text") + "\">" + htmlEscape(text) +
         "</th>";
}

std::string row(const std::string& name, const std::string& value) {
  return "<tr><th scope=\"row\">" + htmlEscape(name) + "</th><td>" + htmlEscape(value) + "</td></tr>\n";
}

std::string image(const std::string& svg, const std::string& alt) {
  return "<img alt=\"" + htmlEscape(alt) + "\" src=\"data:image/svg+xml;base64," + base64(svg) + "\">";
}

const char* kStyle = R"css(
:root { color-scheme: light; --line: #d8d8d8; --head: #f3f4f6; --accent: #1f5fbf; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", Verdana, sans-serif; margin: 0 auto; max-width: 1240px; padding: 16px 24px 48px;
       color: #1a1a1a; line-height: 1.4; }
h1 { font-size: 1.6em; margin: 0.2em 0; }
h2 { font-size: 1.25em; margin: 1.6em 0 0.5em; border-bottom: 2px solid var(--line); padding-bottom: 0.2em; }
.sub { color: #555; margin: 0; }
table { border-collapse: collapse; }
table.summary th { text-align: left; font-weight: normal; color: #444; padding: 2px 18px 2px 0; white-space: nowrap;
                   vertical-align: top; }
table.summary td { padding: 2px 0; font-weight: bold; }
.pictures { display: flex; flex-wrap: wrap; gap: 16px; align-items: flex-start; }
.pictures img { max-width: 100%; height: auto; border: 1px solid var(--line); }
.tools { margin: 0.4em 0 0.6em; display: flex; gap: 12px; align-items: center; flex-wrap: wrap; }
input[type=search] { font: inherit; padding: 5px 8px; width: 22em; max-width: 100%; border: 1px solid #999;
                     border-radius: 4px; }
.count { color: #555; }
.scroll { max-height: 70vh; overflow: auto; border: 1px solid var(--line); }
table.data { width: 100%; font-size: 0.92em; }
table.data th, table.data td { padding: 3px 8px; border-bottom: 1px solid var(--line); white-space: nowrap; }
table.data thead th { position: sticky; top: 0; background: var(--head); cursor: pointer; user-select: none;
                      text-align: left; border-bottom: 2px solid #bbb; }
table.data thead th[data-type=num] { text-align: right; }
table.data thead th:hover { color: var(--accent); }
table.data thead th[aria-sort=ascending]::after { content: " \25B2"; font-size: 0.75em; }
table.data thead th[aria-sort=descending]::after { content: " \25BC"; font-size: 0.75em; }
table.data td.n { text-align: right; font-variant-numeric: tabular-nums; }
table.data tbody tr:nth-child(even) { background: #fafafa; }
table.data tbody tr:hover { background: #eef3fb; }
.swatch { display: inline-block; width: 0.8em; height: 0.8em; border-radius: 50%; margin-right: 0.4em;
          vertical-align: -0.05em; }
footer { margin-top: 2em; color: #777; font-size: 0.85em; }
)css";

// Sorting, searching and the #search= address; any script error is kept on
// the page's root element, so a test (or a reader with developer tools) sees it.
const char* kScript = R"js(
(function () {
  "use strict";
  function cellValue(row, index, numeric) {
    var text = row.cells[index].textContent.trim();
    if (!numeric) return text.toLowerCase();
    var v = parseFloat(text);
    return isNaN(v) ? null : v;
  }
  function sortTable(table, index, header) {
    var numeric = header.getAttribute("data-type") === "num";
    var ascending = header.getAttribute("aria-sort") !== "ascending";
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = cellValue(a, index, numeric), y = cellValue(b, index, numeric);
      if (x === y) return 0;
      if (x === null) return 1;
      if (y === null) return -1;
      var c = x < y ? -1 : 1;
      return ascending ? c : -c;
    });
    var headers = table.tHead.rows[0].cells;
    for (var k = 0; k < headers.length; k++) headers[k].removeAttribute("aria-sort");
    header.setAttribute("aria-sort", ascending ? "ascending" : "descending");
    var fragment = document.createDocumentFragment();
    rows.forEach(function (r) { fragment.appendChild(r); });
    body.appendChild(fragment);
  }
  function makeSortable(table) {
    var headers = table.tHead.rows[0].cells;
    Array.prototype.forEach.call(headers, function (header, index) {
      header.tabIndex = 0;
      header.title = "Sort by " + header.textContent;
      header.addEventListener("click", function () { sortTable(table, index, header); });
      header.addEventListener("keydown", function (e) {
        if (e.key === "Enter" || e.key === " ") { e.preventDefault(); sortTable(table, index, header); }
      });
    });
  }
  function makeSearchable(input, table, counter, noun) {
    var rows = Array.prototype.slice.call(table.tBodies[0].rows);
    var keys = rows.map(function (r) { return (r.getAttribute("data-search") || r.textContent).toLowerCase(); });
    function apply() {
      var q = input.value.trim().toLowerCase(), shown = 0;
      rows.forEach(function (r, i) {
        var hit = q === "" || keys[i].indexOf(q) >= 0;
        r.hidden = !hit;
        if (hit) shown++;
      });
      counter.textContent = shown + " of " + rows.length + " " + noun;
    }
    input.addEventListener("input", apply);
    apply();
    return apply;
  }
  var tables = document.querySelectorAll("table.data");
  Array.prototype.forEach.call(tables, makeSortable);
  var applyLegislators = makeSearchable(document.getElementById("legislator-search"),
      document.getElementById("legislator-table"), document.getElementById("legislator-count"), "legislators");
  makeSearchable(document.getElementById("rollcall-search"), document.getElementById("rollcall-table"),
      document.getElementById("rollcall-count"), "roll calls");
  var m = /[#&]search=([^&]*)/.exec(window.location.hash);
  if (m) {
    document.getElementById("legislator-search").value = decodeURIComponent(m[1].replace(/\+/g, " "));
    applyLegislators();
  }
  document.documentElement.setAttribute("data-ready", "1");
})();
)js";

}  // namespace

std::string htmlEscape(const std::string& raw) {
  const std::string text = validUtf8(raw);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += two ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string reportHtml(const RunFolder& run, const PlotOptions& picture, std::vector<std::string>* notes) {
  const ControlFile& c = run.control;
  const bool one = run.oneDimensional();
  const std::string title = c.title.empty() ? "velk run" : c.title;
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  h += "<meta name=\"generator\" content=\"velk-report " VELK_TOOLS_VERSION "\">\n";
  h += "<title>" + htmlEscape(title) + "</title>\n<style>" + std::string(kStyle) + "</style>\n";
  h += "<script>window.addEventListener(\"error\", function (e) {"
       " var r = document.documentElement;"
       " r.setAttribute(\"data-errors\", (r.getAttribute(\"data-errors\") || \"\") + (e.message || \"error\") + \"; \");"
       " });</script>\n</head>\n<body>\n";
  h += "<header>\n<h1>" + htmlEscape(title) + "</h1>\n<p class=\"sub\">Scaling by optimal classification in " +
       std::to_string(c.nDims) + (one ? " dimension" : " dimensions") + "; run of " + htmlEscape(run.runDate) +
       "</p>\n</header>\n";

  // Fit summary.
  h += "<section id=\"fit\">\n<h2>Fit</h2>\n<table class=\"summary\">\n";
  h += row("Legislators", std::to_string(run.legislatorsKept) + " scaled of " + std::to_string(run.legislatorsRead) +
                              " read (more than " + std::to_string(c.minVotes) + " yea and nay votes)");
  h += row("Roll calls", std::to_string(run.rollCallsKept) + " scaled of " + std::to_string(run.rollCallsRead) +
                             " read (minority above " + fixed(c.cutoff, 3) + ")");
  if (!run.fit.fitted) {
    h += row("Fit", "not fitted: the run made no outer iteration (nIterations " + std::to_string(c.nIterations) +
                        "); the points are the starting configuration and the roll calls have no fitted planes");
  } else if (run.fit.known) {
    h += row("Votes classified", std::to_string(run.fit.votes - run.fit.errors) + " of " +
                                     std::to_string(run.fit.votes) + " correctly (" +
                                     fixed(100.0 * run.fit.correctShare, 2) + "%)");
    h += row("Classification errors", std::to_string(run.fit.errors) + " (" + fixed(100.0 * run.fit.errorShare, 2) + "%)");
    h += row("APRE", fixed(run.fit.apre, 3) + " (aggregate proportional reduction in error)");
  } else {
    h += row("Fit", "not in the run log");
  }
  if (one)
    h += row("Sharpening passes", std::to_string(c.sharpenPasses));
  else
    h += row("Outer iterations", std::to_string(run.fit.iterations) + " of " + std::to_string(c.nIterations));
  if (!one && run.fit.fitted && run.fit.meanVolume >= 0)
    h += row("Mean polytope distance", fixed(run.fit.meanVolume, 4));
  h += row("Random number seed", std::to_string(run.seed));
  const auto legislatorName = [&](int row) -> std::string {
    if (row < 1 || row > static_cast<int>(run.legislators.size())) return "";
    return run.legislators[static_cast<std::size_t>(row - 1)].name;
  };
  const std::string first = legislatorName(c.polarity1), second = legislatorName(c.polarity2);
  if (!first.empty()) {
    std::string text = first + " on the left of the first dimension";
    if (!one && c.polarity2 == c.polarity1)
      text += " and in the upper half of the second";
    else if (!one && !second.empty())
      text += "; " + second + " in the upper half of the second";
    h += row("Polarity", text);
  }
  h += "</table>\n</section>\n";

  // Pictures.
  h += "<section id=\"pictures\">\n<h2>" + std::string(one ? "Ranks" : "Configuration") + "</h2>\n<div class=\"pictures\">\n";
  PlotOptions main = picture;
  if (main.width <= 0) main.width = one ? 760 : 660;
  h += image(drawPlot(run, PlotKind::Configuration, main, ImageFormat::Svg, notes),
             one ? "Legislators by rank along the dimension" : "Legislators in the first two dimensions") + "\n";
  if (!run.eigenvalues.empty()) {
    PlotOptions scree = picture;
    scree.width = 500;
    scree.height = 420;
    h += image(drawPlot(run, PlotKind::Scree, scree, ImageFormat::Svg), "Eigenvalues of the starting configuration") + "\n";
  }
  h += "</div>\n</section>\n";

  // Legislators.
  const Groups groups = legislatorGroups(run, picture.group);
  const bool haveMembers = run.hasMembers();
  const bool fitted = run.fit.fitted;
  const auto hasColumn = [&](const char* name) {
    return haveMembers && std::find(run.memberColumns.begin(), run.memberColumns.end(), name) != run.memberColumns.end();
  };
  const bool party = hasColumn("party");
  const bool state = hasColumn("state");
  h += "<section id=\"legislators\">\n<h2>Legislators</h2>\n<div class=\"tools\">"
       "<input type=\"search\" id=\"legislator-search\" placeholder=\"Search by name, party or state\" "
       "aria-label=\"Search legislators\"><span class=\"count\" id=\"legislator-count\"></span></div>\n";
  h += "<div class=\"scroll\"><table class=\"data\" id=\"legislator-table\">\n<thead><tr>";
  h += th("Row", true) + th("Name", false);
  if (party) h += th("Party", false);
  if (state) h += th("State", false);
  h += th("Errors", true) + th("Votes", true) + th("Correct", true) + th(one ? "Rank" : "Distance", true);
  for (int k = 1; !one && k <= c.nDims; ++k) h += th("Dim " + std::to_string(k), true);
  h += "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < run.legislators.size(); ++i) {
    const LegislatorResult& l = run.legislators[i];
    const std::string full = run.memberValue(i, "name").empty() ? l.name : run.memberValue(i, "name");
    const std::string p = run.memberValue(i, "party"), s = run.memberValue(i, "state");
    h += "<tr data-search=\"" + htmlEscape(full + " " + l.name + " " + p + " " + s) + "\">";
    h += td(std::to_string(l.row), true);
    const std::string colour = groups.colours[static_cast<std::size_t>(groups.of[i])];
    h += "<td><span class=\"swatch\" style=\"background:" + colour + "\"></span>" + htmlEscape(full) + "</td>";
    if (party) h += td(p);
    if (state) h += td(s);
    h += td(fitted ? std::to_string(l.errors) : "NA", true) + td(fitted ? std::to_string(l.votes) : "NA", true) +
         td(fitted ? fixed(l.correct, 3) : "NA", true) + td(fixed(l.measure, 3), true);
    for (double x : l.coords) h += td(fixed(x, 3), true);
    h += "</tr>\n";
  }
  h += "</tbody>\n</table></div>\n</section>\n";

  // Roll calls.
  h += "<section id=\"rollcalls\">\n<h2>Roll calls</h2>\n<div class=\"tools\">"
       "<input type=\"search\" id=\"rollcall-search\" placeholder=\"Search the roll calls\" "
       "aria-label=\"Search roll calls\"><span class=\"count\" id=\"rollcall-count\"></span></div>\n";
  h += "<div class=\"scroll\"><table class=\"data\" id=\"rollcall-table\">\n<thead><tr>";
  h += th("Row", true) + th("Position", true) + th("Label", false);
  for (const std::string& label : run.labelColumns) h += th(label, label != "label");
  h += th("Yeas", true) + th("Nays", true) + th("Errors", true) + th("PRE", true) + th("Yea side", false);
  h += th(one ? "Cut rank" : "Cut", true);
  for (int k = 1; !one && k <= c.nDims; ++k) h += th("Normal " + std::to_string(k), true);
  h += "</tr></thead>\n<tbody>\n";
  for (const RollCallResult& r : run.rollCalls) {
    h += "<tr>" + td(std::to_string(r.row), true) + td(std::to_string(r.position), true) +
         td(run.rollCallLabel(r.position));
    const auto it = run.rollCallLabels.find(r.position);
    for (std::size_t k = 0; k < run.labelColumns.size(); ++k)
      h += td(it == run.rollCallLabels.end() || k >= it->second.size() ? "" : it->second[k],
              run.labelColumns[k] != "label");
    const int side = yeaSide(r);
    h += td(std::to_string(r.yeas), true) + td(std::to_string(r.nays), true);
    if (fitted) {
      h += td(std::to_string(r.errors), true) + td(fixed(r.pre, 3), true) +
           td(side > 0 ? "above" : side < 0 ? "below" : "none") + td(fixed(r.cut, 3), true);
      for (double x : r.normal) h += td(fixed(x, 3), true);
    } else {
      h += td("NA", true) + td("NA", true) + td("none") + td("NA", true);
      for (std::size_t k = 0; k < r.normal.size(); ++k) h += td("NA", true);
    }
    h += "</tr>\n";
  }
  h += "</tbody>\n</table></div>\n</section>\n";
  h += "<footer>Written by velk-report " VELK_TOOLS_VERSION " from " + htmlEscape(run.dir) +
       ". Click a column heading to sort by it; add #search=NAME to the address to open the page with a search.</footer>\n";
  h += "<script>" + std::string(kScript) + "</script>\n</body>\n</html>\n";
  return h;
}

}  // namespace velk::tools
