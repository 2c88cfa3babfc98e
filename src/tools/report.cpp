// velk-report: the explorer page (see report.hpp). The page is the fixed
// shell written here, the fit summary and the scree picture, the run's data
// (report_data) and the explorer's script and style (report/, built in).
#include "tools/report.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "tools/report_assets.hpp"
#include "tools/report_data.hpp"
#include "tools/report_votes.hpp"
#include "tools/text.hpp"

namespace velk::tools {
namespace {

// Builds the explorer page as one string, written in document order. reportHtml checks the chosen
// dimensions and roll calls, classifies the votes, has explorerData pack them, and then appends
// the head, the controls, the fit section, two empty tables, the data and the script. The helpers
// return finished markup and escape the plain text they are given, so text from the run is escaped
// once, where it enters the page. A single VoteClasses feeds the notes, the data and the paragraph
// under Fit, which keeps their counts in agreement.
std::string fixed(double v, int decimals) {
  if (std::isnan(v)) return "NA";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Both cells are escaped here, so callers pass plain text; text escaped beforehand would show its
// entities, as "&amp;" would become "&amp;amp;".
std::string row(const std::string& name, const std::string& value) {
  return "<tr><th scope=\"row\">" + htmlEscape(name) + "</th><td>" + htmlEscape(value) + "</td></tr>\n";
}

// The picture travels inside the src attribute. In base64 its own quotes and angle brackets cannot
// end that attribute, and as an img its ids and styles stay apart from those of the page.
std::string image(const std::string& svg, const std::string& alt) {
  return "<img alt=\"" + htmlEscape(alt) + "\" src=\"data:image/svg+xml;base64," + base64(svg) + "\">";
}

// The fit summary, as a table of its own that needs no script.
std::string fitTable(const RunFolder& run, const RunIntervals* intervals) {
  const ControlFile& c = run.control;
  const bool one = run.oneDimensional();
  std::string h = "<table class=\"summary\">\n";
  h += row("Legislators", std::to_string(run.legislatorsKept) + " scaled of " + std::to_string(run.legislatorsRead) +
                              " read (more than " + std::to_string(c.minVotes) + " yea and nay votes)");
  h += row("Roll calls", std::to_string(run.rollCallsKept) + " scaled of " + std::to_string(run.rollCallsRead) +
                             " read (minority above " + fixed(c.cutoff, 3) + ")");
  // The unfitted case is tested first, because such a run has no classification to report whatever
  // fit.known says.
  if (!run.fit.fitted) {
    h += row("Fit", "not fitted: the run made no outer iteration (nIterations " + std::to_string(c.nIterations) +
                        "); the points are the starting configuration and the roll calls have no fitted planes");
  } else if (run.fit.known) {
    // The correct votes are found by subtraction and the percentage from a share between 0 and 1:
    // 1000 votes with 80 errors and a share of 0.92 read "920 of 1000 correctly (92.00%)".
    h += row("Votes classified", std::to_string(run.fit.votes - run.fit.errors) + " of " +
                                     std::to_string(run.fit.votes) + " correctly (" +
                                     fixed(100.0 * run.fit.correctShare, 2) + "%)");
    h += row("Classification errors",
             std::to_string(run.fit.errors) + " (" + fixed(100.0 * run.fit.errorShare, 2) + "%)");
    h += row("APRE", fixed(run.fit.apre, 3) + " (aggregate proportional reduction in error)");
  } else {
    h += row("Fit", "not in the run log");
  }
  // The two kinds of run count different things: one dimension shows the passes the control file
  // asked for, more dimensions the iterations made against the limit asked for.
  if (one)
    h += row("Sharpening passes", std::to_string(c.sharpenPasses));
  else
    h += row("Outer iterations", std::to_string(run.fit.iterations) + " of " + std::to_string(c.nIterations));
  // A negative meanVolume stands for no value and drops the row; a mean of zero is still shown, as
  // 0.0000.
  if (!one && run.fit.fitted && run.fit.meanVolume >= 0)
    h += row("Mean polytope distance", fixed(run.fit.meanVolume, 4));
  h += row("Random number seed", std::to_string(run.seed));
  // Takes a row of run.legislators counted from 1, so 1 reads element 0. A number outside the
  // list, 0 included, gives an empty name, which the code below reads as nobody.
  const auto legislatorName = [&](int r) -> std::string {
    if (r < 1 || r > static_cast<int>(run.legislators.size())) return "";
    return run.legislators[static_cast<std::size_t>(r - 1)].name;
  };
  const std::string first = legislatorName(c.polarity1), second = legislatorName(c.polarity2);
  // Without a first legislator the whole row is dropped, even when the second one is known. One
  // legislator who fixes both dimensions is named once.
  if (!first.empty()) {
    std::string text = first + " on the left of the first dimension";
    if (!one && c.polarity2 == c.polarity1)
      text += " and in the upper half of the second";
    else if (!one && !second.empty())
      text += "; " + second + " in the upper half of the second";
    h += row("Polarity", text);
  }
  // Replicate counts are held per legislator and can differ, so the largest one stands for the
  // whole bootstrap. Only the file name of the intervals is shown, not its folder.
  if (intervals != nullptr && intervals->present) {
    int replicates = 0;
    for (const LegislatorIntervalRow& r : intervals->rows) replicates = std::max(replicates, r.replicates);
    h += row("Intervals", "95% of " + std::to_string(replicates) + " bootstrap replicates over roll calls (" +
                              std::filesystem::path(intervals->path).filename().string() +
                              (intervals->plan.known ? ", of " + intervals->plan.describe() : std::string()) + ")");
  }
  return h + "</table>\n";
}

// What the page says about its rings: how they were worked out from the
// folder, and anything that did not add up.
std::string classesNote(const RunFolder& run, const VoteClasses& v) {
  // An empty string here makes the paragraph vanish from the page, since the caller appends
  // whatever comes back.
  if (!run.fit.fitted) return "";
  std::string text;
  // nearCut has two meanings: in one dimension it counts roll calls with several possible cuts, in
  // more dimensions it counts votes close to their cut. The two texts must not be swapped or
  // merged.
  if (run.oneDimensional()) {
    text =
        "The result file gives each roll call's errors, not which votes they are, and its cut ranks are those of "
        "the starting refinement. The page places each cut where the final ranks give the record's errors; " +
        std::to_string(v.nearCut) + " of the " + std::to_string(v.rollCalls) +
        " roll calls have more than one such place, and the page takes the one nearest an origin chosen so that "
        "the legislators' errors agree with their records as well as they can.";
  } else {
    text = "The misclassified votes are those of the run's own rule applied to the result file's points and planes. ";
    // settled is a part of nearCut: with 12 and 5 the page says that 12 votes lie too near their
    // cut and that 5 of them are counted as errors.
    if (v.nearCut == 0)
      text += "No vote lies within the reach of the file's decimals from its cut.";
    else
      text += std::to_string(v.nearCut) + " votes lie so near their cut that the file's decimals cannot place them; " +
              std::to_string(v.settled) + " of them are counted as errors, so that every roll call and legislator " +
              "has the errors of its record.";
  }
  // One differing count is enough for the sentence, so the other may read 0.
  if (v.rollCallsDiffer > 0 || v.legislatorsDiffer > 0)
    text += " Counts that still differ from the records: " + std::to_string(v.rollCallsDiffer) + " roll calls, " +
            std::to_string(v.legislatorsDiffer) + " legislators (the panel says so where it shows one).";
  // An error belongs to one legislator and one roll call, so both columns should have the same
  // sum. Where they do not, in two or more dimensions, the page prints both totals and says which
  // one its rings follow.
  long long byLegislator = 0, byRollCall = 0;
  for (const LegislatorResult& l : run.legislators) byLegislator += l.errors;
  for (const RollCallResult& r : run.rollCalls) byRollCall += r.errors;
  if (!run.oneDimensional() && byLegislator != byRollCall)
    text += " The legislators' errors in the result file add up to " + std::to_string(byLegislator) +
            ", the roll calls' to " + std::to_string(byRollCall) +
            ": the legislators' are counted before the final planes leave out the votes within 0.00001 of their "
            "cut, so no choice of errors meets both; the rings follow the roll calls'.";
  return "<p class=\"note\">" + htmlEscape(text) + "</p>\n";
}

}  // namespace

// Invalid bytes are replaced before the loop, which then works byte by byte: the bytes of a
// multi-byte UTF-8 character are all 0x80 or above and match none of the five cases. A single pass
// means that the ampersands it writes are not escaped again. Both kinds of quote are covered, so
// the result fits either style of quoted attribute.
std::string htmlEscape(const std::string& raw) {
  const std::string text = validUtf8(raw);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string base64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three: 5 bytes give (5 + 2) / 3 = 2 groups and 8 characters, and
  // no bytes give 0.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // The test adds to i instead of subtracting from size(), which is unsigned and would wrap round
  // for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes become one 24-bit number, cut into four 6-bit digits: "Man" is 0x4D616E, the
    // digits 19, 22, 5 and 46, hence "TWFu". Without the casts to unsigned char a byte of 0x80 or
    // more could be negative and spill ones into its neighbours' bits.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  // One or two bytes are left over. The missing ones count as zero bits and the text is filled up
  // to four characters with "=": "Ma" gives "TWE=" and "M" gives "TQ==".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v =
        (static_cast<unsigned char>(bytes[i]) << 16) | (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += two ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The cheap checks come first, so a wrong pair of dimensions or an unknown label throws before the
// vote file is read and classified. notes may be null and is tested before each use here, while
// drawPlot gets it as it is.
std::string reportHtml(const RunFolder& run, const PlotOptions& picture, std::vector<std::string>* notes,
                       const RunIntervals* intervals) {
  const ControlFile& c = run.control;
  const bool one = run.oneDimensional();
  if (!picture.dims.empty()) {
    if (one) throw UsageError("--dims: the run has one dimension; there is no pair to choose");
    // The size test has to stay first, since the rest reads two elements. With three dimensions
    // 1,3 passes, while 2,2 and 0,1 and 1,4 throw; an empty list never gets here and leaves the
    // default pair.
    if (picture.dims.size() != 2 || picture.dims[0] == picture.dims[1] ||
        *std::min_element(picture.dims.begin(), picture.dims.end()) < 1 ||
        *std::max_element(picture.dims.begin(), picture.dims.end()) > c.nDims)
      throw UsageError("--dims: expected two different dimensions from 1 to " + std::to_string(c.nDims) + " (as 1,3)");
  }
  // The closest votes are the page's own (by margin); --rollcall is named
  // as for velk-plot.
  PlotOptions named = picture;
  // Without this reset chosenRollCalls would add its own closest votes, ranked by the difference
  // of yeas and nays. The page ranks by the smaller side's share, and the orders can disagree: 10
  // to 8 has the smaller difference, but 200 of 410 (0.488) is the closer vote by share than 8 of
  // 18 (0.444).
  named.closest = 0;
  const std::vector<int> chosen = chosenRollCalls(run, named);
  const std::vector<int> closest = picture.closest > 0 ? closestRollCalls(run, picture.closest) : std::vector<int>();
  const VoteClasses votes = classifyVotes(run, readKeptVotes(run));
  const auto count = [](int k, const char* singular, const char* plural) {
    return std::to_string(k) + " " + (k == 1 ? singular : plural);
  };
  if (notes && (votes.rollCallsDiffer > 0 || votes.legislatorsDiffer > 0))
    notes->push_back("the misclassified votes shown differ from the result file's counts for " +
                     count(votes.rollCallsDiffer, "roll call", "roll calls") + " and " +
                     count(votes.legislatorsDiffer, "legislator", "legislators") + " (see the notes under Fit)");
  ExplorerChoices choices;
  choices.group = picture.group;
  choices.dims = picture.dims;
  // A row counted from 1, with 0 for none; a named roll call wins over the closest ones.
  // explorerData subtracts one, so the page reads -1 as nothing to open.
  choices.openRollCall = !chosen.empty() ? chosen.front() : !closest.empty() ? closest.front() : 0;
  choices.closest = closest;
  const ExplorerData page = explorerData(run, votes, legislatorGroups(run, picture.group), intervals, choices);

  const std::string title = c.title.empty() ? "velk run" : c.title;
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  h += "<meta name=\"generator\" content=\"velk-report " VELK_TOOLS_VERSION "\">\n";
  // The title is escaped but the style is not: a style element holds raw text in which entities
  // are not decoded. For the same reason the style sheet must not contain its own closing tag.
  h += "<title>" + htmlEscape(title) + "</title>\n<style>" + std::string(assets::kExplorerStyle) + "</style>\n";
  // Errors of the page's script are kept on its root element, where a test
  // (or a reader with developer tools) finds them.
  h += "<script>(function () { var r = document.documentElement;"
       " function keep(m) { r.setAttribute(\"data-errors\", (r.getAttribute(\"data-errors\") || \"\") + m + \"; \"); }"
       " window.addEventListener(\"error\", function (e) { keep(e.message || \"error\"); });"
       " window.addEventListener(\"unhandledrejection\", function (e) { keep(String(e.reason)); }); })();</script>\n";
  h += "</head>\n<body>\n";
  h += "<header>\n<h1>" + htmlEscape(title) + "</h1>\n<p class=\"sub\">Scaling by optimal classification in " +
       std::to_string(c.nDims) + (one ? " dimension" : " dimensions") + "; " + std::to_string(run.legislatorsKept) +
       " legislators, " + std::to_string(run.rollCallsKept) + " roll calls; run of " + htmlEscape(run.runDate) +
       "</p>\n</header>\n";
  h += "<noscript><p class=\"notice\">The explorer and the tables need JavaScript; the fit is below.</p></noscript>\n";

  // These controls have no handlers in the markup, so what they do has to come from the embedded
  // script. Renaming an id or dropping a hidden attribute here needs a look at the script and
  // style too.
  h += "<main class=\"explorer\" id=\"explorer\">\n<div class=\"view\">\n<div class=\"toolbar\">"
       "<div class=\"find\"><input type=\"search\" id=\"find\" autocomplete=\"off\" "
       "placeholder=\"Find a legislator or a roll call\" aria-label=\"Find a legislator or a roll call\">"
       "<ul id=\"find-list\" role=\"listbox\" hidden></ul></div>"
       "<button type=\"button\" id=\"prev\" title=\"Previous roll call (left arrow)\">\u2190</button>"
       "<button type=\"button\" id=\"next\" title=\"Next roll call (right arrow)\">\u2192</button>"
       "<button type=\"button\" id=\"clear\" title=\"Clear the selection (Escape)\">clear</button>"
       "<span class=\"zoom\"><button type=\"button\" id=\"zoom-in\" title=\"Zoom in (+, the wheel, or pinch)\" "
       "aria-label=\"Zoom in\">+</button><button type=\"button\" id=\"zoom-out\" title=\"Zoom out (-)\" "
       "aria-label=\"Zoom out\">\u2212</button><button type=\"button\" id=\"zoom-reset\" title=\"The whole picture "
       "(0)\">whole</button></span>"
       "<label class=\"group-filter\">show<select id=\"group-filter\"></select></label>"
       "<button type=\"button\" id=\"all-intervals\" aria-pressed=\"false\" hidden title=\"Everyone's 95% "
       "bootstrap intervals\">all intervals</button>"
       "<label id=\"dims\" class=\"dims\" hidden>across<select id=\"dim-x\"></select>up<select "
       "id=\"dim-y\"></select></label>"
       "</div>\n";
  // The leading std::string makes each plus sign join strings; two plain literals or pointers
  // cannot be added.
  h += std::string("<svg id=\"picture\" tabindex=\"0\" aria-label=\"") +
       (one ? "Legislators by rank, one lane per group" : "Legislators in two dimensions") +
       ": click a point to choose a legislator; + and - zoom, shift and the arrow keys move, 0 shows the whole\">"
       "</svg>\n";
  h += "<div id=\"legend\" class=\"legend\"></div>\n</div>\n";
  // The panel is a region with a heading; what a choice shows is announced
  // as one line of summary, never its lists.
  h += "<aside id=\"panel\" class=\"panel\" aria-labelledby=\"panel-heading\"><h2 id=\"panel-heading\" "
       "class=\"panel-heading\">Chosen</h2><div id=\"panel-body\"></div></aside>\n"
       "<p id=\"announce\" class=\"sr-only\" role=\"status\" aria-live=\"polite\"></p>\n</main>\n";

  h += "<section id=\"fit\">\n<h2>Fit</h2>\n<div class=\"fit-row\">\n" + fitTable(run, intervals);
  // A run without eigenvalues gets the fit table alone. Otherwise the scree is drawn from a copy
  // of the options with a fixed size and without the chosen pair of dimensions, which belongs to
  // the configuration.
  if (!run.eigenvalues.empty()) {
    PlotOptions scree = picture;
    scree.width = 500;
    scree.height = 420;
    scree.dims.clear();
    h += image(drawPlot(run, PlotKind::Scree, scree, ImageFormat::Svg, notes),
               "Eigenvalues of the starting configuration") +
         "\n";
  }
  h += "</div>\n" + classesNote(run, votes) + "</section>\n";

  // The id is passed in the singular and the section adds an "s": "legislator" gives the section
  // "legislators" and the table "legislator-table". Head and body stay empty for the script to
  // fill. The id is turned into a std::string before the comparison, because comparing two char
  // pointers would compare addresses and not text.
  const auto tableSection = [&](const char* id, const char* heading, const char* noun, const char* placeholder) {
    return std::string("<section id=\"") + id + "s\">\n<h2>" + heading + "</h2>\n<div class=\"tools\">" +
           "<input type=\"search\" id=\"" + id + "-search\" placeholder=\"" + placeholder + "\" aria-label=\"Search " +
           noun + "\"><span class=\"count\" id=\"" + id + "-count\"></span>" + "<button type=\"button\" id=\"" + id +
           "-more\" aria-expanded=\"false\">more columns</button><button type=\"button\" id=\"" + id +
           "-download\" title=\"The rows and columns shown, as CSV\">download CSV</button>" +
           (std::string(id) == "rollcall"
                ? "<button type=\"button\" id=\"rollcall-closest\" title=\"Sort by the margin, the smaller side's "
                  "share: the closest votes first\">closest first</button>"
                : "") +
           "</div>\n<div class=\"scroll\">" + "<table class=\"data\" id=\"" + id +
           "-table\"><thead></thead><tbody></tbody></table></div>\n</section>\n";
  };
  h += tableSection("legislator", "Legislators", "legislators", "Search by name, party or state");
  h += tableSection("rollcall", "Roll calls", "roll calls", "Search the roll calls");
  if (!run.hasMembers() && notes)
    notes->push_back("no members.csv beside the run: the legislators are one group, named as in the vote file");
  h += "<footer>Written by velk-report " VELK_TOOLS_VERSION " from " + htmlEscape(run.dir) +
       ". Click a roll call or a legislator to choose it (or Tab to its table, the arrow keys and Enter), a column "
       "heading to sort by it; the address keeps the choice (#rollcall=LABEL, #legislator=LINE, #compare=LINE, "
       "#group=NAME, #search=NAME), so it can be shared.</footer>\n";
  h += "<div id=\"tip\" class=\"tip\" hidden></div>\n";
  // The JSON must not go through htmlEscape: a script element is not entity-decoded, so escaped
  // quotes would reach the parser as text and break it. jsonString has already dealt with the
  // characters that matter here.
  h += "<script type=\"application/json\" id=\"velk-data\">" + page.json + "</script>\n";
  // The base64 alphabet has no angle bracket or ampersand, so this block needs no escaping.
  h += "<script type=\"application/octet-stream\" id=\"velk-votes\">" + page.votes + "</script>\n";
  // An inline script runs as soon as it is parsed, so it has to come after the controls, the
  // tables and both data blocks; further up it would find none of them.
  h += "<script>" + std::string(assets::kExplorerScript) + "</script>\n</body>\n</html>\n";
  return h;
}

}  // namespace velk::tools
