// velk-plot: the configuration (or the ranks) and the eigenvalue scree of a
// finished run, as PNG, SVG or PDF.
#include <iostream>

#include "tools/cli.hpp"
#include "tools/plot.hpp"
#include "tools/run_folder.hpp"

int main(int argc, char** argv) {
  using namespace velk::tools;
  CLI::App app{"velk-plot: draw a finished run as PNG, SVG or PDF (by the output file's extension)."};
  addVersion(app, "velk-plot");
  app.footer(R"(
In two or more dimensions the picture shows the first two inside the unit
circle, legislators coloured by a column of members.csv (party by default),
and the cutting lines of the chosen roll calls with an arrow to the yea side.
In one dimension it shows the ranks along the line, one lane per group, with
the chosen roll calls' cut ranks. --scree draws the leading eigenvalues of the
starting configuration instead (from VELK23.DAT).

Roll calls are numbered as in the result file and rollcalls.csv (column row).

Examples:
  velk-plot s109 -o s109.png --closest 3
  velk-plot s109 -o s109.svg --rollcall 12 --rollcall 40
  velk-plot s109 --scree -o scree.pdf
)");
  std::string dir, output, members;
  bool scree = false;
  PlotOptions o;
  app.add_option("run", dir, "The run's folder")->required();
  app.add_option("-o,--output", output,
                 "Picture to write: .png, .svg or .pdf (default: configuration.png, or scree.png)");
  app.add_flag("--scree", scree, "Draw the eigenvalue scree instead of the configuration");
  app.add_option("--group", o.group, "Column of members.csv that colours the legislators")->capture_default_str();
  app.add_option("--members", members, "members.csv to use (default: the one in the run's folder)");
  app.add_option("--rollcall", o.rollCalls, "Draw the cut of this roll call (repeatable)");
  app.add_option("--closest", o.closest, "Draw the cuts of the N closest votes (smallest yea-nay difference)");
  app.add_option("--width", o.width, "Width in pixels (default 800)");
  app.add_option("--height", o.height, "Height in pixels (default 800 for a configuration, 500 or 600 otherwise)");
  app.add_option("--title", o.title, "Title (default: the control file's)");
  const int status = runTool(app, "velk-plot", argc, argv, [&] {
    if (output.empty()) output = scree ? "scree.png" : "configuration.png";
    const ImageFormat format = formatOf(output);
    const RunFolder run = readRunFolder(dir, members);
    for (const std::string& w : run.warnings) std::cerr << "velk-plot: note: " << w << "\n";
    if (!scree && !run.memberColumns.empty() &&
        std::find(run.memberColumns.begin(), run.memberColumns.end(), o.group) == run.memberColumns.end())
      throw ToolError("--group: members.csv has no column named " + o.group);
    std::vector<std::string> notes;
    writeFile(output, drawPlot(run, scree ? PlotKind::Scree : PlotKind::Configuration, o, format, &notes));
    for (const std::string& n : notes) std::cerr << "velk-plot: note: " << n << "\n";
    std::cout << "velk-plot: wrote " << output << "\n";
  });
  releaseDrawingCaches();
  return status;
}
