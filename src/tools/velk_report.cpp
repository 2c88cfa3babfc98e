// velk-report: one self-contained HTML page about a finished run.
#include <algorithm>
#include <filesystem>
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

The page is written into the run's folder unless -o says otherwise. Roll calls
are named as for velk-plot (velk-plot --help).

Exit status: 0 done, 1 a fault in the run's files, 2 a bad argument.

Example:
  velk-report s109 --closest 2           (writes s109/report.html)
)");
  std::string dir, output, members;
  PlotOptions o;
  app.add_option("run", dir, "The run's folder")->required();
  app.add_option("-o,--output", output, "Page to write (default: report.html in the run's folder)");
  app.add_option("--group", o.group, "Column of members.csv that colours the legislators")->capture_default_str();
  app.add_option("--members", members, "members.csv to use (default: the one in the run's folder)");
  app.add_option("--rollcall", o.rollCalls, "Draw the cut of the roll call with this label in the picture (repeatable)");
  app.add_option("--closest", o.closest, "Draw the cuts of the N closest votes in the picture");
  app.add_option("--dims", o.dims, "The two dimensions of the picture, as 1,3 (default 1,2)")->delimiter(',');
  const int status = runTool(app, "velk-report", argc, argv, [&] {
    if (output.empty()) output = (std::filesystem::path(dir) / "report.html").string();
    const RunFolder run = readRunFolder(dir, members);
    for (const std::string& w : run.warnings) std::cerr << "velk-report: note: " << w << "\n";
    if (run.hasMembers() &&
        std::find(run.memberColumns.begin(), run.memberColumns.end(), o.group) == run.memberColumns.end())
      throw UsageError("--group: members.csv has no column named " + o.group);
    std::vector<std::string> notes;
    const std::string page = reportHtml(run, o, &notes);
    writeFile(output, page);
    for (const std::string& n : notes) std::cerr << "velk-report: note: " << n << "\n";
    std::cout << "velk-report: wrote " << output << "\n";
  });
  releaseDrawingCaches();
  return status;
}
