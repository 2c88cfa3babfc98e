// velk-report: one self-contained HTML page about a finished run.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>

#include "tools/cli.hpp"
#include "tools/report.hpp"
#include "tools/run_folder.hpp"

// Builds one HTML page about a finished run and writes it to a file. The lambda given to runTool
// first checks --closest and the output name, then reads the run folder, checks the group column
// against it and loads the bootstrap intervals. The run, the options and the intervals then go to
// reportHtml, which returns the whole page as a string for writeFile. Checks that need only the
// arguments come first, so a bad one is refused before any table is read.
int main(int argc, char** argv) {
  using namespace velk::tools;
  CLI::App app{"velk-report: write one self-contained HTML page about a finished run."};
  addVersion(app, "velk-report");
  app.footer(R"(
The page is an explorer of the run: the configuration (the ranks in one
dimension) with a legend that hides and shows groups; choose a roll call
(in its table, by its label in the search box, or step with the arrow keys)
to see its cut and yea side, every legislator coloured by his vote and the
misclassified ones ringed; choose a legislator (click his point or search
his name) to see his errors and the roll calls they are on, and compare him
with another (where their votes part). The wheel, + and -, or two fingers
zoom the picture; a click takes the nearest point. "show" keeps one group
alone in the picture, the legislator table and the panel's counts. Below:
the fit, the eigenvalue scree, and sortable, searchable tables of the
legislators and roll calls (the roll calls' margin, the smaller side's
share, sorts the closest votes first), each downloadable as CSV as shown.
The address keeps the choice, so a link can be shared:
  report.html#rollcall=LABEL&legislator=LINE&compare=LINE&group=NAME&search=NAME
(LINE is the legislator's line in the vote file; a name works too). The
page needs no network and no other file: open it in any browser.

When intervals.csv (as velk-boot collect writes it) is beside the run, the
page shows the bootstrap's 95% intervals: in the chosen legislator's panel,
as a cross (a bar along the ranks in one dimension) on his point, and as
columns of the legislator table. A table that is not about this run is left
out with a note; --intervals FILE names another table, which must be about
the run.

The page is written into the run's folder unless -o says otherwise. Roll calls
are named as for velk-plot (velk-plot --help).

Exit status: 0 done, 1 a fault in the run's files, 2 a bad argument.

Example:
  velk-report s109                       (writes s109/report.html)
  velk-report s109 --rollcall 12 -o s109-12.html
)");
  // Here intervals is a file name, and an empty one means that the option was not given; the
  // branch on it below decides how a failure to read is handled.
  std::string dir, output, members, intervals;
  PlotOptions o;
  app.add_option("run", dir, "The run's folder")->required();
  app.add_option("-o,--output", output,
                 "Page to write (a name ending in .html or .htm), or a folder to write report.html into (default: "
                 "report.html in the run's folder)");
  app.add_option("--group", o.group, "Column of members.csv that colours the legislators")->capture_default_str();
  app.add_option("--members", members, "members.csv to use (default: the one in the run's folder)");
  app.add_option("--rollcall", o.rollCalls, "Open the page with the roll call of this label chosen");
  app.add_option("--closest", o.closest,
                 "Open the page with the roll-call table showing the N closest votes (by margin, the smaller side's "
                 "share), the closest chosen unless --rollcall names one; N > 0");
  app.add_option("--dims", o.dims, "The two dimensions drawn first, as 1,3 (default 1,2)")->delimiter(',');
  app.add_option("--intervals", intervals,
                 "The bootstrap intervals to show, as velk-boot collect writes them (default: intervals.csv in the "
                 "run's folder, when there)");
  const int status = runTool(app, "velk-report", argc, argv, [&] {
    // The count tells an explicit --closest 0, which is refused, from a command without the
    // option, whose default value must pass.
    if (app.count("--closest") > 0 && o.closest < 1)
      throw UsageError("--closest: expected a count of 1 or more (the closest votes the page opens with)");
    // A folder as the output: the page goes into it under its usual name.
    std::error_code ignored;
    // The default name is put together before the extension is examined, so a folder called run.d
    // is judged by run.d/report.html and not by its own ending.
    if (output.empty() || std::filesystem::is_directory(output, ignored))
      output = (std::filesystem::path(output.empty() ? dir : output) / "report.html").string();
    // The page is HTML: a name that says otherwise (x.png) is refused, not
    // filled with HTML.
    std::string extension = std::filesystem::path(output).extension().string();
    // Lower-casing lets PAGE.HTML through. The unsigned char parameter matters because tolower is
    // undefined for negative values other than EOF, which bytes outside ASCII can be where char is
    // signed.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // A name without an extension is accepted as it stands: -o page writes a file called page.
    if (!extension.empty() && extension != ".html" && extension != ".htm")
      throw UsageError("-o " + output + ": the page is HTML; expected a name ending in .html or .htm (or a folder)");
    const RunFolder run = readRunFolder(dir, members);
    for (const std::string& w : run.warnings) std::cerr << "velk-report: note: " << w << "\n";
    // A run without a members table skips this check, so there the default group name cannot cause
    // a refusal.
    if (run.hasMembers() &&
        std::find(run.memberColumns.begin(), run.memberColumns.end(), o.group) == run.memberColumns.end())
      throw UsageError("--group: members.csv has no column named " + o.group);
    // The table named is shown or refused; the one beside the run is shown
    // when it is about the run, and else left out with a note.
    RunIntervals bounds;
    // A table named by the user is read outside the try, so an error in it ends the run instead of
    // turning into a note.
    if (!intervals.empty()) {
      bounds = readRunIntervals(run, intervals);
    } else {
      try {
        // When this throws, the assignment never happens and bounds keeps its default state, which
        // is what reportHtml then receives.
        bounds = readRunIntervals(run);
      } catch (const ToolError& e) {
        std::cerr << "velk-report: note: the intervals are left out: " << e.what() << "\n";
      }
    }
    std::vector<std::string> notes;
    // The address of bounds is passed in every case, whether or not a table was read, so the
    // pointer itself does not tell if there are intervals.
    const std::string page = reportHtml(run, o, &notes, &bounds);
    writeFile(output, page);
    for (const std::string& n : notes) std::cerr << "velk-report: note: " << n << "\n";
    std::cout << "velk-report: wrote " << output << "\n";
  });
  // The status is held in a variable so that the caches can be released after the work and before
  // the exit.
  releaseDrawingCaches();
  return status;
}
