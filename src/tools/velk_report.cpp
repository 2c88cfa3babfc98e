// velk-report: one self-contained HTML page about a finished run.
#include <iostream>

#include "tools/cli.hpp"
#include "tools/report.hpp"
#include "tools/run_folder.hpp"

int main(int argc, char** argv) {
  using namespace velk::tools;
  CLI::App app{"velk-report: write one self-contained HTML page about a finished run."};
  addVersion(app, "velk-report");
  app.footer(R"(
The page holds the fit summary, the configuration picture and the eigenvalue
scree, a legislator table with a search box and sortable columns, and the
roll-call table. It needs no network and no other file: open it in any
browser. Add #search=NAME to its address to open it with a search.

Example:
  velk-report s109 -o s109.html --closest 2
)");
  std::string dir, output = "report.html", members;
  PlotOptions o;
  app.add_option("run", dir, "The run's folder")->required();
  app.add_option("-o,--output", output, "Page to write")->capture_default_str();
  app.add_option("--group", o.group, "Column of members.csv that colours the legislators")->capture_default_str();
  app.add_option("--members", members, "members.csv to use (default: the one in the run's folder)");
  app.add_option("--rollcall", o.rollCalls, "Draw the cut of this roll call in the picture (repeatable)");
  app.add_option("--closest", o.closest, "Draw the cuts of the N closest votes in the picture");
  const int status = runTool(app, "velk-report", argc, argv, [&] {
    const RunFolder run = readRunFolder(dir, members);
    for (const std::string& w : run.warnings) std::cerr << "velk-report: note: " << w << "\n";
    std::vector<std::string> notes;
    writeFile(output, reportHtml(run, o, &notes));
    for (const std::string& n : notes) std::cerr << "velk-report: note: " << n << "\n";
    std::cout << "velk-report: wrote " << output << "\n";
  });
  releaseDrawingCaches();
  return status;
}
