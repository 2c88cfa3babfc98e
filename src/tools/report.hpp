// velk-report: one self-contained HTML page about a finished run, an
// explorer of its roll calls and legislators.
#pragma once

#include <string>
#include <vector>

#include "tools/boot_intervals.hpp"
#include "tools/plot.hpp"
#include "tools/run_folder.hpp"

namespace velk::tools {

// reportHtml: the page.
//
//   run        in   the finished run; its vote file is read again for the votes
//   picture    in   group: the members.csv column that colours the legislators;
//                   dims: the pair drawn first; rollCalls: the first of the
//                   roll calls they name is shown when the page opens;
//                   closest: the roll-call table opens with this many closest
//                   votes alone (closestRollCalls), the first shown unless
//                   rollCalls names one
//   notes      out  what the page could not show as the run has it, may be null
//   intervals  in   the run's bootstrap intervals (readRunIntervals), or null
//
// The page shows the configuration (in one dimension the ranks), zoomed and
// moved by the wheel, the keys or two fingers, with a legend and a filter
// that hide and show groups (their points, rows and counts together); a
// chosen roll call's cut and yea side with every legislator coloured by his
// vote and the misclassified ones ringed; a chosen legislator with his
// errors and the roll calls they are on, and compared with another; the fit
// with the scree; and sortable, searchable tables of the legislators and
// roll calls (with their margins), each downloadable as shown. Its address
// keeps the choice (#rollcall=LABEL&legislator=LINE&compare=LINE&group=NAME
// &search=TEXT). Nothing is fetched: the style, the script, the pictures
// and the run's data are all inside.
// Throws UsageError for a pair of dimensions the run does not have or a
// roll call it does not know, ToolError for a vote file that changed.
std::string reportHtml(const RunFolder& run, const PlotOptions& picture, std::vector<std::string>* notes = nullptr,
                       const RunIntervals* intervals = nullptr);

// Text made safe inside HTML elements and attribute values (bytes that are
// not UTF-8 become U+FFFD).
std::string htmlEscape(const std::string& text);

// RFC 4648 base64 of bytes.
std::string base64(const std::string& bytes);

}  // namespace velk::tools
