// velk-plot: the configuration (or the ranks) and the eigenvalue scree of a
// finished run, as PNG, SVG or PDF.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "tools/cli.hpp"
#include "tools/plot.hpp"
#include "tools/run_folder.hpp"

// Draws one picture of a finished run and writes it to a file. The options fill a handful of local
// variables and a PlotOptions, and the lambda given to runTool does the work: it settles the
// output name, takes the picture format from that name, reads the run folder, checks the options
// against what was read, draws into a string and writes it. Checks that need the run's tables have
// to follow readRunFolder, while the format is settled before any table is read. Notes go to the
// error stream, and the closing line naming the written file goes to standard output.
int main(int argc, char** argv) {
  using namespace velk::tools;
  CLI::App app{"velk-plot: draw a finished run as PNG, SVG or PDF (by the output file's extension)."};
  addVersion(app, "velk-plot");
  app.footer(R"(
In two or more dimensions the picture shows two of them (the first two, or
--dims) inside the unit circle, legislators coloured by a column of
members.csv (party by default), and the cutting lines of the chosen roll calls
with an arrow to the yea side. In one dimension it shows the ranks along the
line, one lane per group, with the chosen roll calls' cut ranks. --scree draws
the leading eigenvalues of the starting configuration instead (from
VELK23.DAT).

Roll calls are named by the data's own labels, as rollcall_labels.csv gives
them: the roll number (congress:rollnumber when the run spans congresses) for
the long layout, the header cell for a matrix; without that file, by the
position in the vote record. position:N names the roll call at position N of
the vote record. (The column row of rollcalls.csv is the place after
screening, and not a name.)

The largest groups get colours of their own, the two large US parties their
customary blue and red; the others a palette of eight that does not repeat;
smaller groups are drawn together as "other".

The picture is written into the run's folder unless -o says otherwise; text
and lines scale with its size.

Exit status: 0 done, 1 a fault in the run's files, 2 a bad argument.

Examples:
  velk-plot s109 --closest 3                (writes s109/configuration.png)
  velk-plot s109 -o s109.svg --rollcall 12 --rollcall 40
  velk-plot s109 --dims 1,3 --width 1600 -o s109-13.png
  velk-plot s109 --scree -o scree.pdf
  velk-plot s109 --intervals -o s109-intervals.png  (after velk-boot)
)");
  // CLI11 keeps references to these variables and fills them when it parses, so they must outlive
  // the app's parsing and hold their defaults before the options are added.
  std::string dir, output, members;
  bool scree = false;
  PlotOptions o;
  app.add_option("run", dir, "The run's folder")->required();
  app.add_option("-o,--output", output,
                 "Picture to write: .png, .svg or .pdf, or a folder to write configuration.png (or scree.png) into "
                 "(default: the run's folder)");
  app.add_flag("--scree", scree, "Draw the eigenvalue scree instead of the configuration");
  // capture_default_str copies the value o.group has at this moment into the help text, so a
  // default set later would not show there.
  app.add_option("--group", o.group, "Column of members.csv that colours the legislators")->capture_default_str();
  app.add_option("--members", members, "members.csv to use (default: the one in the run's folder)");
  app.add_option("--rollcall", o.rollCalls, "Draw the cut of the roll call with this label (repeatable)");
  app.add_option("--closest", o.closest, "Draw the cuts of the N closest votes (smallest yea-nay difference)");
  // The delimiter splits one argument into separate values: 1,3 arrives as 1 and 3.
  app.add_option("--dims", o.dims, "The two dimensions to draw, as 1,3 (default 1,2)")->delimiter(',');
  app.add_option("--width", o.width, "Width in pixels (default 800)");
  app.add_option("--height", o.height,
                 "Height in pixels (default 800 for a configuration, 500 in one dimension, 600 for the scree; "
                 "in proportion to --width)");
  app.add_option("--title", o.title, "Title (default: the run's)");
  bool intervals = false;
  app.add_flag("--intervals", intervals,
               "Draw the bootstrap's 95% intervals (intervals.csv of velk-boot collect): crosshairs, or bars "
               "along the ranks in one dimension");
  const int status = runTool(app, "velk-plot", argc, argv, [&] {
    // A folder as the output: the picture goes into it under its usual name.
    std::error_code ignored;
    // The error_code overload answers false for a path that does not exist instead of throwing, so
    // a new name such as s109.svg stays a file name, and so does a folder not yet created. With no
    // -o and --scree, the run folder s109 gives s109/scree.png.
    if (output.empty() || std::filesystem::is_directory(output, ignored))
      output =
          (std::filesystem::path(output.empty() ? dir : output) / (scree ? "scree.png" : "configuration.png")).string();
    // This has to follow the folder step above, because a folder's name carries no picture
    // extension.
    const ImageFormat format = formatOf(output);
    const RunFolder run = readRunFolder(dir, members);
    for (const std::string& w : run.warnings) std::cerr << "velk-plot: note: " << w << "\n";
    // The scree is not coloured by group, so the column is checked only for a configuration, and
    // only when the run has a members table.
    if (!scree && run.hasMembers() &&
        std::find(run.memberColumns.begin(), run.memberColumns.end(), o.group) == run.memberColumns.end())
      throw UsageError("--group: members.csv has no column named " + o.group);
    // Declared outside the branch because o.intervals keeps a pointer to it, which must stay valid
    // until drawPlot returns.
    RunIntervals runIntervals;
    if (intervals) {
      if (scree) throw UsageError("--intervals: the scree has no intervals to draw");
      runIntervals = readRunIntervals(run);
      if (!runIntervals.present)
        throw ToolError(dir + "/intervals.csv: not there; velk-boot collect writes it (see velk-boot --help)");
      o.intervals = &runIntervals;
    }
    std::vector<std::string> notes;
    const std::string picture = drawPlot(run, scree ? PlotKind::Scree : PlotKind::Configuration, o, format, &notes);
    // The picture is complete in memory before the output is touched, so an exception while
    // drawing leaves an existing file as it was.
    writeFile(output, picture);
    for (const std::string& n : notes) std::cerr << "velk-plot: note: " << n << "\n";
    std::cout << "velk-plot: wrote " << output << "\n";
  });
  // By now the lambda's run, intervals and picture are destroyed, so nothing drawn is still held
  // when the caches go.
  releaseDrawingCaches();
  return status;
}
